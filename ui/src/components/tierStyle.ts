import type { LevelTier } from "@/progress/levels";

/** The colour family that marks a tier wherever it is drawn. */
export const TIER_GRADIENT: Readonly<Record<LevelTier, string>> = {
  Bronze: "bg-gradient-to-br from-amber-500 to-orange-600",
  Silver: "bg-gradient-to-br from-slate-400 to-blue-500",
  Gold: "bg-gradient-to-br from-amber-400 via-orange-500 to-purple-600",
};
