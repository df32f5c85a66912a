// WebKit's remote-inspector variables in the user's environment: an inspector
// on loopback lets any local user run script in the page, bridge and all.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { describe, it } from "node:test";
import { appBinary, freePort, isRunning } from "./lib/harness.mjs";
import { TIMEOUT } from "./lib/timing.mjs";
import { findWindows, waitFor } from "./lib/x11.mjs";

const run = promisify(execFile);

const children = async (pid) =>
  (await run("pgrep", ["-P", String(pid)]).catch(() => ({ stdout: "" }))).stdout.split("\n").filter(Boolean).map(Number);

const refuses = (port) =>
  new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1");
    socket.once("connect", () => (socket.destroy(), resolve(false)));
    socket.once("error", (e) => resolve(e.code === "ECONNREFUSED"));
  });

// Starts the application as a user starts it (no --automation) with the given
// inspector variables, each naming a free loopback port; checks once the page
// has loaded that nothing listens on them and no process WebKit started was
// handed them.
async function startsNoInspector(variables) {
  const dir = await mkdtemp(path.join(tmpdir(), "zelt-e2e-"));
  const ports = {};
  for (const name of variables) {
    let port = await freePort();
    while (Object.values(ports).includes(port)) port = await freePort();
    ports[name] = port;
  }
  const output = process.env.ZELT_E2E_VERBOSE ? "inherit" : "ignore";
  const env = { ...process.env };
  for (const [name, port] of Object.entries(ports)) env[name] = `127.0.0.1:${port}`;
  const app = spawn(appBinary, ["--data-dir", dir], { env, stdio: ["ignore", output, output] });
  let processes = [];
  try {
    const [id] = await waitFor(
      async () => {
        const ids = await findWindows("^ZELT - Security Dashboard$");
        return ids.length ? ids : null;
      },
      TIMEOUT,
      "the main window",
    );
    // The window gets its icon once the page has loaded: WebKit and its
    // processes are all up by then, and so would any inspector be.
    await waitFor(
      async () => /Icon \(32 x 32\)/.test((await run("xprop", ["-len", "100000", "-id", id, "_NET_WM_ICON"])).stdout),
      TIMEOUT,
      "the page loaded",
    );
    assert.equal(app.exitCode, null, "the application ended");
    for (const [name, port] of Object.entries(ports)) assert.ok(await refuses(port), `something listens on ${name}'s port ${port}`);
    // The application's own /proc environ shows what it began with, not what
    // it holds; its children's show what they were given.
    processes = await children(app.pid);
    assert.ok(processes.length, "the page has no process");
    for (const pid of processes) {
      const environ = await readFile(`/proc/${pid}/environ`, "latin1").catch(() => "");
      assert.deepEqual(
        environ.split("\0").filter((v) => v.startsWith("WEBKIT_INSPECTOR")),
        [],
        `process ${pid}'s environment`,
      );
    }
  } finally {
    app.kill("SIGTERM");
    await new Promise((r) => (app.exitCode !== null || app.signalCode !== null ? r() : app.once("exit", r)));
    // WebKit's processes outlive the application a moment, still writing to its profile.
    await waitFor(() => processes.every((pid) => !isRunning(pid)), TIMEOUT, "WebKit's processes to end").catch(() => {});
    await rm(dir, { recursive: true, force: true, maxRetries: 10 });
  }
}

describe("inspector variables in the application started as a user starts it", () => {
  for (const variables of [
    ["WEBKIT_INSPECTOR_SERVER"],
    ["WEBKIT_INSPECTOR_HTTP_SERVER"],
    ["WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"],
  ]) {
    it(`open no inspector: ${variables.join(" and ")}`, () => startsNoInspector(variables));
  }
});
