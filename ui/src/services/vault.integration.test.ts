// The vault's services with the real client library against the embedded local
// service: the writes that move a vault to a new master password, what the
// stored documents hold, and the service killed in the middle of a change. The cipher is the tests' stand-in (the commands have
// their own tests). Runs when the service is built (ZELT_LOCAL_CLOUD_BIN, or
// build/bin/zelt-local-cloud).
import "fake-indexeddb/auto";
import { describe, expect, it, vi } from "vitest";
import { localServiceAvailable, useLocalService } from "./testing/localService";
vi.mock("../shell/invoke", () => ({
  invokeCommand: async (name: string, args: Record<string, string>) => {
    if (name === "encrypt_text") return btoa(JSON.stringify([args.password, args.plaintext]));
    const [password, plaintext] = JSON.parse(atob(args.encoded)) as string[];
    if (password !== args.password) throw "Decryption failed — wrong password or corrupted data";
    return plaintext;
  },
}));

describe.skipIf(!localServiceAvailable)("the vault against the local service", () => {
  const service = useLocalService();

  it("moves every entry to the new password in place, and stores secrets only as payloads", async () => {
    await import("./firebase");
    const { createAccount } = await import("./accounts");
    const vault = { ...(await import("./vault")), ...(await import("./vaultChange")) };
    const { encryptText, decryptText } = await import("./textEncryption");

    const { uid } = await createAccount(`vault-${Date.now()}@example.com`, "abcdefghijkl");
    expect(await vault.setupMasterPassword(uid, "first master")).toBe(true);
    for (const secret of ["hunter2", "correct horse"]) {
      await vault.addVaultEntry(
        uid,
        {
          type: "login",
          name: "GitHub",
          username: "ada@example.com",
          domain: "github.com",
          serviceId: "github",
          encryptedData: await encryptText(secret, "first master"),
        },
        "first master",
      );
    }
    const before = await vault.listVaultEntries(uid);
    expect(before).toHaveLength(2);
    expect(JSON.stringify(before)).not.toMatch(/hunter2|correct horse/);

    const progress: number[] = [];
    await expect(vault.changeMasterPassword(uid, "first master", "second master", (done) => progress.push(done))).resolves.toEqual({
      leftAsTheyWere: 0,
    });
    expect(progress).toEqual([0, 1, 2]);

    const after = await vault.listVaultEntries(uid);
    expect(after.map((e) => [e.id, String(e.createdAt), String(e.updatedAt), e.name, e.serviceId])).toEqual(
      before.map((e) => [e.id, String(e.createdAt), String(e.updatedAt), e.name, e.serviceId]),
    );
    expect(await Promise.all(after.map((e) => decryptText(e.encryptedData, "second master")))).toEqual(["correct horse", "hunter2"]);
    expect(await vault.verifyMasterPassword(uid, "second master")).toBe(true);
    expect(await vault.verifyMasterPassword(uid, "first master")).toBe(false);
  });

  // The change's commits: the claim, two batches beside the old payloads, the token, the record, two batches replacing them.
  it.each([
    ["the second batch", 3, "first master"],
    ["the first replacing batch", 6, "second master"],
  ])("killed as %s arrives, leaves every entry open to the password the vault accepts after a restart", async (_, killedAt, accepted) => {
    await import("./firebase");
    const { createAccount } = await import("./accounts");
    const vault = { ...(await import("./vault")), ...(await import("./vaultChange")) };
    const { hostedDb } = await import("./hostedDb");
    const { doc, writeBatch, Timestamp } = await import("firebase/firestore/lite");

    const { uid } = await createAccount(`cut-${killedAt}-${Date.now()}@example.com`, "abcdefghijkl");
    expect(await vault.setupMasterPassword(uid, "first master")).toBe(true);
    const ENTRIES = 600;
    for (let start = 0; start < ENTRIES; start += 300) {
      const batch = writeBatch(hostedDb());
      for (let i = start; i < start + 300; i++) {
        batch.set(doc(hostedDb(), "users", uid, "vault", `e${String(i).padStart(4, "0")}`), {
          type: "login",
          name: `site${i}`,
          username: "ada@example.com",
          domain: "example.com",
          encryptedData: btoa(JSON.stringify(["first master", `secret${i}`])),
          createdAt: Timestamp.fromMillis(i),
          updatedAt: Timestamp.fromMillis(i),
        });
      }
      await batch.commit();
    }

    const realFetch = globalThis.fetch;
    let commits = 0;
    const spy = vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
      if (String(input instanceof Request ? input.url : input).includes(":commit") && ++commits === killedAt) service.kill();
      return realFetch(input, init);
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      await vault.changeMasterPassword(uid, "first master", "second master").catch(() => undefined);
    } finally {
      spy.mockRestore();
      log.mockRestore();
    }
    await service.restart();

    const opened = async (password: string) =>
      Promise.all((await vault.listVaultEntries(uid)).map((entry) => vault.openVaultSecret(entry, password)));
    const expected = Array.from({ length: ENTRIES }, (_, i) => `secret${ENTRIES - 1 - i}`);
    expect(await vault.verifyMasterPassword(uid, accepted)).toBe(true);
    expect(await vault.verifyMasterPassword(uid, accepted === "first master" ? "second master" : "first master")).toBe(false);
    expect(await opened(accepted)).toEqual(expected);

    // The unlock finishes what a switched change left; one cut before its switch still holds the claim,
    // and the next change takes it over.
    await vault.finishMasterPasswordChange(uid, accepted);
    if (accepted === "second master") expect((await vault.listVaultEntries(uid)).filter(vault.hasPendingChange)).toEqual([]);
    await expect(vault.changeMasterPassword(uid, accepted, "third master")).resolves.toEqual({ leftAsTheyWere: 0 });
    expect(await opened("third master")).toEqual(expected);
    expect((await vault.listVaultEntries(uid)).filter(vault.hasPendingChange)).toEqual([]);
  });
});
