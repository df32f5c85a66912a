import type { ActivityType } from "@/progress/activities";
import type { ToolName } from "./registry";

export interface ToolActivityEvent {
  tool: ToolName;
  activityType: ActivityType;
}

export type ToolActivityListener = (event: ToolActivityEvent) => void;

// In memory only: nothing is replayed to a listener that subscribes late.
const listeners = new Set<ToolActivityListener>();

export function subscribeToolActivity(listener: ToolActivityListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function emitToolActivity(tool: ToolName, activityType: ActivityType): void {
  const event: ToolActivityEvent = { tool, activityType };
  for (const listener of [...listeners]) listener(event);
}
