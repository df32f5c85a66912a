import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import {
  AlertTriangle,
  Calendar,
  Check,
  Clock,
  Crown,
  Eye,
  EyeOff,
  Hourglass,
  Infinity as InfinityIcon,
  KeyRound,
  ScanSearch,
  Shield,
  ShieldCheck,
  Timer,
  X,
  Zap,
} from "lucide-react";
import { Card } from "@/components/Card";
import { QuickGuide } from "@/components/QuickGuide";
import { ToolPageHeader } from "@/components/ToolPageHeader";
import { cn } from "@/lib/cn";
import { useTrackActivity } from "@/hooks/useTrackActivity";
import { AttackNarrative } from "./AttackNarrative";
import {
  BAND_LABEL_KEY,
  entropyBits,
  entropySentenceKey,
  estimateCrackTime,
  passwordChecks,
  ratePassword,
  strengthBand,
  type CrackColour,
  type CrackIcon,
  type PasswordChecks,
  type PasswordTraits,
  type StrengthBand,
} from "./passwordRating";

const BAND_CLASSES: Record<StrengthBand, { text: string; bar: string }> = {
  weak: { text: "text-red-600 dark:text-red-400", bar: "bg-red-500" },
  fair: { text: "text-amber-600 dark:text-amber-400", bar: "bg-amber-500" },
  good: { text: "text-green-600 dark:text-green-400", bar: "bg-green-500" },
  excellent: { text: "text-indigo-600 dark:text-indigo-400", bar: "bg-indigo-500" },
};

const CRACK_CLASSES: Record<CrackColour, string> = {
  red: "text-red-600 dark:text-red-400",
  orange: "text-orange-600 dark:text-orange-400",
  amber: "text-amber-600 dark:text-amber-400",
  yellow: "text-yellow-600 dark:text-yellow-400",
  green: "text-green-600 dark:text-green-400",
  purple: "text-purple-600 dark:text-purple-400",
  indigo: "text-indigo-600 dark:text-indigo-400",
};

const CRACK_ICONS: Record<CrackIcon, ReactNode> = {
  zap: <Zap size={24} />,
  timer: <Timer size={24} />,
  clock: <Clock size={24} />,
  hourglass: <Hourglass size={24} />,
  calendar: <Calendar size={24} />,
  shield: <Shield size={24} />,
  crown: <Crown size={24} />,
  infinity: <InfinityIcon size={24} />,
};

const CHECK_ROWS: { check: keyof PasswordChecks; label: string }[] = [
  { check: "length", label: "check12Chars" },
  { check: "uppercase", label: "checkUppercase" },
  { check: "lowercase", label: "checkLowercase" },
  { check: "number", label: "checkNumbers" },
  { check: "special", label: "checkSpecial" },
];

function Counter({ label, value, className }: { label: string; value: string; className?: string }) {
  return (
    <div className="flex min-w-0 flex-col items-center gap-1 rounded-xl bg-secondary/50 p-3 text-center">
      <span className={cn("text-xl font-extrabold", className)} dir="ltr">
        {value}
      </span>
      <span className="text-xs text-muted-foreground">{label}</span>
    </div>
  );
}

export default function PasswordCheckerPage() {
  // The narrative's texts are fetched with the page's: fetched only when it
  // appears, they would hide the page (and take the field's focus) mid-typing.
  const { t } = useTranslation(["passwordChecker", "attackNarrative", "common", "components"]);
  const track = useTrackActivity();
  const [password, setPassword] = useState("");
  const [shown, setShown] = useState(false);
  const tracked = useRef(false);

  const { score, feedback } = ratePassword(password);
  const checks = passwordChecks(password);
  const entropy = entropyBits(password);
  const crack = estimateCrackTime(entropy, t);
  const band = strengthBand(password, score);
  const bandLabel = t(BAND_LABEL_KEY[band]);

  useEffect(() => {
    if (password === "" || tracked.current) return;
    tracked.current = true;
    void track("check_password").catch(() => undefined);
  }, [password, track]);

  const traits: PasswordTraits = {
    length: password.length,
    hasUppercase: checks.uppercase,
    hasLowercase: checks.lowercase,
    hasNumbers: checks.number,
    hasSpecial: checks.special,
    entropy,
    score,
    crackTime: crack.value,
  };
  const toggleLabel = shown ? t("components:passwordInput.hidePassword") : t("components:passwordInput.showPassword");
  const masked = shown ? password : "•".repeat(password.length);

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-6 p-4 sm:p-6" data-testid="password-checker-page">
      <ToolPageHeader
        icon={<ScanSearch size={24} aria-hidden />}
        title={t("title")}
        subtitle={t("subtitle")}
        xpBadge="+10 XP"
        xpCaption={t("common:perCheck")}
      />

      <Card className="flex flex-col gap-3 p-5 sm:p-6">
        <div className="relative flex items-center">
          <KeyRound size={18} className="pointer-events-none absolute start-3 text-muted-foreground" aria-hidden />
          <input
            name="password"
            dir="ltr"
            type={shown ? "text" : "password"}
            autoComplete="off"
            spellCheck={false}
            value={password}
            placeholder={t("placeholder")}
            aria-label={t("placeholder")}
            onChange={(event) => setPassword(event.target.value)}
            className="h-14 w-full rounded-xl border-2 border-input bg-card pe-12 ps-10 font-mono text-lg outline-none placeholder:font-sans placeholder:text-base placeholder:text-muted-foreground focus:border-primary focus:ring-2 focus:ring-primary/30"
          />
          <button
            type="button"
            onClick={() => setShown((value) => !value)}
            aria-label={toggleLabel}
            title={toggleLabel}
            className="absolute end-2 flex h-10 w-10 items-center justify-center rounded-lg text-muted-foreground hover:text-foreground"
          >
            {shown ? <EyeOff size={20} aria-hidden /> : <Eye size={20} aria-hidden />}
          </button>
        </div>
        {password !== "" && (
          <p className="flex flex-wrap items-center justify-between gap-2 text-sm">
            <span className="text-muted-foreground">{t("analyzingStrength")}</span>
            <span className={cn("font-bold", BAND_CLASSES[band].text)} data-testid="band-label">
              {bandLabel}
            </span>
          </p>
        )}
      </Card>

      <QuickGuide
        steps={[
          { icon: "⌨️", text: t("guideStep1") },
          { icon: "📊", text: t("guideStep2") },
          { icon: "✅", text: t("guideStep3") },
          { icon: "🧑‍💻", text: t("guideStep4") },
        ]}
      />

      {password === "" ? (
        <Card className="flex flex-col items-center gap-2 p-8 text-center" data-testid="ready-to-test">
          <span className="text-4xl" aria-hidden>
            🔍
          </span>
          <h2 className="text-lg font-bold">{t("readyToTest")}</h2>
          <p className="text-sm font-medium text-primary">{t("typeToBegin")}</p>
          <p className="font-semibold">{t("startTyping")}</p>
          <p className="max-w-md text-sm text-muted-foreground">{t("startTypingDescription")}</p>
        </Card>
      ) : (
        <>
          <Card className="flex flex-col gap-4 p-5 sm:p-6" data-testid="verdict">
            <div className="flex flex-wrap items-center justify-between gap-2">
              <h2 className="font-bold">{t("strengthVerdict")}</h2>
              <span className={cn("text-lg font-extrabold", BAND_CLASSES[band].text)}>{bandLabel}</span>
            </div>
            <p className="break-all rounded-lg bg-secondary/40 p-3 text-center font-mono" dir="ltr">
              {masked}
            </p>
            <div className="grid grid-cols-3 gap-3">
              <Counter label={t("score")} value={`${score}/8`} />
              <Counter label={t("entropy")} value={String(Math.round(entropy))} />
              <Counter label={t("crackTime")} value={crack.value} className={CRACK_CLASSES[crack.colour]} />
            </div>
            <div className="flex flex-col gap-1.5">
              <div className="flex items-center justify-between text-sm">
                <span className="text-muted-foreground">{t("passwordStrength")}</span>
                <span className={cn("font-semibold", BAND_CLASSES[band].text)}>{bandLabel}</span>
              </div>
              <div className="h-2.5 overflow-hidden rounded-full bg-secondary">
                <div
                  data-testid="strength-bar"
                  className={cn("h-full rounded-full transition-[width] duration-300", BAND_CLASSES[band].bar)}
                  style={{ width: `${Math.min(score / 8, 1) * 100}%` }}
                />
              </div>
            </div>
          </Card>

          <div className="grid gap-6 md:grid-cols-2">
            <Card className="flex flex-col gap-3 p-5 sm:p-6" data-testid="time-to-crack">
              <div className="flex items-center gap-3">
                <span className={cn("flex h-12 w-12 items-center justify-center rounded-xl bg-secondary", CRACK_CLASSES[crack.colour])}>
                  {CRACK_ICONS[crack.icon]}
                </span>
                <h2 className="font-bold">{t("timeToCrack")}</h2>
              </div>
              <p className="text-sm text-muted-foreground">{t("estimatedTime")}</p>
              <p className={cn("text-3xl font-extrabold", CRACK_CLASSES[crack.colour])} dir="ltr">
                {crack.value}
              </p>
              <p className="text-sm">
                {t("entropy")}: <span className="font-semibold">{t(entropySentenceKey(entropy))}</span>
              </p>
              <p className="text-xs text-muted-foreground">{t("basedOnGuesses")}</p>
            </Card>

            <Card className="flex flex-col gap-3 p-5 sm:p-6" data-testid="security-checks">
              <h2 className="font-bold">{t("securityChecks")}</h2>
              <ul className="flex flex-col gap-2">
                {CHECK_ROWS.map((row) => (
                  <li
                    key={row.check}
                    data-passed={checks[row.check]}
                    className={cn(
                      "flex items-center gap-2 rounded-lg px-3 py-2 text-sm",
                      checks[row.check] ? "bg-green-500/10 text-green-700 dark:text-green-300" : "bg-secondary/50 text-muted-foreground",
                    )}
                  >
                    {checks[row.check] ? <Check size={16} aria-hidden /> : <X size={16} aria-hidden />}
                    {t(row.label)}
                  </li>
                ))}
              </ul>
            </Card>
          </div>

          {feedback.length > 0 && score < 7 && (
            <Card className="flex flex-col gap-3 p-5 sm:p-6" data-testid="recommendations">
              <h2 className="font-bold">{t("recommendations")}</h2>
              <ul className="flex list-disc flex-col gap-1.5 ps-5 text-sm">
                {feedback.map((key) => (
                  <li key={key}>{t(key)}</li>
                ))}
              </ul>
            </Card>
          )}
          {score >= 7 && (
            <Card className="flex items-start gap-3 border-indigo-500/40 bg-indigo-500/10 p-5 sm:p-6" data-testid="excellent">
              <ShieldCheck size={24} className="shrink-0 text-indigo-600 dark:text-indigo-400" aria-hidden />
              <div>
                <h2 className="font-bold">{t("excellentMsg")}</h2>
                <p className="text-sm text-muted-foreground">{t("excellentDescription")}</p>
              </div>
            </Card>
          )}
          {score <= 4 && (
            <Card className="flex items-start gap-3 border-red-500/40 bg-red-500/10 p-5 sm:p-6" data-testid="vulnerability">
              <AlertTriangle size={24} className="shrink-0 text-red-600 dark:text-red-400" aria-hidden />
              <div>
                <h2 className="font-bold">{t("vulnerabilityWarning")}</h2>
                <p className="text-sm text-muted-foreground">{t("vulnerabilityDescription")}</p>
              </div>
            </Card>
          )}
          {password.length >= 4 && <AttackNarrative passwordTraits={traits} />}
        </>
      )}
    </div>
  );
}
