import type { ImageMetadata } from "@/shell/commands";
import { hasTextFields } from "@/lib/localHistory";

export const IMAGE_HISTORY_KEY = "zelt_image_history";

export type PhotoStatus = "has_exif" | "clean" | "cleaned";

export interface ImageScanHistoryEntry {
  id: string;
  fileName: string;
  date: string;
  status: PhotoStatus;
}

const STATUSES: readonly string[] = ["has_exif", "clean", "cleaned"];

export function isImageHistoryEntry(value: unknown): value is ImageScanHistoryEntry {
  return hasTextFields(value, ["id", "fileName", "date", "status"]);
}

/**
 * A stored status outside the three words cannot vouch for the photo, so it
 * is shown like one with secrets found.
 */
export function historyStatus(status: string): PhotoStatus {
  return STATUSES.includes(status) ? (status as PhotoStatus) : "has_exif";
}

export function statusStyle(report: Pick<ImageMetadata, "hasExif">, cleaned: boolean): PhotoStatus {
  if (cleaned) return "cleaned";
  return report.hasExif ? "has_exif" : "clean";
}

export const STATUS_TITLE_KEYS: Record<PhotoStatus, string> = {
  has_exif: "secretsFound",
  clean: "photoClean",
  cleaned: "cleanedSafe",
};

export function secretsCount(report: Pick<ImageMetadata, "hasExif" | "exifFieldCount">): number {
  return report.hasExif ? report.exifFieldCount : 0;
}

export function risksCount(report: Pick<ImageMetadata, "hasExif" | "gps" | "camera" | "datetime">): number {
  if (!report.hasExif) return 0;
  return [report.gps.latitude, report.camera.make, report.datetime.original].filter((v) => v !== "").length;
}

/** The status counter's word key. */
export function statusCounterKey(report: Pick<ImageMetadata, "hasExif">, cleaned: boolean): "clean" | "found" | "safe" {
  if (cleaned) return "clean";
  return report.hasExif ? "found" : "safe";
}

/** The history row's word key. */
export function historyWordKey(status: PhotoStatus): "found" | "clean" {
  return status === "has_exif" ? "found" : "clean";
}

/** Where the save dialog proposes the cleaned copy, and the one extension it offers. */
export function cleanedCopyProposal(fileName: string): { extension: string; defaultPath: string } {
  const parts = fileName.split(".");
  const [base, extension] = parts.length >= 2 ? [parts.slice(0, -1).join("."), parts[parts.length - 1]] : [fileName, "jpg"];
  return { extension, defaultPath: `${base}_cleaned.${extension}` };
}

/**
 * The map link the back-end built, only when it is an https address; anything
 * else is never handed to the system's opener.
 */
export function safeMapUrl(url: string): string | null {
  if (url === "") return null;
  try {
    return new URL(url).protocol === "https:" ? url : null;
  } catch {
    return null;
  }
}
