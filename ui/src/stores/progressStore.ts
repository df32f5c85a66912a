import { create } from "zustand";
import { awardXp, getOrCreateProgress, type ProgressRecord } from "../services/progress";
import { getLevelInfo, type LevelInfo } from "../progress/levels";
import { failureMessage } from "./failure";
import { resetOnAccountChange } from "./accountScoped";

export interface ProgressState {
  progress: ProgressRecord | null;
  levelInfo: LevelInfo;
  loading: boolean;
  error: string | null;
  fetchProgress: (uid: string) => Promise<void>;
  initializeProgress: (uid: string) => Promise<void>;
  earnXp: (uid: string, amount: number) => Promise<void>;
  /** forgets the record, for a change of account */
  reset: () => void;
}

export const useProgressStore = create<ProgressState>()((set) => {
  async function load(uid: string): Promise<void> {
    set({ loading: true, error: null });
    try {
      const record = await getOrCreateProgress(uid);
      set({ progress: record, levelInfo: getLevelInfo(record.xp), loading: false });
    } catch (error) {
      set({ error: failureMessage(error), loading: false });
    }
  }

  const initial = { progress: null, levelInfo: getLevelInfo(0), loading: false, error: null };
  return {
    ...initial,
    reset: () => set(initial),
    fetchProgress: load,
    initializeProgress: load,
    earnXp: async (uid, amount) => {
      set({ loading: true, error: null });
      try {
        const record = await awardXp(uid, amount);
        set({ progress: record, levelInfo: getLevelInfo(record.xp), loading: false });
      } catch (error) {
        set({ error: failureMessage(error), loading: false });
      }
    },
  };
});

resetOnAccountChange(() => useProgressStore.getState().reset());
