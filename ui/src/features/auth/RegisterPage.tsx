import { Fragment, useState, type FormEvent, type ReactNode } from "react";
import { Link, useNavigate } from "react-router-dom";
import { Lock, User as UserIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/Button";
import { AuthLayout } from "@/components/AuthLayout";
import { Input } from "@/components/Input";
import { PasswordInput } from "@/components/PasswordInput";
import { Checkbox } from "@/components/Checkbox";
import { PasswordStrengthMeter } from "@/components/PasswordStrengthMeter";
import { errorCode, errorMessage, signUp, type SignUpOutcome } from "@/services/accounts";
import { useAuthStore } from "@/stores/authStore";
import { AuthBanner, EmailField, ErrorBox, LINK_CLASSES, OrDivider } from "./AuthParts";
import { validateRegistration, type RegistrationErrors, type RegistrationForm } from "./formValidation";
import { sentenceParts } from "./sentenceParts";

type TextField = "email" | "displayName" | "password" | "confirmPassword";

/** Errors hold either an `auth` key (validation) or a text of the service. */
type ShownErrors = Partial<Record<keyof RegistrationErrors, { key: string } | { text: string }>>;

const EMPTY_FORM: RegistrationForm = {
  email: "",
  displayName: "",
  password: "",
  confirmPassword: "",
  termsAccepted: false,
};

export default function RegisterPage() {
  const { t } = useTranslation(["auth", "common"]);
  const navigate = useNavigate();
  const [form, setForm] = useState<RegistrationForm>(EMPTY_FORM);
  const [errors, setErrors] = useState<ShownErrors>({});
  const [working, setWorking] = useState(false);

  const shown = (field: keyof RegistrationErrors): string | undefined => {
    const entry = errors[field];
    if (!entry) return undefined;
    return "key" in entry ? t(entry.key) : entry.text;
  };

  function update(field: TextField, value: string) {
    setForm((current) => ({ ...current, [field]: value }));
    if (field !== "displayName") setErrors((current) => ({ ...current, [field]: undefined }));
  }

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const findings = validateRegistration(form);
    const fromValidation: ShownErrors = {};
    for (const [field, key] of Object.entries(findings)) fromValidation[field as keyof RegistrationErrors] = { key };
    setErrors(fromValidation);
    if (Object.keys(findings).length > 0) return;

    setWorking(true);
    setErrors({});
    try {
      let outcome: SignUpOutcome;
      try {
        outcome = await signUp(form.email, form.password, form.displayName);
      } catch (failure) {
        console.error("Account creation failed:", failure);
        const message: { key: string } | { text: string } =
          errorCode(failure) === "auth/email-already-in-use"
            ? { key: "emailTaken" }
            : errorMessage(failure)
              ? { text: errorMessage(failure) }
              : { key: "somethingWentWrong" };
        setErrors({ email: message, submit: message });
        return;
      }
      // The account event came before the name was set: let the dashboard greet with it.
      useAuthStore.getState().profileChanged();
      if (!outcome.profileWritten) {
        window.alert(`FIRESTORE WRITE ERROR: ${errorMessage(outcome.profileError)}`);
        console.error("Error in firestoreSetDoc:", outcome.profileError);
      }
      navigate("/dashboard");
    } finally {
      setWorking(false);
    }
  }

  const termsSlots: Record<string, ReactNode> = {
    rules: (
      <Link to="/terms" className={LINK_CLASSES}>
        {t("rules")}
      </Link>
    ),
    privacy: (
      <Link to="/privacy" className={LINK_CLASSES}>
        {t("privacyStuff")}
      </Link>
    ),
  };
  const termsSentence = t("agreeToTerms", { rules: "{{rules}}", privacy: "{{privacy}}" });
  const passwordsMatch = form.confirmPassword === form.password && form.password !== "";

  return (
    <AuthLayout>
      <AuthBanner />
      <h1 className="font-display text-3xl font-bold text-foreground">{t("createAccount")}</h1>
      <p className="mt-2 text-sm text-muted-foreground">{t("createSubtitle")}</p>

      <form className="mt-6 flex flex-col gap-4" noValidate onSubmit={handleSubmit}>
        <EmailField value={form.email} error={shown("email")} onChange={(value) => update("email", value)} />
        <Input
          type="text"
          name="displayName"
          label={t("yourName")}
          icon={<UserIcon size={16} aria-hidden />}
          placeholder={t("namePlaceholder")}
          autoComplete="name"
          value={form.displayName}
          onChange={(event) => update("displayName", event.target.value)}
        />
        <div className="flex flex-col gap-2">
          <PasswordInput
            name="password"
            label={t("password")}
            icon={<Lock size={16} aria-hidden />}
            placeholder={t("createPasswordPlaceholder")}
            autoComplete="new-password"
            value={form.password}
            error={shown("password")}
            onChange={(event) => update("password", event.target.value)}
          />
          {form.password !== "" && <PasswordStrengthMeter password={form.password} showDetails />}
        </div>
        <div className="flex flex-col gap-1">
          <PasswordInput
            name="confirmPassword"
            label={t("confirmPassword")}
            icon={<Lock size={16} aria-hidden />}
            placeholder={t("confirmPasswordPlaceholder")}
            autoComplete="new-password"
            value={form.confirmPassword}
            error={shown("confirmPassword")}
            onChange={(event) => update("confirmPassword", event.target.value)}
          />
          {form.confirmPassword !== "" &&
            (form.confirmPassword !== form.password ? (
              <p className="text-xs text-destructive" data-testid="password-match">
                <span aria-hidden>🔄</span> {t("passwordsDoNotMatch")}
              </p>
            ) : (
              passwordsMatch && (
                <p className="text-xs text-green-600" data-testid="password-match">
                  <span aria-hidden>✅</span> {t("passwordsMatch")}
                </p>
              )
            ))}
        </div>
        <div className="flex flex-col gap-1">
          <Checkbox
            name="terms"
            checked={form.termsAccepted}
            onChange={(event) => {
              const accepted = event.target.checked;
              setForm((current) => ({ ...current, termsAccepted: accepted }));
              setErrors((current) => ({ ...current, terms: undefined }));
            }}
          >
            <span data-testid="terms-line">
              {sentenceParts(termsSentence, ["rules", "privacy"]).map((part, index) => (
                <Fragment key={index}>{"slot" in part ? termsSlots[part.slot] : part.text}</Fragment>
              ))}
            </span>
          </Checkbox>
          {shown("terms") !== undefined && (
            <p role="alert" className="text-xs text-error">
              {shown("terms")}
            </p>
          )}
        </div>
        {shown("submit") !== undefined && <ErrorBox emoji="😅" text={shown("submit")!} />}
        <Button type="submit" className="w-full" loading={working} disabled={!form.termsAccepted}>
          {working ? t("creatingAccount") : t("joinNow")}
        </Button>
      </form>

      <OrDivider />
      <p className="text-center text-sm text-muted-foreground">
        {t("alreadyHaveAccount")}{" "}
        <Link to="/login" className={LINK_CLASSES}>
          {t("signIn")}
        </Link>
      </p>
    </AuthLayout>
  );
}
