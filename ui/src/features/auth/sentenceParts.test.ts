import { describe, expect, it } from "vitest";
import { sentenceParts } from "./sentenceParts";

describe("sentenceParts", () => {
  it.each([
    ["I agree to the {{rules}} and {{privacy}}", [{ text: "I agree to the " }, { slot: "rules" }, { text: " and " }, { slot: "privacy" }]],
    ["أوافق على {{rules}} و{{privacy}}", [{ text: "أوافق على " }, { slot: "rules" }, { text: " و" }, { slot: "privacy" }]],
    ["{{rules}}", [{ slot: "rules" }]],
    ["no slots", [{ text: "no slots" }]],
    ["keeps {{other}} as text", [{ text: "keeps {{other}} as text" }]],
  ])("%j", (sentence, parts) => {
    expect(sentenceParts(sentence, ["rules", "privacy"])).toEqual(parts);
  });
});
