import { describe, expect, it } from "vitest";
import { answerLanguageWord } from "./answerLanguage";

describe("answerLanguageWord", () => {
  it.each([
    ["ar", "Arabic"],
    ["ar-EG", "English"],
    ["en", "English"],
    ["", "English"],
    [undefined, "English"],
  ])("names %s as %s", (language, word) => {
    expect(answerLanguageWord(language)).toBe(word);
  });
});
