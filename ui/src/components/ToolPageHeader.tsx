import type { ReactNode } from "react";

interface ToolPageHeaderProps {
  icon: ReactNode;
  title: string;
  subtitle: string;
  /** the fixed badge, e.g. "+10 XP" */
  xpBadge: string;
  xpCaption: string;
  /** controls at the end of the header, such as a Lock button */
  actions?: ReactNode;
}

/** The header card every tool page opens with. */
export function ToolPageHeader({ icon, title, subtitle, xpBadge, xpCaption, actions }: ToolPageHeaderProps) {
  return (
    <header className="flex flex-wrap items-center gap-4 rounded-[0.75rem] border bg-card p-5 text-card-foreground shadow-sm">
      <span
        aria-hidden
        className="flex h-12 w-12 shrink-0 items-center justify-center rounded-xl bg-gradient-to-br from-sky-500 to-indigo-600 text-2xl text-white shadow"
      >
        {icon}
      </span>
      <div className="min-w-0 flex-1 basis-48">
        <h1 className="font-display text-2xl font-bold">{title}</h1>
        <p className="text-sm text-muted-foreground">{subtitle}</p>
      </div>
      <div className="flex shrink-0 items-center gap-3">
        <div className="rounded-xl bg-amber-500/15 px-4 py-2 text-center" data-testid="xp-badge">
          <p className="font-bold text-amber-700 dark:text-amber-300" dir="ltr">
            {xpBadge}
          </p>
          <p className="text-xs text-amber-800/80 dark:text-amber-200/80">{xpCaption}</p>
        </div>
        {actions}
      </div>
    </header>
  );
}
