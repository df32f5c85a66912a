import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("firebase/firestore/lite", () => import("../services/testing/memoryFirestore"));
vi.mock("../services/hostedDb", () => ({ hostedDb: () => ({}) }));

import type { User } from "firebase/auth";
import { memory } from "../services/testing/memoryFirestore";
import { useAuthStore } from "../stores/authStore";
import { useActivityStore } from "../stores/activityStore";
import { useProgressStore } from "../stores/progressStore";
import { useDailyTaskStore } from "../stores/dailyTaskStore";
import { track } from "./useTrackActivity";
import { subscribeToolActivity, type ToolActivityEvent } from "../tools/toolActivityBus";

const TODAY = "users/u1/dailyTasks/2026-03-10";
let events: ToolActivityEvent[] = [];
let stop: () => void = () => {};

function activityCount(): number {
  return memory.writes.filter((w) => w.operation === "addDoc").length;
}

describe("track", () => {
  beforeEach(() => {
    memory.reset();
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-10T09:00:00Z"));
    useAuthStore.setState({ user: { uid: "u1" } as User });
    events = [];
    stop = subscribeToolActivity((event) => events.push(event));
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each([
    ["scan_link", { url: "https://a.test" }, 10, "scan_task", 25, { tool: "link-scanner", activityType: "scan_link" }],
    ["scan_image", undefined, 10, "scan_task", 25, { tool: "metadata", activityType: "scan_image" }],
    ["create_credential", { name: "Mail" }, 20, "create_credential", 30, { tool: "vault", activityType: "create_credential" }],
    ["chat_ai", { message: "hi" }, 5, null, 0, null],
  ] as const)("%s: record, points, quest and announcement", async (type, metadata, xp, questId, dayScore, event) => {
    await track(type, metadata as Record<string, string> | undefined);

    expect(useActivityStore.getState().activities.map((a) => a.type)).toEqual([type]);
    expect(useProgressStore.getState().progress).toMatchObject({ xp, totalScore: xp });
    const day = useDailyTaskStore.getState().tasks!;
    expect(day.totalScore).toBe(dayScore);
    expect(day.tasks.filter((task) => task.completed).map((task) => task.id)).toEqual(questId ? [questId] : []);
    expect(memory.get(TODAY)).toBeDefined();
    expect(events).toEqual(event ? [event] : []);
  });

  it("sees the new level as soon as the award resolves", async () => {
    memory.put("users/u1/progress/data", { xp: 95, level: 1, totalScore: 95, streakDays: 0, lastActiveDate: "2026-03-10" });
    await track("generate_password");
    expect(useProgressStore.getState().levelInfo).toMatchObject({ level: 2, title: "Scout" });
    expect(useDailyTaskStore.getState().summary).toEqual({ completed: 0, total: 7, percentage: 0 });
  });

  it("does nothing but warn without a signed-in user", async () => {
    useAuthStore.setState({ user: null });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    await track("scan_link");
    expect(warn).toHaveBeenCalledWith("Cannot track activity: user not authenticated");
    expect(memory.writes).toEqual([]);
    expect(events).toEqual([]);
  });

  it("rejects and moves neither XP nor quests when the record fails", async () => {
    memory.failNext("addDoc", new Error("permission-denied"));
    await expect(track("scan_file")).rejects.toThrow("permission-denied");
    expect(useActivityStore.getState().error).toBe("permission-denied");
    expect(memory.get("users/u1/progress/data")).toBeUndefined();
    expect(memory.get(TODAY)).toBeUndefined();
    expect(events).toEqual([]);
  });

  it("goes on to the quest and the announcement when the award fails", async () => {
    memory.failNext("getDoc", new Error("unavailable"));
    await track("check_password");
    expect(useProgressStore.getState().error).toBe("unavailable");
    expect(useDailyTaskStore.getState().tasks?.totalScore).toBe(10);
    expect(events).toEqual([{ tool: "password-check", activityType: "check_password" }]);
  });

  it("counts two reports made without waiting", async () => {
    await Promise.all([track("generate_password"), track("generate_password")]);
    expect(activityCount()).toBe(2);
    expect(memory.get("users/u1/progress/data")).toMatchObject({ xp: 10 });
    expect(memory.get(TODAY)).toMatchObject({ totalScore: 15 });
  });
});
