import type { ReactNode } from "react";
import { Lightbulb } from "lucide-react";
import { cn } from "@/lib/cn";

export type CardTone = "sky" | "red" | "amber" | "violet" | "emerald";

const TONES: Record<CardTone, { icon: string; badge: string }> = {
  sky: { icon: "bg-sky-500/15 text-sky-700 dark:text-sky-300", badge: "" },
  red: { icon: "bg-red-500/15 text-red-700 dark:text-red-300", badge: "bg-red-500/15 text-red-700 dark:text-red-300" },
  amber: { icon: "bg-amber-500/15 text-amber-700 dark:text-amber-300", badge: "bg-amber-500/15 text-amber-700 dark:text-amber-300" },
  violet: { icon: "bg-violet-500/15 text-violet-700 dark:text-violet-300", badge: "" },
  emerald: {
    icon: "bg-emerald-500/15 text-emerald-700 dark:text-emerald-300",
    badge: "bg-emerald-500/15 text-emerald-700 dark:text-emerald-300",
  },
};

interface ReportCardProps {
  icon: ReactNode;
  title: string;
  tone: CardTone;
  badge?: string;
  faded?: boolean;
  tip?: { title: string; text: string };
  testId?: string;
  children: ReactNode;
}

/** One card of the privacy report, with an optional risk badge and tip box. */
export function ReportCard({ icon, title, tone, badge, faded = false, tip, testId, children }: ReportCardProps) {
  const colours = TONES[tone];
  return (
    <section
      data-testid={testId}
      className={cn("flex min-w-0 flex-col gap-2 rounded-[0.75rem] border bg-card p-5 shadow-sm transition-opacity", faded && "opacity-50")}
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <h3 className="flex min-w-0 items-center gap-2 font-bold">
          <span className={cn("flex h-8 w-8 shrink-0 items-center justify-center rounded-lg", colours.icon)}>{icon}</span>
          <span className="truncate">{title}</span>
        </h3>
        {badge && <span className={cn("rounded-full px-2.5 py-0.5 text-xs font-bold", colours.badge)}>{badge}</span>}
      </div>
      <dl className="divide-y divide-border/60">{children}</dl>
      {tip && (
        <div className="mt-1 flex gap-2 rounded-lg bg-amber-500/10 p-3 text-sm" data-testid="report-tip">
          <Lightbulb size={16} className="mt-0.5 shrink-0 text-amber-600 dark:text-amber-300" aria-hidden />
          <p>
            <span className="font-bold">{tip.title}: </span>
            {tip.text}
          </p>
        </div>
      )}
    </section>
  );
}
