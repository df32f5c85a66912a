interface WaitingProgressProps {
  caption: string;
  /** 0 to 100, shown rounded */
  value: number;
}

/** The simulated progress of a long command: caption, whole percent and bar. */
export function WaitingProgress({ caption, value }: WaitingProgressProps) {
  const percent = Math.round(value);
  return (
    <div className="w-full max-w-md" data-testid="waiting-progress">
      <div className="mb-1.5 flex justify-between gap-3 text-sm font-semibold">
        <span>{caption}</span>
        <span dir="ltr">{percent}%</span>
      </div>
      <div
        className="h-2.5 overflow-hidden rounded-full bg-muted"
        role="progressbar"
        aria-label={caption}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div
          className="h-full rounded-full bg-gradient-to-r from-sky-500 to-indigo-500 transition-[width] duration-200"
          style={{ width: `${Math.min(100, Math.max(0, value))}%` }}
        />
      </div>
    </div>
  );
}
