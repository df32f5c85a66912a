// The vault's services with the real client library against the embedded local
// service: the batch that moves a vault to a new master password, and what the
// stored documents hold. The cipher is the tests' stand-in (the commands have
// their own tests). Runs when the service is built (ZELT_LOCAL_CLOUD_BIN, or
// build/bin/zelt-local-cloud).
import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createServer } from "node:net";
vi.mock("../shell/invoke", () => ({
  invokeCommand: async (name: string, args: Record<string, string>) => {
    if (name === "encrypt_text") return btoa(JSON.stringify([args.password, args.plaintext]));
    const [password, plaintext] = JSON.parse(atob(args.encoded)) as string[];
    if (password !== args.password) throw "Decryption failed — wrong password or corrupted data";
    return plaintext;
  },
}));

const binary = process.env.ZELT_LOCAL_CLOUD_BIN ?? resolve(__dirname, "../../../build/bin/zelt-local-cloud");
const available = existsSync(binary);

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => done(typeof address === "object" && address ? address.port : 0));
    });
  });
}

async function waitForPort(port: number): Promise<void> {
  for (let attempt = 0; attempt < 100; attempt++) {
    try {
      await fetch(`http://127.0.0.1:${port}/`);
      return;
    } catch {
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  throw new Error("local service did not start");
}

describe.skipIf(!available)("the vault against the local service", () => {
  let child: ChildProcess;
  let dataDir: string;

  beforeAll(async () => {
    const port = await freePort();
    dataDir = mkdtempSync(join(tmpdir(), "zelt-vault-"));
    child = spawn(binary, ["--port", String(port), "--data", dataDir, "--project", "zelt-itest", "--api-key", "itest-key"], { stdio: "ignore" });
    await waitForPort(port);
    window.__ZELT_CONFIG__ = {
      hosted: {
        mode: "local",
        web: {
          apiKey: "itest-key", authDomain: "localhost", projectId: "zelt-itest", storageBucket: "",
          messagingSenderId: "0", appId: "1:0:web:0", measurementId: "",
        },
        restHost: "",
        emulatorHost: `http://127.0.0.1:${port}`,
      },
    };
  });

  afterAll(() => {
    child?.kill();
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
    delete window.__ZELT_CONFIG__;
  });

  it("moves every entry to the new password in place, and stores secrets only as payloads", async () => {
    await import("./firebase");
    const { createAccount } = await import("./accounts");
    const vault = await import("./vault");
    const { encryptText, decryptText } = await import("./textEncryption");

    const { uid } = await createAccount(`vault-${Date.now()}@example.com`, "abcdefghijkl");
    expect(await vault.setupMasterPassword(uid, "first master")).toBe(true);
    for (const secret of ["hunter2", "correct horse"]) {
      await vault.addVaultEntry(uid, {
        type: "login", name: "GitHub", username: "ada@example.com", domain: "github.com", serviceId: "github",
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

  }, 30_000);
});
