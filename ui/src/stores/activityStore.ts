import { create } from "zustand";
import { addActivity, listActivities, type ActivityEntry } from "../services/activities";
import type { ActivityType } from "../progress/activities";
import { failureMessage } from "./failure";
import { resetOnAccountChange } from "./accountScoped";

const SHOWN_ACTIVITIES = 15;

export interface ActivityState {
  activities: ActivityEntry[];
  loading: boolean;
  error: string | null;
  fetchActivities: (uid: string) => Promise<void>;
  /** the one store operation that rejects: the reporter must know the record failed */
  logActivity: (uid: string, type: ActivityType, metadata?: Record<string, string>) => Promise<string>;
  /** forgets the list, for a change of account */
  reset: () => void;
}

export const useActivityStore = create<ActivityState>()((set) => ({
  activities: [],
  loading: false,
  error: null,
  reset: () => set({ activities: [], loading: false, error: null }),
  fetchActivities: async (uid) => {
    set({ loading: true, error: null });
    try {
      const activities = await listActivities(uid, SHOWN_ACTIVITIES);
      set({ activities, loading: false });
    } catch (error) {
      set({ error: failureMessage(error), loading: false });
    }
  },
  logActivity: async (uid, type, metadata) => {
    try {
      const id = await addActivity(uid, type, metadata);
      const activities = await listActivities(uid, SHOWN_ACTIVITIES);
      set({ activities });
      return id;
    } catch (error) {
      set({ error: failureMessage(error) });
      throw error;
    }
  },
}));

resetOnAccountChange(() => useActivityStore.getState().reset());
