// Master password and vault entries under users/{uid}. The master password is
// never stored: only a record encrypted with it, which decrypts to a fixed text
// under that password alone.
import { collection, doc, getDoc, getDocs, orderBy, query, setDoc, writeBatch } from "firebase/firestore/lite";
import { invokeCommand } from "../shell/invoke";
import { hostedDb } from "./firebase";

export const VAULT_VERIFICATION_TEXT = "ZELT vault verification record";
export const VAULT_NOT_INITIALIZED = "vault_not_initialized";
const ALGORITHM = "AES-256-GCM";

export interface VaultConfigDoc {
  encryptedVerifyHash: string;
}

export interface VaultEntryDoc {
  type: "login" | "card";
  name: string;
  username: string;
  domain: string;
  serviceId?: string;
  encryptedData: string;
  createdAt?: unknown;
  updatedAt?: unknown;
}

export type VaultEntry = VaultEntryDoc & { id: string };

const configRef = (uid: string) => doc(hostedDb(), "users", uid, "vaultConfig", "main");
const entriesOf = (uid: string) => collection(hostedDb(), "users", uid, "vault");

function requireBoth(uid: string, password: string): void {
  if (!uid || !password) throw new Error("User ID and Master Password are required");
}

export async function setupMasterPassword(uid: string, password: string): Promise<boolean> {
  requireBoth(uid, password);
  try {
    const encryptedVerifyHash = await invokeCommand("encrypt_text", {
      plaintext: VAULT_VERIFICATION_TEXT,
      password,
      algorithm: ALGORITHM,
    });
    await setDoc(configRef(uid), { encryptedVerifyHash } satisfies VaultConfigDoc);
    return true;
  } catch (error) {
    console.error("Failed to setup master password:", error);
    return false;
  }
}

export async function verifyMasterPassword(uid: string, password: string): Promise<boolean> {
  requireBoth(uid, password);
  let record: Partial<VaultConfigDoc>;
  try {
    const snapshot = await getDoc(configRef(uid));
    if (!snapshot.exists()) throw new Error(VAULT_NOT_INITIALIZED);
    record = snapshot.data() as Partial<VaultConfigDoc>;
  } catch (error) {
    if (error instanceof Error && error.message === VAULT_NOT_INITIALIZED) throw error;
    return false;
  }
  if (typeof record.encryptedVerifyHash !== "string") return false;
  try {
    const text = await invokeCommand("decrypt_text", { encoded: record.encryptedVerifyHash, password });
    return text === VAULT_VERIFICATION_TEXT;
  } catch {
    return false;
  }
}

export async function hasVaultConfig(uid: string): Promise<boolean> {
  if (!uid) return false;
  return (await getDoc(configRef(uid))).exists();
}

export async function listVaultEntries(uid: string): Promise<VaultEntry[]> {
  if (!uid) throw new Error("User ID is required to fetch credentials");
  const snapshot = await getDocs(query(entriesOf(uid), orderBy("createdAt", "desc")));
  return snapshot.docs.map((entry) => ({ ...(entry.data() as VaultEntryDoc), id: entry.id }));
}

/**
 * A new master password that keeps every entry readable: each entry's secret
 * is decrypted under the current password and encrypted under the new one,
 * then the entries and the new verification record are written in one batch,
 * so a failure part-way leaves everything under the current password.
 */
export async function changeMasterPassword(
  uid: string,
  currentPassword: string,
  newPassword: string,
  onProgress?: (done: number, total: number) => void,
): Promise<void> {
  requireBoth(uid, currentPassword);
  requireBoth(uid, newPassword);
  if (!(await verifyMasterPassword(uid, currentPassword))) throw new Error("Current master password is incorrect");
  const entries = await listVaultEntries(uid);
  const batch = writeBatch(hostedDb());
  onProgress?.(0, entries.length);
  for (const [index, entry] of entries.entries()) {
    const secret = await invokeCommand("decrypt_text", { encoded: entry.encryptedData, password: currentPassword });
    const encryptedData = await invokeCommand("encrypt_text", { plaintext: secret, password: newPassword, algorithm: ALGORITHM });
    batch.update(doc(entriesOf(uid), entry.id), { encryptedData });
    onProgress?.(index + 1, entries.length);
  }
  const encryptedVerifyHash = await invokeCommand("encrypt_text", {
    plaintext: VAULT_VERIFICATION_TEXT,
    password: newPassword,
    algorithm: ALGORITHM,
  });
  batch.set(configRef(uid), { encryptedVerifyHash } satisfies VaultConfigDoc);
  await batch.commit();
}
