export interface DailyTask {
  id: string;
  /** the daily-task type that advances it */
  type: string;
  description: string;
  target: number;
  current: number;
  points: number;
  completed: boolean;
}

export interface DailyTasksDoc {
  tasks: DailyTask[];
  maxScore: number;
  date: string;
  totalScore: number;
  createdAt?: unknown;
}

export const DAILY_TASK_TEMPLATE: readonly Readonly<DailyTask>[] = [
  { id: "scan_task", type: "scan", description: "Complete a scan", target: 1, current: 0, points: 25, completed: false },
  {
    id: "generate_passwords",
    type: "generate_password",
    description: "Generate passwords",
    target: 2,
    current: 0,
    points: 15,
    completed: false,
  },
  {
    id: "check_password",
    type: "check_password",
    description: "Check password strength",
    target: 1,
    current: 0,
    points: 10,
    completed: false,
  },
  {
    id: "create_credential",
    type: "create_credential",
    description: "Create a credential",
    target: 1,
    current: 0,
    points: 30,
    completed: false,
  },
  { id: "use_encryption", type: "generate_encryption", description: "Use encryption", target: 1, current: 0, points: 15, completed: false },
  { id: "play_quiz", type: "quiz_round", description: "Play Quiz Arena", target: 1, current: 0, points: 15, completed: false },
  { id: "spot_phish", type: "phishing_round", description: "Spot a Phish", target: 1, current: 0, points: 15, completed: false },
];

export const DAILY_MAX_SCORE = 125;

/** A fresh day's quests: copies, so the template itself is never changed. */
export function freshTasks(): DailyTask[] {
  return DAILY_TASK_TEMPLATE.map((task) => ({ ...task }));
}

/** One step of every open quest of the given type; answers the new list and day total. */
export function applyTaskStep(
  tasks: readonly DailyTask[],
  totalScore: number,
  taskType: string,
): { tasks: DailyTask[]; totalScore: number } {
  let total = totalScore;
  const next = tasks.map((task) => {
    if (task.type !== taskType || task.completed) return task;
    const current = Math.min(task.current + 1, task.target);
    const completed = current >= task.target;
    if (completed) total += task.points;
    return { ...task, current, completed };
  });
  return { tasks: next, totalScore: total };
}

export interface TaskSummary {
  completed: number;
  total: number;
  percentage: number;
}

export function taskSummary(tasks: readonly DailyTask[]): TaskSummary {
  const completed = tasks.filter((task) => task.completed).length;
  const total = tasks.length;
  return { completed, total, percentage: total > 0 ? (completed / total) * 100 : 0 };
}

/** What the summary reads before the first load. */
export const EMPTY_SUMMARY: TaskSummary = { completed: 0, total: DAILY_TASK_TEMPLATE.length, percentage: 0 };
