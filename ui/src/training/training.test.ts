import { describe, expect, it, vi } from "vitest";
import { tierForLevel, tierOfProgress } from "./tiers";
import { computeRoundXp, roundPercentage } from "./roundXp";
import { createRoundEnd } from "./roundEnd";
import { pickRandom } from "./shuffle";
import { booleanOr, requireAiObject, textListOr, textOr } from "./aiAnswer";
import { parseAiJson } from "../lib/aiJson";

describe("tierForLevel", () => {
  it.each([
    [1, "cadet"],
    [3, "cadet"],
    [4, "analyst"],
    [6, "analyst"],
    [7, "operator"],
    [10, "operator"],
  ] as const)("level %i is %s", (level, tier) => {
    expect(tierForLevel(level)).toBe(tier);
  });

  it("is cadet while no progress is loaded", () => {
    expect(tierOfProgress(null)).toBe("cadet");
    expect(tierOfProgress({ level: 5 })).toBe("analyst");
  });
});

/** Plays answers the way the pages count them: right answers and the best run. */
function play(answers: readonly boolean[]) {
  let correct = 0,
    streak = 0,
    best = 0;
  for (const right of answers) {
    if (right) {
      correct += 1;
      streak += 1;
      best = Math.max(best, streak);
    } else streak = 0;
  }
  return { correct, best };
}

describe("computeRoundXp", () => {
  const R = true,
    W = false;
  it.each([
    { answers: [R, R, R, R, R], shown: 29, parts: [15, 4, 10], inAll: 39, percent: 100 },
    { answers: [R, R, R, W, W], shown: 16, parts: [9, 2, 5], inAll: 26, percent: 60 },
    { answers: [R, R, W, R, R], shown: 18, parts: [12, 1, 5], inAll: 18, percent: 80 },
    { answers: [W, W, W, W, W], shown: 0, parts: [0, 0, 0], inAll: 0, percent: 0 },
    { answers: [R, W, R, W, W], shown: 6, parts: [6, 0, 0], inAll: 6, percent: 40 },
  ])("$answers shows $shown", ({ answers, shown, parts, inAll, percent }) => {
    const { correct, best } = play(answers);
    const xp = computeRoundXp(correct, best, answers.length);
    expect([xp.baseXp, xp.streakBonus, xp.completionBonus]).toEqual(parts);
    expect(xp.totalXp).toBe(shown);
    expect(xp.totalXp + (best >= 3 ? 10 : 0)).toBe(inAll);
    expect(roundPercentage(correct, answers.length)).toBe(percent);
  });

  it("gives the full-round bonus for a round shorter than five", () => {
    expect(computeRoundXp(1, 1, 1)).toEqual({ baseXp: 3, streakBonus: 0, completionBonus: 10, totalXp: 13 });
  });
});

describe("createRoundEnd", () => {
  it("runs each step once, even when pressed again while running or after", async () => {
    const award = vi.fn();
    const end = createRoundEnd([award, async () => undefined]);
    const [first, second] = await Promise.all([end.run(), end.run()]);
    expect(first).toEqual({ status: "done" });
    expect(second).toEqual({ status: "busy" });
    await end.run();
    expect(award).toHaveBeenCalledTimes(1);
  });

  it("stops at a failed step and resumes there on retry", async () => {
    const calls: string[] = [];
    let fail = true;
    const end = createRoundEnd([
      () => calls.push("xp"),
      async () => {
        calls.push("record");
        if (fail) throw new Error("offline");
      },
      () => calls.push("results"),
    ]);
    const outcome = await end.run();
    expect(outcome.status).toBe("failed");
    expect(calls).toEqual(["xp", "record"]);
    fail = false;
    expect(await end.run()).toEqual({ status: "done" });
    expect(calls).toEqual(["xp", "record", "record", "results"]);
  });
});

describe("pickRandom", () => {
  it("keeps at most count rows, each once", () => {
    const rows = Array.from({ length: 8 }, (_, i) => i);
    for (const count of [0, 1, 5, 8, 12]) {
      const picked = pickRandom(rows, count);
      expect(picked).toHaveLength(Math.min(count, rows.length));
      expect(new Set(picked).size).toBe(picked.length);
      expect(picked.every((row) => rows.includes(row))).toBe(true);
    }
  });

  it("reaches more than one order", () => {
    const orders = new Set(Array.from({ length: 30 }, () => pickRandom([1, 2, 3, 4, 5], 5).join()));
    expect(orders.size).toBeGreaterThan(1);
  });
});

describe("AI answers", () => {
  it.each([
    ['{"a": 1}', { a: 1 }],
    ['```json\n{"a": 1}\n```', { a: 1 }],
    ['```json{"a": 1}```', { a: 1 }],
    ['  ```\n{"a": 1}\n```  ', { a: 1 }],
    ['Here:\n```json\n{"a": [1]}\n```', null],
  ])("reads %j", (reply, expected) => {
    if (expected === null) expect(() => parseAiJson(reply)).toThrow();
    else expect(parseAiJson(reply)).toEqual(expected);
  });

  it.each([
    [true, true],
    [false, false],
    ["false", false],
    ["true", true],
    [" FALSE\n", false],
    ["True", true],
    ["yes", "fallback"],
    ["no", "fallback"],
    ["", "fallback"],
    ["t rue", "fallback"],
    ["falsey", "fallback"],
    [0, "fallback"],
    [1, "fallback"],
    [null, "fallback"],
    [undefined, "fallback"],
    [[true], "fallback"],
    [{}, "fallback"],
  ] as const)("boolean %j", (value, expected) => {
    expect(booleanOr(value, true)).toBe(expected === "fallback" ? true : expected);
    expect(booleanOr(value, false)).toBe(expected === "fallback" ? false : expected);
  });

  it("takes defaults for missing, empty or wrongly typed fields", () => {
    expect(textOr("", "d")).toBe("d");
    expect(textOr(42, "d")).toBe("d");
    expect(textOr("x", "d")).toBe("x");
    expect(textListOr(undefined, ["d"])).toEqual(["d"]);
    expect(textListOr(["a", 3, "", "b"], ["d"])).toEqual(["a", "b"]);
    expect(() => requireAiObject([1])).toThrow();
    expect(() => requireAiObject("text")).toThrow();
  });
});
