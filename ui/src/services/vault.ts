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
  runTransaction,
  setDoc,
  type DocumentReference,
  type Transaction,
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
  /** Only while a change of the master password runs: which change it is. */
  changeId?: string;
  /**
   * Only while a change runs: renewed by every entry added meanwhile, so the
   * change sees that it has an entry more to carry before it switches.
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
/** A change of the master password stopped because another one started after it. */
export const CHANGE_TAKEN_OVER = "Another change of the master password was started meanwhile; this one was stopped";
/** A change refused because the current password stopped being the vault's. */
export const CHANGED_MEANWHILE = "The master password was changed meanwhile; nothing was changed";

// The hosted database takes at most this many writes in one commit; a
// transaction adds one for the record it read.
const MAX_BATCH_WRITES = 500;
const ENTRIES_PER_TRANSACTION = MAX_BATCH_WRITES - 1;
// Entries added while a change switches the record make it look again; past
// this many rounds it gives up rather than chase a vault that never rests.
const MAX_SWITCH_ROUNDS = 8;

function configRef(uid: string) {
  return doc(hostedDb(), "users", uid, "vaultConfig", "main");
}

function entriesOf(uid: string) {
  return collection(hostedDb(), "users", uid, "vault");
}

function entryRef(uid: string, id: string) {
  return doc(hostedDb(), "users", uid, "vault", id);
}

function newId(): string {
  return crypto.randomUUID();
}

/** The record as a transaction reads it, undefined while there is none. */
async function recordIn(tx: Transaction, uid: string): Promise<Partial<VaultConfigDoc> | undefined> {
  return (await tx.get(configRef(uid))).data() as Partial<VaultConfigDoc> | undefined;
}

/** Whether `password` opens the record: the record's own test, without reading it again. */
async function recordAccepts(record: Partial<VaultConfigDoc> | undefined, password: string): Promise<boolean> {
  if (typeof record?.encryptedVerifyHash !== "string") return false;
  try {
    return (await decryptText(record.encryptedVerifyHash, password)) === VAULT_VERIFICATION_TEXT;
  } catch {
    return false;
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
  let record: Partial<VaultConfigDoc> | undefined;
  try {
    const snapshot = await getDoc(configRef(uid));
    if (!snapshot.exists()) throw new Error(VAULT_NOT_INITIALIZED);
    record = snapshot.data() as Partial<VaultConfigDoc>;
  } catch (error) {
    if (error instanceof Error && error.message === VAULT_NOT_INITIALIZED) throw error;
    return false;
  }
  return recordAccepts(record, password);
}

export async function hasVaultConfig(uid: string): Promise<boolean> {
  if (!uid) return false;
  return (await getDoc(configRef(uid))).exists();
}

/**
 * With `password` (the one the entry's payload was made under), the entry is
 * added only while the record accepts that password, and a change under way
 * hears of it, so that it carries the entry over before it switches.
 */
export async function addVaultEntry(uid: string, entry: NewVaultEntry, password?: string): Promise<string> {
  if (!uid) throw new Error("User ID is required to add an encrypted credential");
  const now = serverTimestamp();
  const fields = { ...entry, createdAt: now, updatedAt: now };
  if (password === undefined) return (await addDoc(entriesOf(uid), fields)).id;
  const ref = doc(entriesOf(uid));
  await runTransaction(hostedDb(), async (tx) => {
    const record = await recordIn(tx, uid);
    if (!(await recordAccepts(record, password))) throw new Error(VAULT_PASSWORD_CHANGED);
    if (record?.changeId !== undefined) tx.update(configRef(uid), { changeToken: newId() });
    tx.set(ref, fields);
  });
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

// Each read of a transaction is one request: a few at a time keep a vault of
// hundreds of entries within the connections a client may hold.
const READS_IN_FLIGHT = 4;

async function inTurns<T, R>(items: T[], read: (item: T) => Promise<R>): Promise<R[]> {
  const out: R[] = new Array<R>(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      out[index] = await read(items[index]);
    }
  };
  await Promise.all(Array.from({ length: Math.min(READS_IN_FLIGHT, items.length) }, worker));
  return out;
}

/** One entry's new payload under the next password, made from the listed entry. */
interface Staged {
  listed: ListedVaultEntry;
  payload: string;
  /** left pending by an unfinished change to the current password: it becomes the entry's own */
  current?: string;
}

async function stageEntry(entry: ListedVaultEntry, currentPassword: string, newPassword: string): Promise<Staged | "left" | "moved"> {
  const found = await secretUnder(entry, currentPassword);
  if (found !== null) {
    const payload = await encryptText(found.secret, newPassword);
    const current = found.field === "pendingEncryptedData" ? entry.pendingEncryptedData : undefined;
    return { listed: entry, payload, current };
  }
  // else already under the new password, left so by a change that stopped part-way
  return (await secretUnder(entry, newPassword)) === null ? "left" : "moved";
}

const samePayloads = (a: ListedVaultEntry, b: ListedVaultEntry) =>
  a.encryptedData === b.encryptedData && a.pendingEncryptedData === b.pendingEncryptedData;

/**
 * Rewrites entries in transactions, each on the versions it reads: an entry
 * deleted meanwhile is skipped, and `decide` sees each one as it stands (null
 * leaves it). `check` sees the record first and throws to stop; the commit
 * then also fails when the record changed after it was read.
 */
async function rewriteEntries(
  uid: string,
  ids: string[],
  decide: (entry: ListedVaultEntry) => Promise<Record<string, unknown> | null>,
  check?: (record: Partial<VaultConfigDoc> | undefined) => void,
): Promise<void> {
  for (let start = 0; start < ids.length; start += ENTRIES_PER_TRANSACTION) {
    const chunk = ids.slice(start, start + ENTRIES_PER_TRANSACTION);
    await runTransaction(hostedDb(), async (tx: Transaction) => {
      if (check) check(await recordIn(tx, uid));
      const snapshots = await inTurns(chunk, (id) => tx.get(entryRef(uid, id)));
      const updates: [DocumentReference, Record<string, unknown>][] = [];
      for (const snapshot of snapshots) {
        if (!snapshot.exists()) continue;
        const fields = await decide({ ...(snapshot.data() as VaultEntryDoc), id: snapshot.id });
        if (fields !== null) updates.push([entryRef(uid, snapshot.id), fields]);
      }
      for (const [ref, fields] of updates) tx.update(ref, fields);
    });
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
 * only a password the record no longer accepts can open, wherever it is cut off
 * and whatever another window or machine of the account does meanwhile:
 * 0. the record is claimed for this change (`changeId`), if it still accepts
 *    the current password; a later change takes the claim over, and this one
 *    then stops at its next step;
 * 1. every entry's secret under the new password is written beside its payload
 *    (`pendingEncryptedData`, tagged with `pendingChangeId`), while the claim
 *    holds: the record still accepts the current password, which opens every payload;
 * 2. the record is replaced, if the claim still holds and no entry was added
 *    since the entries were listed (`changeToken`); else the newcomers are carried too;
 * 3. this change's pending payloads replace the old ones. A cut here is
 *    finished by the next unlock (`finishMasterPasswordChange`).
 * The payloads are made before anything is written, so an entry that cannot be
 * read (`UnreadableVaultEntry`) or a failed encryption changes nothing. Rejects
 * only while the current password is still the vault's; once the record has
 * changed, a failure of step 3 is left to the next unlock.
 */
export async function changeMasterPassword(
  uid: string,
  currentPassword: string,
  newPassword: string,
  onProgress?: (done: number, total: number) => void,
  /** called once the record accepts the new password, before the old payloads are replaced */
  onSwitched?: () => void,
): Promise<MasterPasswordChange> {
  if (!uid || !currentPassword || !newPassword) {
    throw new Error("User ID, current and new Master Password are required");
  }
  if (!(await verifyMasterPassword(uid, currentPassword))) throw new Error("Current master password is incorrect");

  const staged = new Map<string, Staged>();
  const seen = new Set<string>();
  let leftAsTheyWere = 0;
  /** Stages the entries not met before; answers the ids of those to write. */
  async function stageNew(entries: ListedVaultEntry[], progress?: () => void): Promise<string[]> {
    const ids: string[] = [];
    for (const entry of entries) {
      if (seen.has(entry.id)) continue;
      seen.add(entry.id);
      const result = await stageEntry(entry, currentPassword, newPassword);
      if (result === "left") leftAsTheyWere++;
      else if (result !== "moved") {
        staged.set(entry.id, result);
        ids.push(entry.id);
      }
      progress?.();
    }
    return ids;
  }

  const entries = await listVaultEntries(uid);
  const total = entries.length;
  let done = 0;
  onProgress?.(done, total);
  await stageNew(entries, () => onProgress?.(++done, total));
  const record: VaultConfigDoc = { encryptedVerifyHash: await encryptText(VAULT_VERIFICATION_TEXT, newPassword) };

  const changeId = newId();
  let token = newId();
  await runTransaction(hostedDb(), async (tx) => {
    const read = await recordIn(tx, uid);
    if (!(await recordAccepts(read, currentPassword))) throw new Error(CHANGED_MEANWHILE);
    tx.update(configRef(uid), { changeId, changeToken: token });
  });
  const ours = (read: Partial<VaultConfigDoc> | undefined) => {
    if (read?.changeId !== changeId) throw new Error(CHANGE_TAKEN_OVER);
  };
  const carry = async (entry: ListedVaultEntry): Promise<Record<string, unknown> | null> => {
    if (entry.pendingChangeId === changeId) return null;
    let plan = staged.get(entry.id);
    if (plan === undefined || !samePayloads(plan.listed, entry)) {
      const result = await stageEntry(entry, currentPassword, newPassword);
      if (typeof result === "string") return null;
      plan = result;
      staged.set(entry.id, plan);
    }
    const fields: Record<string, unknown> = { pendingEncryptedData: plan.payload, pendingChangeId: changeId };
    if (plan.current !== undefined) fields.encryptedData = plan.current;
    return fields;
  };

  try {
    // Entries added between the listing and the claim did not renew its token.
    await stageNew(await listVaultEntries(uid));
    await rewriteEntries(uid, [...staged.keys()], carry, ours);
    for (let round = 1; ; round++) {
      // The token read is taken only once its transaction has ended: a retried attempt must not see it as known.
      let seen: string | null;
      try {
        seen = await runTransaction(hostedDb(), async (tx) => {
          const read = await recordIn(tx, uid);
          ours(read);
          if (read?.changeToken !== token) return String(read?.changeToken);
          tx.set(configRef(uid), record);
          return null;
        });
      } catch (error) {
        // A write whose answer was lost may still have landed: the record says which password is the vault's.
        if (!(await verifyMasterPassword(uid, newPassword).catch(() => false))) throw error;
        seen = null;
      }
      if (seen === null) break;
      if (round === MAX_SWITCH_ROUNDS) throw new Error("The vault kept changing during the change of its master password");
      token = seen;
      await rewriteEntries(uid, await stageNew(await listVaultEntries(uid)), carry, ours);
    }
  } catch (error) {
    await releaseClaim(uid, changeId).catch(() => undefined);
    throw error;
  }
  onSwitched?.();
  try {
    await rewriteEntries(uid, [...staged.keys()], async (entry) =>
      entry.pendingChangeId === changeId && typeof entry.pendingEncryptedData === "string"
        ? { encryptedData: entry.pendingEncryptedData, pendingEncryptedData: deleteField(), pendingChangeId: deleteField() }
        : null,
    );
  } catch (error) {
    console.error("The vault's entries are finished at the next unlock:", error);
  }
  return { leftAsTheyWere };
}

/** A change that stopped before its switch gives the record back, so that an unlock may tidy up. */
async function releaseClaim(uid: string, changeId: string): Promise<void> {
  await runTransaction(hostedDb(), async (tx) => {
    const read = await recordIn(tx, uid);
    if (read?.changeId === changeId) tx.update(configRef(uid), { changeId: deleteField(), changeToken: deleteField() });
  });
}

class ChangeUnderWay extends Error {}

/**
 * Finishes what a cut-off change of master password left, for the password the
 * record accepts: a pending payload it opens replaces the old one; one beside a
 * payload it opens is a change's that never took effect, and goes. Refuses a
 * password the record does not accept, since deciding which payload is stale
 * with any other would throw the live one away, and leaves everything while a
 * change is under way, in this window or another: its pending payloads are live.
 */
export async function finishMasterPasswordChange(uid: string, password: string): Promise<void> {
  if (!uid || !password) throw new Error("User ID and Master Password are required");
  if (!(await verifyMasterPassword(uid, password))) throw new Error("Current master password is incorrect");
  const record = (await getDoc(configRef(uid))).data() as Partial<VaultConfigDoc> | undefined;
  if (record?.changeId !== undefined) return;
  const planned = new Map<string, { listed: ListedVaultEntry; fields: Record<string, unknown> }>();
  for (const entry of await listVaultEntries(uid)) {
    if (!hasPendingChange(entry)) continue;
    // An entry that cannot be read is left for the user, as a change leaves it.
    const found = await secretUnder(entry, password).catch(() => null);
    if (found === null) continue;
    const fields: Record<string, unknown> = { pendingEncryptedData: deleteField(), pendingChangeId: deleteField() };
    if (found.field === "pendingEncryptedData") fields.encryptedData = entry.pendingEncryptedData;
    planned.set(entry.id, { listed: entry, fields });
  }
  try {
    await rewriteEntries(
      uid,
      [...planned.keys()],
      async (entry) => {
        const plan = planned.get(entry.id)!;
        // written meanwhile: decided again at the next unlock
        return samePayloads(plan.listed, entry) ? plan.fields : null;
      },
      (read) => {
        if (read?.changeId !== undefined || read?.encryptedVerifyHash !== record?.encryptedVerifyHash) throw new ChangeUnderWay();
      },
    );
  } catch (error) {
    if (!(error instanceof ChangeUnderWay)) throw error;
  }
}
