import { describe, expect, it } from "vitest";
import { buildNarrativePrompt, completeSentence, narrativeRunKey, parseAttackNarrative } from "./attackNarrative";
import type { PasswordTraits } from "./passwordRating";

const traits: PasswordTraits = {
  length: 10,
  hasUppercase: true,
  hasLowercase: true,
  hasNumbers: true,
  hasSpecial: false,
  entropy: 59.54,
  score: 5,
  crackTime: "Years",
};

describe("completeSentence", () => {
  it.each([
    ["  Done already.  ", "Done already."],
    ["Really?", "Really?"],
    ["It held for a while. Then the wall fell and", "It held for a while."],
    ["Hi. I tried and I failed to get in at all today", "Hi. I tried and I failed to get in at all today."],
    ["I tried every word in the dictionary and then", "I tried every word in the dictionary."],
    ["Add symbols to your password to make it stronger by far", "Add symbols to your password to make it stronger."],
    ["Use a passphrase for every account in order", "Use a passphrase for every account in."],
    ["and so it goes", "and so it goes."],
  ])("%j becomes %j", (line, complete) => {
    expect(completeSentence(line)).toBe(complete);
  });
});

describe("parseAttackNarrative", () => {
  it("reads the four labelled lines, ignoring case, bold and line breaks", () => {
    const answer = [
      "**ASSESSMENT:** This password is fairly strong.",
      "attack . I would run a dictionary attack with",
      "",
      "common substitutions.",
      "Result: I did not get in before giving up.",
      "TIP: Add a symbol to make it even stronger and",
    ].join("\n");
    expect(parseAttackNarrative(answer)).toEqual([
      { label: "ASSESSMENT", content: "This password is fairly strong." },
      { label: "ATTACK", content: "I would run a dictionary attack with common substitutions." },
      { label: "RESULT", content: "I did not get in before giving up." },
      { label: "TIP", content: "Add a symbol to make it even stronger." },
    ]);
  });

  it("drops labels that are missing or too short, keeping label order", () => {
    expect(parseAttackNarrative("TIP: Use a long passphrase.\nRESULT: ok\nASSESSMENT: Weak but not hopeless.")).toEqual([
      { label: "ASSESSMENT", content: "Weak but not hopeless." },
      { label: "TIP", content: "Use a long passphrase." },
    ]);
  });

  it("falls back to the first four long sentences when no label is found", () => {
    const answer =
      "Ha! Your password is weak. I will guess it in minutes! It fell fast. You should use more words? Short. And a fifth long sentence.";
    expect(parseAttackNarrative(answer)).toEqual([
      { label: "ASSESSMENT", content: "Your password is weak." },
      { label: "ATTACK", content: "I will guess it in minutes!" },
      { label: "RESULT", content: "It fell fast." },
      { label: "TIP", content: "You should use more words?" },
    ]);
  });

  it("gives no lines for an answer with neither labels nor long sentences", () => {
    expect(parseAttackNarrative("Nope. Too bad.")).toEqual([]);
    expect(parseAttackNarrative("")).toEqual([]);
  });
});

describe("narrative request", () => {
  it("carries the traits only", () => {
    const prompt = buildNarrativePrompt(traits, "ar");
    const lines = prompt.split("\n");
    expect(lines).toHaveLength(15);
    expect(lines[0]).toBe("You are a dramatic hacker. Respond ONLY in Arabic. Be theatrical but clear.");
    expect(lines[2]).toBe(
      "Password info (do NOT guess it): 10 chars, uppercase, lowercase, numbers, entropy 60 bits, score 5/8 (moderate), crack time: Years.",
    );
    expect(lines[7]).toBe('- Use simple, direct language. No metaphors about "fury" or "biting symbols"');
    expect(lines[14]).toBe("TIP: <one complete sentence with a clear recommendation>");
    expect(buildNarrativePrompt({ ...traits, hasUppercase: false, hasLowercase: false, hasNumbers: false, score: 1 }, "en-US")).toContain(
      "10 chars, none, entropy 60 bits, score 1/8 (very weak)",
    );
  });

  it("is asked again only when length, entropy or score change", () => {
    expect(narrativeRunKey(traits)).toBe("10-59.54-5");
    expect(narrativeRunKey({ ...traits, crackTime: "Forever!", hasSpecial: true })).toBe(narrativeRunKey(traits));
  });
});
