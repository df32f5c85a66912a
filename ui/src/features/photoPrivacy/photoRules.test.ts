import { describe, expect, it } from "vitest";
import type { ImageMetadata } from "@/shell/commands";
import { cleanedCopyProposal, historyStatus, risksCount, safeMapUrl, secretsCount, statusCounterKey, statusStyle } from "./photoRules";

type Facts = Pick<ImageMetadata, "hasExif" | "exifFieldCount" | "gps" | "camera" | "datetime">;

function report(hasExif: boolean, fields: { lat?: string; make?: string; taken?: string } = {}): Facts {
  return {
    hasExif,
    exifFieldCount: 23,
    gps: { latitude: fields.lat ?? "", longitude: "", latitudeDecimal: 0, longitudeDecimal: 0, location: "", googleMapsUrl: "" },
    camera: { make: fields.make ?? "", model: "", software: "" },
    datetime: { original: fields.taken ?? "", digitized: "", modified: "", accessed: "", created: "" },
  };
}

describe("privacy report figures", () => {
  it.each([
    ["no EXIF", report(false, { lat: "1 deg", make: "X", taken: "t" }), false, 0, 0, "safe", "clean"],
    ["EXIF, nothing telling", report(true), false, 23, 0, "found", "has_exif"],
    [
      "EXIF with position, camera and time",
      report(true, { lat: "1 deg N", make: "Canon", taken: "2023" }),
      false,
      23,
      3,
      "found",
      "has_exif",
    ],
    ["EXIF with camera only", report(true, { make: "Canon" }), false, 23, 1, "found", "has_exif"],
    ["cleaned afterwards", report(true, { lat: "1 deg N", make: "Canon" }), true, 23, 2, "clean", "cleaned"],
  ])("%s", (_, facts, cleaned, secrets, risks, counterKey, style) => {
    expect(secretsCount(facts)).toBe(secrets);
    expect(risksCount(facts)).toBe(risks);
    expect(statusCounterKey(facts, cleaned)).toBe(counterKey);
    expect(statusStyle(facts, cleaned)).toBe(style);
  });

  it.each([
    ["photo.jpg", "jpg", "photo_cleaned.jpg"],
    ["holiday.photo.jpeg", "jpeg", "holiday.photo_cleaned.jpeg"],
    ["Scan.PNG", "PNG", "Scan_cleaned.PNG"],
    ["name", "jpg", "name_cleaned.jpg"],
    [".png", "png", "_cleaned.png"],
  ])("proposes %s as %s / %s", (fileName, extension, defaultPath) => {
    expect(cleanedCopyProposal(fileName)).toEqual({ extension, defaultPath });
  });

  it.each([
    ["https://www.google.com/maps?q=40.446195,-79.948862", "https://www.google.com/maps?q=40.446195,-79.948862"],
    ["http://www.google.com/maps?q=1,2", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["not a url", null],
    ["", null],
  ])("opens the map link %s as %s", (url, opened) => {
    expect(safeMapUrl(url)).toBe(opened);
  });

  it.each([
    ["has_exif", "has_exif"],
    ["clean", "clean"],
    ["cleaned", "cleaned"],
    ["CLEAN", "has_exif"],
    ["", "has_exif"],
  ])("shows a stored status %s as %s", (stored, shown) => {
    expect(historyStatus(stored)).toBe(shown);
  });
});
