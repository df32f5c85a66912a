import { useState, type ChangeEvent, type FormEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ArrowLeft, CreditCard, KeyRound, Plus, Search } from "lucide-react";
import { Button } from "@/components/Button";
import { Input } from "@/components/Input";
import { PasswordInput } from "@/components/PasswordInput";
import { useEscapeKey } from "@/hooks/useEscapeKey";
import { isolate } from "@/lib/arabicText";
import {
  CARD_NUMBER_MAX_TYPED,
  cardGradient,
  detectCardBrand,
  EXPIRY_MAX,
  formatCardNumber,
  formatExpiry,
  formatSecurityCode,
} from "./cardRules";
import { searchCatalogue, type CatalogueService } from "./serviceCatalogue";
import { ServiceIcon } from "./ServiceIcon";

export type DialogStep = "type" | "service" | "form" | "card-form";

export interface LoginForm {
  name: string;
  domain: string;
  serviceId: string;
  username: string;
  password: string;
}

export interface CardForm {
  name: string;
  /** as typed; the field shows it grouped */
  number: string;
  holder: string;
  expiry: string;
  cvv: string;
}

const EMPTY_LOGIN: LoginForm = { name: "", domain: "", serviceId: "", username: "", password: "" };
const EMPTY_CARD: CardForm = { name: "", number: "", holder: "", expiry: "", cvv: "" };

// The login form's fields; both are required and read left to right in either language.
const LOGIN_FIELDS = [
  {
    key: "username",
    Field: Input,
    name: "username",
    label: "usernameOrEmail",
    placeholder: "usernamePlaceholder",
    autoComplete: "off",
  },
  {
    key: "password",
    Field: PasswordInput,
    name: "entryPassword",
    label: "passwordLabel",
    placeholder: "passwordPlaceholder",
    autoComplete: "new-password",
  },
] as const;

/** Binds a text field to one key of a form kept in state; `shape` rewrites what was typed before it is kept. */
function fieldsOf<F extends { [K in keyof F]: string }>(form: F, setForm: (next: F) => void) {
  return (key: keyof F, shape: (typed: string) => string = (typed) => typed) => ({
    value: form[key],
    onChange: (event: ChangeEvent<HTMLInputElement>) => setForm({ ...form, [key]: shape(event.target.value) }),
  });
}

export interface AddEntryDialogProps {
  saving: boolean;
  /** why the last save failed; the form keeps what was typed */
  failure?: string | null;
  onClose: () => void;
  onSaveLogin: (form: LoginForm) => void;
  onSaveCard: (form: CardForm) => void;
}

function StepHeader({
  title,
  subtitle,
  onBack,
  onClose,
  emoji,
}: {
  title: string;
  subtitle: string;
  onBack?: () => void;
  onClose: () => void;
  emoji?: string;
}) {
  const { t } = useTranslation("common");
  return (
    <div className="flex items-start gap-3">
      {onBack && (
        <button
          type="button"
          onClick={onBack}
          aria-label={t("back")}
          title={t("back")}
          className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg hover:bg-secondary"
          data-testid="dialog-back"
        >
          <ArrowLeft size={18} className="rtl:rotate-180" aria-hidden />
        </button>
      )}
      {emoji && (
        <span className="text-2xl" aria-hidden>
          {emoji}
        </span>
      )}
      <div className="min-w-0 flex-1">
        <h2 className="text-lg font-bold" dir="auto">
          {title}
        </h2>
        <p className="text-sm text-muted-foreground" dir="auto">
          {subtitle}
        </p>
      </div>
      <button
        type="button"
        onClick={onClose}
        aria-label={t("close")}
        title={t("close")}
        className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg text-lg hover:bg-secondary"
        data-testid="dialog-close"
      >
        ✕
      </button>
    </div>
  );
}

function Choice({
  icon,
  title,
  description,
  onClick,
  testId,
}: {
  icon: ReactNode;
  title: string;
  description: string;
  onClick: () => void;
  testId: string;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      data-testid={testId}
      className="flex items-center gap-4 rounded-2xl border-2 p-4 text-start transition-colors hover:border-primary hover:bg-primary/5"
    >
      <span className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-primary/15 text-primary">{icon}</span>
      <span className="flex flex-col">
        <span className="font-bold">{title}</span>
        <span className="text-sm text-muted-foreground">{description}</span>
      </span>
    </button>
  );
}

function SaveFailure({ failure }: { failure: string | null }) {
  const { t } = useTranslation("vault");
  if (failure === null) return null;
  return (
    <div
      role="alert"
      className="rounded-lg border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-700 dark:text-red-300"
      data-testid="save-failure"
    >
      <p className="font-semibold">{t("saveFailed")}</p>
      <p dir="auto" className="break-words">
        {failure}
      </p>
    </div>
  );
}

/** The last save's failure, then Cancel and the form's submit button. */
function FormActions({
  failure,
  saving,
  saveLabel,
  disabled,
  onClose,
}: {
  failure: string | null;
  saving: boolean;
  saveLabel: string;
  disabled?: boolean;
  onClose: () => void;
}) {
  const { t } = useTranslation("vault");
  return (
    <>
      <SaveFailure failure={failure} />
      <div className="flex gap-3">
        <Button variant="outline" className="flex-1" onClick={onClose}>
          {t("cancel")}
        </Button>
        <Button type="submit" className="flex-1" disabled={disabled} loading={saving}>
          {saving ? t("saving") : saveLabel}
        </Button>
      </div>
    </>
  );
}

/** The add dialog; closing it (unmounting) forgets its step, search and forms. */
export function AddEntryDialog({ saving, failure = null, onClose, onSaveLogin, onSaveCard }: AddEntryDialogProps) {
  const { t } = useTranslation(["vault", "common"]);
  const [step, setStep] = useState<DialogStep>("type");
  const [search, setSearch] = useState("");
  const [login, setLogin] = useState<LoginForm>(EMPTY_LOGIN);
  const [card, setCard] = useState<CardForm>(EMPTY_CARD);
  useEscapeKey(onClose);
  const loginField = fieldsOf(login, setLogin);
  const cardField = fieldsOf(card, setCard);

  const openLogin = (service?: CatalogueService) => {
    setLogin(service ? { ...EMPTY_LOGIN, name: service.name, domain: service.domain, serviceId: service.id } : EMPTY_LOGIN);
    setStep("form");
  };

  const submitLogin = (event: FormEvent) => {
    event.preventDefault();
    if (!login.username || !login.password) return;
    onSaveLogin(login);
  };

  const cardComplete = card.number !== "" && card.holder !== "" && card.expiry !== "" && card.cvv !== "";
  const submitCard = (event: FormEvent) => {
    event.preventDefault();
    if (!cardComplete || saving) return;
    onSaveCard(card);
  };

  const matches = searchCatalogue(search);
  const brand = detectCardBrand(card.number);

  return (
    <div
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/60 p-3 backdrop-blur-sm"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      data-testid="add-dialog"
    >
      <div
        role="dialog"
        aria-modal="true"
        className="flex max-h-[calc(100vh-1.5rem)] w-full max-w-lg flex-col gap-4 overflow-y-auto rounded-2xl border bg-card p-5 text-card-foreground shadow-2xl"
      >
        {step === "type" && (
          <>
            <StepHeader title={t("whatToAdd")} subtitle={t("pickWhatToSave")} onClose={onClose} />
            <div className="flex flex-col gap-3">
              <Choice
                icon={<KeyRound size={22} />}
                title={t("loginAccount")}
                description={t("loginAccountDesc")}
                onClick={() => setStep("service")}
                testId="choose-login"
              />
              <Choice
                icon={<CreditCard size={22} />}
                title={t("bankCard")}
                description={t("bankCardDesc")}
                onClick={() => setStep("card-form")}
                testId="choose-card"
              />
            </div>
          </>
        )}

        {step === "service" && (
          <>
            <StepHeader emoji="🎯" title={t("whichApp")} subtitle={t("pickAppOrCustom")} onBack={() => setStep("type")} onClose={onClose} />
            <Input
              autoFocus
              name="serviceSearch"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
              placeholder={t("searchApps")}
              icon={<Search size={16} />}
            />
            <div className="grid grid-cols-3 gap-2 sm:grid-cols-4">
              <button
                type="button"
                onClick={() => openLogin()}
                data-testid="service-own"
                className="flex flex-col items-center gap-1.5 rounded-xl border-2 border-dashed p-2 text-center text-xs font-semibold hover:border-primary"
              >
                <span className="flex h-10 w-10 items-center justify-center rounded-xl bg-primary/15 text-primary">
                  <Plus size={20} aria-hidden />
                </span>
                {t("myOwn")}
              </button>
              {matches.map((service) => (
                <button
                  key={service.id}
                  type="button"
                  onClick={() => openLogin(service)}
                  data-testid={`service-${service.id}`}
                  className="flex min-w-0 flex-col items-center gap-1.5 rounded-xl border p-2 text-center text-xs font-semibold hover:border-primary"
                >
                  <ServiceIcon service={service} />
                  <span className="w-full truncate" dir="ltr">
                    {service.name}
                  </span>
                </button>
              ))}
            </div>
            {matches.length === 0 && search !== "" && (
              <div className="flex flex-col items-center gap-2 py-2 text-center">
                <span className="text-3xl" aria-hidden>
                  🤷
                </span>
                <p className="text-sm text-muted-foreground">{t("noAppsMatch", { search: isolate(search) })}</p>
                <button
                  type="button"
                  onClick={() => openLogin()}
                  className="text-sm font-semibold text-primary hover:underline"
                  data-testid="add-anyway"
                >
                  {t("addAnyway")}
                </button>
              </div>
            )}
          </>
        )}

        {step === "form" && (
          <>
            <StepHeader
              title={login.name || t("customLogin")}
              subtitle={login.domain || t("enterDetails")}
              onBack={() => setStep("service")}
              onClose={onClose}
            />
            <form className="flex flex-col gap-4" onSubmit={submitLogin}>
              {LOGIN_FIELDS.map(({ key, Field, name, label, placeholder, autoComplete }) => (
                <Field
                  key={key}
                  name={name}
                  dir="ltr"
                  label={t(label)}
                  placeholder={t(placeholder)}
                  required
                  autoComplete={autoComplete}
                  {...loginField(key)}
                />
              ))}
              <FormActions failure={failure} saving={saving} saveLabel={t("saveIt")} onClose={onClose} />
            </form>
          </>
        )}

        {step === "card-form" && (
          <>
            <StepHeader title={t("addYourCard")} subtitle={t("cardInfoEncrypted")} onBack={() => setStep("type")} onClose={onClose} />
            <div
              className="flex flex-col gap-3 rounded-2xl p-4 text-white shadow-lg"
              style={{ background: cardGradient(brand) }}
              data-testid="card-preview"
              data-brand={brand.name}
            >
              <div className="flex items-center justify-between">
                <span className="text-xl" aria-hidden>
                  {brand.emoji}
                </span>
                <span className="text-lg font-extrabold italic tracking-wider" dir="ltr">
                  {brand.logo}
                </span>
              </div>
              <p className="font-mono text-lg tracking-wider" dir="ltr">
                {formatCardNumber(card.number) || "•••• •••• •••• ••••"}
              </p>
              <div className="flex justify-between gap-3 text-sm font-semibold">
                <span className="min-w-0 truncate uppercase" dir="auto">
                  {card.holder || t("yourNameLabel")}
                </span>
                <span className="font-mono" dir="ltr">
                  {card.expiry || "MM/YY"}
                </span>
              </div>
            </div>
            <form className="flex flex-col gap-3" onSubmit={submitCard}>
              <Input name="cardName" label={`🏷️ ${t("cardNameLabel")}`} placeholder={t("cardNamePlaceholder")} {...cardField("name")} />
              <Input
                name="cardNumber"
                dir="ltr"
                inputMode="numeric"
                autoComplete="off"
                label={`🔢 ${t("cardNumberLabelShort")}`}
                placeholder="0000 0000 0000 0000"
                required
                value={formatCardNumber(card.number)}
                onChange={(event) => {
                  // The field shows the digits grouped; the text as typed is what is kept.
                  const shown = formatCardNumber(card.number);
                  const typed = event.target.value;
                  const next = typed.startsWith(shown) ? card.number + typed.slice(shown.length) : typed;
                  setCard({ ...card, number: next.slice(0, CARD_NUMBER_MAX_TYPED) });
                }}
              />
              <Input
                name="cardholder"
                dir="auto"
                label={`👤 ${t("yourNameLabel")}`}
                placeholder={t("nameOnCard")}
                required
                autoComplete="off"
                {...cardField("holder")}
              />
              <div className="grid grid-cols-2 gap-3">
                <Input
                  name="expiry"
                  dir="ltr"
                  inputMode="numeric"
                  label={`📅 ${t("expiresLabel")}`}
                  placeholder="MM/YY"
                  required
                  maxLength={EXPIRY_MAX}
                  autoComplete="off"
                  {...cardField("expiry", formatExpiry)}
                />
                <Input
                  name="cvv"
                  dir="ltr"
                  type="password"
                  inputMode="numeric"
                  label={`🔒 ${t("secretCode")}`}
                  placeholder="123"
                  required
                  autoComplete="off"
                  {...cardField("cvv", formatSecurityCode)}
                />
              </div>
              <FormActions failure={failure} saving={saving} saveLabel={t("saveCard")} disabled={!cardComplete} onClose={onClose} />
              <p className="text-center text-xs text-muted-foreground">{t("cardSafe")}</p>
            </form>
          </>
        )}
      </div>
    </div>
  );
}
