import { describe, expect, it } from "vitest";
import { flagCount, flaggedShare, isFlaggedCategory, safeCount, vendorCount, verdictStyleOf } from "./scanSummary";

describe("scan figures", () => {
  it("counts flags, vendors and safe engines", () => {
    const stats = { malicious: 2, suspicious: 1, harmless: 60, undetected: 7 };
    expect(flagCount(stats)).toBe(3);
    expect(safeCount(stats)).toBe(67);
    expect(flagCount({})).toBe(0);
    expect(vendorCount(undefined)).toBe(0);
    expect(vendorCount([{ engine: "a", result: "clean", category: "harmless" }])).toBe(1);
  });

  it.each([
    [3, 60, 5],
    [0, 60, 0],
    [0, 0, 0],
    [4, 0, 0],
    [10, 10, 100],
  ])("fills the engine bar to %i of %i as %i%%", (flags, vendors, share) => {
    expect(flaggedShare(flags, vendors)).toBe(share);
  });

  it.each([
    ["malicious", true],
    ["Malicious", true],
    ["SUSPICIOUS", true],
    ["harmless", false],
    ["undetected", false],
    ["type-unsupported", false],
  ])("treats the category %s as flagged: %s", (category, flagged) => {
    expect(isFlaggedCategory(category)).toBe(flagged);
  });

  it.each([
    ["malicious", "danger"],
    ["suspicious", "caution"],
    ["clean", "safe"],
    ["harmless", "safe"],
    ["MALICIOUS", "safe"],
    ["", "safe"],
  ])("styles the verdict %s as %s", (status, style) => {
    expect(verdictStyleOf(status)).toBe(style);
  });
});
