import { describe, expect, it } from "vitest";
import { communityKey, isAbsoluteUrl, linkVerdict, reputationBadge, riskLevelKey, webAddressOf } from "./linkRules";

describe("link verdicts and risk", () => {
  it.each([
    ["malicious", "danger"],
    ["suspicious", "caution"],
    ["clean", "safe"],
    ["MALICIOUS", "safe"],
    ["something-else", "safe"],
  ])("styles %s as %s (exact match)", (status, style) => {
    expect(linkVerdict(status)).toBe(style);
  });

  it.each([
    [6, "highRisk"],
    [5, "mediumRisk"],
    [1, "mediumRisk"],
    [0, "perfectlySafe"],
  ])("%i flags read %s", (flags, key) => {
    expect(riskLevelKey(flags)).toBe(key);
  });

  it.each([
    [51, "+51", true, "communityHigh"],
    [50, "+50", true, "communityGood"],
    [1, "+1", true, "communityGood"],
    [0, "0", true, "communityNeutral"],
    [-3, "-3", false, "communityBad"],
  ])("reputation %i shows %s (good: %s) and %s", (reputation, text, good, key) => {
    expect(reputationBadge(reputation)).toEqual({ text, good });
    expect(communityKey(reputation)).toBe(key);
  });
});

describe("addresses", () => {
  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["http://example.com", "http://example.com/"],
    ["HTTPS://EXAMPLE.COM", "https://example.com/"],
    ["javascript:alert(1)", null],
    ["JavaScript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["data:text/html,<b>x</b>", null],
    ["example.com", null],
    ["", null],
  ])("opens %s as %s", (target, href) => {
    expect(webAddressOf(target)).toBe(href);
  });

  it.each([
    ["https://example.com", true],
    ["ftp://example.com", true],
    ["example.com", false],
    ["www.example.com/path", false],
    ["", false],
  ])("the field takes %s: %s", (text, accepted) => {
    expect(isAbsoluteUrl(text)).toBe(accepted);
  });
});
