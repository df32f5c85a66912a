// The assistant's saved conversations: users/{uid}/chatSessions/{sid}, each with
// its messages beneath it.
import {
  addDoc,
  collection,
  doc,
  getDocs,
  orderBy,
  query,
  serverTimestamp,
  writeBatch,
  type DocumentReference,
} from "firebase/firestore/lite";
import { hostedDb } from "./hostedDb";

export type ChatRole = "user" | "assistant";

export interface ChatSession {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
}

export interface ChatMessage {
  id: string;
  role: ChatRole;
  content: string;
  createdAt: number;
}

/** The most writes the database takes in one batch. */
export const WRITE_BATCH_LIMIT = 500;

// A server time not yet resolved (or absent) reads as now.
function millis(value: unknown): number {
  if (value && typeof (value as { toMillis?: unknown }).toMillis === "function") {
    return (value as { toMillis: () => number }).toMillis();
  }
  if (value instanceof Date) return value.getTime();
  return Date.now();
}

function sessionsOf(uid: string) {
  return collection(hostedDb(), "users", uid, "chatSessions");
}

function messagesOf(uid: string, sid: string) {
  return collection(hostedDb(), "users", uid, "chatSessions", sid, "messages");
}

function requireIds(ok: boolean, message: string): void {
  if (!ok) throw new Error(message);
}

export async function createChatSession(uid: string, title: string): Promise<string> {
  requireIds(!!uid, "User ID is required to create a chat session");
  const ref = await addDoc(sessionsOf(uid), { title, createdAt: serverTimestamp(), updatedAt: serverTimestamp() });
  return ref.id;
}

export async function listChatSessions(uid: string): Promise<ChatSession[]> {
  requireIds(!!uid, "User ID is required to fetch chat sessions");
  const snapshot = await getDocs(query(sessionsOf(uid), orderBy("updatedAt", "desc")));
  return snapshot.docs.map((d) => {
    const data = d.data();
    return { id: d.id, title: String(data.title ?? ""), createdAt: millis(data.createdAt), updatedAt: millis(data.updatedAt) };
  });
}

export async function listChatMessages(uid: string, sid: string): Promise<ChatMessage[]> {
  requireIds(!!uid && !!sid, "User ID and Session ID are required to fetch messages");
  const snapshot = await getDocs(query(messagesOf(uid, sid), orderBy("createdAt", "asc")));
  return snapshot.docs.map((d) => {
    const data = d.data();
    return {
      id: d.id,
      role: data.role === "user" ? "user" : "assistant",
      content: String(data.content ?? ""),
      createdAt: millis(data.createdAt),
    };
  });
}

export async function addChatMessage(uid: string, sid: string, role: ChatRole, content: string): Promise<string> {
  requireIds(!!uid && !!sid, "User ID and Session ID are required to add a message");
  const db = hostedDb();
  const ref = doc(messagesOf(uid, sid));
  // One batch: the update fails when the session is gone, and then no message is
  // left behind under it either.
  const batch = writeBatch(db);
  batch.set(ref, { role, content, createdAt: serverTimestamp() });
  batch.update(doc(db, "users", uid, "chatSessions", sid), { updatedAt: serverTimestamp() });
  await batch.commit();
  return ref.id;
}

/** Splits the deletions into batches the database accepts; the session itself goes in the last one. */
export function deletionBatches<T>(messages: readonly T[], session: T, limit = WRITE_BATCH_LIMIT): T[][] {
  const all = [...messages, session];
  const batches: T[][] = [];
  for (let i = 0; i < all.length; i += limit) batches.push(all.slice(i, i + limit));
  return batches;
}

export async function deleteChatSession(uid: string, sid: string): Promise<void> {
  requireIds(!!uid && !!sid, "User ID and Session ID are required to delete a session");
  const db = hostedDb();
  const messages = await getDocs(messagesOf(uid, sid));
  // Up to the limit this is one all-or-nothing batch. Beyond it the session is
  // deleted last, so a failure part way leaves it listed and a retry finishes.
  const batches = deletionBatches<DocumentReference>(
    messages.docs.map((d) => d.ref),
    doc(db, "users", uid, "chatSessions", sid),
  );
  for (const refs of batches) {
    const batch = writeBatch(db);
    for (const ref of refs) batch.delete(ref);
    await batch.commit();
  }
}
