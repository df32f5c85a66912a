import { Mail, ShieldCheck } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Input } from "@/components/Input";

export function AuthBanner() {
  const { t } = useTranslation(["auth", "common"]);
  return (
    <div className="mb-6 flex items-center gap-2 rounded-lg border border-primary/30 bg-primary/10 px-3 py-2 text-sm text-foreground">
      <ShieldCheck size={18} className="shrink-0 text-primary" aria-hidden />
      <span>{t("cyberHygieneBanner")}</span>
    </div>
  );
}

export function OrDivider() {
  const { t } = useTranslation(["auth", "common"]);
  return (
    <div className="my-6 flex items-center gap-3 text-xs text-muted-foreground">
      <span className="h-px flex-1 bg-border" />
      <span>{t("common:or")}</span>
      <span className="h-px flex-1 bg-border" />
    </div>
  );
}

export function ErrorBox({ emoji, text }: { emoji: string; text: string }) {
  return (
    <div
      role="alert"
      data-testid="auth-error"
      className="flex items-center gap-2 rounded-lg border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm text-error"
    >
      <span aria-hidden>{emoji}</span>
      <span>{text}</span>
    </div>
  );
}

export const LINK_CLASSES = "font-medium text-primary hover:underline";

/** The e-mail field of the three signed-out pages; `error` is the text shown under it. */
export function EmailField({
  value,
  error,
  required = false,
  onChange,
}: {
  value: string;
  error?: string;
  required?: boolean;
  onChange: (value: string) => void;
}) {
  const { t } = useTranslation(["auth", "common"]);
  return (
    <Input
      type="email"
      name="email"
      label={t("email")}
      icon={<Mail size={16} aria-hidden />}
      placeholder={t("emailPlaceholder")}
      autoComplete="email"
      required={required}
      value={value}
      error={error}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}
