import type { VerdictStyle } from "@/lib/scanSummary";

/** Colours of a verdict on the scanner pages: red danger, orange caution, green safe. */
export const VERDICT_TONE: Record<VerdictStyle, { panel: string; text: string; icon: string }> = {
  danger: {
    panel: "border-red-500/40 bg-red-500/10",
    text: "text-red-700 dark:text-red-300",
    icon: "bg-red-500 text-white",
  },
  caution: {
    panel: "border-orange-500/40 bg-orange-500/10",
    text: "text-orange-700 dark:text-orange-300",
    icon: "bg-orange-500 text-white",
  },
  safe: {
    panel: "border-emerald-500/40 bg-emerald-500/10",
    text: "text-emerald-700 dark:text-emerald-300",
    icon: "bg-emerald-500 text-white",
  },
};

export const GOOD_TEXT = "text-emerald-700 dark:text-emerald-300";
export const BAD_TEXT = "text-red-700 dark:text-red-300";
