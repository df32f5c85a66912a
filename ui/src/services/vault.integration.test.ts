// The vault's services with the real client library against the embedded local
// service: the batch that moves a vault to a new master password, and what the
// stored documents hold. The cipher is the tests' stand-in (the commands have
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
  useLocalService();

  it("moves every entry to the new password in place, and stores secrets only as payloads", async () => {
    await import("./firebase");
    const { createAccount } = await import("./accounts");
    const vault = await import("./vault");
    const { encryptText, decryptText } = await import("./textEncryption");

    const { uid } = await createAccount(`vault-${Date.now()}@example.com`, "abcdefghijkl");
    expect(await vault.setupMasterPassword(uid, "first master")).toBe(true);
    for (const secret of ["hunter2", "correct horse"]) {
      await vault.addVaultEntry(uid, {
        type: "login",
        name: "GitHub",
        username: "ada@example.com",
        domain: "github.com",
        serviceId: "github",
        encryptedData: await encryptText(secret, "first master"),
      });
    }
    const before = await vault.listVaultEntries(uid);
    expect(before).toHaveLength(2);
    expect(JSON.stringify(before)).not.toMatch(/hunter2|correct horse/);

    const progress: number[] = [];
    await vault.changeMasterPassword(uid, "first master", "second master", (done) => progress.push(done));
    expect(progress).toEqual([0, 1, 2]);

    const after = await vault.listVaultEntries(uid);
    expect(after.map((e) => [e.id, String(e.createdAt), String(e.updatedAt), e.name, e.serviceId])).toEqual(
      before.map((e) => [e.id, String(e.createdAt), String(e.updatedAt), e.name, e.serviceId]),
    );
    expect(await Promise.all(after.map((e) => decryptText(e.encryptedData, "second master")))).toEqual(["correct horse", "hunter2"]);
    expect(await vault.verifyMasterPassword(uid, "second master")).toBe(true);
    expect(await vault.verifyMasterPassword(uid, "first master")).toBe(false);
  });
});
