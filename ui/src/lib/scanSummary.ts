// Figures both scanner pages derive from a scan result.
import type { Detection, ScanStats } from "@/shell/commands";

export type VerdictStyle = "danger" | "caution" | "safe";

/** Engines that flagged the target. */
export function flagCount(stats: Partial<ScanStats>): number {
  return (stats.malicious ?? 0) + (stats.suspicious ?? 0);
}

/** Engines that reported at all. */
export function vendorCount(detections: readonly Detection[] | null | undefined): number {
  return detections?.length ?? 0;
}

export function safeCount(stats: Partial<ScanStats>): number {
  return (stats.harmless ?? 0) + (stats.undetected ?? 0);
}

/** Share of the engine bar to fill, 0 to 100; an empty bar when no engine reported. */
export function flaggedShare(flags: number, vendors: number): number {
  if (vendors <= 0) return 0;
  return Math.min(100, (flags / vendors) * 100);
}

/** The detection rows' warning test, whatever the letter case of the category. */
export function isFlaggedCategory(category: string): boolean {
  const word = category.toLowerCase();
  return word === "malicious" || word === "suspicious";
}

export function verdictStyleOf(status: string): VerdictStyle {
  if (status === "malicious") return "danger";
  if (status === "suspicious") return "caution";
  return "safe";
}
