import { useEffect } from "react";
import { subscribeToolActivity } from "@/tools/toolActivityBus";
import { useBuddyStore } from "./buddyStore";

/** Called once by the dashboard layout: ticks challenges off wherever the tool ran. */
export function useBuddyTracking(uid: string | undefined): void {
  useEffect(() => {
    if (!uid) return;
    if (useBuddyStore.getState().uid !== uid) useBuddyStore.getState().reset();
    return subscribeToolActivity((event) => useBuddyStore.getState().onToolActivity(uid, event));
  }, [uid]);
}
