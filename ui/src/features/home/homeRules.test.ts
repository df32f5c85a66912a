import { describe, expect, it } from "vitest";
import { countUpSteps, securityPower } from "./securityPower";
import { relativeTime } from "./relativeTime";

const none = { xp: 0, streakDays: 0, vaultEntries: 0, activities: 0, questsCompletedToday: 0 };

describe("securityPower", () => {
  it.each([
    ["a new user", {}, 10],
    ["39 XP gives nothing yet", { xp: 39 }, 10],
    ["40 XP gives one point", { xp: 40 }, 11],
    ["999 XP", { xp: 999 }, 34],
    ["1000 XP reaches the XP ceiling", { xp: 1000 }, 35],
    ["5000 XP stays at it", { xp: 5000 }, 35],
    ["streak 1", { streakDays: 1 }, 12],
    ["streak 10 reaches its ceiling", { streakDays: 10 }, 30],
    ["streak 15 stays at it", { streakDays: 15 }, 30],
    ["4 vault entries", { vaultEntries: 4 }, 22],
    ["5 vault entries reach their ceiling", { vaultEntries: 5 }, 25],
    ["9 vault entries", { vaultEntries: 9 }, 25],
    ["5 activities reach their ceiling", { activities: 5 }, 25],
    ["15 activities", { activities: 15 }, 25],
    ["4 quests", { questsCompletedToday: 4 }, 22],
    ["7 quests", { questsCompletedToday: 7 }, 25],
    ["every ceiling gives exactly 100", { xp: 1000, streakDays: 10, vaultEntries: 5, activities: 5, questsCompletedToday: 5 }, 100],
    ["more of everything stays 100", { xp: 2000, streakDays: 15, vaultEntries: 9, activities: 15, questsCompletedToday: 7 }, 100],
  ])("%s: %d", (_name, inputs, score) => {
    expect(securityPower({ ...none, ...inputs })).toBe(score);
  });
});

describe("countUpSteps", () => {
  it.each([
    [10, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]],
    [41, [2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 41]],
    [100, [...Array.from({ length: 33 }, (_, i) => 3 * (i + 1)), 100]],
    [1, [1]],
  ])("%d counts %j", (score, steps) => {
    expect(countUpSteps(score)).toEqual(steps);
  });
});

describe("relativeTime", () => {
  const now = new Date("2026-12-15T12:00:00Z");
  const ago = (ms: number) => new Date(now.getTime() - ms);
  it.each([
    ["no value", undefined, { kind: "justNow" }],
    ["a text that is no time", "soon", { kind: "justNow" }],
    ["30 seconds", ago(30_000), { kind: "justNow" }],
    ["90 seconds", ago(90_000), { kind: "minutes", count: 1 }],
    ["59 minutes", ago(59 * 60_000 + 59_000), { kind: "minutes", count: 59 }],
    ["60 minutes", ago(60 * 60_000), { kind: "hours", count: 1 }],
    ["23 hours 59", ago(24 * 3600_000 - 60_000), { kind: "hours", count: 23 }],
    ["a database timestamp of 2 days", { seconds: (now.getTime() - 2 * 86400_000) / 1000, nanoseconds: 0 }, { kind: "days", count: 2 }],
    ["6 days", ago(6 * 86400_000 + 3600_000), { kind: "days", count: 6 }],
    ["an ISO text of 8 days", ago(8 * 86400_000).toISOString(), { kind: "date", date: ago(8 * 86400_000) }],
  ])("%s", (_name, value, expected) => {
    expect(relativeTime(value, now)).toEqual(expected);
  });
});
