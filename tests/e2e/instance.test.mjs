// One application per data folder: a second start on the folder of a running
// window brings that window forward and ends; one on another folder runs on
// its own; one that the running application cannot answer says so and fails.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { lchown, lstat, mkdir, mkdtemp, readdir, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { appBinary, appProcesses, invoke, startApp } from "./lib/harness.mjs";
import { TIMEOUT } from "./lib/timing.mjs";
import { findWindows, waitFor, xdotool } from "./lib/x11.mjs";

const TITLE = "^ZELT - Security Dashboard$";

// Starts the executable on its own; ends() resolves { code, stderr } once it
// ends, kill() ends it first.
function launch(dataDir) {
  const child = spawn(appBinary, ["--data-dir", dataDir], { stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const ended = new Promise((resolve) => child.once("close", (code, signal) => resolve({ code, signal, stderr })));
  return {
    child,
    ends: (ms) =>
      Promise.race([ended, new Promise((r) => setTimeout(() => r(null), ms))]).then((done) => {
        if (done) return done;
        child.kill("SIGKILL");
        throw new Error(`the start on ${dataDir} did not end within ${ms} ms; stderr: ${stderr}`);
      }),
    kill: () => (child.kill("SIGTERM"), ended),
  };
}

describe("one application per data folder", () => {
  let app;
  let appPid;
  let id;
  before(async () => {
    app = await startApp();
    [appPid] = await appProcesses(app.driverPid);
    [id] = await waitFor(
      async () => {
        const ids = await findWindows(TITLE);
        return ids.length === 1 ? ids : null;
      },
      TIMEOUT,
      "the main window",
    );
  });
  after(async () => {
    if (appPid) process.kill(appPid, "SIGCONT");
    await app?.stop();
  });

  it("a second start on its folder brings the running window forward and ends", async () => {
    await xdotool("windowminimize", id);
    await waitFor(async () => (await findWindows(TITLE)).length === 0, TIMEOUT, "the window minimised");

    const { code, stderr } = await launch(app.dataDir).ends(TIMEOUT);
    assert.equal(code, 0, stderr);
    assert.equal(stderr, `zelt: ZELT is already running with the data folder ${app.dataDir}; its window is brought forward\n`);

    await waitFor(async () => (await findWindows(TITLE)).includes(id), TIMEOUT, "the window shown again");
    await waitFor(async () => (await xdotool("getactivewindow").catch(() => "")) === id, TIMEOUT, "the window active");
    assert.match((await invoke(app.driver, "greet", { name: "still here" })).ok, /still here/);
  });

  it("a start on another folder runs beside it", async () => {
    const other = await mkdtemp(path.join(tmpdir(), "zelt-e2e-other-"));
    const second = launch(other);
    try {
      await waitFor(async () => (await findWindows(TITLE)).length === 2, TIMEOUT, "a second window");
      assert.equal(second.child.exitCode, null);
    } finally {
      await second.kill();
      await rm(other, { recursive: true, force: true });
    }
    await waitFor(async () => (await findWindows(TITLE)).length === 1, TIMEOUT, "the second window gone");
    assert.match((await invoke(app.driver, "greet", { name: "first" })).ok, /first/);
  });

  it("a second start that the running one cannot answer says so and fails", async () => {
    process.kill(appPid, "SIGSTOP");
    let outcome;
    try {
      outcome = await launch(app.dataDir).ends(TIMEOUT);
    } finally {
      process.kill(appPid, "SIGCONT");
    }
    assert.equal(outcome.code, 1, outcome.stderr);
    assert.equal(outcome.stderr, `zelt: ZELT is already running with the data folder ${app.dataDir}\n`);
    assert.match((await invoke(app.driver, "greet", { name: "after" })).ok, /after/);
  });
});

// Left in the data folder by a crash, a tool or a hand, before the first start.
describe("one application per data folder, whatever was left at its names", () => {
  let app;
  let dataDir;
  before(async () => {
    dataDir = await mkdtemp(path.join(tmpdir(), "zelt-e2e-left-"));
    await symlink(path.join(dataDir, "missing"), path.join(dataDir, "instance.lock"));
    await mkdir(path.join(dataDir, "instance.sock"));
    await writeFile(path.join(dataDir, "instance.sock", "note"), "kept");
    app = await startApp({ dataDir });
  });
  after(async () => {
    await app?.stop();
    if (dataDir) await rm(dataDir, { recursive: true, force: true });
  });

  it("a second start still brings the running window forward and ends, and nothing is lost", async () => {
    const { code, stderr } = await launch(dataDir).ends(TIMEOUT);
    assert.equal(code, 0, stderr);
    assert.equal(stderr, `zelt: ZELT is already running with the data folder ${dataDir}; its window is brought forward\n`);
    assert.equal((await findWindows(TITLE)).length, 1);
    assert.ok((await lstat(path.join(dataDir, "instance.lock"))).isFile());
    const moved = (await readdir(dataDir)).filter((name) => name.startsWith("instance.sock.moved-"));
    assert.equal(moved.length, 1);
    assert.deepEqual(await readdir(path.join(dataDir, moved[0])), ["note"]);
    assert.match((await invoke(app.driver, "greet", { name: "one" })).ok, /one/);
  });
});

describe("a lock entry of another user", () => {
  it(
    "stops the start with a message and opens no window",
    { skip: process.getuid() !== 0 && "only root can give an entry to another user" },
    async () => {
      const dataDir = await mkdtemp(path.join(tmpdir(), "zelt-e2e-foreign-"));
      try {
        const lock = path.join(dataDir, "instance.lock");
        await symlink(path.join(dataDir, "missing"), lock);
        await lchown(lock, 65534, 65534);
        const { code, stderr } = await launch(dataDir).ends(TIMEOUT);
        assert.equal(code, 1, stderr);
        assert.equal(stderr, `zelt: ${lock} is not a regular file and belongs to another user; remove it to start ZELT\n`);
        assert.equal((await findWindows(TITLE)).length, 0);
        assert.deepEqual((await readdir(dataDir)).sort(), ["instance.lock"]);
      } finally {
        await rm(dataDir, { recursive: true, force: true });
      }
    },
  );
});
