import { doc, getDoc, serverTimestamp, setDoc } from "firebase/firestore/lite";
import { hostedDb } from "./hostedDb";
import { runExclusive } from "./perUserQueue";
import { getLevelInfo } from "../progress/levels";
import { nextStreak, todayKey } from "../progress/dates";

export interface ProgressRecord {
  xp: number;
  level: number;
  totalScore: number;
  streakDays: number;
  lastActiveDate: string;
  createdAt?: unknown;
}

function progressRef(uid: string) {
  return doc(hostedDb(), "users", uid, "progress", "data");
}

function requireUid(uid: string): void {
  if (!uid) throw new Error("User ID is required");
}

async function readOrCreate(uid: string): Promise<ProgressRecord> {
  const ref = progressRef(uid);
  const snapshot = await getDoc(ref);
  if (snapshot.exists()) return snapshot.data() as ProgressRecord;
  const created: ProgressRecord = { xp: 0, level: 1, totalScore: 0, streakDays: 0, lastActiveDate: todayKey() };
  await setDoc(ref, { ...created, createdAt: serverTimestamp() });
  return created;
}

export async function getOrCreateProgress(uid: string): Promise<ProgressRecord> {
  requireUid(uid);
  return runExclusive(`progress:${uid}`, () => readOrCreate(uid));
}

export async function awardXp(uid: string, amount: number): Promise<ProgressRecord> {
  requireUid(uid);
  return runExclusive(`progress:${uid}`, async () => {
    const current = await readOrCreate(uid);
    const now = new Date();
    const xp = current.xp + amount;
    const updated: ProgressRecord = {
      xp,
      level: getLevelInfo(xp).level,
      totalScore: current.totalScore + amount,
      streakDays: nextStreak(current.streakDays, current.lastActiveDate, now),
      lastActiveDate: todayKey(now),
    };
    await setDoc(progressRef(uid), updated, { merge: true });
    return updated;
  });
}
