import { hasTextFields } from "@/lib/localHistory";
import { verdictStyleOf, type VerdictStyle } from "@/lib/scanSummary";

export const FILE_HISTORY_KEY = "zelt_file_history";

export interface FileHistoryEntry {
  id: string;
  target: string;
  date: string;
  status: string;
}

export function isFileHistoryEntry(value: unknown): value is FileHistoryEntry {
  return hasTextFields(value, ["id", "target", "date", "status"]);
}

/** The file page reads the verdict word in any letter case. */
export function fileVerdict(status: string): VerdictStyle {
  return verdictStyleOf(status.toLowerCase());
}

export const FILE_VERDICT_TITLE_KEYS: Record<VerdictStyle, string> = {
  danger: "dangerFound",
  caution: "stayAlert",
  safe: "totallySafe",
};

/** "1.50 MB" for a known size; null when the size is missing or 0. */
export function fileSizeText(size: number | null | undefined): string | null {
  if (!size) return null;
  return `${(size / 1024 / 1024).toFixed(2)} MB`;
}
