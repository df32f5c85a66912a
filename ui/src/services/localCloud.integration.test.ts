// The real client library against the embedded local service: registration's REST
// write, the progress documents and the rules that keep users apart. Runs when the
// service is built (ZELT_LOCAL_CLOUD_BIN, or build/bin/zelt-local-cloud).
import "fake-indexeddb/auto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createServer } from "node:net";
import { signOut } from "firebase/auth";
import { doc, getDoc } from "firebase/firestore/lite";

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

describe.skipIf(!available)("against the local service", () => {
  let child: ChildProcess;
  let dataDir: string;

  beforeAll(async () => {
    const port = await freePort();
    dataDir = mkdtempSync(join(tmpdir(), "zelt-accounts-"));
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

  it("registers, writes the profile through REST, and keeps progress per user", async () => {
    const { hostedAuth, hostedDb } = await import("./firebase");
    const { createAccount } = await import("./accounts");
    const { firestoreSetDoc, SERVER_TIMESTAMP } = await import("./firestoreRest");
    const { awardXp, getOrCreateProgress } = await import("./progress");
    const { completeDailyTask } = await import("./dailyTasks");
    const { addActivity, listActivities } = await import("./activities");

    const ada = await createAccount(`ada-${Date.now()}@example.com`, "abcdefghijkl");
    await firestoreSetDoc("users", ada.uid, {
      uid: ada.uid, email: ada.email, displayName: "", createdAt: SERVER_TIMESTAMP, role: "user",
    });
    const profile = await getDoc(doc(hostedDb(), "users", ada.uid));
    expect(profile.data()).toMatchObject({ uid: ada.uid, role: "user", displayName: "" });

    await Promise.all([awardXp(ada.uid, 10), awardXp(ada.uid, 15)]);
    expect(await getOrCreateProgress(ada.uid)).toMatchObject({ xp: 25, level: 1, totalScore: 25, streakDays: 0 });

    await completeDailyTask(ada.uid, "scan");
    const day = await completeDailyTask(ada.uid, "generate_password");
    expect(day.totalScore).toBe(25);

    await addActivity(ada.uid, "scan_link", { url: "https://example.com" });
    await addActivity(ada.uid, "chat_ai", { message: "hi" });
    expect((await listActivities(ada.uid)).map((entry) => entry.type)).toEqual(["chat_ai", "scan_link"]);

    // Another account can neither read nor write under Ada's documents.
    await signOut(hostedAuth());
    const eve = await createAccount(`eve-${Date.now()}@example.com`, "abcdefghijkl");
    await expect(getOrCreateProgress(ada.uid)).rejects.toThrow();
    await expect(firestoreSetDoc("users", ada.uid, { role: "admin" })).rejects.toThrow(/^Firestore SET failed \(403\)/);
    expect((await getOrCreateProgress(eve.uid)).xp).toBe(0);
  }, 30_000);
});
