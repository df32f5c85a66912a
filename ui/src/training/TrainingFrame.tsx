import type { ReactNode } from "react";
import { Flame, House, LoaderCircle } from "lucide-react";
import { cn } from "@/lib/cn";
import type { TrainingTier } from "./tiers";
import { TIER_BADGE_CLASS, TIER_TEXT_CLASS } from "./presentation";

/** The column every training page is laid out in. */
export function TrainingPage({ children, testId }: { children: ReactNode; testId: string }) {
  return (
    <div data-testid={testId} className="mx-auto flex w-full max-w-3xl flex-col gap-4 px-3 py-4 sm:p-6">
      {children}
    </div>
  );
}

/** The tier a round is played at; on a welcome screen also the word "Mode" and the player's level. */
export function TierBadge({
  tier,
  emoji,
  label,
  mode,
}: {
  tier: TrainingTier;
  emoji: string;
  label: string;
  mode?: { word: string; level: string };
}) {
  return (
    <span
      data-testid="tier-badge"
      className={cn(
        "inline-flex w-fit flex-wrap items-center justify-center gap-x-1.5 rounded-full border px-3 py-1 text-sm font-semibold",
        TIER_BADGE_CLASS[tier],
      )}
    >
      <span aria-hidden="true">{emoji}</span>
      <span className={TIER_TEXT_CLASS[tier]}>{label}</span>
      {mode && (
        <>
          <span>{mode.word}</span>
          <span className="font-normal text-muted-foreground">{mode.level}</span>
        </>
      )}
    </span>
  );
}

/** A bar filled to a share between 0 and 1. */
export function ShareBar({ share, className, label }: { share: number; className?: string; label?: string }) {
  const percent = Math.round(Math.min(1, Math.max(0, share)) * 100);
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      className="h-2 w-full overflow-hidden rounded-full bg-secondary"
    >
      <div
        className={cn("h-full rounded-full transition-[width] duration-500", className ?? "bg-primary")}
        style={{ width: `${percent}%` }}
      />
    </div>
  );
}

/** The way back to the dashboard, above a round or a report. */
export function HomeButton({ label, onHome }: { label: string; onHome: () => void }) {
  return (
    <button
      type="button"
      onClick={onHome}
      aria-label={label}
      title={label}
      data-testid="training-home"
      className="inline-flex h-9 w-9 items-center justify-center rounded-lg border bg-card text-muted-foreground hover:bg-secondary hover:text-foreground"
    >
      <House className="h-4 w-4" aria-hidden="true" />
    </button>
  );
}

/** The strip above a round: home, the streak, the position and its bar. */
export function PlayBar({
  homeLabel,
  onHome,
  streak,
  position,
  total,
  children,
}: {
  homeLabel: string;
  onHome: () => void;
  streak: number;
  position: number;
  total: number;
  children?: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <HomeButton label={homeLabel} onHome={onHome} />
        {children}
        <div className="flex items-center gap-3 text-sm font-semibold">
          {streak > 0 && (
            <span data-testid="streak" className="inline-flex items-center gap-1 text-orange-500">
              <Flame className="h-4 w-4" aria-hidden="true" />
              {streak}
            </span>
          )}
          <span data-testid="position" dir="ltr" className="tabular-nums text-muted-foreground">
            {position}/{total}
          </span>
        </div>
      </div>
      <ShareBar share={total > 0 ? position / total : 0} />
    </div>
  );
}

export function Spinner({ className }: { className?: string }) {
  return <LoaderCircle className={cn("h-4 w-4 animate-spin", className)} aria-hidden="true" />;
}

/** Shown when the writes at the end of a round failed; the button beside it retries. */
export function SaveFailure({ message }: { message: string }) {
  return (
    <p
      role="alert"
      data-testid="save-failure"
      className="rounded-lg border border-red-500/40 bg-red-500/10 px-3 py-2 text-sm text-red-700 dark:text-red-300"
    >
      {message}
    </p>
  );
}
