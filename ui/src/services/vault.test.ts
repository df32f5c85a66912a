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
  changeMasterPassword,
  deleteVaultEntry,
  UnreadableVaultEntry,
  hasVaultConfig,
  listVaultEntries,
  setupMasterPassword,
  VAULT_VERIFICATION_TEXT,
  verifyMasterPassword,
  type NewVaultEntry,
} from "./vault";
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
    const first = await addVaultEntry("u1", await login("github", "s1", "pw"));
    const second = await addVaultEntry("u1", { ...(await login("google", "s2", "pw")), serviceId: "google" });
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
    await expect(addVaultEntry("", entry)).rejects.toThrow("User ID is required to add an encrypted credential");
    await expect(listVaultEntries("")).rejects.toThrow("User ID is required to fetch credentials");
    await expect(deleteVaultEntry("u1", "")).rejects.toThrow("User ID and Credential ID are required for deletion");
    expect(memory.writes).toEqual([]);
  });
});

describe("changing the master password", () => {
  async function vaultOf(count: number, password = "old"): Promise<string[]> {
    await setupMasterPassword("u1", password);
    const ids: string[] = [];
    for (let i = 0; i < count; i++) ids.push(await addVaultEntry("u1", await login(`site${i}`, `secret${i}`, password)));
    memory.writes.length = 0;
    commands.calls.length = 0;
    return ids;
  }

  it("re-encrypts every entry in place in one batch, with progress", async () => {
    await vaultOf(3);
    const before = await listVaultEntries("u1");
    const progress: [number, number][] = [];

    await changeMasterPassword("u1", "old", "new", (done, total) => progress.push([done, total]));

    expect(progress).toEqual([
      [0, 3],
      [1, 3],
      [2, 3],
      [3, 3],
    ]);
    expect(await verifyMasterPassword("u1", "new")).toBe(true);
    expect(await verifyMasterPassword("u1", "old")).toBe(false);
    expect(await secretsUnder("new")).toEqual(["secret2", "secret1", "secret0"]);
    const after = await listVaultEntries("u1");
    expect(after.map(({ encryptedData: _, ...rest }) => rest)).toEqual(before.map(({ encryptedData: _, ...rest }) => rest));
    // one commit: three entry updates, then the record
    expect(memory.writes.map((w) => w.operation)).toEqual(["batch.update", "batch.update", "batch.update", "batch.set"]);
    expect(memory.writes.slice(0, 3).every((w) => Object.keys(w.data).join() === "encryptedData")).toBe(true);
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

  it("finishes an interrupted change: entries already under the new password are skipped", async () => {
    const ids = await vaultOf(3);
    // As a large change leaves it after its first batch: one entry moved, the record not yet.
    const moved = await encryptText("secret1", "new");
    memory.put(`users/u1/vault/${ids[1]}`, { ...memory.get(`users/u1/vault/${ids[1]}`)!, encryptedData: moved });
    memory.writes.length = 0;

    await changeMasterPassword("u1", "old", "new");

    expect(memory.get(`users/u1/vault/${ids[1]}`)!.encryptedData).toBe(moved);
    expect(memory.writes.filter((w) => w.operation === "batch.update").map((w) => w.path)).toEqual(
      [ids[2], ids[0]].map((id) => `users/u1/vault/${id}`),
    );
    expect(await secretsUnder("new")).toEqual(["secret2", "secret1", "secret0"]);
  });

  it("leaves an entry that opens with neither password as it was", async () => {
    const ids = await vaultOf(1);
    const foreign = await encryptText("kept", "older still");
    memory.put(`users/u1/vault/zz`, { ...memory.get(`users/u1/vault/${ids[0]}`)!, encryptedData: foreign });
    await changeMasterPassword("u1", "old", "new");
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

  it("moves a vault larger than one batch in batches, the record last, and resumes after a failure", async () => {
    await setupMasterPassword("u1", "old");
    for (let i = 0; i < 620; i++) {
      memory.put(`users/u1/vault/e${String(i).padStart(4, "0")}`, {
        ...(await login(`s${i}`, `secret${i}`, "old")),
        createdAt: new Date(i),
        updatedAt: new Date(i),
      });
    }
    memory.writes.length = 0;
    // The first batch of 499 commits, then the second commit fails.
    memory.failNext("commit", new Error("offline"), 1);
    await expect(changeMasterPassword("u1", "old", "new")).rejects.toThrow("offline");
    expect(memory.writes.map((w) => w.operation)).toEqual(Array(499).fill("batch.update"));
    expect(await verifyMasterPassword("u1", "old")).toBe(true);

    memory.writes.length = 0;
    await changeMasterPassword("u1", "old", "new");
    const operations = memory.writes.map((w) => w.operation);
    expect(operations).toEqual([...Array(121).fill("batch.update"), "batch.set"]);
    expect(await verifyMasterPassword("u1", "new")).toBe(true);
    const secrets = await secretsUnder("new");
    expect(secrets).toHaveLength(620);
    expect(secrets.slice(0, 2)).toEqual(["secret619", "secret618"]);
  });
});
