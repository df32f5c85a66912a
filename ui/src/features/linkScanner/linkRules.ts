import { hasTextFields } from "@/lib/localHistory";
import { verdictStyleOf, type VerdictStyle } from "@/lib/scanSummary";

export const LINK_HISTORY_KEY = "zelt_link_history";

export interface LinkHistoryEntry {
  id: string;
  url: string;
  date: string;
  status: string;
}

export function isLinkHistoryEntry(value: unknown): value is LinkHistoryEntry {
  return hasTextFields(value, ["id", "url", "date", "status"]);
}

/** The link page compares the verdict word exactly as the service wrote it. */
export function linkVerdict(status: string): VerdictStyle {
  return verdictStyleOf(status);
}

export const LINK_VERDICT_TITLE_KEYS: Record<VerdictStyle, string> = {
  danger: "dangerDetected",
  caution: "carefulNow",
  safe: "safeToGo",
};

export function riskLevelKey(flags: number): "highRisk" | "mediumRisk" | "perfectlySafe" {
  if (flags > 5) return "highRisk";
  if (flags > 0) return "mediumRisk";
  return "perfectlySafe";
}

export function reputationBadge(reputation: number): { text: string; good: boolean } {
  return { text: reputation > 0 ? `+${reputation}` : String(reputation), good: reputation >= 0 };
}

export function communityKey(reputation: number): "communityHigh" | "communityGood" | "communityNeutral" | "communityBad" {
  if (reputation > 50) return "communityHigh";
  if (reputation > 0) return "communityGood";
  if (reputation === 0) return "communityNeutral";
  return "communityBad";
}

/** What a URL field accepts: text the address parser reads as an absolute URL. */
export function isAbsoluteUrl(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

/**
 * The address a scanned target may be opened as: only http and https ones
 * become links; anything else (javascript:, file:, data:) stays plain text.
 */
export function webAddressOf(target: string): string | null {
  try {
    const url = new URL(target);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}
