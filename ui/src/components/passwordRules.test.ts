import { describe, expect, it } from "vitest";
import { PASSWORD_RULES, PASSWORD_SYMBOLS, passwordStrength } from "./passwordRules";

describe("passwordStrength", () => {
  it.each([
    ["", 0, 0, "weak"],
    ["a", 1, 20, "weak"],
    ["abcdefghijkl", 2, 40, "fair"],
    ["Abcdefghijk", 2, 40, "fair"],
    ["Abcdefghijk1", 4, 80, "strong"],
    ["Abcdefghi1!", 4, 80, "strong"],
    ["Abcdefghij1!", 5, 100, "veryStrong"],
    ["ABC123", 2, 40, "fair"],
    ["aB3", 3, 60, "good"],
  ])("%j meets %i rules: %i%% %s", (password, met, percent, band) => {
    expect(passwordStrength(password)).toEqual({ met, percent, band });
  });
});

describe("the symbol rule", () => {
  const symbol = PASSWORD_RULES.find((rule) => rule.id === "symbol")!;

  it("counts each of the 27 listed symbols", () => {
    expect([...PASSWORD_SYMBOLS]).toHaveLength(27);
    for (const c of PASSWORD_SYMBOLS) expect(symbol.test(`a${c}`), c).toBe(true);
  });

  it.each(["/", "~", '"', " ", "`", "\\", "é"])("does not count %j", (c) => {
    expect(symbol.test(`abc${c}`)).toBe(false);
  });
});
