import { create } from "zustand";
import { completeDailyTask, getOrCreateDailyTasks } from "../services/dailyTasks";
import { EMPTY_SUMMARY, taskSummary, type DailyTasksDoc, type TaskSummary } from "../progress/dailyTasks";
import { failureMessage } from "./failure";
import { resetOnAccountChange } from "./accountScoped";

export interface DailyTaskState {
  tasks: DailyTasksDoc | null;
  summary: TaskSummary;
  loading: boolean;
  error: string | null;
  fetchTasks: (uid: string) => Promise<void>;
  completeTask: (uid: string, taskType: string) => Promise<void>;
  /** forgets the day, for a change of account */
  reset: () => void;
}

export const useDailyTaskStore = create<DailyTaskState>()((set) => {
  async function run(work: () => Promise<DailyTasksDoc>): Promise<void> {
    set({ loading: true, error: null });
    try {
      const day = await work();
      set({ tasks: day, summary: taskSummary(day.tasks), loading: false });
    } catch (error) {
      set({ error: failureMessage(error), loading: false });
    }
  }

  const initial = { tasks: null, summary: EMPTY_SUMMARY, loading: false, error: null };
  return {
    ...initial,
    reset: () => set(initial),
    fetchTasks: (uid) => run(() => getOrCreateDailyTasks(uid)),
    completeTask: (uid, taskType) => run(() => completeDailyTask(uid, taskType)),
  };
});

resetOnAccountChange(() => useDailyTaskStore.getState().reset());
