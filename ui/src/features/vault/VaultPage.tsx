import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, Link } from "react-router-dom";
import { Loader2, Lock, Plus, Search, Settings, ShieldCheck, Vault } from "lucide-react";
import { Button } from "@/components/Button";
import { Card } from "@/components/Card";
import { QuickGuide } from "@/components/QuickGuide";
import { Input } from "@/components/Input";
import { PasswordInput } from "@/components/PasswordInput";
import { ToolPageHeader } from "@/components/ToolPageHeader";
import { useTrackActivity } from "@/hooks/useTrackActivity";
import { useAuthStore } from "@/stores/authStore";
import { encryptText } from "@/services/textEncryption";
import {
  addVaultEntry,
  deleteVaultEntry,
  hasPendingChange,
  hasVaultConfig,
  listVaultEntries,
  openVaultSecret,
  stillTheVaultsPassword,
  VAULT_NOT_INITIALIZED,
  VaultPasswordChanged,
  verifyMasterPassword,
  type CardSecret,
  type ListedVaultEntry,
  type NewVaultEntry,
} from "@/services/vault";
import { finishMasterPasswordChange } from "@/services/vaultChange";
import { NO_BRIDGE_TEXT } from "@/shell/bridge";
import { AddEntryDialog, type CardForm, type LoginForm } from "./AddEntryDialog";
import { detectCardBrand } from "./cardRules";
import { CardTile, LoginTile, type Unopenable } from "./EntryTiles";
import { createSaveOnce } from "./saveOnce";
import { cardEntryName, isCard, matchesIndexed, searchIndex } from "./vaultRules";
import { VirtualTileGrid } from "./VirtualTileGrid";

const MIN_MASTER_LENGTH = 4;
// A row of tiles' height before it is measured.
const LOGIN_ROW_PX = 178;
const CARD_ROW_PX = 236;

/** An error's own words once: a command rejects with its text, the database with an Error. */
function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const refusedForPassword = (error: unknown) => error instanceof VaultPasswordChanged;
const COPY_MARK_MS = 2000;

type CopyMark = `${string}-${"user" | "pass" | "cardnum"}`;

function useGuideSteps() {
  const { t } = useTranslation("vault");
  return [
    { icon: "⚙️", text: t("guideStep1") },
    { icon: "🔓", text: t("guideStep2") },
    { icon: "➕", text: t("guideStep3") },
    { icon: "🔐", text: t("guideStep4") },
  ];
}

function NotSetUpView() {
  const { t } = useTranslation("vault");
  const navigate = useNavigate();
  return (
    <Card className="mx-auto flex w-full max-w-md flex-col items-center gap-4 p-8 text-center" data-testid="vault-not-set-up">
      <span className="flex h-20 w-20 items-center justify-center rounded-3xl bg-gradient-to-br from-primary to-purple-500 text-white shadow-lg">
        <ShieldCheck size={40} aria-hidden />
      </span>
      <h1 className="text-2xl font-bold">{t("almostThere")}</h1>
      <p className="text-muted-foreground">{t("setUpMaster")}</p>
      <Button size="lg" onClick={() => navigate("/dashboard/settings")}>
        {t("goToSettings")}
      </Button>
    </Card>
  );
}

function LockedView({ onUnlock }: { onUnlock: (password: string) => Promise<string | null> }) {
  const { t } = useTranslation("vault");
  const steps = useGuideSteps();
  const [value, setValue] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (value.length < MIN_MASTER_LENGTH) {
      setError(t("passwordTooShort"));
      return;
    }
    setChecking(true);
    const failure = await onUnlock(value);
    setChecking(false);
    setError(failure);
    if (failure === null) setValue("");
  };

  return (
    <div className="mx-auto flex w-full max-w-md flex-col gap-5" data-testid="vault-locked">
      <Card className="flex flex-col items-center gap-4 p-6 text-center sm:p-8">
        <span className="flex h-20 w-20 items-center justify-center rounded-3xl bg-gradient-to-br from-amber-400 to-orange-500 text-white shadow-lg">
          <Lock size={38} aria-hidden />
        </span>
        <h1 className="text-2xl font-bold">{t("vaultLocked")}</h1>
        <p className="text-muted-foreground">{t("unlockSecrets")}</p>
        <form className="flex w-full flex-col gap-3" onSubmit={submit}>
          <PasswordInput
            name="masterPassword"
            dir="ltr"
            required
            autoComplete="current-password"
            placeholder={t("masterPasswordPlaceholder")}
            value={value}
            onChange={(event) => {
              setValue(event.target.value);
              setError(null);
            }}
            onKeyDown={(event) => {
              // The button stays disabled below the minimum, so Enter would submit nothing and say nothing.
              if (event.key === "Enter" && value.length < MIN_MASTER_LENGTH) {
                event.preventDefault();
                setError(t("passwordTooShort"));
              }
            }}
          />
          {error && (
            <p role="alert" className="text-sm font-medium text-error" data-testid="unlock-error">
              <span aria-hidden>😟 </span>
              {error}
            </p>
          )}
          <Button
            type="submit"
            size="lg"
            disabled={checking || value.length < MIN_MASTER_LENGTH}
            loading={checking}
            icon={<Lock size={18} />}
          >
            {checking ? t("checking") : t("unlocking")}
          </Button>
        </form>
        <div className="flex w-full flex-col gap-2 rounded-xl bg-amber-500/10 p-3 text-start text-sm">
          <p>
            <span aria-hidden>💡 </span>
            {t("masterTip")}
          </p>
          <Link to="/dashboard/settings" className="flex items-center gap-1.5 font-semibold text-primary hover:underline">
            <Settings size={14} aria-hidden />
            {t("changeMasterLink")}
          </Link>
        </div>
      </Card>
      <QuickGuide steps={steps} />
    </div>
  );
}

export default function VaultPage() {
  const { t } = useTranslation(["vault", "common"]);
  const track = useTrackActivity();
  const uid = useAuthStore((state) => state.user?.uid ?? null);
  const masterPassword = useAuthStore((state) => state.masterPassword);
  const setMasterPassword = useAuthStore((state) => state.setMasterPassword);
  const steps = useGuideSteps();

  const [entries, setEntries] = useState<ListedVaultEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [setUp, setSetUp] = useState(true);
  const [search, setSearch] = useState("");
  const [dialogOpen, setDialogOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saveFailure, setSaveFailure] = useState<string | null>(null);
  const [passwords, setPasswords] = useState<Record<string, string>>({});
  const [revealedLogins, setRevealedLogins] = useState<Record<string, boolean>>({});
  const [cards, setCards] = useState<Record<string, CardSecret>>({});
  const [revealedCards, setRevealedCards] = useState<Record<string, boolean>>({});
  const [unopenable, setUnopenable] = useState<Record<string, Unopenable>>({});
  const [copyMark, setCopyMark] = useState<CopyMark | null>(null);
  const saveOnce = useRef(createSaveOnce());
  const searchable = useMemo(() => searchIndex(entries), [entries]);
  const shown = useMemo(() => {
    const matching = searchable.filter(({ text }) => matchesIndexed(text, search)).map(({ entry }) => entry);
    return {
      allCards: entries.filter(isCard),
      matchingCards: matching.filter(isCard),
      matchingLogins: matching.filter((entry) => !isCard(entry)),
    };
  }, [entries, searchable, search]);

  // What one account decrypted is never shown to the next.
  useEffect(() => {
    setEntries([]);
    setPasswords({});
    setCards({});
    setRevealedLogins({});
    setRevealedCards({});
    setUnopenable({});
    saveOnce.current = createSaveOnce();
  }, [uid]);

  // Another password may open what this one did not.
  useEffect(() => setUnopenable({}), [masterPassword]);

  const markUnopenable = async (entry: ListedVaultEntry, error: unknown) => {
    // The command's refusal (a text) or a card's details that do not parse; a lost bridge says nothing of the entry.
    if (!((typeof error === "string" && error !== NO_BRIDGE_TEXT) || error instanceof SyntaxError)) return;
    const tried = masterPassword;
    // When the vault itself moved on, no entry will open until the vault is unlocked again.
    const moved =
      uid && tried
        ? await stillTheVaultsPassword(uid, tried).then(
            (still) => !still,
            () => false,
          )
        : false;
    if (useAuthStore.getState().masterPassword !== tried) return;
    setUnopenable((all) => ({ ...all, [entry.id]: moved ? "vaultMoved" : "savedUnderAnother" }));
  };

  const loadEntries = useCallback(async () => {
    if (!uid) return;
    setLoading(true);
    try {
      const listed = await listVaultEntries(uid);
      setEntries(listed);
      // A change of master password cut off part-way is finished by the password that unlocked.
      if (masterPassword && listed.some(hasPendingChange)) {
        await finishMasterPasswordChange(uid, masterPassword);
        setEntries(await listVaultEntries(uid));
      }
    } catch (error) {
      console.error("Failed to load credentials:", error);
    } finally {
      setLoading(false);
    }
  }, [uid, masterPassword]);

  useEffect(() => {
    if (!uid) return;
    let current = true;
    hasVaultConfig(uid).then(
      (answer) => current && setSetUp(answer),
      (error: unknown) => console.error("Failed to check the vault:", error),
    );
    if (masterPassword) void loadEntries();
    return () => {
      current = false;
    };
  }, [uid, masterPassword, loadEntries]);

  const unlock = async (typed: string): Promise<string | null> => {
    if (!uid) return null;
    try {
      if (await verifyMasterPassword(uid, typed)) {
        setMasterPassword(typed);
        return null;
      }
      return t("wrongPassword");
    } catch (error) {
      if (error instanceof Error && error.message === VAULT_NOT_INITIALIZED) {
        setSetUp(false);
        return null;
      }
      return t("somethingWentWrong");
    }
  };

  const markCopied = (mark: CopyMark) => {
    setCopyMark(mark);
    setTimeout(() => setCopyMark(null), COPY_MARK_MS);
  };

  const passwordOf = async (entry: ListedVaultEntry): Promise<string> => {
    const known = passwords[entry.id];
    if (known !== undefined) return known;
    const plain = await openVaultSecret(entry, masterPassword ?? "");
    setPasswords((all) => ({ ...all, [entry.id]: plain }));
    return plain;
  };

  const revealLogin = async (entry: ListedVaultEntry) => {
    if (revealedLogins[entry.id]) {
      setRevealedLogins((all) => ({ ...all, [entry.id]: false }));
      return;
    }
    try {
      await passwordOf(entry);
      setRevealedLogins((all) => ({ ...all, [entry.id]: true }));
    } catch (error) {
      console.error("Decryption failed:", error);
      void markUnopenable(entry, error);
    }
  };

  const copyPassword = async (entry: ListedVaultEntry) => {
    try {
      await navigator.clipboard.writeText(await passwordOf(entry));
      markCopied(`${entry.id}-pass`);
    } catch (error) {
      console.error("Decryption failed:", error);
      void markUnopenable(entry, error);
    }
  };

  const copyUsername = (entry: ListedVaultEntry) => {
    void navigator.clipboard?.writeText(entry.username).catch(() => undefined);
    markCopied(`${entry.id}-user`);
  };

  const toggleCard = async (entry: ListedVaultEntry) => {
    if (revealedCards[entry.id]) {
      setRevealedCards((all) => ({ ...all, [entry.id]: false }));
      return;
    }
    try {
      if (!cards[entry.id]) {
        const secret = JSON.parse(await openVaultSecret(entry, masterPassword ?? "")) as CardSecret;
        setCards((all) => ({ ...all, [entry.id]: secret }));
      }
      setRevealedCards((all) => ({ ...all, [entry.id]: true }));
    } catch (error) {
      console.error("Card decryption failed:", error);
      void markUnopenable(entry, error);
    }
  };

  const copyCardNumber = (entry: ListedVaultEntry) => {
    const secret = cards[entry.id];
    if (!secret) return;
    void navigator.clipboard?.writeText(secret.cardNumber).catch(() => undefined);
    markCopied(`${entry.id}-cardnum`);
  };

  const remove = async (entry: ListedVaultEntry) => {
    if (!uid) return;
    try {
      await deleteVaultEntry(uid, entry.id);
      setEntries((all) => all.filter((e) => e.id !== entry.id));
    } catch (error) {
      console.error("Failed to delete credential:", error);
    }
  };

  const openDialog = (open: boolean) => {
    setSaveFailure(null);
    setDialogOpen(open);
  };

  /**
   * Adds an entry made under the unlocked master password. When this window's
   * own change of it switched the vault meanwhile, the entry is made again under
   * the new one; a change made elsewhere is a refusal that asks for a new unlock.
   */
  const addUnderUnlocked = async (make: (password: string) => Promise<NewVaultEntry>): Promise<string> => {
    for (let attempt = 0; ; attempt++) {
      const password = useAuthStore.getState().masterPassword;
      if (!uid || !password) throw new VaultPasswordChanged();
      try {
        return await addVaultEntry(uid, await make(password), password);
      } catch (error) {
        if (attempt === 0 && refusedForPassword(error) && useAuthStore.getState().masterPassword !== password) continue;
        throw error;
      }
    }
  };

  const saveFailureText = (error: unknown) => (refusedForPassword(error) ? t("passwordChangedElsewhere") : failureText(error));

  const saveLogin = async (form: LoginForm) => {
    if (!uid || !masterPassword) return;
    setSaving(true);
    setSaveFailure(null);
    try {
      await saveOnce.current(
        JSON.stringify(["login", form]),
        async () =>
          addUnderUnlocked(async (password) => ({
            type: "login",
            name: form.name,
            username: form.username,
            domain: form.domain,
            encryptedData: await encryptText(form.password, password),
            ...(form.serviceId ? { serviceId: form.serviceId } : {}),
          })),
        () => track("create_credential", { name: form.name }),
      );
      openDialog(false);
      await loadEntries();
    } catch (error) {
      console.error("Failed to save credential:", error);
      setSaveFailure(saveFailureText(error));
    } finally {
      setSaving(false);
    }
  };

  const saveCard = async (form: CardForm) => {
    if (!uid || !masterPassword) return;
    setSaving(true);
    setSaveFailure(null);
    try {
      const secret: CardSecret = {
        cardNumber: form.number.replace(/\s/g, ""),
        cardholderName: form.holder,
        expiry: form.expiry,
        cvv: form.cvv,
      };
      const brand = detectCardBrand(form.number);
      await saveOnce.current(
        JSON.stringify(["card", form]),
        async () =>
          addUnderUnlocked(async (password) => ({
            type: "card",
            name: cardEntryName(form.name, brand.name),
            username: form.holder,
            domain: brand.name,
            encryptedData: await encryptText(JSON.stringify(secret), password),
          })),
        () => track("create_credential", { name: form.name, type: "card" }),
      );
      openDialog(false);
      await loadEntries();
    } catch (error) {
      console.error("Failed to save card:", error);
      setSaveFailure(saveFailureText(error));
    } finally {
      setSaving(false);
    }
  };

  if (!masterPassword) {
    return <div className="flex w-full flex-col gap-6 p-4 sm:p-6">{setUp ? <LockedView onUnlock={unlock} /> : <NotSetUpView />}</div>;
  }

  const { allCards, matchingCards, matchingLogins } = shown;
  const matchingCount = matchingCards.length + matchingLogins.length;

  return (
    <div className="mx-auto flex w-full max-w-5xl flex-col gap-6 p-4 sm:p-6" data-testid="vault-unlocked">
      <ToolPageHeader
        icon={<Vault size={24} aria-hidden />}
        title={t("title")}
        subtitle={t("subtitle")}
        xpBadge="+10 XP"
        xpCaption={t("common:perSave")}
        actions={
          <Button variant="outline" onClick={() => setMasterPassword(null)} icon={<Lock size={16} />}>
            {t("lock")}
          </Button>
        }
      />
      <QuickGuide steps={steps} />

      <div className="flex flex-wrap gap-3">
        <div className="min-w-0 flex-1 basis-56">
          <Input
            name="vaultSearch"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder={t("searchVault")}
            icon={<Search size={16} />}
          />
        </div>
        <Button onClick={() => openDialog(true)} icon={<Plus size={18} />} className="h-11">
          {t("addNew")}
        </Button>
      </div>

      {allCards.length > 0 && (
        <section className="flex flex-col gap-3" data-testid="cards-section">
          <div className="flex flex-wrap items-center gap-2">
            <h2 className="text-lg font-bold">
              <span aria-hidden>💳 </span>
              {t("myCards")}
            </h2>
            <span className="rounded-full bg-primary/15 px-2.5 py-0.5 text-xs font-bold text-primary" data-testid="cards-count">
              {t("saved", { count: allCards.length })}
            </span>
          </div>
          <VirtualTileGrid
            items={matchingCards}
            estimateRowHeight={CARD_ROW_PX}
            testId="cards-grid"
            renderItem={(entry) => (
              <CardTile
                key={entry.id}
                entry={entry}
                secret={cards[entry.id]}
                revealed={Boolean(revealedCards[entry.id])}
                copied={copyMark === `${entry.id}-cardnum`}
                unopenable={unopenable[entry.id] ?? null}
                onToggle={() => void toggleCard(entry)}
                onCopy={() => copyCardNumber(entry)}
                onDelete={() => void remove(entry)}
              />
            )}
          />
        </section>
      )}

      {loading ? (
        <div className="flex flex-col items-center gap-3 py-10 text-muted-foreground" data-testid="vault-loading">
          <Loader2 size={32} className="animate-spin" aria-hidden />
          <p>{t("loadingVault")}</p>
        </div>
      ) : matchingCount === 0 ? (
        <Card className="flex flex-col items-center gap-2 p-8 text-center" data-testid="vault-empty">
          <span className="text-4xl" aria-hidden>
            {search ? "🔍" : "🗝️"}
          </span>
          <h2 className="text-lg font-bold">{search ? t("noMatches") : t("emptyVault")}</h2>
          <p className="text-sm text-muted-foreground">{search ? t("tryDifferent") : t("tapAddNew")}</p>
        </Card>
      ) : (
        matchingLogins.length > 0 && (
          <section className="flex flex-col gap-3" data-testid="logins-section">
            <div className="flex flex-wrap items-center gap-2">
              <h2 className="text-lg font-bold">{t("savedLogins")}</h2>
              <span className="rounded-full bg-secondary px-2.5 py-0.5 text-xs font-bold" data-testid="logins-count">
                {t("total", { count: matchingLogins.length })}
              </span>
            </div>
            <VirtualTileGrid
              items={matchingLogins}
              estimateRowHeight={LOGIN_ROW_PX}
              testId="logins-grid"
              renderItem={(entry) => (
                <LoginTile
                  key={entry.id}
                  entry={entry}
                  shownPassword={revealedLogins[entry.id] ? (passwords[entry.id] ?? null) : null}
                  copied={copyMark === `${entry.id}-user` ? "user" : copyMark === `${entry.id}-pass` ? "pass" : null}
                  unopenable={unopenable[entry.id] ?? null}
                  onReveal={() => void revealLogin(entry)}
                  onCopyPassword={() => void copyPassword(entry)}
                  onCopyUser={() => copyUsername(entry)}
                  onDelete={() => void remove(entry)}
                />
              )}
            />
          </section>
        )
      )}

      {dialogOpen && (
        <AddEntryDialog
          saving={saving}
          failure={saveFailure}
          onClose={() => openDialog(false)}
          onSaveLogin={(form) => void saveLogin(form)}
          onSaveCard={(form) => void saveCard(form)}
        />
      )}
    </div>
  );
}
