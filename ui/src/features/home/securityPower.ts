export interface SecurityPowerInputs {
  xp: number;
  streakDays: number;
  vaultEntries: number;
  /** activities in the store's list (it holds at most 15) */
  activities: number;
  questsCompletedToday: number;
}

/** A whole score from 10 to 100; each habit adds points up to its own ceiling. */
export function securityPower({ xp, streakDays, vaultEntries, activities, questsCompletedToday }: SecurityPowerInputs): number {
  return Math.min(
    100,
    10 +
      Math.min(Math.floor(xp * 0.025), 25) +
      Math.min(streakDays * 2, 20) +
      Math.min(vaultEntries * 3, 15) +
      Math.min(activities * 3, 15) +
      Math.min(questsCompletedToday * 3, 15),
  );
}

export const COUNT_UP_DELAY_MS = 300;
export const COUNT_UP_STEP_MS = 25;

/** The values the count-up shows, one per step, ending exactly at the score. */
export function countUpSteps(score: number): number[] {
  if (score <= 0) return [0];
  const step = Math.ceil(score / 40);
  const shown: number[] = [];
  for (let counter = step; ; counter += step) {
    if (counter >= score) {
      shown.push(score);
      return shown;
    }
    shown.push(counter);
  }
}
