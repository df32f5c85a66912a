export type RelativeTime = { kind: "justNow" } | { kind: "minutes" | "hours" | "days"; count: number } | { kind: "date"; date: Date };

/** A stored time: a database timestamp counts by its seconds; anything else is read as a date. */
export function readStoredTime(value: unknown): Date | null {
  if (value === null || value === undefined) return null;
  if (typeof value === "object" && "seconds" in value && typeof (value as { seconds: unknown }).seconds === "number")
    return new Date((value as { seconds: number }).seconds * 1000);
  const date = value instanceof Date ? value : new Date(value as string | number);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function relativeTime(value: unknown, now: Date = new Date()): RelativeTime {
  const date = readStoredTime(value);
  if (!date) return { kind: "justNow" };
  const minutes = Math.floor((now.getTime() - date.getTime()) / 60_000);
  if (minutes < 1) return { kind: "justNow" };
  if (minutes < 60) return { kind: "minutes", count: minutes };
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return { kind: "hours", count: hours };
  const days = Math.floor(hours / 24);
  if (days < 7) return { kind: "days", count: days };
  return { kind: "date", date };
}
