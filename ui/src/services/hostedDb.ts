// The hosted documents' handle, made on first use rather than at start-up: the
// document library then loads with the pages that read documents, not with the
// sign-in screen.
import { connectFirestoreEmulator, initializeFirestore, type Firestore } from "firebase/firestore/lite";
import { getConfig } from "./config";
import { emulatorAddress, initHosted } from "./firebase";

let db: Firestore | null = null;

export function hostedDb(): Firestore {
  if (db) return db;
  const made = initializeFirestore(initHosted().app, {});
  const { mode, emulatorHost } = getConfig().hosted;
  if (mode === "local" && emulatorHost) {
    const { host, port } = emulatorAddress(emulatorHost);
    connectFirestoreEmulator(made, host, port);
  }
  db = made;
  return db;
}
