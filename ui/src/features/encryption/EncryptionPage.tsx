import { useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import { Check, Copy, Eye, EyeOff, Lock, LockKeyhole, RotateCcw, Unlock } from "lucide-react";
import { Button } from "@/components/Button";
import { Card } from "@/components/Card";
import { TipsCard } from "@/components/TipsCard";
import { cn } from "@/lib/cn";
import { useTrackActivity } from "@/hooks/useTrackActivity";
import { decryptText, encryptText } from "@/services/textEncryption";
import { useSimulatedProgress } from "@/hooks/useSimulatedProgress";
import { ToolPageHeader } from "@/components/ToolPageHeader";
import { strengthHint } from "./strengthHint";

type Mode = "encrypt" | "decrypt";

const HINT_LOOK = {
  tooShort: { emoji: "😟", className: "text-red-600 dark:text-red-400" },
  gettingBetter: { emoji: "🙂", className: "text-amber-600 dark:text-amber-400" },
  superStrong: { emoji: "💪", className: "text-emerald-600 dark:text-emerald-400" },
} as const;

const TIPS = [
  { emoji: "🔐", title: "tipStrongLockTitle", text: "tipStrongLockText" },
  { emoji: "🎲", title: "tipAlwaysDifferentTitle", text: "tipAlwaysDifferentText" },
  { emoji: "🏠", title: "tipOnYourComputerTitle", text: "tipOnYourComputerText" },
  { emoji: "⚠️", title: "tipPasswordKeyTitle", text: "tipPasswordKeyText" },
] as const;

/** The shown text of a failed attempt: a command's own text, else the error's message. */
function failureText(error: unknown, fallback: string): string {
  if (typeof error === "string") return error;
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}

export default function EncryptionPage() {
  const { t } = useTranslation(["encryption", "common", "components"]);
  const track = useTrackActivity();
  const [mode, setMode] = useState<Mode>("encrypt");
  const [input, setInput] = useState("");
  const [password, setPassword] = useState("");
  const [passwordShown, setPasswordShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  const [result, setResult] = useState("");
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const progress = useSimulatedProgress(busy);

  const canSubmit = input.trim() !== "" && password.trim() !== "" && !busy;
  const hint = strengthHint(password);

  const chooseMode = (next: Mode) => {
    setMode(next);
    setResult("");
    setDone(false);
    setError(null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (input.trim() === "" || password.trim() === "") return;
    setBusy(true);
    setError(null);
    setDone(false);
    try {
      if (mode === "encrypt") {
        setResult(await encryptText(input, password));
        await track("generate_encryption");
      } else {
        setResult(await decryptText(input, password));
      }
      setDone(true);
      progress.complete();
    } catch (failure) {
      setError(failureText(failure, t("wrongPasswordOrBadData")));
    } finally {
      setBusy(false);
    }
  };

  const copy = () => {
    void navigator.clipboard?.writeText(result).catch(() => undefined);
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
  };

  const startOver = () => {
    setInput("");
    setPassword("");
    setResult("");
    setDone(false);
    setError(null);
    progress.reset();
  };

  const encrypting = mode === "encrypt";
  const passwordToggle = passwordShown ? t("components:passwordInput.hidePassword") : t("components:passwordInput.showPassword");

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-6 p-4 sm:p-6" data-testid="encryption-page">
      <ToolPageHeader
        icon={<LockKeyhole size={24} aria-hidden />}
        title={t("title")}
        subtitle={t("subtitle")}
        xpBadge="+10 XP"
        xpCaption={t("common:perUse")}
      />

      <Card className="flex flex-col gap-5 p-5 sm:p-6">
        <div className="grid grid-cols-2 gap-3" role="group">
          {(["encrypt", "decrypt"] as const).map((choice) => (
            <button
              key={choice}
              type="button"
              aria-pressed={mode === choice}
              data-testid={`mode-${choice}`}
              onClick={() => chooseMode(choice)}
              className={cn(
                "flex min-h-12 items-center justify-center gap-2 rounded-xl border-2 px-3 py-2 text-sm font-bold transition-colors sm:text-base",
                mode === choice
                  ? "border-primary bg-primary text-primary-foreground shadow-lg shadow-primary/25"
                  : "border-border bg-secondary/40 text-foreground hover:border-primary/50",
              )}
            >
              {choice === "encrypt" ? t("lockIt") : t("unlockIt")}
            </button>
          ))}
        </div>

        {done ? (
          <div className="flex flex-col gap-4" data-testid="encryption-result">
            <div className="text-center">
              <p className="text-sm font-semibold uppercase tracking-wide text-emerald-600 dark:text-emerald-400">{t("done")}</p>
              <h2 className="text-xl font-bold">{encrypting ? t("messageLocked") : t("messageUnlocked")}</h2>
            </div>
            <pre
              data-testid="encryption-output"
              className="max-h-60 overflow-auto whitespace-pre-wrap break-all rounded-xl border bg-secondary/40 p-4 font-mono text-sm"
            >
              {result}
            </pre>
            <div className="flex flex-wrap gap-3">
              <Button onClick={copy} icon={copied ? <Check size={16} /> : <Copy size={16} />} className="flex-1">
                {copied ? t("common:copied") : t("common:copy")}
              </Button>
              <Button variant="outline" onClick={startOver} icon={<RotateCcw size={16} />} className="flex-1">
                {t("newMessage")}
              </Button>
            </div>
            {encrypting && (
              <p className="rounded-xl bg-amber-500/10 p-3 text-sm text-amber-800 dark:text-amber-200">
                <span aria-hidden>💡 </span>
                {t("shareTip")}
              </p>
            )}
          </div>
        ) : (
          <form className="flex flex-col gap-4" onSubmit={submit}>
            <label className="flex flex-col gap-1.5">
              <span className="text-sm font-medium">{encrypting ? t("yourMessage") : t("secretCode")}</span>
              <textarea
                name="message"
                rows={4}
                value={input}
                dir="auto"
                placeholder={encrypting ? t("messagePlaceholder") : t("codePlaceholder")}
                onChange={(event) => {
                  setInput(event.target.value);
                  setError(null);
                }}
                className="w-full resize-y rounded-lg border border-input bg-card p-3 font-mono text-sm outline-none focus:border-primary focus:ring-2 focus:ring-primary/30"
              />
            </label>
            <div className="flex flex-col gap-1.5">
              <label htmlFor="encryption-password" className="text-sm font-medium">
                {t("secretPassword")}
              </label>
              <div className="relative flex items-center">
                <input
                  id="encryption-password"
                  name="password"
                  dir="ltr"
                  type={passwordShown ? "text" : "password"}
                  value={password}
                  placeholder={t("passwordPlaceholder")}
                  autoComplete="off"
                  onChange={(event) => setPassword(event.target.value)}
                  className="h-11 w-full rounded-lg border border-input bg-card pe-11 ps-3 text-sm outline-none placeholder:text-muted-foreground focus:border-primary focus:ring-2 focus:ring-primary/30"
                />
                <button
                  type="button"
                  onClick={() => setPasswordShown((shown) => !shown)}
                  aria-label={passwordToggle}
                  title={passwordToggle}
                  className="absolute end-1 flex h-9 w-9 items-center justify-center rounded-md text-muted-foreground hover:text-foreground"
                >
                  {passwordShown ? <EyeOff size={18} aria-hidden /> : <Eye size={18} aria-hidden />}
                </button>
              </div>
              {hint && (
                <p data-testid="strength-hint" className={cn("text-sm font-medium", HINT_LOOK[hint].className)}>
                  <span aria-hidden>{HINT_LOOK[hint].emoji} </span>
                  {t(hint)}
                </p>
              )}
            </div>
            <Button
              type="submit"
              size="lg"
              disabled={!canSubmit}
              loading={busy}
              icon={encrypting ? <Lock size={18} /> : <Unlock size={18} />}
            >
              {busy ? t("workingOnIt") : encrypting ? t("lockMyMessage") : t("unlockMessage")}
            </Button>
          </form>
        )}

        {busy && (
          <div className="flex flex-col gap-1.5" data-testid="encryption-progress">
            <div className="flex justify-between text-sm text-muted-foreground">
              <span>{encrypting ? t("locking") : t("unlocking")}</span>
              <span dir="ltr">{Math.round(progress.progress)}%</span>
            </div>
            <div className="h-2 overflow-hidden rounded-full bg-secondary">
              <div className="h-full rounded-full bg-primary transition-[width] duration-200" style={{ width: `${progress.progress}%` }} />
            </div>
          </div>
        )}
        {error && (
          <p role="alert" data-testid="encryption-error" className="rounded-lg bg-destructive/10 p-3 text-sm text-error">
            {error}
          </p>
        )}
      </Card>

      <TipsCard heading={t("howDoesThisWork")} tips={TIPS.map((tip) => ({ emoji: tip.emoji, title: t(tip.title), text: t(tip.text) }))} />
    </div>
  );
}
