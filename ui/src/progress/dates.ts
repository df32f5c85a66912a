// Progress, streaks and quests count UTC calendar days, "YYYY-MM-DD".

export function todayKey(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** The UTC date of the same local clock time on the previous local day. */
export function yesterdayKey(now: Date = new Date()): string {
  const before = new Date(now.getTime());
  before.setDate(before.getDate() - 1);
  return todayKey(before);
}

/** The streak after an award made today. */
export function nextStreak(streakDays: number, lastActiveDate: string, now: Date = new Date()): number {
  if (lastActiveDate === todayKey(now)) return streakDays;
  if (lastActiveDate === yesterdayKey(now)) return streakDays + 1;
  return 1;
}
