import { describe, expect, it, vi } from "vitest";
import {
  FALLBACK_SCENARIO,
  FRESH_SCORE,
  buildEvaluationPrompt,
  buildScenarioPrompt,
  evaluateChoice,
  readEvaluation,
  readScenario,
  scoreJudgement,
  writeScenario,
  type ChoiceEvaluation,
} from "./scenarioLogic";
import en from "./locales/en/scenarioSimulator.json";
import ar from "./locales/ar/scenarioSimulator.json";

const quiet = () => vi.spyOn(console, "error").mockImplementation(() => undefined);

describe("writing a scenario", () => {
  it("names the tier, the round and the answer language", () => {
    const lines = buildScenarioPrompt("analyst", 3, "Arabic").split("\n");
    expect(lines[2]).toBe("Difficulty: analyst - Professional-level security scenarios involving workplace security policies");
    expect(lines[3]).toBe("Round: 3 of 5");
    expect(lines[5]).toBe("IMPORTANT: Generate ALL content in Arabic.");
    expect(lines[10]).toBe('  "choices": ["Option A in Arabic", "Option B in Arabic", "Option C in Arabic"],');
    expect(lines.at(-1)).toBe("- ALL text must be in Arabic");
  });

  it("fills missing fields with defaults", () => {
    expect(readScenario('```json\n{"scenario": ""}\n```')).toEqual({
      scenario: "A security scenario...",
      choices: ["Option A", "Option B", "Option C"],
      topic: "General Security",
    });
  });

  it.each([
    ["prose", "I cannot do that."],
    ["an empty choices list", '{"scenario": "S", "choices": [], "topic": "T"}'],
    ["choices that are no texts", '{"scenario": "S", "choices": [1, null], "topic": "T"}'],
    ["choices that are not a list", '{"scenario": "S", "choices": "A or B"}'],
  ])("uses the fixed scenario for %s", async (_case, reply) => {
    const errors = quiet();
    expect(await writeScenario("cadet", 1, "English", async () => reply)).toEqual(FALLBACK_SCENARIO);
    expect(errors).toHaveBeenCalledWith("Failed to generate scenario:", expect.anything());
    errors.mockRestore();
  });

  it("uses the fixed scenario when the request fails", async () => {
    const errors = quiet();
    expect(await writeScenario("cadet", 1, "Arabic", () => Promise.reject(new Error("API error: 503")))).toEqual(FALLBACK_SCENARIO);
    errors.mockRestore();
  });
});

describe("judging a pick", () => {
  const scenario = { scenario: "S", choices: ["first", "second", "third"], topic: "T" };

  it("lists the choices and the pick", () => {
    const prompt = buildEvaluationPrompt(scenario, 1, "English");
    expect(prompt).toContain("Available choices: 1. first\n2. second\n3. third\n");
    expect(prompt).toContain('User selected: Choice 2 - "second"');
    expect(prompt).toContain('  "wasSafe": true/false,');
  });

  it.each([
    ['{"wasSafe": true, "consequence": "Well done."}', { wasSafe: true, consequence: "Well done." }],
    ['{"wasSafe": "true"}', { wasSafe: true, consequence: "The consequences of your action unfold..." }],
    ['{"wasSafe": "yes"}', { wasSafe: false, consequence: "The consequences of your action unfold..." }],
    ['{"wasSafe": "false", "consequence": "x"}', { wasSafe: false, consequence: "x" }],
    ['{"consequence": ""}', { wasSafe: false, consequence: "The consequences of your action unfold..." }],
  ])("reads %s", (reply, expected) => {
    expect(readEvaluation(reply)).toEqual(expected);
  });

  it("answers null when the judgement cannot be had", async () => {
    const errors = quiet();
    expect(await evaluateChoice(scenario, 0, "English", async () => "not json")).toBeNull();
    expect(errors).toHaveBeenCalledWith("Failed to evaluate:", expect.anything());
    errors.mockRestore();
  });
});

describe("scoring a game", () => {
  const safe: ChoiceEvaluation = { wasSafe: true, consequence: "" };
  const risky: ChoiceEvaluation = { wasSafe: false, consequence: "" };

  it.each([
    ["five safe", [safe, safe, safe, safe, safe], { safe: 5, bestStreak: 5, xp: 75 }],
    ["four safe, one risky", [safe, safe, risky, safe, safe], { safe: 4, bestStreak: 2, xp: 65 }],
    ["three safe", [safe, risky, safe, risky, safe], { safe: 3, bestStreak: 1, xp: 55 }],
    ["none safe", [risky, risky, risky, risky, risky], { safe: 0, bestStreak: 0, xp: 25 }],
    ["a failed judgement keeps the streak", [safe, safe, null, safe], { safe: 3, bestStreak: 3, xp: 45 }],
  ])("%s", (_case, judgements, expected) => {
    const score = judgements.reduce(scoreJudgement, FRESH_SCORE);
    expect(score).toMatchObject(expected);
  });
});

it("has the same 31 page texts in both languages", () => {
  const { saveFailed: _en, ...enTexts } = en;
  expect(Object.keys(enTexts)).toHaveLength(31);
  expect(Object.keys(ar).sort()).toEqual(Object.keys(en).sort());
});
