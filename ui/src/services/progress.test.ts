import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("firebase/firestore/lite", () => import("./testing/memoryFirestore"));
vi.mock("./hostedDb", () => ({ hostedDb: () => ({}) }));

import { memory } from "./testing/memoryFirestore";
import { awardXp, getOrCreateProgress } from "./progress";

const PATH = "users/u1/progress/data";

function at(iso: string) {
  vi.setSystemTime(new Date(iso));
}

describe("progress", () => {
  beforeEach(() => {
    memory.reset();
    vi.useFakeTimers({ toFake: ["Date"] });
    at("2026-03-10T12:00:00Z");
  });
  afterEach(() => vi.useRealTimers());

  it("creates the record on first read, whole and with a creation time", async () => {
    expect(await getOrCreateProgress("u1")).toEqual({
      xp: 0,
      level: 1,
      totalScore: 0,
      streakDays: 0,
      lastActiveDate: "2026-03-10",
    });
    expect(memory.writes).toMatchObject([{ path: PATH, merge: false }]);
    expect(memory.get(PATH)?.createdAt).toBeInstanceOf(Date);
  });

  it("creates the record on a first award and then awards", async () => {
    expect(await awardXp("u1", 10)).toEqual({
      xp: 10,
      level: 1,
      totalScore: 10,
      streakDays: 0,
      lastActiveDate: "2026-03-10",
    });
    expect(memory.get(PATH)).toMatchObject({ xp: 10, createdAt: expect.any(Date) });
  });

  it.each([
    ["yesterday", "2026-03-09", 5],
    ["today", "2026-03-10", 4],
    ["two days back", "2026-03-08", 1],
  ])("last active %s with a streak of 4 gives %i", async (_name, lastActiveDate, streak) => {
    memory.put(PATH, { xp: 95, level: 1, totalScore: 95, streakDays: 4, lastActiveDate });
    const after = await awardXp("u1", 5);
    expect(after).toEqual({ xp: 100, level: 2, totalScore: 100, streakDays: streak, lastActiveDate: "2026-03-10" });
  });

  it("moves the stored streak only at an award", async () => {
    memory.put(PATH, { xp: 0, level: 1, totalScore: 0, streakDays: 6, lastActiveDate: "2026-03-07" });
    expect((await getOrCreateProgress("u1")).streakDays).toBe(6);
    expect((await awardXp("u1", 1)).streakDays).toBe(1);
  });

  it("merges an award, keeping the creation time", async () => {
    memory.put(PATH, { xp: 0, level: 1, totalScore: 0, streakDays: 0, lastActiveDate: "2026-03-10", createdAt: "t0" });
    await awardXp("u1", 3);
    expect(memory.get(PATH)?.createdAt).toBe("t0");
    expect(memory.writes.at(-1)?.merge).toBe(true);
  });

  it("counts both of two awards reported without waiting", async () => {
    await Promise.all([awardXp("u1", 10), awardXp("u1", 15), getOrCreateProgress("u1")]);
    expect(memory.get(PATH)).toMatchObject({ xp: 25, totalScore: 25 });
  });

  it("keeps awarding after a failed award", async () => {
    memory.failNext("setDoc", new Error("unavailable"));
    const first = awardXp("u1", 10);
    const second = awardXp("u1", 20);
    await expect(first).rejects.toThrow("unavailable");
    await expect(second).resolves.toMatchObject({ xp: 20 });
  });

  it("needs a user id", async () => {
    await expect(getOrCreateProgress("")).rejects.toThrow("User ID is required");
    await expect(awardXp("", 5)).rejects.toThrow("User ID is required");
  });
});
