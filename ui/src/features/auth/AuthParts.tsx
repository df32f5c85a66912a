import { ShieldCheck } from "lucide-react";
import { useTranslation } from "react-i18next";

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
