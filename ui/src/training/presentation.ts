import type { TrainingTier } from "./tiers";

export type BandColour = "amber" | "emerald" | "blue" | "orange" | "red";

export const TIER_TEXT_CLASS: Record<TrainingTier, string> = {
  cadet: "text-amber-600 dark:text-amber-400",
  analyst: "text-blue-600 dark:text-blue-400",
  operator: "text-purple-600 dark:text-purple-400",
};

export const TIER_BADGE_CLASS: Record<TrainingTier, string> = {
  cadet: "border-amber-500/40 bg-amber-500/10",
  analyst: "border-blue-500/40 bg-blue-500/10",
  operator: "border-purple-500/40 bg-purple-500/10",
};

export const BAND_TEXT_CLASS: Record<BandColour, string> = {
  amber: "text-amber-600 dark:text-amber-400",
  emerald: "text-emerald-600 dark:text-emerald-400",
  blue: "text-blue-600 dark:text-blue-400",
  orange: "text-orange-600 dark:text-orange-400",
  red: "text-red-600 dark:text-red-400",
};

export interface ResultBand {
  emoji: string;
  titleKey: string;
  colour: BandColour;
}

/** The result band of a percentage, from a table ordered by falling lower bound. */
export function bandFor(percentage: number, bands: readonly (ResultBand & { from: number })[]): ResultBand {
  return bands.find((band) => percentage >= band.from) ?? bands[bands.length - 1];
}

/** The result bar: green from 80, blue from 60, orange-red below. */
export function resultBarClass(percentage: number): string {
  if (percentage >= 80) return "bg-gradient-to-r from-emerald-500 to-green-500";
  if (percentage >= 60) return "bg-gradient-to-r from-blue-500 to-sky-500";
  return "bg-gradient-to-r from-orange-500 to-red-500";
}

/** The tier label: a "… Mode" text with the English suffix taken out. */
export function tierLabel(modeText: string): string {
  return modeText.replace(" Mode", "");
}
