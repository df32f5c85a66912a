import { describe, expect, it } from "vitest";
import { applyTaskStep, DAILY_MAX_SCORE, DAILY_TASK_TEMPLATE, freshTasks, taskSummary } from "./dailyTasks";

describe("the quest template", () => {
  it("adds up to the day's maximum", () => {
    expect(DAILY_TASK_TEMPLATE.reduce((sum, task) => sum + task.points, 0)).toBe(DAILY_MAX_SCORE);
  });

  it("hands out copies", () => {
    const tasks = freshTasks();
    tasks[0].current = 1;
    expect(DAILY_TASK_TEMPLATE[0].current).toBe(0);
  });
});

describe("applyTaskStep", () => {
  const byId = (tasks: ReturnType<typeof freshTasks>, id: string) => tasks.find((task) => task.id === id)!;

  it("needs two generate_password steps, and a third changes nothing", () => {
    const first = applyTaskStep(freshTasks(), 0, "generate_password");
    expect(byId(first.tasks, "generate_passwords")).toMatchObject({ current: 1, completed: false });
    expect(first.totalScore).toBe(0);

    const second = applyTaskStep(first.tasks, first.totalScore, "generate_password");
    expect(byId(second.tasks, "generate_passwords")).toMatchObject({ current: 2, completed: true });
    expect(second.totalScore).toBe(15);

    const third = applyTaskStep(second.tasks, second.totalScore, "generate_password");
    expect(third).toEqual(second);
  });

  it("scores a scan once", () => {
    const first = applyTaskStep(freshTasks(), 0, "scan");
    expect(first.totalScore).toBe(25);
    expect(applyTaskStep(first.tasks, first.totalScore, "scan").totalScore).toBe(25);
  });

  it("leaves everything as it was for a type no quest has", () => {
    const tasks = freshTasks();
    expect(applyTaskStep(tasks, 10, "chat_ai")).toEqual({ tasks, totalScore: 10 });
  });
});

describe("taskSummary", () => {
  it.each([
    [0, { completed: 0, total: 7, percentage: 0 }],
    [3, { completed: 3, total: 7, percentage: (3 / 7) * 100 }],
    [7, { completed: 7, total: 7, percentage: 100 }],
  ])("%i of 7 completed", (done, expected) => {
    const tasks = freshTasks().map((task, index) => ({ ...task, completed: index < done }));
    expect(taskSummary(tasks)).toEqual(expected);
  });

  it("reads 0 per cent without tasks", () => {
    expect(taskSummary([])).toEqual({ completed: 0, total: 0, percentage: 0 });
  });
});
