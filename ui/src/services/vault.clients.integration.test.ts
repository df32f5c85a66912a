// Two clients of one account, each with its own instance of the client library
// and of the vault's code, against the embedded local service: what one does
// while the other changes the master password. The cipher is the tests'
// stand-in. Runs when the service is built (see ./testing/localService).
import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import { localServiceAvailable, useLocalService } from "./testing/localService";

vi.mock("../shell/invoke", () => ({
  invokeCommand: async (name: string, args: Record<string, string>) => {
    // A round trip to the back-end, so that two clients' steps interleave; a run for figures may give
    // it the real command's cost.
    await new Promise((resolve) => setTimeout(resolve, Number(process.env.ZELT_REPRO_CIPHER_MS ?? 1)));
    if (name === "encrypt_text") return btoa(JSON.stringify([args.password, args.plaintext]));
    const [password, plaintext] = JSON.parse(atob(args.encoded)) as string[];
    if (password !== args.password) throw "Decryption failed — wrong password or corrupted data";
    return plaintext;
  },
}));

type Vault = typeof import("./vault") & typeof import("./vaultChange");
const vaultModules = async (): Promise<Vault> => ({ ...(await import("./vault")), ...(await import("./vaultChange")) });

const payload = (password: string, secret: string) => btoa(JSON.stringify([password, secret]));

describe.skipIf(!localServiceAvailable)("two clients of one vault", () => {
  const service = useLocalService();
  let accountNumber = 0;

  /** A signed-in account with `count` entries under `password`, and two clients of it. */
  // The first client's modules, imported once: the second client's are made after a reset of the registry.
  let firstClient: Promise<{
    first: Vault;
    hostedDb: () => import("firebase/firestore/lite").Firestore;
    createAccount: typeof import("./accounts").createAccount;
  }> | null = null;

  async function twoClients(count: number, password: string): Promise<{ uid: string; first: Vault; second: Vault }> {
    firstClient ??= (async () => {
      await import("./firebase");
      return {
        first: await vaultModules(),
        hostedDb: (await import("./hostedDb")).hostedDb,
        createAccount: (await import("./accounts")).createAccount,
      };
    })();
    const { first, hostedDb, createAccount } = await firstClient;
    const { doc, writeBatch, Timestamp } = await import("firebase/firestore/lite");
    const email = `clients-${++accountNumber}-${Date.now()}@example.com`;
    const { uid } = await createAccount(email, "abcdefghijkl");
    expect(await first.setupMasterPassword(uid, password)).toBe(true);
    // A commit holds at most 500 writes.
    for (let start = 0; start < count; start += 300) {
      const batch = writeBatch(hostedDb());
      for (let i = start; i < Math.min(count, start + 300); i++) {
        batch.set(doc(hostedDb(), "users", uid, "vault", `e${String(i).padStart(3, "0")}`), {
          type: "login",
          name: `site${i}`,
          username: "ada@example.com",
          domain: "example.com",
          encryptedData: payload(password, `secret${i}`),
          createdAt: Timestamp.fromMillis(i),
          updatedAt: Timestamp.fromMillis(i),
        });
      }
      await batch.commit();
    }
    return { uid, first, second: await secondClient(email) };
  }

  /** The vault's code over an application, account and database handle of its own. */
  async function secondClient(email: string): Promise<Vault> {
    const { initializeApp } = await import("firebase/app");
    const { connectAuthEmulator, initializeAuth, inMemoryPersistence, signInWithEmailAndPassword } = await import("firebase/auth");
    const { connectFirestoreEmulator, initializeFirestore } = await import("firebase/firestore/lite");
    const config = window.__ZELT_CONFIG__!.hosted!;
    const emulatorHost = config.emulatorHost!;
    const app = initializeApp(config.web, `second-${accountNumber}`);
    const auth = initializeAuth(app, { persistence: inMemoryPersistence });
    connectAuthEmulator(auth, emulatorHost, { disableWarnings: true });
    await signInWithEmailAndPassword(auth, email, "abcdefghijkl");
    const db = initializeFirestore(app, {});
    const { hostname, port } = new URL(emulatorHost);
    connectFirestoreEmulator(db, hostname, Number(port));
    vi.resetModules();
    vi.doMock("./hostedDb", () => ({ hostedDb: () => db }));
    const vault = await vaultModules();
    vi.doUnmock("./hostedDb");
    vi.resetModules();
    return vault;
  }

  /** The one password of `candidates` the record accepts, and every entry's secret as the page opens it. */
  async function outcome(vault: Vault, uid: string, ...candidates: string[]) {
    const accepted: string[] = [];
    for (const password of candidates) if (await vault.verifyMasterPassword(uid, password)) accepted.push(password);
    expect(accepted).toHaveLength(1);
    const secrets = await Promise.all(
      (await vault.listVaultEntries(uid)).map((entry) => vault.openVaultSecret(entry, accepted[0]).catch(() => "(does not open)")),
    );
    return { accepted: accepted[0], secrets: secrets.sort() };
  }

  const secretsOf = (count: number, ...more: string[]) => [...Array.from({ length: count }, (_, i) => `secret${i}`), ...more].sort();
  const quiet = () => vi.spyOn(console, "error").mockImplementation(() => undefined);

  it("lets one of two changes started at once win and refuses the other with a message", async () => {
    const { uid, first, second } = await twoClients(30, "old");
    const toA = first.changeMasterPassword(uid, "old", "A");
    await new Promise((resolve) => setTimeout(resolve, 10));
    const toB = second.changeMasterPassword(uid, "old", "B");
    const results = await Promise.allSettled([toA, toB]);

    const refused = results.filter((r) => r.status === "rejected");
    expect(refused).toHaveLength(1);
    expect((refused[0] as PromiseRejectedResult).reason).toMatchObject({
      reason: expect.stringMatching(/^(taken_over|changed_meanwhile)$/),
    });
    const winner = results[0].status === "fulfilled" ? "A" : "B";
    expect(await outcome(first, uid, "old", "A", "B")).toEqual({ accepted: winner, secrets: secretsOf(30) });
    expect((await first.listVaultEntries(uid)).filter(first.hasPendingChange)).toEqual([]);
  });

  it("keeps a change's pending payloads from another client's unlock, and a cut at its last step loses nothing", async () => {
    const { uid, first, second } = await twoClients(30, "old");
    const realFetch = globalThis.fetch;
    let unlocked: Promise<void> | null = null;
    let switched = false;
    const spy = vi.spyOn(globalThis, "fetch").mockImplementation(async (input, init) => {
      const url = String(input instanceof Request ? input.url : input);
      const body = typeof init?.body === "string" ? init.body : "";
      if (url.includes(":commit") && body.includes("encryptedVerifyHash") && unlocked === null) {
        // The other client opens the vault, as the page does after an unlock, while the record is written...
        unlocked = second.finishMasterPasswordChange(uid, "old").catch(() => undefined);
        await unlocked;
        const answer = await realFetch(input, init);
        switched = true;
        return answer;
      }
      // ...and the change is cut off at its last step: its first replacing commit never lands.
      const replacing = body.includes('"pendingEncryptedData"') && !body.includes('"pendingEncryptedData":{');
      if (switched && url.includes(":commit") && replacing) service.kill();
      return realFetch(input, init);
    });
    const log = quiet();
    try {
      await first.changeMasterPassword(uid, "old", "new").catch(() => undefined);
    } finally {
      spy.mockRestore();
      log.mockRestore();
    }
    expect(switched).toBe(true);
    await service.restart();
    expect(await outcome(second, uid, "old", "new")).toEqual({ accepted: "new", secrets: secretsOf(30) });
    await second.finishMasterPasswordChange(uid, "new");
    expect((await second.listVaultEntries(uid)).filter(second.hasPendingChange)).toEqual([]);
    expect(await outcome(first, uid, "old", "new")).toEqual({ accepted: "new", secrets: secretsOf(30) });
  });

  it("carries an entry another client adds during a change, and skips one it deletes", async () => {
    const { uid, first, second } = await twoClients(30, "old");
    const change = first.changeMasterPassword(uid, "old", "new");
    // While the first batch is under way.
    await new Promise((resolve) => setTimeout(resolve, 30));
    const entry = {
      type: "login" as const,
      name: "late",
      username: "ada",
      domain: "late.com",
      encryptedData: payload("old", "late secret"),
    };
    await second.addVaultEntry(uid, entry, "old");
    await second.deleteVaultEntry(uid, "e007");
    await expect(change).resolves.toEqual({ leftAsTheyWere: 0 });

    const expected = secretsOf(30, "late secret").filter((s) => s !== "secret7");
    expect(await outcome(first, uid, "old", "new")).toEqual({ accepted: "new", secrets: expected });
    expect((await first.listVaultEntries(uid)).filter(first.hasPendingChange)).toEqual([]);
  });

  it("refuses an entry from a client still unlocked with the password the vault no longer accepts", async () => {
    const { uid, first, second } = await twoClients(3, "old");
    await first.changeMasterPassword(uid, "old", "new");
    const entry = { type: "login" as const, name: "stale", username: "ada", domain: "x.com", encryptedData: payload("old", "stale") };
    await expect(second.addVaultEntry(uid, entry, "old")).rejects.toThrow(second.VAULT_PASSWORD_CHANGED);
    expect(await outcome(second, uid, "old", "new")).toEqual({ accepted: "new", secrets: secretsOf(3) });
    await expect(second.addVaultEntry(uid, { ...entry, encryptedData: payload("new", "fresh") }, "new")).resolves.toEqual(
      expect.any(String),
    );
  });

  // Another machine of the account in use: a save each second, or each 3 s, all through the change.
  it.each([[1000], [3000]])("finishes a change of 600 entries while another client saves an entry every %i ms", async (every) => {
    const { uid, first, second } = await twoClients(600, "old");
    let unlocked = "old";
    const added: string[] = [];
    let carried = 0;
    const saves: Promise<void>[] = [];
    const save = async (secret: string) => {
      const entry = { type: "login" as const, name: secret, username: "ada", domain: "x.com", encryptedData: payload(unlocked, secret) };
      try {
        await second.addVaultEntry(uid, entry, unlocked);
        added.push(secret);
        if (entry.encryptedData === payload("old", secret)) carried++;
      } catch (error) {
        // the page's answer: lock, unlock with the new password, save again
        if (!(error instanceof Error && error.message === second.VAULT_PASSWORD_CHANGED)) throw error;
        unlocked = "new";
        await save(secret);
      }
    };
    // On the clock, whether or not the last save has ended.
    const ticker = setInterval(() => saves.push(save(`added${saves.length}`)), every);
    const started = Date.now();
    const change = first.changeMasterPassword(uid, "old", "new");
    try {
      await expect(change).resolves.toEqual({ leftAsTheyWere: 0 });
    } finally {
      clearInterval(ticker);
      await Promise.all(saves);
    }
    if (process.env.ZELT_REPRO_FIGURES) {
      console.info(
        `every ${every} ms: change took ${Date.now() - started} ms; ${carried} of ${added.length} saves made under the old password`,
      );
    }
    if (every === 1000) expect(carried).toBeGreaterThan(0);
    expect(await outcome(first, uid, "old", "new")).toEqual({ accepted: "new", secrets: secretsOf(600, ...added) });
    await first.finishMasterPasswordChange(uid, "new");
    expect((await first.listVaultEntries(uid)).filter(first.hasPendingChange)).toEqual([]);
  });
});
