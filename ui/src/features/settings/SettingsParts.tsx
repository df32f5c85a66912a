import { useEffect, useRef, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { AlertCircle, CheckCircle2 } from "lucide-react";
import { cn } from "@/lib/cn";

/**
 * The page's one status line: a success with a tick in green, anything else
 * with an alert in red. A message is kept as its key and translated when
 * drawn, so it follows a language switched after it was set.
 */
export type Status = { success: boolean } & ({ key: string; values?: Record<string, string | number> } | { text: string });

export function StatusLine({ status }: { status: Status | null }) {
  const { t } = useTranslation("settings");
  const line = useRef<HTMLParagraphElement>(null);
  const text = !status ? undefined : "key" in status ? t(status.key, status.values) : status.text;
  // A message below the fold is a message unseen.
  useEffect(() => {
    if (text) line.current?.scrollIntoView?.({ block: "nearest" });
  }, [text]);
  if (!status) return null;
  const Icon = status.success ? CheckCircle2 : AlertCircle;
  return (
    <p
      ref={line}
      role={status.success ? "status" : "alert"}
      className={cn(
        "flex items-center gap-2 rounded-lg px-3 py-2 text-sm",
        status.success ? "bg-green-500/10 text-success" : "bg-destructive/10 text-error",
      )}
      data-testid="settings-status"
    >
      <Icon size={16} aria-hidden className="shrink-0" data-icon={status.success ? "tick" : "alert"} />
      <span className="min-w-0">{text}</span>
    </p>
  );
}

export function SettingsCard({
  title,
  description,
  icon,
  children,
}: {
  title: string;
  description?: string;
  icon?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="rounded-2xl border border-border bg-card p-5 shadow-sm">
      <header className="mb-4 flex items-start gap-3">
        {icon && <span className="flex size-10 shrink-0 items-center justify-center rounded-xl bg-primary/15 text-primary">{icon}</span>}
        <div className="min-w-0">
          <h2 className="font-display text-lg font-bold text-foreground">{title}</h2>
          {description && <p className="text-sm text-muted-foreground">{description}</p>}
        </div>
      </header>
      {children}
    </section>
  );
}

export function Switch({
  label,
  description,
  checked,
  onChange,
  name,
}: {
  label: string;
  description: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  name: string;
}) {
  return (
    <label className="flex cursor-pointer items-center justify-between gap-4 rounded-xl bg-muted/50 p-3">
      <span className="min-w-0">
        <span className="block font-medium text-foreground">{label}</span>
        <span className="block text-xs text-muted-foreground">{description}</span>
      </span>
      <input
        type="checkbox"
        role="switch"
        name={name}
        className="peer sr-only"
        checked={checked}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span
        aria-hidden
        className="relative h-6 w-11 shrink-0 rounded-full bg-muted-foreground/30 transition-colors peer-checked:bg-primary peer-focus-visible:ring-2 peer-focus-visible:ring-primary/50 after:absolute after:start-0.5 after:top-0.5 after:size-5 after:rounded-full after:bg-white after:shadow after:transition-transform peer-checked:after:translate-x-5 rtl:peer-checked:after:-translate-x-5"
      />
    </label>
  );
}
