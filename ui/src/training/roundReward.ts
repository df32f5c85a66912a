import { ACTIVITY_POINTS, type ActivityType } from "@/progress/activities";
import { addActivity } from "@/services/activities";
import { completeDailyTask } from "@/services/dailyTasks";
import { useProgressStore } from "@/stores/progressStore";
import type { ToolName } from "@/tools/registry";
import { emitToolActivity } from "@/tools/toolActivityBus";
import type { RoundEndStep } from "./roundEnd";
import { computeRoundXp, STREAK_RECORD_MIN } from "./roundXp";
import type { TrainingTier } from "./tiers";

export interface ScoredRound {
  tier: TrainingTier;
  correct: number;
  total: number;
  bestStreak: number;
}

/** What a game records of its round and where it counts. */
export interface RoundRewardKind {
  activity: ActivityType;
  /** fields of the round's record beyond correct, total and tier */
  extraMetadata?: Record<string, string>;
  streakActivity: ActivityType;
  dailyTask: string;
  tool: ToolName;
}

export interface RoundRewardView {
  showXp: (xp: number) => void;
  showResults: () => void;
}

/**
 * The end of a quiz or phishing round, step by step for `useRoundEnd`: show
 * and award the round's XP, record the round, record and award a streak of
 * three or more, step the daily quest, announce the round, show the results.
 */
export function roundRewardSteps(uid: string, round: ScoredRound, kind: RoundRewardKind, view: RoundRewardView): RoundEndStep[] {
  const { totalXp } = computeRoundXp(round.correct, round.bestStreak, round.total);
  const earnXp = (amount: number) => useProgressStore.getState().earnXp(uid, amount);
  const steps: RoundEndStep[] = [
    () => view.showXp(totalXp),
    () => earnXp(totalXp),
    () =>
      addActivity(uid, kind.activity, {
        correct: String(round.correct),
        total: String(round.total),
        tier: round.tier,
        ...kind.extraMetadata,
      }),
  ];
  if (round.bestStreak >= STREAK_RECORD_MIN) {
    steps.push(
      () => addActivity(uid, kind.streakActivity, { streak: String(round.bestStreak) }),
      // The bonus is the streak record's own points, the figure its activity row shows.
      () => earnXp(ACTIVITY_POINTS[kind.streakActivity]),
    );
  }
  steps.push(
    () => completeDailyTask(uid, kind.dailyTask),
    () => emitToolActivity(kind.tool, kind.activity),
    () => view.showResults(),
  );
  return steps;
}
