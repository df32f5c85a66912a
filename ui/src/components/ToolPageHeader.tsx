import type { ReactNode } from "react";
import { Card } from "@/components/Card";

export interface ToolPageHeaderProps {
  emoji: string;
  title: string;
  subtitle: string;
  /** the caption under the fixed experience badge, already translated */
  badgeCaption: string;
  /** controls at the end of the header, such as a Lock button */
  actions?: ReactNode;
}

/** A tool page's heading with its fixed "+10 XP" badge. */
export function ToolPageHeader({ emoji, title, subtitle, badgeCaption, actions }: ToolPageHeaderProps) {
  return (
    <Card className="flex flex-wrap items-center gap-4 p-5 sm:p-6">
      <span
        aria-hidden
        className="flex h-14 w-14 shrink-0 items-center justify-center rounded-2xl bg-gradient-to-br from-primary/20 to-primary/5 text-3xl"
      >
        {emoji}
      </span>
      <div className="flex min-w-0 flex-1 basis-48 flex-col gap-1">
        <h1 className="text-2xl font-bold leading-tight sm:text-3xl">{title}</h1>
        <p className="text-sm text-muted-foreground sm:text-base">{subtitle}</p>
      </div>
      <div className="flex shrink-0 items-center gap-3">
        <div className="flex flex-col items-center rounded-xl bg-amber-500/15 px-3 py-1.5 text-amber-700 dark:text-amber-300">
          <span className="text-lg font-extrabold leading-tight" dir="ltr">
            +10 XP
          </span>
          <span className="text-xs font-medium">{badgeCaption}</span>
        </div>
        {actions}
      </div>
    </Card>
  );
}
