import { flaggedShare } from "@/lib/scanSummary";
import { cn } from "@/lib/cn";

/** The share of engines that flagged the target. */
export function EngineBar({ flags, vendors }: { flags: number; vendors: number }) {
  const share = flaggedShare(flags, vendors);
  return (
    <div className="h-2.5 overflow-hidden rounded-full bg-muted" data-testid="engine-bar">
      <div
        className={cn("h-full rounded-full", flags > 0 ? "bg-red-500" : "bg-emerald-500")}
        style={{ width: `${share}%` }}
        data-share={share}
      />
    </div>
  );
}
