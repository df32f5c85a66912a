import { doc, getDoc, serverTimestamp, setDoc } from "firebase/firestore/lite";
import { hostedDb } from "./hostedDb";
import { runExclusive } from "./perUserQueue";
import { todayKey } from "../progress/dates";
import { applyTaskStep, DAILY_MAX_SCORE, freshTasks, type DailyTasksDoc } from "../progress/dailyTasks";

function dayRef(uid: string, date: string) {
  return doc(hostedDb(), "users", uid, "dailyTasks", date);
}

function requireUid(uid: string): void {
  if (!uid) throw new Error("User ID is required");
}

async function readOrCreateToday(uid: string): Promise<DailyTasksDoc> {
  const today = todayKey();
  const ref = dayRef(uid, today);
  const snapshot = await getDoc(ref);
  if (snapshot.exists()) {
    const existing = snapshot.data() as DailyTasksDoc;
    if (existing.date === today) return existing;
  }
  const created: DailyTasksDoc = { tasks: freshTasks(), maxScore: DAILY_MAX_SCORE, date: today, totalScore: 0 };
  await setDoc(ref, { ...created, createdAt: serverTimestamp() });
  return created;
}

export async function getOrCreateDailyTasks(uid: string): Promise<DailyTasksDoc> {
  requireUid(uid);
  return runExclusive(`dailyTasks:${uid}`, () => readOrCreateToday(uid));
}

export async function completeDailyTask(uid: string, taskType: string): Promise<DailyTasksDoc> {
  requireUid(uid);
  return runExclusive(`dailyTasks:${uid}`, async () => {
    const day = await readOrCreateToday(uid);
    const step = applyTaskStep(day.tasks, day.totalScore, taskType);
    const updated: DailyTasksDoc = { ...day, tasks: step.tasks, totalScore: step.totalScore };
    await setDoc(dayRef(uid, todayKey()), updated, { merge: true });
    return updated;
  });
}
