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
  deleteField,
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
  /**
   * The same secret under the next master password, only while a change of it
   * is under way: an entry is never left readable by one password alone that
   * the verification record might stop accepting.
   */
  pendingEncryptedData?: string;
  createdAt: unknown;
  updatedAt: unknown;
}

export type NewVaultEntry = Omit<VaultEntryDoc, "createdAt" | "updatedAt" | "pendingEncryptedData">;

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

// How decrypt_text turns a password away: the authenticated ciphers by their
// tag; AES-128-CBC, which has none, mostly by its padding or the text's UTF-8.
const NOT_THIS_PASSWORD = new Set([WRONG_PASSWORD_TEXT, "Invalid padding", "Empty data", "Decrypted output is not valid UTF-8"]);

/**
 * The payload's text under `password`, or null when that password does not open
 * it. Any other answer of the command is about the payload itself, which then
 * opens under no password.
 */
async function opens(entry: ListedVaultEntry, payload: string, password: string): Promise<string | null> {
  try {
    return await decryptText(payload, password);
  } catch (error) {
    if (typeof error !== "string" || error === NO_BRIDGE_TEXT) throw error;
    if (NOT_THIS_PASSWORD.has(error)) return null;
    throw new UnreadableVaultEntry(shownNameOf(entry), error);
  }
}

type PayloadField = "encryptedData" | "pendingEncryptedData";

/** The entry's secret under `password`, and which of its payloads held it. */
async function secretUnder(entry: ListedVaultEntry, password: string): Promise<{ secret: string; field: PayloadField } | null> {
  for (const field of ["encryptedData", "pendingEncryptedData"] as const) {
    const payload = entry[field];
    if (typeof payload !== "string") continue;
    const secret = await opens(entry, payload, password);
    if (secret !== null) return { secret, field };
  }
  return null;
}

/**
 * Opens an entry's secret with the unlocked master password. While a change of
 * the master password is being finished, the entry's secret under the new one
 * stands beside the old payload.
 */
export async function openVaultSecret(
  entry: Pick<VaultEntryDoc, "encryptedData" | "pendingEncryptedData">,
  password: string,
): Promise<string> {
  try {
    return await decryptText(entry.encryptedData, password);
  } catch (error) {
    if (typeof entry.pendingEncryptedData !== "string") throw error;
    return decryptText(entry.pendingEncryptedData, password);
  }
}

/** Whether an entry still carries the traces of a change of master password. */
export function hasPendingChange(entry: Pick<VaultEntryDoc, "pendingEncryptedData">): boolean {
  return typeof entry.pendingEncryptedData === "string";
}

type EntryWrite = { id: string; fields: Record<string, unknown> };

/** Each batch fully committed before the next is begun, so a failure stops the rest. */
async function commitInBatches(uid: string, updates: EntryWrite[]): Promise<void> {
  const db = hostedDb();
  for (let start = 0; start < updates.length; start += MAX_BATCH_WRITES) {
    const batch = writeBatch(db);
    for (const { id, fields } of updates.slice(start, start + MAX_BATCH_WRITES)) {
      batch.update(doc(db, "users", uid, "vault", id), fields);
    }
    await batch.commit();
  }
}

/** What a change of master password did not carry over. */
export interface MasterPasswordChange {
  /**
   * Entries that the current password did not open (written under another
   * one): they keep their payload and open only with the password that made them.
   */
  leftAsTheyWere: number;
}

/**
 * Moves the vault to a new master password without ever leaving an entry that
 * only a password the record no longer accepts can open, wherever it is cut off:
 * 1. every entry's secret under the new password is written beside its payload
 *    (`pendingEncryptedData`), in batches: the record still accepts the current
 *    password, which still opens every payload;
 * 2. the verification record is replaced in one write: from here on the new
 *    password is the vault's, and opens every entry through its pending payload;
 * 3. the pending payloads replace the old ones, in batches. A cut here is
 *    finished by the next unlock (`finishMasterPasswordChange`).
 * Every payload is made before anything is written, so an entry that cannot be
 * read (`UnreadableVaultEntry`) or a failed encryption changes nothing. Rejects
 * only while the current password is still the vault's; once the record has
 * changed, a failure of step 3 is left to the next unlock.
 */
export async function changeMasterPassword(
  uid: string,
  currentPassword: string,
  newPassword: string,
  onProgress?: (done: number, total: number) => void,
): Promise<MasterPasswordChange> {
  if (!uid || !currentPassword || !newPassword) {
    throw new Error("User ID, current and new Master Password are required");
  }
  if (!(await verifyMasterPassword(uid, currentPassword))) throw new Error("Current master password is incorrect");

  const entries = await listVaultEntries(uid);
  const total = entries.length;
  let done = 0;
  let leftAsTheyWere = 0;
  onProgress?.(done, total);
  const staged: { id: string; payload: string; current?: string }[] = [];
  for (const entry of entries) {
    const found = await secretUnder(entry, currentPassword);
    if (found !== null) {
      const payload = await encryptText(found.secret, newPassword);
      // Left pending by an unfinished change to the current password: that payload becomes the entry's own.
      const current = found.field === "pendingEncryptedData" ? entry.pendingEncryptedData : undefined;
      staged.push({ id: entry.id, payload, current });
    } else if ((await secretUnder(entry, newPassword)) === null) {
      leftAsTheyWere++;
    }
    // else: already under the new password, left so by a change that stopped part-way
    onProgress?.(++done, total);
  }
  const record: VaultConfigDoc = { encryptedVerifyHash: await encryptText(VAULT_VERIFICATION_TEXT, newPassword) };

  await commitInBatches(
    uid,
    staged.map(({ id, payload, current }) => ({
      id,
      fields: current === undefined ? { pendingEncryptedData: payload } : { encryptedData: current, pendingEncryptedData: payload },
    })),
  );
  try {
    await setDoc(configRef(uid), record);
  } catch (error) {
    // A write whose answer was lost may still have landed: the record says which password is the vault's.
    if (!(await verifyMasterPassword(uid, newPassword).catch(() => false))) throw error;
  }
  try {
    await commitInBatches(
      uid,
      staged.map(({ id, payload }) => ({ id, fields: { encryptedData: payload, pendingEncryptedData: deleteField() } })),
    );
  } catch (error) {
    console.error("The vault's entries are finished at the next unlock:", error);
  }
  return { leftAsTheyWere };
}

/**
 * Finishes what a cut-off change of master password left, for the password the
 * record accepts: a pending payload it opens replaces the old one; one beside a
 * payload it opens is a change's that never took effect, and goes. Refuses a
 * password the record does not accept, since deciding which payload is stale
 * with any other would throw the live one away.
 */
export async function finishMasterPasswordChange(uid: string, password: string): Promise<void> {
  if (!uid || !password) throw new Error("User ID and Master Password are required");
  if (!(await verifyMasterPassword(uid, password))) throw new Error("Current master password is incorrect");
  const updates: EntryWrite[] = [];
  for (const entry of await listVaultEntries(uid)) {
    if (!hasPendingChange(entry)) continue;
    // An entry that cannot be read is left for the user, as a change leaves it.
    const found = await secretUnder(entry, password).catch(() => null);
    if (found === null) continue;
    const fields: Record<string, unknown> = { pendingEncryptedData: deleteField() };
    if (found.field === "pendingEncryptedData") fields.encryptedData = entry.pendingEncryptedData;
    updates.push({ id: entry.id, fields });
  }
  await commitInBatches(uid, updates);
}
