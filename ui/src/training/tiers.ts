export type TrainingTier = "cadet" | "analyst" | "operator";

export const TRAINING_TIERS: readonly TrainingTier[] = ["cadet", "analyst", "operator"];

/** The training tier of a progress level (levels run 1 to 10). */
export function tierForLevel(level: number): TrainingTier {
  if (level <= 3) return "cadet";
  if (level <= 6) return "analyst";
  return "operator";
}

/** The tier of the loaded progress; cadet until progress is there. */
export function tierOfProgress(progress: { level: number } | null | undefined): TrainingTier {
  return progress ? tierForLevel(progress.level) : "cadet";
}
