import { afterEach, describe, expect, it, vi } from "vitest";

const calls = vi.hoisted(() => [] as string[]);
vi.mock("@/services/activities", () => ({
  addActivity: vi.fn(async (_uid: string, type: string, metadata: Record<string, string>) => {
    calls.push(`record ${type} ${JSON.stringify(metadata)}`);
    return "id";
  }),
}));
vi.mock("@/services/dailyTasks", () => ({
  completeDailyTask: vi.fn(async (_uid: string, type: string) => void calls.push(`quest ${type}`)),
}));

import { useProgressStore } from "@/stores/progressStore";
import { subscribeToolActivity } from "@/tools/toolActivityBus";
import { createRoundEnd } from "./roundEnd";
import { roundRewardSteps, type RoundRewardKind } from "./roundReward";

const DOJO_AI: RoundRewardKind = {
  activity: "ai_phishing_round",
  extraMetadata: { mode: "ai" },
  streakActivity: "phishing_streak",
  dailyTask: "phishing_round",
  tool: "phishing-dojo",
};

const QUIZ: RoundRewardKind = {
  activity: "quiz_round",
  streakActivity: "quiz_streak",
  dailyTask: "quiz_round",
  tool: "quiz-arena",
};

async function playOut(correct: number, bestStreak: number, kind = DOJO_AI): Promise<void> {
  useProgressStore.setState({ earnXp: async (uid, amount) => void calls.push(`xp ${uid} ${amount}`) });
  const stop = subscribeToolActivity((event) => calls.push(`announce ${event.tool} ${event.activityType}`));
  const steps = roundRewardSteps("u1", { tier: "analyst", correct, total: 5, bestStreak }, kind, {
    showXp: (xp) => calls.push(`show ${xp}`),
    showResults: () => calls.push("results"),
  });
  await createRoundEnd(steps).run();
  stop();
}

afterEach(() => {
  calls.length = 0;
});

describe("roundRewardSteps", () => {
  it("awards, records, adds the streak bonus, steps the quest and announces, in that order", async () => {
    await playOut(5, 5);
    expect(calls).toEqual([
      "show 29",
      "xp u1 29",
      'record ai_phishing_round {"correct":"5","total":"5","tier":"analyst","mode":"ai"}',
      'record phishing_streak {"streak":"5"}',
      "xp u1 10",
      "quest phishing_round",
      "announce phishing-dojo ai_phishing_round",
      "results",
    ]);
  });

  it.each([
    ["quiz", 3, QUIZ],
    ["phishing", 4, DOJO_AI],
  ])("awards a %s streak record (best streak %i) ten points, once", async (_game, bestStreak, kind) => {
    await playOut(4, bestStreak, kind);
    const record = calls.indexOf(`record ${kind.streakActivity} {"streak":"${bestStreak}"}`);
    expect(record).toBeGreaterThan(0);
    expect(calls[record + 1]).toBe("xp u1 10");
    expect(calls.filter((call) => call.startsWith("xp"))).toHaveLength(2);
  });

  it.each([
    [0, 0, "show 0"],
    [3, 2, "show 15"],
  ])("awards the round alone below a streak of three (%i right, best streak %i), even 0 XP", async (correct, bestStreak, shown) => {
    await playOut(correct, bestStreak);
    expect(calls[0]).toBe(shown);
    expect(calls.filter((call) => call.includes("streak"))).toEqual([]);
    expect(calls.filter((call) => call.startsWith("xp"))).toHaveLength(1);
    expect(calls.at(-1)).toBe("results");
  });
});
