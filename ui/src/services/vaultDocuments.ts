// The vault's two kinds of document, where they live, and how a transaction reads
// the verification record: shared by the vault's services and by the change of
// its master password.
import { collection, doc, getDoc, getDocs, orderBy, query, type Transaction } from "firebase/firestore/lite";
import { hostedDb } from "./hostedDb";
import { decryptText } from "./textEncryption";

/**
 * Encrypted under the master password to make the verification record. Every
 * stored record is compared against it: never change it.
 */
export const VAULT_VERIFICATION_TEXT = "ZELT vault key check: 7Qm2xR9p";

export interface VaultConfigDoc {
  encryptedVerifyHash: string;
  /** Only while a change of the master password runs: which change it is. */
  changeId?: string;
  /**
   * Only once a running change has carried the entries it listed: renewed by
   * every entry added from then on, so that the change sees it has one more to
   * carry before it switches.
   */
  changeToken?: string;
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
  /** The change that wrote `pendingEncryptedData`. */
  pendingChangeId?: string;
  createdAt: unknown;
  updatedAt: unknown;
}

export type NewVaultEntry = Omit<VaultEntryDoc, "createdAt" | "updatedAt" | "pendingEncryptedData" | "pendingChangeId">;

export type ListedVaultEntry = VaultEntryDoc & { id: string };

export type VaultRecord = Partial<VaultConfigDoc> | undefined;

export function configRef(uid: string) {
  return doc(hostedDb(), "users", uid, "vaultConfig", "main");
}

export function entriesOf(uid: string) {
  return collection(hostedDb(), "users", uid, "vault");
}

export function entryRef(uid: string, id: string) {
  return doc(hostedDb(), "users", uid, "vault", id);
}

/** The record as it stands, undefined while there is none. */
export async function readRecord(uid: string): Promise<VaultRecord> {
  return (await getDoc(configRef(uid))).data() as VaultRecord;
}

/** The record as a transaction reads it: the commit then holds only if it is unchanged. */
export async function recordIn(tx: Transaction, uid: string): Promise<VaultRecord> {
  return (await tx.get(configRef(uid))).data() as VaultRecord;
}

/** Whether `password` opens the record: the record's own test, without reading it again. */
export async function recordAccepts(record: VaultRecord, password: string): Promise<boolean> {
  if (typeof record?.encryptedVerifyHash !== "string") return false;
  try {
    return (await decryptText(record.encryptedVerifyHash, password)) === VAULT_VERIFICATION_TEXT;
  } catch {
    return false;
  }
}

export async function listVaultEntries(uid: string): Promise<ListedVaultEntry[]> {
  if (!uid) throw new Error("User ID is required to fetch credentials");
  const snapshot = await getDocs(query(entriesOf(uid), orderBy("createdAt", "desc")));
  return snapshot.docs.map((d) => ({ ...(d.data() as VaultEntryDoc), id: d.id }));
}

/** Whether an entry still carries the traces of a change of master password. */
export function hasPendingChange(entry: Pick<VaultEntryDoc, "pendingEncryptedData">): boolean {
  return typeof entry.pendingEncryptedData === "string";
}
