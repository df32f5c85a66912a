// Moving the vault to a new master password while it stays in use, in this
// window and in others of the same account. Whatever the cut (the window
// closed, the service gone, a failed write) and whatever another client does
// meanwhile, every entry opens with the one password the record accepts. The
// steps:
// 1. Claim: the record gets this change's `changeId` and loses any
//    `changeToken`, if it still accepts the current password. A later change
//    takes the claim over; this one then stops at its next commit.
// 2. Carry: every entry's secret under the new password is written beside its
//    payload (`pendingEncryptedData`, tagged `pendingChangeId`), in batches that
//    each read the record, so each lands only while the claim holds, that is
//    while the record accepts the current password, which opens every payload.
//    Entries added meanwhile only read the record, so they never stop a batch.
// 3. Close: the record gets a `changeToken`. From now on every add renews it
//    (`noteAddedEntry`) in the transaction that adds the entry.
// 4. Switch: the entries are listed again and newcomers carried; the record is
//    replaced whole (claim and token gone) only if the claim holds and the token
//    is still the one read before that listing; else round again. A vault that
//    never rests for long enough makes the change give up (`kept_changing`).
// 5. Replace: this change's own pending payloads replace the old ones. A cut
//    here is finished by the next unlock (`finishMasterPasswordChange`), which
//    stands still while any change holds the claim.
// A change that stops before its switch gives the claim back, trying again
// while the record keeps changing, until that lands or the claim is not its own.
import { deleteField, runTransaction, type DocumentReference, type Transaction } from "firebase/firestore/lite";
import { hostedDb } from "./hostedDb";
import { NO_BRIDGE_TEXT } from "../shell/bridge";
import { decryptText, encryptText, WRONG_PASSWORD_TEXT } from "./textEncryption";
import {
  VAULT_VERIFICATION_TEXT,
  configRef,
  entryRef,
  hasPendingChange,
  listVaultEntries,
  readRecord,
  recordAccepts,
  recordIn,
  type ListedVaultEntry,
  type VaultConfigDoc,
  type VaultRecord,
} from "./vaultDocuments";

/** Why a change of the master password changed nothing; `reason` tells the cases apart. */
export type ChangeRefusal =
  /** the current password typed is not the vault's */
  | "current_incorrect"
  /** the current password stopped being the vault's before the change could claim the record */
  | "changed_meanwhile"
  /** a change started after this one took the claim over */
  | "taken_over"
  /** entries kept arriving faster than the change could carry them */
  | "kept_changing";

const REFUSAL_TEXTS: Record<ChangeRefusal, string> = {
  current_incorrect: "Current master password is incorrect",
  changed_meanwhile: "The master password was changed meanwhile; nothing was changed",
  taken_over: "Another change of the master password was started meanwhile; this one was stopped",
  kept_changing: "The vault kept changing during the change of its master password; nothing was changed",
};

export class MasterPasswordChangeRefused extends Error {
  constructor(readonly reason: ChangeRefusal) {
    super(REFUSAL_TEXTS[reason]);
    this.name = "MasterPasswordChangeRefused";
  }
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

// The hosted database takes at most this many writes in one commit; a
// transaction adds one for the record it read.
const MAX_BATCH_WRITES = 500;
const ENTRIES_PER_TRANSACTION = MAX_BATCH_WRITES - 1;
// Rounds of step 4 (a carry of newcomers, or a try to switch) before a vault
// that never rests is given up on.
const MAX_SWITCH_ROUNDS = 20;
// The release of a claim lost to the record changing waits this long, doubling, before it tries again.
const RELEASE_FIRST_WAIT_MS = 20;
const RELEASE_LONGEST_WAIT_MS = 2000;

function newId(): string {
  return crypto.randomUUID();
}

/** Whether the library gave up on a transaction because what it read kept changing. */
function isContention(error: unknown): boolean {
  const code = (error as { code?: unknown } | null)?.code;
  return code === "failed-precondition" || code === "aborted";
}

/** A transaction of the change: losing to a vault that keeps changing is the change's own refusal. */
async function changeStep<T>(update: (tx: Transaction) => Promise<T>): Promise<T> {
  try {
    return await runTransaction(hostedDb(), update);
  } catch (error) {
    throw isContention(error) ? new MasterPasswordChangeRefused("kept_changing") : error;
  }
}

/**
 * The one renewal of the token, in the transaction that read `record`: an add
 * calls it for the entry it writes, and the change's closing step calls it to
 * start the count. Answers the new token, or undefined when no change waits for one.
 */
export function noteAddedEntry(tx: Transaction, uid: string, record: VaultRecord, closing = false): string | undefined {
  if (!closing && record?.changeToken === undefined) return undefined;
  const changeToken = newId();
  tx.update(configRef(uid), { changeToken });
  return changeToken;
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
  check?: (record: VaultRecord) => void,
  run: typeof changeStep = (update) => runTransaction(hostedDb(), update),
): Promise<void> {
  for (let start = 0; start < ids.length; start += ENTRIES_PER_TRANSACTION) {
    const chunk = ids.slice(start, start + ENTRIES_PER_TRANSACTION);
    await run(async (tx: Transaction) => {
      if (check) check(await recordIn(tx, uid));
      const snapshots = await inTurns(chunk, (id) => tx.get(entryRef(uid, id)));
      const updates: [DocumentReference, Record<string, unknown>][] = [];
      for (const snapshot of snapshots) {
        if (!snapshot.exists()) continue;
        const fields = await decide({ ...(snapshot.data() as ListedVaultEntry), id: snapshot.id });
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
 * The steps at the head of this file. The payloads are made before anything is
 * written, so an entry that cannot be read (`UnreadableVaultEntry`) or a failed
 * encryption changes nothing. Rejects only while the current password is still
 * the vault's; once the record has switched, a failure of step 5 is left to the
 * next unlock.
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
  if (!(await recordAccepts(await readRecord(uid), currentPassword))) throw new MasterPasswordChangeRefused("current_incorrect");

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

  // 1. Claim.
  const changeId = newId();
  await changeStep(async (tx) => {
    const read = await recordIn(tx, uid);
    if (!(await recordAccepts(read, currentPassword))) throw new MasterPasswordChangeRefused("changed_meanwhile");
    tx.update(configRef(uid), { changeId, changeToken: deleteField() });
  });
  // The token as the record held it when a transaction of this change last read it.
  let token: string | undefined;
  const ours = (read: VaultRecord) => {
    if (read?.changeId !== changeId) throw new MasterPasswordChangeRefused("taken_over");
  };
  const oursNoting = (read: VaultRecord) => {
    ours(read);
    token = read?.changeToken;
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
  const carryEntries = (ids: string[]) => rewriteEntries(uid, ids, carry, oursNoting, changeStep);

  try {
    // 2. Carry, with the entries added between the first listing and the claim.
    await stageNew(await listVaultEntries(uid));
    await carryEntries([...staged.keys()]);
    // 3. Close.
    token = await changeStep(async (tx) => {
      const read = await recordIn(tx, uid);
      ours(read);
      return noteAddedEntry(tx, uid, read, true);
    });
    // 4. Switch. Every token held was read before the listing that follows it.
    for (let round = 1; ; round++) {
      const newcomers = await stageNew(await listVaultEntries(uid));
      if (newcomers.length > 0) await carryEntries(newcomers);
      else {
        const seen = await switchRecord(uid, record, newPassword, token, ours);
        if (seen === SWITCHED) break;
        token = seen;
      }
      if (round === MAX_SWITCH_ROUNDS) throw new MasterPasswordChangeRefused("kept_changing");
    }
  } catch (error) {
    await releaseClaim(uid, changeId);
    throw error;
  }
  onSwitched?.();
  // 5. Replace.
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

const SWITCHED = Symbol("switched");

/** Replaces the record if no entry was added since `token`; else answers the token it saw. */
async function switchRecord(
  uid: string,
  record: VaultConfigDoc,
  newPassword: string,
  token: string | undefined,
  ours: (read: VaultRecord) => void,
): Promise<typeof SWITCHED | string | undefined> {
  try {
    return await changeStep(async (tx) => {
      const read = await recordIn(tx, uid);
      ours(read);
      if (read?.changeToken !== token) return read?.changeToken;
      tx.set(configRef(uid), record);
      return SWITCHED;
    });
  } catch (error) {
    // A write whose answer was lost may still have landed: the record says which password is the vault's.
    if (await recordAccepts(await readRecord(uid).catch(() => undefined), newPassword)) return SWITCHED;
    throw error;
  }
}

/**
 * A change that stopped before its switch gives the record back, so that an
 * unlock may tidy up. Lost to the record changing, it tries again; a service out
 * of reach leaves the claim as a cut would, for the next change to take over.
 */
async function releaseClaim(uid: string, changeId: string): Promise<void> {
  for (let wait = RELEASE_FIRST_WAIT_MS; ; wait = Math.min(wait * 2, RELEASE_LONGEST_WAIT_MS)) {
    try {
      await runTransaction(hostedDb(), async (tx) => {
        const read = await recordIn(tx, uid);
        if (read?.changeId === changeId) tx.update(configRef(uid), { changeId: deleteField(), changeToken: deleteField() });
      });
      return;
    } catch (error) {
      if (!isContention(error)) {
        console.error("The change's claim on the vault stays until the next change:", error);
        return;
      }
    }
    await new Promise((resolve) => setTimeout(resolve, wait));
  }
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
  const record = await readRecord(uid);
  if (!(await recordAccepts(record, password))) throw new MasterPasswordChangeRefused("current_incorrect");
  // Only spares the work: the check in each transaction below is what keeps a running change's payloads.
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
