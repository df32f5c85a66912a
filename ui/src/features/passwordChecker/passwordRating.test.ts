import { describe, expect, it } from "vitest";
import {
  crackSeconds,
  entropyBits,
  entropySentenceKey,
  estimateCrackTime,
  passwordChecks,
  ratePassword,
  strengthBand,
} from "./passwordRating";

const t = (key: string) => `<${key}>`;

describe("rating", () => {
  it.each([
    // password, score, band, recommendations
    ["", 0, "weak", []],
    ["Abcdefgh1!", 7, "excellent", ["feedbackMakeLonger"]],
    ["abcdefghijklmnop", 2, "weak", ["feedbackAddUppercase", "feedbackAddNumbers", "feedbackAddSpecial", "feedbackMixCharacters"]],
    [
      "123",
      2,
      "weak",
      ["feedbackAddUppercase", "feedbackAddLowercase", "feedbackAddSpecial", "feedbackMakeLonger", "feedbackMixCharacters"],
    ],
    ["Abcdefghijklmn1!", 9, "excellent", ["feedbackVeryStrong"]],
    ["Abcdefghijk1!", 8, "excellent", ["feedbackVeryStrong"]],
    ["Abcdef1", 4, "fair", ["feedbackAddSpecial", "feedbackMakeLonger"]],
    ["a b", 4, "fair", ["feedbackAddUppercase", "feedbackAddNumbers", "feedbackMakeLonger"]],
    ["ABCDEFGHabcd", 2, "weak", ["feedbackAddNumbers", "feedbackAddSpecial", "feedbackMixCharacters"]],
    ["Abcdefghijkl1", 6, "good", ["feedbackAddSpecial"]],
  ])("%j scores %i (%s)", (password, score, band, feedback) => {
    expect(ratePassword(password)).toEqual({ score, feedback });
    expect(strengthBand(password, score)).toBe(band);
  });

  it.each([
    ["é", true],
    [" ", true],
    ["ي", true],
    ["😀", true],
    ["aZ9", false],
  ])("%j counts as special: %s", (text, special) => {
    expect(passwordChecks(text).special).toBe(special);
  });

  it("counts UTF-16 code units", () => {
    expect(passwordChecks("😀😀😀😀😀😀").length).toBe(true);
    expect(entropyBits("😀")).toBeCloseTo(2 * Math.log2(32));
  });

  it("gives the pool-based entropy", () => {
    expect(entropyBits("Abcdefgh1!")).toBeCloseTo(65.5, 1);
    expect(entropyBits("123")).toBeCloseTo(9.97, 2);
    expect(entropyBits("")).toBe(0);
  });
});

describe("crack time", () => {
  it.each([
    [9.97, "<crackInstant>", "red"],
    [33.3, "1s", "orange"],
    [38, "27s", "orange"],
    [40, "2m", "amber"],
    [45, "59m", "amber"],
    [46, "2h", "yellow"],
    [50, "1d", "green"],
    [60, "<crackYears>", "green"],
    [65.5, "<crackCenturies>", "purple"],
    [70, "<crackCenturies>", "purple"],
    [72, "<crackForever>", "indigo"],
    [1e6, "<crackForever>", "indigo"],
  ])("%f bits: %s", (bits, value, colour) => {
    expect(estimateCrackTime(bits, t)).toMatchObject({ value, colour });
  });

  it("caps the exponent at 1024, which is unbounded", () => {
    expect(crackSeconds(2000)).toBe(Infinity);
    expect(crackSeconds(entropyBits("Abcdefgh1!")) / 1e9).toBeCloseTo(5.4, 1);
  });

  it.each([
    [80, "entropyExcellent"],
    [79.9, "entropyGood"],
    [60, "entropyGood"],
    [40, "entropyFair"],
    [39, "entropyWeak"],
  ])("%f bits reads %s", (bits, key) => expect(entropySentenceKey(bits)).toBe(key));
});
