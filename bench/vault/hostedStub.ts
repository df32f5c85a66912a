// Stands in for the interface's document-handle module: the bench sets the handle.
import type { Firestore } from "firebase/firestore/lite";

export function hostedDb(): Firestore {
  const db = (globalThis as { __benchDb?: Firestore }).__benchDb;
  if (!db) throw new Error("the bench has not connected the database");
  return db;
}
