import { describe, expect, it } from "vitest";
import { fileSizeText, fileVerdict } from "./fileRules";

describe("file verdicts and sizes", () => {
  it.each([
    ["malicious", "danger"],
    ["MALICIOUS", "danger"],
    ["Suspicious", "caution"],
    ["clean", "safe"],
    ["whatever", "safe"],
  ])("styles %s as %s (any letter case)", (status, style) => {
    expect(fileVerdict(status)).toBe(style);
  });

  it.each([
    [1_572_864, "1.50 MB"],
    [1, "0.00 MB"],
    [209_715_200, "200.00 MB"],
    [0, null],
    [null, null],
    [undefined, null],
  ])("writes %s bytes as %s", (size, text) => {
    expect(fileSizeText(size)).toBe(text);
  });
});
