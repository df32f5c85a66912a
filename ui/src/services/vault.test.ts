import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("firebase/firestore/lite", () => import("./testing/memoryFirestore"));
vi.mock("./hostedDb", () => ({ hostedDb: () => ({}) }));

// A stand-in cipher with the command's contract: a payload opens only with the
// password that made it, and a wrong one is refused with the command's bare text.
const commands = vi.hoisted(() => ({
  calls: [] as string[],
  failAfter: Infinity,
}));
vi.mock("../shell/invoke", () => ({
  invokeCommand: async (name: string, args: Record<string, string>) => {
    commands.calls.push(name);
    if (commands.calls.length > commands.failAfter) throw new Error("bridge went away");
    if (name === "encrypt_text") {
      return `payload:${JSON.stringify([args.password, args.plaintext, commands.calls.length])}`;
    }
    if (!args.encoded.startsWith("payload:")) throw "Invalid base64 input";
    const [password, plaintext] = JSON.parse(args.encoded.replace(/^payload:/, "")) as string[];
    if (password !== args.password) throw "Decryption failed — wrong password or corrupted data";
    return plaintext;
  },
}));

import { memory } from "./testing/memoryFirestore";
import {
  addVaultEntry,
  deleteVaultEntry,
  hasPendingChange,
  openVaultSecret,
  VAULT_PASSWORD_CHANGED,
  hasVaultConfig,
  listVaultEntries,
  setupMasterPassword,
  VAULT_VERIFICATION_TEXT,
  verifyMasterPassword,
  type NewVaultEntry,
} from "./vault";
import { changeMasterPassword, finishMasterPasswordChange, MasterPasswordChangeRefused, UnreadableVaultEntry } from "./vaultChange";
import { decryptText, encryptText } from "./textEncryption";

const CONFIG = "users/u1/vaultConfig/main";

async function login(name: string, secret: string, password: string): Promise<NewVaultEntry> {
  return {
    type: "login",
    name,
    username: `${name}@example.com`,
    domain: `${name}.com`,
    encryptedData: await encryptText(secret, password),
  };
}

async function secretsUnder(password: string): Promise<string[]> {
  return Promise.all((await listVaultEntries("u1")).map((entry) => decryptText(entry.encryptedData, password)));
}

beforeEach(() => {
  memory.reset();
  commands.calls.length = 0;
  commands.failAfter = Infinity;
});

describe("master password", () => {
  it("keeps its verification text fixed", () => {
    expect(VAULT_VERIFICATION_TEXT).toBe("ZELT vault key check: 7Qm2xR9p");
    expect(VAULT_VERIFICATION_TEXT).toMatch(/^[\x20-\x7e]{30}$/);
  });

  it("verifies only the password that last set the record", async () => {
    await expect(hasVaultConfig("u1")).resolves.toBe(false);
    await expect(verifyMasterPassword("u1", "first")).rejects.toThrow("vault_not_initialized");

    expect(await setupMasterPassword("u1", "x")).toBe(true);
    expect(await setupMasterPassword("u1", "second")).toBe(true);
    expect(Object.keys(memory.get(CONFIG)!)).toEqual(["encryptedVerifyHash"]);
    await expect(hasVaultConfig("u1")).resolves.toBe(true);
    expect(await verifyMasterPassword("u1", "second")).toBe(true);
    expect(await verifyMasterPassword("u1", "x")).toBe(false);
    expect(await verifyMasterPassword("u1", "second ")).toBe(false);
  });

  it.each([
    ["a record without its field", {}],
    ["a record that is no payload", { encryptedVerifyHash: 42 }],
  ])("answers false for %s", async (_, record) => {
    memory.put(CONFIG, record);
    expect(await verifyMasterPassword("u1", "anything")).toBe(false);
  });

  it("answers false when the record cannot be read", async () => {
    await setupMasterPassword("u1", "pw");
    memory.failNext("getDoc", new Error("offline"));
    expect(await verifyMasterPassword("u1", "pw")).toBe(false);
  });

  it("keeps the earlier record when setting a new one fails, and says why on the console", async () => {
    await setupMasterPassword("u1", "old");
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    memory.failNext("setDoc", new Error("write refused"));
    expect(await setupMasterPassword("u1", "new")).toBe(false);
    expect(log).toHaveBeenCalledWith("Failed to setup master password:", expect.any(Error));
    expect(String(log.mock.calls)).not.toContain("new");
    log.mockRestore();
    expect(await verifyMasterPassword("u1", "old")).toBe(true);
  });

  it("names missing arguments", async () => {
    await expect(setupMasterPassword("", "pw")).rejects.toThrow("User ID and Master Password are required");
    await expect(verifyMasterPassword("u1", "")).rejects.toThrow("User ID and Master Password are required");
    await expect(hasVaultConfig("")).resolves.toBe(false);
    expect(commands.calls).toEqual([]);
  });
});

describe("vault entries", () => {
  it("adds with server times, lists newest first with ids, deletes one", async () => {
    await setupMasterPassword("u1", "pw");
    const first = await addVaultEntry("u1", await login("github", "s1", "pw"), "pw");
    const second = await addVaultEntry("u1", { ...(await login("google", "s2", "pw")), serviceId: "google" }, "pw");
    const stored = memory.get(`users/u1/vault/${second}`)!;
    expect(stored).toMatchObject({ type: "login", name: "google", domain: "google.com", serviceId: "google" });
    expect(stored.createdAt).toBeInstanceOf(Date);
    expect(stored.updatedAt).toBeInstanceOf(Date);

    expect((await listVaultEntries("u1")).map((e) => e.id)).toEqual([second, first]);
    await deleteVaultEntry("u1", first);
    await deleteVaultEntry("u1", "never-was");
    expect((await listVaultEntries("u1")).map((e) => e.id)).toEqual([second]);
    expect(await listVaultEntries("u2")).toEqual([]);
  });

  it("names missing arguments and touches nothing", async () => {
    const entry = await login("a", "s", "pw");
    await expect(addVaultEntry("", entry, "pw")).rejects.toThrow("User ID is required to add an encrypted credential");
    await expect(listVaultEntries("")).rejects.toThrow("User ID is required to fetch credentials");
    await expect(deleteVaultEntry("u1", "")).rejects.toThrow("User ID and Credential ID are required for deletion");
    expect(memory.writes).toEqual([]);
  });
});

describe("changing the master password", () => {
  async function vaultOf(count: number, password = "old"): Promise<string[]> {
    await setupMasterPassword("u1", password);
    const ids: string[] = [];
    for (let i = 0; i < count; i++) {
      const id = `e${String(i).padStart(4, "0")}`;
      memory.put(`users/u1/vault/${id}`, {
        ...(await login(`site${i}`, `secret${i}`, password)),
        createdAt: new Date(i),
        updatedAt: new Date(i),
      });
      ids.push(id);
    }
    memory.writes.length = 0;
    commands.calls.length = 0;
    return ids;
  }

  /** The one password of `candidates` the record accepts. */
  async function acceptedOf(...candidates: string[]): Promise<string> {
    const accepted = [];
    for (const password of candidates) if (await verifyMasterPassword("u1", password)) accepted.push(password);
    expect(accepted).toHaveLength(1);
    return accepted[0];
  }

  /** Every entry's secret as the vault page opens it, in listing order. */
  async function openedWith(password: string): Promise<string[]> {
    return Promise.all((await listVaultEntries("u1")).map((entry) => openVaultSecret(entry, password)));
  }

  const secretsOf = (count: number) => Array.from({ length: count }, (_, i) => `secret${count - 1 - i}`);

  it("re-encrypts every entry in place, the record switched between two rounds of writes, with progress", async () => {
    await vaultOf(3);
    const before = await listVaultEntries("u1");
    const progress: [number, number][] = [];

    await expect(changeMasterPassword("u1", "old", "new", (done, total) => progress.push([done, total]))).resolves.toEqual({
      leftAsTheyWere: 0,
    });

    expect(progress).toEqual([
      [0, 3],
      [1, 3],
      [2, 3],
      [3, 3],
    ]);
    expect(await acceptedOf("old", "new")).toBe("new");
    expect(await secretsUnder("new")).toEqual(["secret2", "secret1", "secret0"]);
    const after = await listVaultEntries("u1");
    // same ids, names and dates; nothing pending is left behind
    expect(after.map(({ encryptedData: _, ...rest }) => rest)).toEqual(before.map(({ encryptedData: _, ...rest }) => rest));
    expect(memory.writes.map((w) => `${w.operation} ${Object.keys(w.data).join()}`)).toEqual([
      "tx.update changeId",
      ...Array(3).fill("tx.update pendingEncryptedData,pendingChangeId"),
      "tx.update changeToken",
      "tx.set encryptedVerifyHash",
      ...Array(3).fill("tx.update encryptedData"),
    ]);
    expect(Object.keys(memory.get(CONFIG)!)).toEqual(["encryptedVerifyHash"]);
  });

  it("writes nothing when a re-encryption fails part-way", async () => {
    await vaultOf(3);
    commands.failAfter = 4; // verify, then two entries' decrypt+encrypt would need 5
    await expect(changeMasterPassword("u1", "old", "new")).rejects.toThrow("bridge went away");
    expect(memory.writes).toEqual([]);
    commands.failAfter = Infinity;
    expect(await verifyMasterPassword("u1", "old")).toBe(true);
    expect(await secretsUnder("old")).toHaveLength(3);
  });

  it("refuses a wrong current password before touching an entry", async () => {
    await vaultOf(2);
    await expect(changeMasterPassword("u1", "guess", "new")).rejects.toThrow("Current master password is incorrect");
    await expect(changeMasterPassword("u1", "old", "")).rejects.toThrow("User ID, current and new Master Password are required");
    expect(memory.writes).toEqual([]);
  });

  it("says how many entries it left under the password that made them", async () => {
    const ids = await vaultOf(2);
    const foreign = await encryptText("kept", "older still");
    memory.put(`users/u1/vault/zz`, { ...memory.get(`users/u1/vault/${ids[0]}`)!, encryptedData: foreign });
    await expect(changeMasterPassword("u1", "old", "new")).resolves.toEqual({ leftAsTheyWere: 1 });
    expect(memory.get("users/u1/vault/zz")!.encryptedData).toBe(foreign);
    expect(await decryptText(memory.get(`users/u1/vault/${ids[0]}`)!.encryptedData as string, "new")).toBe("secret0");
  });

  it("names an entry that no password can open and changes nothing, however far down it is", async () => {
    const ids = await vaultOf(3);
    memory.put(`users/u1/vault/${ids[1]}`, { ...memory.get(`users/u1/vault/${ids[1]}`)!, name: "", encryptedData: "damaged" });
    memory.writes.length = 0;
    const failure = await changeMasterPassword("u1", "old", "new").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(UnreadableVaultEntry);
    // no name: the user name it shows under
    expect(failure).toMatchObject({ entryName: "site1@example.com", reason: "Invalid base64 input" });
    expect(memory.writes).toEqual([]);
    expect(await verifyMasterPassword("u1", "old")).toBe(true);
  });

  it("keeps entries a change of the old kind left under its new password", async () => {
    const ids = await vaultOf(3);
    const moved = await encryptText("secret1", "new");
    memory.put(`users/u1/vault/${ids[1]}`, { ...memory.get(`users/u1/vault/${ids[1]}`)!, encryptedData: moved });
    await expect(changeMasterPassword("u1", "old", "new")).resolves.toEqual({ leftAsTheyWere: 0 });
    expect(memory.get(`users/u1/vault/${ids[1]}`)!.encryptedData).toBe(moved);
    expect(await secretsUnder("new")).toEqual(["secret2", "secret1", "secret0"]);
  });

  // 620 entries: the claim, two batches beside the old payloads, the token, the record, two batches replacing them.
  const ENTRIES = 620;
  const WRITES = 7;
  const SWITCH = 5;

  it.each(Array.from({ length: WRITES + 1 }, (_, landed) => [landed]))(
    "cut off after %i of its writes, leaves every entry open to the password the record accepts",
    async (landed) => {
      await vaultOf(ENTRIES);
      memory.cutAfter(landed);
      const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
      await changeMasterPassword("u1", "old", "new").catch(() => undefined);
      log.mockRestore();
      memory.reconnect();

      // After the restart: the one accepted password opens everything, as the vault page reads it...
      const accepted = await acceptedOf("old", "new");
      expect(accepted).toBe(landed >= SWITCH ? "new" : "old");
      expect(await openedWith(accepted)).toEqual(secretsOf(ENTRIES));
      // ...the unlock finishes what was left, unless the record says a change may still be under way...
      await finishMasterPasswordChange("u1", accepted);
      const claimed = memory.get(CONFIG)!.changeId !== undefined;
      expect(claimed).toBe(landed >= 1 && landed < SWITCH);
      if (!claimed) expect((await listVaultEntries("u1")).filter(hasPendingChange)).toEqual([]);
      expect(await secretsUnder(accepted)).toEqual(secretsOf(ENTRIES));
      // ...and the user's next change, to yet another password, takes the claim over and carries every entry.
      await expect(changeMasterPassword("u1", accepted, "third")).resolves.toEqual({ leftAsTheyWere: 0 });
      expect(await secretsUnder("third")).toEqual(secretsOf(ENTRIES));
      expect((await listVaultEntries("u1")).filter(hasPendingChange)).toEqual([]);
      expect(Object.keys(memory.get(CONFIG)!)).toEqual(["encryptedVerifyHash"]);
    },
  );

  it.each([
    ["first", 0],
    ["second", 1],
    ["third", 2],
  ])("whose %s commit fails leaves the old password, and a retry with another one moves every entry", async (_, after) => {
    await vaultOf(ENTRIES);
    memory.failNext("commit", new Error("offline"), after);
    await expect(changeMasterPassword("u1", "old", "new")).rejects.toThrow("offline");
    expect(await acceptedOf("old", "new")).toBe("old");
    expect(await openedWith("old")).toEqual(secretsOf(ENTRIES));

    await expect(changeMasterPassword("u1", "old", "third")).resolves.toEqual({ leftAsTheyWere: 0 });
    expect(await acceptedOf("old", "new", "third")).toBe("third");
    expect(await secretsUnder("third")).toEqual(secretsOf(ENTRIES));
    expect((await listVaultEntries("u1")).filter(hasPendingChange)).toEqual([]);
  });

  it("reports the change once the record is written, even when replacing the old payloads fails", async () => {
    await vaultOf(ENTRIES);
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    memory.failNext("commit", new Error("offline"), 5); // the claim, two batches, the token, the record
    await expect(changeMasterPassword("u1", "old", "new")).resolves.toEqual({ leftAsTheyWere: 0 });
    expect(String(log.mock.calls)).not.toMatch(/old|new|secret/);
    log.mockRestore();
    expect(await acceptedOf("old", "new")).toBe("new");
    expect(await openedWith("new")).toEqual(secretsOf(ENTRIES));
  });

  /** Resolves once `ready` holds, checking between the store's round trips. */
  async function once(ready: () => boolean): Promise<void> {
    while (!ready()) await new Promise((resolve) => setTimeout(resolve, 0));
  }
  const pendingCount = () =>
    [...Array(ENTRIES).keys()].filter((i) => memory.get(`users/u1/vault/e${String(i).padStart(4, "0")}`)?.pendingEncryptedData).length;

  it("carries an entry added and skips one deleted while it runs, then switches", async () => {
    const ids = await vaultOf(ENTRIES);
    const change = changeMasterPassword("u1", "old", "new");
    await once(() => pendingCount() > 0);
    const added = await addVaultEntry("u1", await login("late", "late secret", "old"), "old");
    await deleteVaultEntry("u1", ids[600]);
    await expect(change).resolves.toEqual({ leftAsTheyWere: 0 });
    expect(await acceptedOf("old", "new")).toBe("new");
    expect(await decryptText(memory.get(`users/u1/vault/${added}`)!.encryptedData as string, "new")).toBe("late secret");
    expect((await secretsUnder("new")).sort()).toEqual([...secretsOf(ENTRIES).filter((s) => s !== "secret600"), "late secret"].sort());
    expect((await listVaultEntries("u1")).filter(hasPendingChange)).toEqual([]);
  });

  it("refuses an entry made under a password the record no longer accepts, and leaves a change's payloads to an unlock meanwhile", async () => {
    await vaultOf(ENTRIES);
    const change = changeMasterPassword("u1", "old", "new");
    await once(() => pendingCount() > 0);
    await finishMasterPasswordChange("u1", "old");
    expect(pendingCount()).toBeGreaterThan(0);
    await change;
    await expect(addVaultEntry("u1", await login("stale", "s", "old"), "old")).rejects.toThrow(VAULT_PASSWORD_CHANGED);
    expect(await openedWith("new")).toEqual(secretsOf(ENTRIES));
  });

  it("finishes only with the password the record accepts, which keeps the live payload", async () => {
    await vaultOf(2);
    memory.cutAfter(4); // the claim, the pending payloads, the token and the record have landed; the old ones are still there
    vi.spyOn(console, "error").mockImplementationOnce(() => undefined);
    await changeMasterPassword("u1", "old", "new").catch(() => undefined);
    memory.reconnect();
    await expect(finishMasterPasswordChange("u1", "old")).rejects.toThrow("Current master password is incorrect");
    expect(await openedWith("new")).toEqual(secretsOf(2));
  });

  describe("guards against another client", () => {
    const refusalOf = (change: Promise<unknown>) =>
      change.then(
        () => "finished",
        (error: unknown) => (error instanceof MasterPasswordChangeRefused ? error.reason : error),
      );
    const laterClaim = () => memory.put(CONFIG, { ...memory.get(CONFIG)!, changeId: "a later change" });

    // The claim, then the carry batches: the commit at which a later change takes the claim over.
    it.each([
      ["first", 1],
      ["second", 2],
    ])("stops at the %s carry batch once a later change holds the claim, and writes nothing after it", async (_, commit) => {
      await vaultOf(ENTRIES);
      let writesAtTakeover = -1;
      memory.onNext(
        "commit",
        () => {
          laterClaim();
          writesAtTakeover = memory.writes.length;
        },
        commit,
      );
      expect(await refusalOf(changeMasterPassword("u1", "old", "new"))).toBe("taken_over");
      expect(memory.writes).toHaveLength(writesAtTakeover);
      expect(memory.get(CONFIG)!.changeId).toBe("a later change");
      expect(await openedWith("old")).toEqual(secretsOf(ENTRIES));
    });

    it("claims nothing once another change has moved the vault to its password, and writes nothing", async () => {
      await vaultOf(ENTRIES);
      let writesAtSwitch = -1;
      // The other change's switch lands as this one commits its claim.
      memory.onNext("commit", async () => {
        memory.put(CONFIG, { encryptedVerifyHash: await encryptText(VAULT_VERIFICATION_TEXT, "other") });
        writesAtSwitch = memory.writes.length;
      });
      expect(await refusalOf(changeMasterPassword("u1", "old", "new"))).toBe("changed_meanwhile");
      expect(memory.writes).toHaveLength(writesAtSwitch);
      expect(await acceptedOf("other", "new")).toBe("other");
    });

    it("carries an entry added just before the switch, which the record's token tells it of", async () => {
      await vaultOf(3);
      let added = "";
      // the claim, one carry batch, the token, then the switch
      memory.onNext("commit", async () => (added = await addVaultEntry("u1", await login("late", "late secret", "old"), "old")), 3);
      await expect(changeMasterPassword("u1", "old", "new")).resolves.toEqual({ leftAsTheyWere: 0 });
      expect(added).not.toBe("");
      expect(await acceptedOf("old", "new")).toBe("new");
      expect(await decryptText(memory.get(`users/u1/vault/${added}`)!.encryptedData as string, "new")).toBe("late secret");
      expect((await listVaultEntries("u1")).filter(hasPendingChange)).toEqual([]);
    });

    // One more than the library's tries of a transaction: as many adds at a carry batch's commits would stop it.
    const ADDS = 6;

    it("finishes while another client adds an entry at each of its commits from the first carry batch on", async () => {
      await vaultOf(ENTRIES);
      let adds = 0;
      const addThenAgain = async () => {
        await addVaultEntry("u1", await login(`late${adds}`, `late secret ${adds}`, "old"), "old");
        if (++adds < ADDS) memory.onNext("commit", addThenAgain);
      };
      memory.onNext("commit", addThenAgain, 1);
      await expect(changeMasterPassword("u1", "old", "new")).resolves.toEqual({ leftAsTheyWere: 0 });
      expect(adds).toBe(ADDS);
      expect(await acceptedOf("old", "new")).toBe("new");
      const late = Array.from({ length: ADDS }, (_, i) => `late secret ${i}`);
      expect((await openedWith("new")).sort()).toEqual([...secretsOf(ENTRIES), ...late].sort());
    });

    it("takes over what an earlier version's cut-off change left, token included, and still finishes under adds", async () => {
      const ids = await vaultOf(ENTRIES);
      memory.put(CONFIG, { ...memory.get(CONFIG)!, changeId: "cut off", changeToken: "its token" });
      const path = `users/u1/vault/${ids[3]}`;
      memory.put(path, {
        ...memory.get(path)!,
        pendingEncryptedData: await encryptText("secret3", "never switched to"),
        pendingChangeId: "cut off",
      });
      let adds = 0;
      const addThenAgain = async () => {
        await addVaultEntry("u1", await login(`late${adds}`, `late secret ${adds}`, "old"), "old");
        if (++adds < ADDS) memory.onNext("commit", addThenAgain);
      };
      memory.onNext("commit", addThenAgain, 1);
      await expect(changeMasterPassword("u1", "old", "new")).resolves.toEqual({ leftAsTheyWere: 0 });
      expect(Object.keys(memory.get(CONFIG)!)).toEqual(["encryptedVerifyHash"]);
      expect((await listVaultEntries("u1")).filter(hasPendingChange)).toEqual([]);
      expect(await openedWith("new")).toHaveLength(ENTRIES + ADDS);
    });

    it("gives up on a vault that never rests, and gives its claim back once the adds let it", async () => {
      await vaultOf(3);
      let adds = 0;
      const addThenAgain = async () => {
        await addVaultEntry("u1", await login(`late${adds}`, `late secret ${adds}`, "old"), "old");
        if (++adds < 30) memory.onNext("commit", addThenAgain);
      };
      memory.onNext("commit", addThenAgain, 1);
      expect(await refusalOf(changeMasterPassword("u1", "old", "new"))).toBe("kept_changing");
      // the release lost to the adds as often as the change did, and tried again
      expect(adds).toBe(30);
      expect(Object.keys(memory.get(CONFIG)!)).toEqual(["encryptedVerifyHash"]);
      expect(await acceptedOf("old", "new")).toBe("old");
      expect(await openedWith("old")).toHaveLength(3 + 30);
    });

    it("replaces only the payloads of its own change, not those a later one wrote meanwhile", async () => {
      const ids = await vaultOf(3);
      const path = `users/u1/vault/${ids[1]}`;
      let laterPayload = "";
      // the claim, one carry batch, the token, the record; then the later change carries the entry before this one replaces it
      memory.onNext(
        "commit",
        async () => {
          laterClaim();
          const entry = memory.get(path)!;
          laterPayload = await encryptText("secret1", "third");
          memory.put(path, {
            ...entry,
            encryptedData: entry.pendingEncryptedData,
            pendingEncryptedData: laterPayload,
            pendingChangeId: "a later change",
          });
        },
        4,
      );
      await expect(changeMasterPassword("u1", "old", "new")).resolves.toEqual({ leftAsTheyWere: 0 });
      expect(memory.get(path)).toMatchObject({ pendingEncryptedData: laterPayload, pendingChangeId: "a later change" });
      expect(await openedWith("new")).toEqual(secretsOf(3));
    });

    it("lets an unlock that a claim overtakes write nothing after the claim", async () => {
      await vaultOf(2);
      memory.cutAfter(4); // the record has switched; the pending payloads wait for an unlock
      vi.spyOn(console, "error").mockImplementationOnce(() => undefined);
      await changeMasterPassword("u1", "old", "new").catch(() => undefined);
      memory.reconnect();
      let writesAtClaim = -1;
      memory.onNext("commit", () => {
        laterClaim();
        writesAtClaim = memory.writes.length;
      });
      await finishMasterPasswordChange("u1", "new");
      expect(memory.writes).toHaveLength(writesAtClaim);
      expect((await listVaultEntries("u1")).filter(hasPendingChange)).toHaveLength(2);
      expect(await openedWith("new")).toEqual(secretsOf(2));
    });
  });
});
