import type { ReactNode } from "react";
import { CheckCircle2, ShieldAlert, ShieldX, X } from "lucide-react";
import type { VerdictStyle } from "@/lib/scanSummary";
import { cn } from "@/lib/cn";
import { VERDICT_TONE } from "./verdictTone";

export interface VerdictCounter {
  id: string;
  label: string;
  value: number;
  tone: string;
}

interface VerdictPanelProps {
  style: VerdictStyle;
  caption: string;
  title: string;
  /** the scanned target, already drawn as a link or as text */
  target: ReactNode;
  counters: VerdictCounter[];
  closeLabel: string;
  onClose: () => void;
}

const ICONS: Record<VerdictStyle, typeof ShieldX> = { danger: ShieldX, caution: ShieldAlert, safe: CheckCircle2 };

export function VerdictPanel({ style, caption, title, target, counters, closeLabel, onClose }: VerdictPanelProps) {
  const tone = VERDICT_TONE[style];
  const Icon = ICONS[style];
  return (
    <section className={cn("relative rounded-[0.75rem] border p-5", tone.panel)} data-testid="verdict-panel" data-verdict={style}>
      <button
        type="button"
        onClick={onClose}
        aria-label={closeLabel}
        title={closeLabel}
        data-testid="close-result"
        className="absolute end-3 top-3 rounded-full p-1.5 text-muted-foreground hover:bg-background/60 hover:text-foreground"
      >
        <X size={18} />
      </button>
      <div className="flex items-center gap-4 pe-8">
        <span className={cn("flex h-14 w-14 shrink-0 items-center justify-center rounded-full", tone.icon)}>
          <Icon size={28} aria-hidden />
        </span>
        <div className="min-w-0">
          <p className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{caption}</p>
          <h2 className={cn("font-display text-2xl font-extrabold", tone.text)} data-testid="verdict-title">
            {title}
          </h2>
          <div className="min-w-0 text-sm">{target}</div>
        </div>
      </div>
      <dl className="mt-5 grid grid-cols-3 gap-3">
        {counters.map((counter) => (
          <div key={counter.id} className="min-w-0 rounded-lg bg-background/70 p-3 text-center">
            <dd className={cn("text-2xl font-bold", counter.tone)} data-testid={`counter-${counter.id}`}>
              {counter.value}
            </dd>
            <dt className="truncate text-xs text-muted-foreground">{counter.label}</dt>
          </div>
        ))}
      </dl>
    </section>
  );
}
