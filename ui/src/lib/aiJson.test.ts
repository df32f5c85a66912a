import { describe, expect, it } from "vitest";
import { cleanAiJson, parseAiJson } from "./aiJson";

describe("cleanAiJson", () => {
  it.each([
    ["a bare array", '[{"a":1}]', '[{"a":1}]'],
    ["a json fence", '```json\n[{"a":1}]\n```', '[{"a":1}]'],
    ["a bare fence", '```\n{"a":1}\n```', '{"a":1}'],
    ["a fence with prose around it", "Here you go:\n```json\n[1]\n```\nEnjoy", "Here you go:\n[1]\nEnjoy"],
    ["a json fence without a line break", "```json[1]```", "[1]"],
    ["only one line feed goes with a fence", "```json\n\n[1]\n\n```\n\n", "[1]"],
    ["white space at both ends", "  \n [1] \t\n", "[1]"],
    ["a fence marked JSON in capitals keeps the word", "```JSON\n[1]\n```", "JSON\n[1]"],
  ])("%s", (_name, answer, cleaned) => {
    expect(cleanAiJson(answer)).toBe(cleaned);
  });
});

describe("parseAiJson", () => {
  it("parses what the fences held", () => {
    expect(parseAiJson('```json\n{"title":"x","n":[1,2]}\n```')).toEqual({ title: "x", n: [1, 2] });
  });

  it.each([
    ["prose around the fence", "Sure!\n```json\n[1]\n```"],
    ["an empty answer", ""],
    ["a cut-off answer", '[{"a":'],
  ])("throws for %s", (_name, answer) => {
    expect(() => parseAiJson(answer)).toThrow(SyntaxError);
  });
});
