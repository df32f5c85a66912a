// An in-memory stand-in for the parts of firebase/firestore/lite the services use.
// Every call yields to the event loop once, like a network round trip, so calls
// that are not awaited one after another really interleave.

type Data = Record<string, unknown>;

const SERVER_TIME = Object.freeze({ serverTimestamp: true });
const DELETE_FIELD = Object.freeze({ deleteField: true });

interface Ref {
  kind: "doc";
  path: string;
  id: string;
}
interface CollectionRef {
  kind: "collection";
  path: string;
}
interface Query {
  kind: "query";
  collection: CollectionRef;
  order?: { field: string; direction: "asc" | "desc" };
  limit?: number;
}
type Constraint = { orderBy: { field: string; direction: "asc" | "desc" } } | { limit: number };

const documents = new Map<string, Data>();
// Each document's version: renewed by every write, as the service's update time is.
const versions = new Map<string, number>();
let versionClock = 0;
const failures: { operation: string; error: Error; skip: number }[] = [];
type Operation = "getDoc" | "setDoc" | "addDoc" | "getDocs" | "deleteDoc" | "commit" | "tx.get";
const hooks: { operation: string; run: () => unknown; skip: number }[] = [];
const writes: { operation: string; path: string; data: Data; merge: boolean }[] = [];
let clock = 0;
let autoId = 0;
// While set: how many more writes land before the store is cut off.
let writesBeforeCut: number | null = null;
const CUT_OFF = "the connection to the store was cut";

function tick(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

async function step(operation: string): Promise<void> {
  await tick();
  if (writesBeforeCut === 0) throw new Error(CUT_OFF);
  const hook = hooks.findIndex((h) => h.operation === operation);
  if (hook >= 0) {
    if (hooks[hook].skip > 0) hooks[hook].skip--;
    else await hooks.splice(hook, 1)[0].run();
  }
  const index = failures.findIndex((f) => f.operation === operation);
  if (index < 0) return;
  if (failures[index].skip > 0) failures[index].skip--;
  else throw failures.splice(index, 1)[0].error;
}

function isPlain(value: unknown): value is Data {
  return typeof value === "object" && value !== null && !Array.isArray(value) && !(value instanceof Date);
}

function materialise(value: unknown): unknown {
  if (value === SERVER_TIME) return new Date(Date.UTC(2000, 0, 1) + ++clock);
  if (Array.isArray(value)) return value.map(materialise);
  if (isPlain(value)) return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, materialise(v)]));
  return value;
}

function merge(base: Data, update: Data): Data {
  const out: Data = { ...base };
  for (const [key, value] of Object.entries(update)) {
    out[key] = isPlain(value) && isPlain(out[key]) ? merge(out[key] as Data, value) : value;
  }
  return out;
}

/** One write applied: counts towards a planned cut. */
function landed(): void {
  if (writesBeforeCut !== null && writesBeforeCut > 0) writesBeforeCut--;
}

/** The fields to store, and the top-level ones a deleteField() removes. */
function splitDeletions(data: Data): { value: Data; deletions: string[] } {
  const deletions = Object.keys(data).filter((key) => data[key] === DELETE_FIELD);
  const kept = Object.fromEntries(Object.entries(data).filter(([key]) => !deletions.includes(key)));
  return { value: structuredClone(materialise(kept)) as Data, deletions };
}

function store(path: string, value: Data): void {
  documents.set(path, value);
  versions.set(path, ++versionClock);
}

function remove(path: string): void {
  documents.delete(path);
  versions.delete(path);
}

function join(segments: string[]): string {
  return segments.join("/");
}

// ---- the library surface ----

export function doc(parent: unknown, ...segments: string[]): Ref {
  if ((parent as CollectionRef | undefined)?.kind === "collection" && segments.length === 0) {
    const id = `auto${String(++autoId).padStart(4, "0")}`;
    return { kind: "doc", path: `${(parent as CollectionRef).path}/${id}`, id };
  }
  return { kind: "doc", path: join(segments), id: segments[segments.length - 1] };
}

export function collection(_db: unknown, ...segments: string[]): CollectionRef {
  return { kind: "collection", path: join(segments) };
}

export function serverTimestamp(): unknown {
  return SERVER_TIME;
}

export function deleteField(): unknown {
  return DELETE_FIELD;
}

export function orderBy(field: string, direction: "asc" | "desc" = "asc"): Constraint {
  return { orderBy: { field, direction } };
}

export function limit(count: number): Constraint {
  return { limit: count };
}

export function query(target: CollectionRef, ...constraints: Constraint[]): Query {
  const q: Query = { kind: "query", collection: target };
  for (const c of constraints) {
    if ("orderBy" in c) q.order = c.orderBy;
    else q.limit = c.limit;
  }
  return q;
}

function snapshotOf(path: string, id: string) {
  const stored = documents.get(path);
  const copy = stored === undefined ? undefined : structuredClone(stored);
  return { id, exists: () => copy !== undefined, data: () => copy };
}

export async function getDoc(ref: Ref) {
  await step("getDoc");
  return snapshotOf(ref.path, ref.id);
}

export async function setDoc(ref: Ref, data: Data, options?: { merge?: boolean }): Promise<void> {
  await step("setDoc");
  const value = structuredClone(materialise(data)) as Data;
  writes.push({ operation: "setDoc", path: ref.path, data: value, merge: Boolean(options?.merge) });
  store(ref.path, options?.merge ? merge(documents.get(ref.path) ?? {}, value) : value);
  landed();
}

export async function addDoc(target: CollectionRef, data: Data): Promise<Ref> {
  await step("addDoc");
  const id = `auto${String(++autoId).padStart(4, "0")}`;
  const path = `${target.path}/${id}`;
  const value = structuredClone(materialise(data)) as Data;
  writes.push({ operation: "addDoc", path, data: value, merge: false });
  store(path, value);
  landed();
  return { kind: "doc", path, id };
}

export async function deleteDoc(ref: Ref): Promise<void> {
  await step("deleteDoc");
  remove(ref.path);
  landed();
}

/** Writes gathered and applied together at commit, all or none. */
export function writeBatch(_db: unknown) {
  const pending: (() => void)[] = [];
  const missing: string[] = [];
  let committed = false;
  const batch = {
    set(ref: Ref, data: Data) {
      const value = structuredClone(materialise(data)) as Data;
      pending.push(() => {
        writes.push({ operation: "batch.set", path: ref.path, data: value, merge: false });
        store(ref.path, value);
      });
      return batch;
    },
    update(ref: Ref, data: Data) {
      const { value, deletions } = splitDeletions(data);
      missing.push(ref.path);
      pending.push(() => {
        writes.push({ operation: "batch.update", path: ref.path, data: value, merge: true });
        const updated = merge(documents.get(ref.path)!, value);
        for (const key of deletions) delete updated[key];
        store(ref.path, updated);
      });
      return batch;
    },
    async commit(): Promise<void> {
      if (committed) throw new Error("A write batch can only be committed once");
      committed = true;
      await step("commit");
      const absent = missing.find((path) => !documents.has(path));
      if (absent) throw new Error(`No document to update: ${absent}`);
      for (const apply of pending) apply();
      landed();
    },
  };
  return batch;
}

/** The library's error, with the code its transactions retry on. */
class FirestoreError extends Error {
  override name = "FirebaseError";
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

const MAX_ATTEMPTS = 5;

/**
 * Optimistic, as the library's: reads record each document's version, the
 * writes wait for the commit, which lands whole only if nothing read has
 * changed since, and runs the function again (up to five times) if it has.
 * An error the function throws is passed on without a retry.
 */
export async function runTransaction<T>(_db: unknown, update: (tx: unknown) => Promise<T>): Promise<T> {
  for (let attempt = 1; ; attempt++) {
    const read = new Map<string, number | undefined>();
    const pending: { path: string; apply: () => void; mustExist: boolean }[] = [];
    const tx = {
      async get(ref: Ref) {
        if (pending.length > 0) throw new FirestoreError("invalid-argument", "reads before writes");
        await step("tx.get");
        read.set(ref.path, versions.get(ref.path));
        return snapshotOf(ref.path, ref.id);
      },
      set(ref: Ref, data: Data) {
        const value = structuredClone(materialise(data)) as Data;
        pending.push({
          path: ref.path,
          mustExist: false,
          apply: () => {
            writes.push({ operation: "tx.set", path: ref.path, data: value, merge: false });
            store(ref.path, value);
          },
        });
        return tx;
      },
      update(ref: Ref, data: Data) {
        const { value, deletions } = splitDeletions(data);
        pending.push({
          path: ref.path,
          mustExist: true,
          apply: () => {
            writes.push({ operation: "tx.update", path: ref.path, data: value, merge: true });
            const updated = merge(documents.get(ref.path)!, value);
            for (const key of deletions) delete updated[key];
            store(ref.path, updated);
          },
        });
        return tx;
      },
    };
    const result = await update(tx);
    await step("commit");
    const stale = [...read].some(([path, version]) => versions.get(path) !== version);
    if (stale) {
      if (attempt < MAX_ATTEMPTS) continue;
      throw new FirestoreError("failed-precondition", "a document changed since it was read");
    }
    const absent = pending.find((p) => p.mustExist && !documents.has(p.path));
    if (absent) throw new FirestoreError("not-found", `No document to update: ${absent.path}`);
    for (const p of pending) p.apply();
    if (pending.length > 0) landed();
    return result;
  }
}

export async function getDocs(q: Query) {
  await step("getDocs");
  const prefix = `${q.collection.path}/`;
  let entries = [...documents.entries()]
    .filter(([path]) => path.startsWith(prefix) && !path.slice(prefix.length).includes("/"))
    .map(([path]) => snapshotOf(path, path.slice(prefix.length)));
  if (q.order) {
    const { field, direction } = q.order;
    entries = entries.filter((e) => e.data()![field] !== undefined);
    entries.sort((a, b) => {
      const x = a.data()![field] as number | Date;
      const y = b.data()![field] as number | Date;
      const d = Number(x) - Number(y);
      return direction === "asc" ? d : -d;
    });
  }
  if (q.limit !== undefined) entries = entries.slice(0, q.limit);
  return { docs: entries };
}

// ---- test controls ----

export const memory = {
  reset(): void {
    documents.clear();
    versions.clear();
    failures.length = 0;
    hooks.length = 0;
    writes.length = 0;
    clock = 0;
    autoId = 0;
    writesBeforeCut = null;
  },
  /** After `count` more writes have landed, every operation fails until `reconnect`: a process killed there. */
  cutAfter(count: number): void {
    writesBeforeCut = count;
  },
  reconnect(): void {
    writesBeforeCut = null;
  },
  get(path: string): Data | undefined {
    return documents.get(path);
  },
  put(path: string, data: Data): void {
    store(path, structuredClone(data));
  },
  delete(path: string): void {
    remove(path);
  },
  /** Fails the next such operation, or the one after `after` more of them have succeeded. */
  failNext(operation: Operation, error: Error, after = 0): void {
    failures.push({ operation, error, skip: after });
  },
  /**
   * Runs `run` (awaited) as the next such operation starts, or the one after
   * `after` more: another client acting at that moment. A commit starts after
   * its transaction's reads, so what `run` writes makes them stale.
   */
  onNext(operation: Operation, run: () => unknown, after = 0): void {
    hooks.push({ operation, run, skip: after });
  },
  writes,
};
