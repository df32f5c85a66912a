import { describe, expect, it } from "vitest";
import { nextStreak, todayKey } from "./dates";

describe("todayKey", () => {
  it("is the UTC date", () => {
    expect(todayKey(new Date("2026-12-31T23:59:59.999Z"))).toBe("2026-12-31");
    expect(todayKey(new Date("2027-01-01T00:00:00.000Z"))).toBe("2027-01-01");
  });
});

describe("nextStreak", () => {
  const now = new Date("2026-03-10T12:00:00Z");
  it.each([
    ["last active today keeps the streak", 4, "2026-03-10", 4],
    ["last active yesterday adds one", 4, "2026-03-09", 5],
    ["two days back starts again", 4, "2026-03-08", 1],
    ["a new record's first day stays at 0", 0, "2026-03-10", 0],
    ["the day after a new record gives 1", 0, "2026-03-09", 1],
    ["a date in the future starts again", 4, "2026-03-11", 1],
  ])("%s", (_name, streak, last, expected) => {
    expect(nextStreak(streak, last, now)).toBe(expected);
  });

  it("counts awards minutes apart either side of UTC midnight as consecutive days", () => {
    const before = new Date("2026-03-09T23:58:00Z");
    const after = new Date("2026-03-10T00:03:00Z");
    expect(nextStreak(2, todayKey(before), after)).toBe(3);
  });
});
