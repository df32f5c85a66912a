export interface RoundXp {
  baseXp: number;
  streakBonus: number;
  completionBonus: number;
  totalXp: number;
}

/** The experience of one finished quiz or phishing round. */
export function computeRoundXp(correct: number, bestStreak: number, total: number): RoundXp {
  const baseXp = 3 * correct;
  const streakBonus = bestStreak > 1 ? bestStreak - 1 : 0;
  const completionBonus = correct === total ? 10 : correct >= 3 ? 5 : 0;
  return { baseXp, streakBonus, completionBonus, totalXp: baseXp + streakBonus + completionBonus };
}

/** A best streak of this length earns the round's streak record and bonus. */
export const STREAK_RECORD_MIN = 3;

/** Whole per cent of right answers, as the result cards show it. */
export function roundPercentage(correct: number, total: number): number {
  return total > 0 ? Math.round((correct / total) * 100) : 0;
}
