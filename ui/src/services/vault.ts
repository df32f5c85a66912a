// The vault's documents: the verification record of the master password and the
// entries, whose secret fields are stored only as encrypt_text payloads.
import {
  addDoc,
  collection,
  deleteDoc,
  doc,
  getDoc,
  getDocs,
  orderBy,
  query,
  serverTimestamp,
  setDoc,
  writeBatch,
} from "firebase/firestore/lite";
import { hostedDb } from "./hostedDb";
import { NO_BRIDGE_TEXT } from "../shell/bridge";
import { decryptText, encryptText, WRONG_PASSWORD_TEXT } from "./textEncryption";

/**
 * Encrypted under the master password to make the verification record. Every
 * stored record is compared against it: never change it.
 */
export const VAULT_VERIFICATION_TEXT = "ZELT vault key check: 7Qm2xR9p";

export interface VaultConfigDoc {
  encryptedVerifyHash: string;
}

export type VaultEntryType = "login" | "card";

export interface VaultEntryDoc {
  type: VaultEntryType;
  name: string;
  username: string;
  domain: string;
  /** only on logins picked from the service catalogue */
  serviceId?: string;
  encryptedData: string;
  createdAt: unknown;
  updatedAt: unknown;
}

export type NewVaultEntry = Omit<VaultEntryDoc, "createdAt" | "updatedAt">;

export type ListedVaultEntry = VaultEntryDoc & { id: string };

/** What a card's encryptedData holds, in this member order. */
export interface CardSecret {
  cardNumber: string;
  cardholderName: string;
  expiry: string;
  cvv: string;
}

export const VAULT_NOT_INITIALIZED = "vault_not_initialized";

// The hosted database takes at most this many writes in one batch.
const MAX_BATCH_WRITES = 500;

function configRef(uid: string) {
  return doc(hostedDb(), "users", uid, "vaultConfig", "main");
}

function entriesOf(uid: string) {
  return collection(hostedDb(), "users", uid, "vault");
}

export async function setupMasterPassword(uid: string, password: string): Promise<boolean> {
  if (!uid || !password) throw new Error("User ID and Master Password are required");
  try {
    const encryptedVerifyHash = await encryptText(VAULT_VERIFICATION_TEXT, password);
    const record: VaultConfigDoc = { encryptedVerifyHash };
    await setDoc(configRef(uid), record);
    return true;
  } catch (error) {
    console.error("Failed to setup master password:", error);
    return false;
  }
}

export async function verifyMasterPassword(uid: string, password: string): Promise<boolean> {
  if (!uid || !password) throw new Error("User ID and Master Password are required");
  let record: Partial<VaultConfigDoc> | undefined;
  try {
    const snapshot = await getDoc(configRef(uid));
    if (!snapshot.exists()) throw new Error(VAULT_NOT_INITIALIZED);
    record = snapshot.data() as Partial<VaultConfigDoc>;
  } catch (error) {
    if (error instanceof Error && error.message === VAULT_NOT_INITIALIZED) throw error;
    return false;
  }
  const encoded = record?.encryptedVerifyHash;
  if (typeof encoded !== "string") return false;
  try {
    return (await decryptText(encoded, password)) === VAULT_VERIFICATION_TEXT;
  } catch {
    return false;
  }
}

export async function hasVaultConfig(uid: string): Promise<boolean> {
  if (!uid) return false;
  return (await getDoc(configRef(uid))).exists();
}

export async function addVaultEntry(uid: string, entry: NewVaultEntry): Promise<string> {
  if (!uid) throw new Error("User ID is required to add an encrypted credential");
  const now = serverTimestamp();
  const ref = await addDoc(entriesOf(uid), { ...entry, createdAt: now, updatedAt: now });
  return ref.id;
}

export async function listVaultEntries(uid: string): Promise<ListedVaultEntry[]> {
  if (!uid) throw new Error("User ID is required to fetch credentials");
  const snapshot = await getDocs(query(entriesOf(uid), orderBy("createdAt", "desc")));
  return snapshot.docs.map((d) => ({ ...(d.data() as VaultEntryDoc), id: d.id }));
}

export async function deleteVaultEntry(uid: string, id: string): Promise<void> {
  if (!uid || !id) throw new Error("User ID and Credential ID are required for deletion");
  await deleteDoc(doc(hostedDb(), "users", uid, "vault", id));
}

/**
 * An entry that neither password opens and whose payload cannot even be read
 * (damaged or not a payload at all): a change of master password would leave it
 * behind for good, so nothing is changed until it is deleted or fixed.
 */
export class UnreadableVaultEntry extends Error {
  constructor(
    /** how the vault shows the entry: its name, else its user name, else its id */
    readonly entryName: string,
    readonly reason: string,
  ) {
    super(`The vault entry "${entryName}" cannot be read: ${reason}`);
    this.name = "UnreadableVaultEntry";
  }
}

function shownNameOf(entry: ListedVaultEntry): string {
  for (const name of [entry.name, entry.username, entry.domain]) if (typeof name === "string" && name.trim() !== "") return name;
  return entry.id;
}

/** What one entry needs when the master password changes. */
type Reencryption = { id: string; encryptedData: string } | "already-new" | "foreign";

// How decrypt_text turns a password away: the authenticated ciphers by their
// tag; AES-128-CBC, which has none, mostly by its padding or the text's UTF-8.
const NOT_THIS_PASSWORD = new Set([WRONG_PASSWORD_TEXT, "Invalid padding", "Empty data", "Decrypted output is not valid UTF-8"]);

/**
 * The entry's secret under `password`, or null when that password does not open
 * it. Any other answer of the command is about the payload itself, which then
 * opens under no password.
 */
async function opens(entry: ListedVaultEntry, password: string): Promise<string | null> {
  try {
    return await decryptText(entry.encryptedData, password);
  } catch (error) {
    if (typeof error !== "string" || error === NO_BRIDGE_TEXT) throw error;
    if (NOT_THIS_PASSWORD.has(error)) return null;
    throw new UnreadableVaultEntry(shownNameOf(entry), error);
  }
}

async function reencrypt(entry: ListedVaultEntry, current: string, next: string): Promise<Reencryption> {
  const secret = await opens(entry, current);
  if (secret !== null) return { id: entry.id, encryptedData: await encryptText(secret, next) };
  // An earlier change that stopped part-way left this one under the new password.
  if ((await opens(entry, next)) !== null) return "already-new";
  // Under neither password (made before the vault re-encrypted on a change):
  // it stays as it is, openable by the password that made it.
  return "foreign";
}

/**
 * Moves the vault to a new master password: every entry is re-encrypted in place
 * (same id and dates, new encryptedData) and the verification record replaced.
 * Every payload is made before anything is written, so an entry that cannot be
 * read (`UnreadableVaultEntry`) or a failed encryption changes nothing. Up to a
 * batch's worth of entries, the writes are one atomic commit; a larger vault is
 * written in batches with the record last, and a repeated call finishes an
 * interrupted one, since entries that already open with the new password are skipped.
 */
export async function changeMasterPassword(
  uid: string,
  currentPassword: string,
  newPassword: string,
  onProgress?: (done: number, total: number) => void,
): Promise<void> {
  if (!uid || !currentPassword || !newPassword) {
    throw new Error("User ID, current and new Master Password are required");
  }
  if (!(await verifyMasterPassword(uid, currentPassword))) throw new Error("Current master password is incorrect");

  const entries = await listVaultEntries(uid);
  const total = entries.length;
  let done = 0;
  onProgress?.(done, total);
  const updates: { id: string; encryptedData: string }[] = [];
  for (const entry of entries) {
    const outcome = await reencrypt(entry, currentPassword, newPassword);
    if (typeof outcome === "object") updates.push(outcome);
    onProgress?.(++done, total);
  }

  const db = hostedDb();
  let batch = writeBatch(db);
  let writes = 0;
  for (const update of updates) {
    // The record's own write must still fit behind the last entry.
    if (writes === MAX_BATCH_WRITES - 1) {
      await batch.commit();
      batch = writeBatch(db);
      writes = 0;
    }
    batch.update(doc(db, "users", uid, "vault", update.id), { encryptedData: update.encryptedData });
    writes++;
  }
  const record: VaultConfigDoc = { encryptedVerifyHash: await encryptText(VAULT_VERIFICATION_TEXT, newPassword) };
  batch.set(configRef(uid), record);
  await batch.commit();
}
