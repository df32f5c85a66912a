import { addDoc, collection, getDocs, limit as limitTo, orderBy, query, serverTimestamp } from "firebase/firestore/lite";
import { hostedDb } from "./hostedDb";
import { ACTIVITY_DESCRIPTIONS, ACTIVITY_POINTS, isActivityType, type ActivityType } from "../progress/activities";

export interface ActivityDoc {
  type: ActivityType;
  description: string;
  points: number;
  metadata: Record<string, string>;
  createdAt: unknown;
}

export type ActivityEntry = ActivityDoc & { id: string };

function activitiesOf(uid: string) {
  return collection(hostedDb(), "users", uid, "activities");
}

export async function addActivity(uid: string, type: ActivityType, metadata?: Record<string, string>): Promise<string> {
  if (!uid) throw new Error("User ID is required to log activity");
  // A type outside the table has neither points nor a description to record.
  if (!isActivityType(type)) throw new Error(`Unknown activity type: ${String(type)}`);
  const ref = await addDoc(activitiesOf(uid), {
    type,
    description: ACTIVITY_DESCRIPTIONS[type],
    points: ACTIVITY_POINTS[type],
    metadata: metadata ?? {},
    createdAt: serverTimestamp(),
  });
  return ref.id;
}

export async function listActivities(uid: string, limit = 10): Promise<ActivityEntry[]> {
  if (!uid) throw new Error("User ID is required to fetch activities");
  const snapshot = await getDocs(query(activitiesOf(uid), orderBy("createdAt", "desc"), limitTo(limit)));
  return snapshot.docs.map((entry) => ({ id: entry.id, ...(entry.data() as ActivityDoc) }));
}
