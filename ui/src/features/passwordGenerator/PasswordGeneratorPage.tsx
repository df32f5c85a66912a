import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { motion } from "motion/react";
import { Check, Copy, KeyRound, RefreshCw } from "lucide-react";
import { Button } from "@/components/Button";
import { Card } from "@/components/Card";
import { TipsCard } from "@/components/TipsCard";
import { ToolPageHeader } from "@/components/ToolPageHeader";
import { cn } from "@/lib/cn";
import { useTrackActivity } from "@/hooks/useTrackActivity";
import {
  DEFAULT_OPTIONS,
  generatePassword,
  LENGTH_PRESETS,
  MAX_LENGTH,
  MIN_LENGTH,
  STRENGTH_LOOK,
  strengthBand,
  strengthBits,
  type MakerOptions,
  type StrengthBand,
} from "./passwordMaker";

type SetOption = "uppercase" | "lowercase" | "digits" | "symbols";

const SWITCHES: { option: SetOption; sample: string; label: string }[] = [
  { option: "uppercase", sample: "ABC", label: "uppercase" },
  { option: "lowercase", sample: "abc", label: "lowercase" },
  { option: "digits", sample: "123", label: "numbers" },
  { option: "symbols", sample: "!@#", label: "symbols" },
];

const TIPS = [
  { emoji: "📏", title: "tipLongerTitle", text: "tipLongerText" },
  { emoji: "🎲", title: "tipMixTitle", text: "tipMixText" },
  { emoji: "🚫", title: "tipReuseTitle", text: "tipReuseText" },
  { emoji: "🤫", title: "tipSecretTitle", text: "tipSecretText" },
] as const;

const BAND_CLASSES: Record<StrengthBand, { card: string; bar: string; text: string }> = {
  superStrong: { card: "border-indigo-500/40 bg-indigo-500/10", bar: "bg-indigo-500", text: "text-indigo-700 dark:text-indigo-300" },
  reallyStrong: { card: "border-emerald-500/40 bg-emerald-500/10", bar: "bg-emerald-500", text: "text-emerald-700 dark:text-emerald-300" },
  prettyGood: { card: "border-amber-500/40 bg-amber-500/10", bar: "bg-amber-500", text: "text-amber-700 dark:text-amber-300" },
  tooWeak: { card: "border-red-500/40 bg-red-500/10", bar: "bg-red-500", text: "text-red-700 dark:text-red-300" },
};

function Switch({ checked, onChange, label, sample }: { checked: boolean; onChange: () => void; label: string; sample?: string }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      onClick={onChange}
      className={cn(
        "flex min-h-12 w-full items-center gap-3 rounded-xl border-2 px-3 py-2 text-start transition-colors",
        checked ? "border-primary/60 bg-primary/10" : "border-border bg-secondary/30",
      )}
    >
      {sample && (
        <span className="w-10 shrink-0 font-mono text-sm font-bold" dir="ltr">
          {sample}
        </span>
      )}
      <span className="min-w-0 flex-1 text-sm font-medium">{label}</span>
      <span
        aria-hidden
        className={cn("relative h-6 w-11 shrink-0 rounded-full transition-colors", checked ? "bg-primary" : "bg-muted-foreground/30")}
      >
        <span
          className={cn("absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-all", checked ? "start-[1.375rem]" : "start-0.5")}
        />
      </span>
    </button>
  );
}

export default function PasswordGeneratorPage() {
  const { t, i18n } = useTranslation(["passwordGenerator", "common"]);
  const track = useTrackActivity();
  const [options, setOptions] = useState<MakerOptions>(DEFAULT_OPTIONS);
  const [password, setPassword] = useState("");
  const [copied, setCopied] = useState(false);

  const regenerate = useCallback(() => {
    setPassword(generatePassword(options));
    setCopied(false);
  }, [options]);

  useEffect(() => {
    // With every set off, lower case switches itself back on, which regenerates.
    if (!options.uppercase && !options.lowercase && !options.digits && !options.symbols) {
      setOptions((current) => ({ ...current, lowercase: true }));
      return;
    }
    regenerate();
  }, [options, regenerate]);

  const band = strengthBand(strengthBits(options));
  const look = STRENGTH_LOOK[band];
  const classes = BAND_CLASSES[band];

  const copy = () => {
    void navigator.clipboard?.writeText(password).catch(() => undefined);
    setCopied(true);
    void track("generate_password").catch(() => undefined);
    setTimeout(() => setCopied(false), 2000);
  };

  const setLength = (length: number) => setOptions((current) => ({ ...current, length }));
  const toggle = (option: SetOption | "noConfusing") => setOptions((current) => ({ ...current, [option]: !current[option] }));

  const filled = ((options.length - MIN_LENGTH) / (MAX_LENGTH - MIN_LENGTH)) * 100;
  const towards = i18n.dir() === "rtl" ? "left" : "right";

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-6 p-4 sm:p-6" data-testid="password-generator-page">
      <ToolPageHeader
        icon={<KeyRound size={24} aria-hidden />}
        title={t("title")}
        subtitle={t("subtitle")}
        xpBadge="+10 XP"
        xpCaption={t("common:perUse")}
      />

      <Card className={cn("flex flex-col gap-4 border-2 p-5 sm:p-6", classes.card)}>
        <p className={cn("flex items-center gap-2 text-lg font-bold", classes.text)} data-testid="strength-label">
          <span aria-hidden>{look.emoji}</span>
          {t(band)}
        </p>
        <output
          data-testid="generated-password"
          dir="ltr"
          className="block break-all rounded-xl border bg-card p-4 text-center font-mono text-lg font-semibold sm:text-xl"
        >
          {password}
        </output>
        <div className="h-2.5 overflow-hidden rounded-full bg-secondary">
          <motion.div
            className={cn("h-full rounded-full", classes.bar)}
            initial={false}
            animate={{ width: look.width }}
            transition={{ duration: 0.4 }}
          />
        </div>
        <div className="flex flex-wrap gap-3">
          <Button
            onClick={copy}
            size="lg"
            className={cn("flex-1", copied && "bg-emerald-600 text-white hover:bg-emerald-600")}
            icon={copied ? <Check size={18} /> : <Copy size={18} />}
          >
            {copied ? t("common:copied") : t("copyIt")}
          </Button>
          <Button onClick={regenerate} size="lg" variant="outline" className="flex-1" icon={<RefreshCw size={18} />}>
            {t("newOne")}
          </Button>
        </div>
      </Card>

      <Card className="flex flex-col gap-4 p-5 sm:p-6">
        <h2 className="text-lg font-bold">{t("howLong")}</h2>
        <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
          {LENGTH_PRESETS.map((preset) => (
            <button
              key={preset.id}
              type="button"
              data-testid={`preset-${preset.id}`}
              aria-pressed={options.length === preset.length}
              onClick={() => setLength(preset.length)}
              className={cn(
                "flex flex-col items-center gap-0.5 rounded-xl border-2 p-3 transition-colors",
                options.length === preset.length ? "border-primary bg-primary/10" : "border-border hover:border-primary/40",
              )}
            >
              <span className="text-2xl" aria-hidden>
                {preset.emoji}
              </span>
              <span className="text-lg font-extrabold" dir="ltr">
                {preset.length}
              </span>
              <span className="text-sm text-muted-foreground">{t(preset.nameKey)}</span>
            </button>
          ))}
        </div>
        <div className="flex items-center justify-between gap-3">
          <label htmlFor="password-length" className="text-sm font-medium">
            {t("orPickOwn")}
          </label>
          <span className="rounded-lg bg-primary/10 px-3 py-1 font-mono font-bold text-primary" data-testid="length-value">
            {options.length}
          </span>
        </div>
        <input
          id="password-length"
          type="range"
          min={MIN_LENGTH}
          max={MAX_LENGTH}
          step={1}
          value={options.length}
          onChange={(event) => setLength(Number(event.target.value))}
          className="h-2 w-full cursor-pointer appearance-none rounded-full accent-[hsl(var(--primary))]"
          style={{
            background: `linear-gradient(to ${towards}, hsl(var(--primary)) ${filled}%, hsl(var(--secondary)) ${filled}%)`,
          }}
        />
      </Card>

      <Card className="flex flex-col gap-3 p-5 sm:p-6">
        <h2 className="text-lg font-bold">{t("whatsInside")}</h2>
        <div className="grid gap-3 sm:grid-cols-2">
          {SWITCHES.map((item) => (
            <Switch
              key={item.option}
              checked={options[item.option]}
              onChange={() => toggle(item.option)}
              label={t(item.label)}
              sample={item.sample}
            />
          ))}
        </div>
        <Switch checked={options.noConfusing} onChange={() => toggle("noConfusing")} label={t("noConfusingLetters")} />
      </Card>

      <TipsCard heading={t("passwordTips")} tips={TIPS.map((tip) => ({ emoji: tip.emoji, title: t(tip.title), text: t(tip.text) }))} />
    </div>
  );
}
