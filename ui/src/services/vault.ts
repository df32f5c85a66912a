// The vault's services: the verification record of the master password and the
// entries, whose secret fields are stored only as encrypt_text payloads. The
// change of the master password is in ./vaultChange.
import { deleteDoc, doc, getDoc, runTransaction, serverTimestamp, setDoc } from "firebase/firestore/lite";
import { hostedDb } from "./hostedDb";
import { decryptText, encryptText } from "./textEncryption";
import { noteAddedEntry } from "./vaultChange";
import {
  VAULT_VERIFICATION_TEXT,
  configRef,
  entriesOf,
  readRecord,
  recordAccepts,
  recordIn,
  type NewVaultEntry,
  type VaultConfigDoc,
  type VaultEntryDoc,
  type VaultRecord,
} from "./vaultDocuments";

export {
  VAULT_VERIFICATION_TEXT,
  hasPendingChange,
  listVaultEntries,
  type ListedVaultEntry,
  type NewVaultEntry,
  type VaultConfigDoc,
  type VaultEntryDoc,
  type VaultEntryType,
} from "./vaultDocuments";

/** What a card's encryptedData holds, in this member order. */
export interface CardSecret {
  cardNumber: string;
  cardholderName: string;
  expiry: string;
  cvv: string;
}

export const VAULT_NOT_INITIALIZED = "vault_not_initialized";
/**
 * Message of the error by which `addVaultEntry` refuses an entry made under a
 * password the verification record no longer accepts (changed in another
 * window or machine): the vault must be unlocked again.
 */
export const VAULT_PASSWORD_CHANGED = "vault_password_changed";

export class VaultPasswordChanged extends Error {
  constructor() {
    super(VAULT_PASSWORD_CHANGED);
    this.name = "VaultPasswordChanged";
  }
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
  let record: VaultRecord;
  try {
    const snapshot = await getDoc(configRef(uid));
    if (!snapshot.exists()) throw new Error(VAULT_NOT_INITIALIZED);
    record = snapshot.data() as VaultRecord;
  } catch (error) {
    if (error instanceof Error && error.message === VAULT_NOT_INITIALIZED) throw error;
    return false;
  }
  return recordAccepts(record, password);
}

/** Whether the record still accepts `password`; unlike `verifyMasterPassword`, a failed read rejects. */
export async function stillTheVaultsPassword(uid: string, password: string): Promise<boolean> {
  return recordAccepts(await readRecord(uid), password);
}

export async function hasVaultConfig(uid: string): Promise<boolean> {
  if (!uid) return false;
  return (await getDoc(configRef(uid))).exists();
}

/**
 * Adds an entry whose payload was made under `password`, the unlocked one: only
 * while the record accepts that password, and so that a change under way hears
 * of it and carries the entry over before it switches.
 */
export async function addVaultEntry(uid: string, entry: NewVaultEntry, password: string): Promise<string> {
  if (!uid) throw new Error("User ID is required to add an encrypted credential");
  const now = serverTimestamp();
  const fields = { ...entry, createdAt: now, updatedAt: now };
  const ref = doc(entriesOf(uid));
  await runTransaction(hostedDb(), async (tx) => {
    const record = await recordIn(tx, uid);
    if (!(await recordAccepts(record, password))) throw new VaultPasswordChanged();
    noteAddedEntry(tx, uid, record);
    tx.set(ref, fields);
  });
  return ref.id;
}

export async function deleteVaultEntry(uid: string, id: string): Promise<void> {
  if (!uid || !id) throw new Error("User ID and Credential ID are required for deletion");
  await deleteDoc(doc(hostedDb(), "users", uid, "vault", id));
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
