import { useCallback } from "react";
import { useAuthStore } from "@/stores/authStore";
import { useActivityStore } from "@/stores/activityStore";
import { useProgressStore } from "@/stores/progressStore";
import { useDailyTaskStore } from "@/stores/dailyTaskStore";
import { ACTIVITY_POINTS, dailyTaskTypeFor, type ActivityType } from "@/progress/activities";
import { ACTIVITY_TOOL_ROUTES } from "@/tools/registry";
import { emitToolActivity } from "@/tools/toolActivityBus";

export type TrackActivity = (type: ActivityType, metadata?: Record<string, string>) => Promise<void>;

/** Records a finished action, awards its points, steps its quest and announces it. */
export const track: TrackActivity = async (type, metadata) => {
  const uid = useAuthStore.getState().user?.uid;
  if (!uid) {
    console.warn("Cannot track activity: user not authenticated");
    return;
  }
  const points = ACTIVITY_POINTS[type];
  // A failed record stops here: no points or quest step for an action that left no trace.
  await useActivityStore.getState().logActivity(uid, type, metadata);
  await useProgressStore.getState().earnXp(uid, points);
  await useDailyTaskStore.getState().completeTask(uid, dailyTaskTypeFor(type));
  const tool = ACTIVITY_TOOL_ROUTES[type];
  if (tool) emitToolActivity(tool, type);
};

export function useTrackActivity(): TrackActivity {
  return useCallback<TrackActivity>((type, metadata) => track(type, metadata), []);
}
