import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("firebase/firestore/lite", () => import("./testing/memoryFirestore"));
vi.mock("./hostedDb", () => ({ hostedDb: () => ({}) }));

import { memory } from "./testing/memoryFirestore";
import { completeDailyTask, getOrCreateDailyTasks } from "./dailyTasks";
import { freshTasks } from "../progress/dailyTasks";

const TODAY = "users/u1/dailyTasks/2026-03-10";

describe("daily quests", () => {
  beforeEach(() => {
    memory.reset();
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-10T08:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  it("starts each UTC day with a fresh document and leaves earlier days alone", async () => {
    const yesterday = { tasks: [], maxScore: 125, date: "2026-03-09", totalScore: 40 };
    memory.put("users/u1/dailyTasks/2026-03-09", yesterday);

    const day = await getOrCreateDailyTasks("u1");
    expect(day).toEqual({ tasks: freshTasks(), maxScore: 125, date: "2026-03-10", totalScore: 0 });
    expect(memory.get(TODAY)?.createdAt).toBeInstanceOf(Date);
    expect(memory.get("users/u1/dailyTasks/2026-03-09")).toEqual(yesterday);
  });

  it("replaces a document whose date is not its own", async () => {
    memory.put(TODAY, { tasks: [], maxScore: 125, date: "2026-03-09", totalScore: 40 });
    expect((await getOrCreateDailyTasks("u1")).totalScore).toBe(0);
    expect(memory.get(TODAY)?.date).toBe("2026-03-10");
  });

  it("steps generate_passwords twice to complete it, then nothing more", async () => {
    const first = await completeDailyTask("u1", "generate_password");
    expect(first.tasks[1]).toMatchObject({ id: "generate_passwords", current: 1, completed: false });
    expect(first.totalScore).toBe(0);
    expect((await completeDailyTask("u1", "generate_password")).totalScore).toBe(15);
    const third = await completeDailyTask("u1", "generate_password");
    expect(third.tasks[1]).toMatchObject({ current: 2, completed: true });
    expect(third.totalScore).toBe(15);
  });

  it("writes the day even for a type no quest has", async () => {
    const day = await completeDailyTask("u1", "chat_ai");
    expect(day.totalScore).toBe(0);
    expect(memory.get(TODAY)).toMatchObject({ totalScore: 0, date: "2026-03-10" });
  });

  it("counts both of two steps reported without waiting", async () => {
    await Promise.all([completeDailyTask("u1", "generate_password"), completeDailyTask("u1", "generate_password")]);
    expect(memory.get(TODAY)).toMatchObject({ totalScore: 15 });
  });

  it("needs a user id", async () => {
    await expect(getOrCreateDailyTasks("")).rejects.toThrow("User ID is required");
    await expect(completeDailyTask("", "scan")).rejects.toThrow("User ID is required");
  });
});
