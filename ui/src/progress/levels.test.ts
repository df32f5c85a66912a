import { describe, expect, it } from "vitest";
import { getLevelInfo, levelTier } from "./levels";

describe("getLevelInfo", () => {
  it.each([
    [0, { level: 1, title: "Rookie", xpForNext: 100, xpInLevel: 0, progress: 0 }],
    [99, { level: 1, title: "Rookie", xpForNext: 100, xpInLevel: 99, progress: 99 }],
    [100, { level: 2, title: "Scout", xpForNext: 300, xpInLevel: 0, progress: 0 }],
    [200, { level: 2, title: "Scout", xpForNext: 300, xpInLevel: 100, progress: 50 }],
    [5499, { level: 9, title: "Cyber Master", xpForNext: 5500, xpInLevel: 1499, progress: (1499 / 1500) * 100 }],
    [5500, { level: 10, title: "Cyber Supreme", xpForNext: 5500, xpInLevel: 0, progress: 100 }],
    [9000, { level: 10, title: "Cyber Supreme", xpForNext: 5500, xpInLevel: 3500, progress: 100 }],
    [-5, { level: 1, title: "Rookie", xpForNext: 100, xpInLevel: -5, progress: -5 }],
  ])("%i XP", (xp, expected) => {
    expect(getLevelInfo(xp)).toEqual(expected);
  });
});

describe("levelTier", () => {
  it.each([
    [1, "Bronze"],
    [3, "Bronze"],
    [4, "Silver"],
    [6, "Silver"],
    [7, "Gold"],
    [10, "Gold"],
  ])("level %i is %s", (level, tier) => {
    expect(levelTier(level)).toBe(tier);
  });
});
