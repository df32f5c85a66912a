// Starts the real application under WebKitWebDriver and hands back a session.
// The display, window manager and session bus come from run.sh.
import { execFile, spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, Condition, WebElementCondition, WebElementPromise, error } from "selenium-webdriver";
import { TIMEOUT } from "./timing.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../..");
export const appBinary = process.env.ZELT_APP ?? path.join(repoRoot, "build/bin/zelt");

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, child, timeoutMs = TIMEOUT) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1");
      socket.once("connect", () => (socket.destroy(), resolve(true)));
      socket.once("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

// startApp({ dataDir, env, args }) -> { driver, dataDir, stop(), driverPid }
// dataDir: the profile to run in (a fresh temporary one when omitted, removed by
// stop()); env: merged into the application's environment; args: extra
// command-line arguments after --automation --data-dir.
// Native dialogs: pass env ZELT_AUTOMATION_DIALOGS=<file.json> holding
// {"open": <path, list or null>, "save": <path or null>}; every dialog is then
// answered from that file (read anew each time) and its request is appended as
// one JSON line to <file.json>.log. Only honoured together with --automation.
export async function startApp({ dataDir, env, args } = {}) {
  const ownDir = !dataDir;
  const dir = dataDir ?? (await mkdtemp(path.join(tmpdir(), "zelt-e2e-")));
  const port = await freePort();
  // A pointer left over a window by an earlier test would hover its controls.
  await new Promise((r) => execFile("xdotool", ["mousemove", "0", "0"], () => r()));
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", process.env.ZELT_E2E_VERBOSE ? "inherit" : "ignore"],
  });
  let driver;
  let appPids = [];
  try {
    await waitForPort(port, driverProcess);
    const capabilities = {
      browserName: "zelt",
      "webkitgtk:browserOptions": {
        binary: appBinary,
        args: ["--automation", "--data-dir", dir, ...(args ?? [])],
      },
    };
    driver = toleratePageChurn(await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build());
    await driver.wait(
      () => driver.executeScript("return document.readyState === 'complete' && !!window.__ZELT__"),
      TIMEOUT,
      "the page never got its bridge",
    );
    await watchPolicyViolations(driver);
    appPids = await appProcesses(driverProcess.pid);
  } catch (e) {
    driverProcess.kill("SIGTERM");
    if (ownDir) await rm(dir, { recursive: true, force: true });
    throw e;
  }

  let stopped = false;
  async function stop() {
    if (stopped) return;
    stopped = true;
    try {
      await driver.quit();
    } catch {
      // the window may already be gone
    }
    driverProcess.kill("SIGTERM");
    await new Promise((r) => (driverProcess.exitCode !== null ? r() : driverProcess.once("exit", r)));
    // A session the driver lost (its page crashed) leaves the application
    // running, and its window would stand in the way of every later test.
    await Promise.all(appPids.map(endProcess));
    if (ownDir) await rm(dir, { recursive: true, force: true });
  }
  return { driver, dataDir: dir, stop, driverPid: driverProcess.pid };
}

// startAttachedApp({ env }) -> { pid, exited, driver(), executeScript(), stop() }
// The application runs on its own and WebDriver sessions attach to it: a crash
// of the page's process ends the driver's session but not the application, and
// the next session finds it as it was. driver() is the live session (a new one
// once the last has ended); executeScript runs in it. Never quit a session:
// that closes the window. exited resolves when the application has ended on its
// own; stop() ends it.
export async function startAttachedApp({ env } = {}) {
  const dir = await mkdtemp(path.join(tmpdir(), "zelt-e2e-"));
  const inspector = await freePort();
  const port = await freePort();
  const output = process.env.ZELT_E2E_VERBOSE ? "inherit" : "ignore";
  const app = spawn(appBinary, ["--automation", "--data-dir", dir], {
    env: { ...process.env, ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` },
    stdio: ["ignore", output, output],
  });
  const exited = new Promise((resolve) => app.once("exit", (code, signal) => resolve({ code, signal })));
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1", `--target=127.0.0.1:${inspector}`], {
    stdio: ["ignore", "ignore", output],
  });
  const stop = async () => {
    driverProcess.kill("SIGTERM");
    await endProcess(app.pid);
    await rm(dir, { recursive: true, force: true });
  };
  try {
    await waitForPort(port, driverProcess);
  } catch (e) {
    await stop();
    throw e;
  }
  let live = null;
  // The application listens for the driver a moment after it starts.
  async function driver() {
    const deadline = Date.now() + TIMEOUT;
    while (!live) {
      try {
        live = toleratePageChurn(
          await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({ browserName: "zelt" }).build(),
        );
      } catch (e) {
        if (Date.now() > deadline || app.exitCode !== null) throw e;
        await new Promise((r) => setTimeout(r, 200));
      }
    }
    return live;
  }
  async function executeScript(...args) {
    const session = await driver();
    try {
      return await session.executeScript(...args);
    } catch (e) {
      if (e instanceof error.NoSuchSessionError && live === session) live = null;
      throw e;
    }
  }
  return { pid: app.pid, exited, driver, executeScript, stop };
}

const isStale = (e) => e instanceof error.StaleElementReferenceError;

// The page re-renders while a test reads it (a stored answer redraws a list, a
// lazy page replaces its placeholder). WebKitWebDriver then fails a whole-page
// find with a stale element when a node it matched leaves before its handle is
// made; the query itself is sound, so the find is asked again. A wait treats a
// stale element met by its condition as "not yet" (FluentWait's usual rule).
function toleratePageChurn(driver) {
  const retryStale =
    (find) =>
    async (...args) => {
      for (let attempt = 1; ; attempt++) {
        try {
          return await find(...args);
        } catch (e) {
          if (!isStale(e) || attempt === 5) throw e;
          await new Promise((r) => setTimeout(r, 50));
        }
      }
    };
  driver.findElements = retryStale(driver.findElements.bind(driver));
  const findElement = retryStale(driver.findElement.bind(driver));
  driver.findElement = (...args) => new WebElementPromise(driver, findElement(...args));
  const wait = driver.wait.bind(driver);
  const staleIsNotYet =
    (fn) =>
    async (...args) => {
      try {
        return await fn(...args);
      } catch (e) {
        if (isStale(e)) return false;
        throw e;
      }
    };
  driver.wait = (condition, ...rest) => {
    if (condition instanceof WebElementCondition) {
      condition = new WebElementCondition(condition.description(), staleIsNotYet(condition.fn));
    } else if (condition instanceof Condition) {
      condition = new Condition(condition.description(), staleIsNotYet(condition.fn));
    } else if (typeof condition === "function") {
      condition = staleIsNotYet(condition);
    }
    return wait(condition, ...rest);
  };
  return driver;
}

// Keeps every content-policy refusal of the page from now on (until it reloads)
// in window.__zeltPolicyViolations, as "<directive> <blocked address>".
export function watchPolicyViolations(driver) {
  return driver.executeScript(() => {
    if (window.__zeltPolicyViolations) return;
    window.__zeltPolicyViolations = [];
    document.addEventListener("securitypolicyviolation", (e) =>
      window.__zeltPolicyViolations.push(`${e.effectiveDirective} ${e.blockedURI}`),
    );
  });
}

// The refusals kept since the last call; each is said once.
export function takePolicyViolations(driver) {
  return driver.executeScript(() => (window.__zeltPolicyViolations ?? []).splice(0));
}

// Calls window.__ZELT__.invoke in the page: resolves { ok: value } or { err: text }.
export function invoke(driver, name, args, options) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__ZELT__.invoke(arguments[0], arguments[1] ?? undefined, arguments[2] ?? undefined)
       .then((ok) => done({ ok: ok === undefined ? null : ok }), (err) => done({ err }));`,
    name,
    args ?? null,
    options ?? null,
  );
}

export const isRunning = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

async function endProcess(pid) {
  if (!isRunning(pid)) return;
  process.kill(pid, "SIGTERM");
  for (let waited = 0; waited < 5000 && isRunning(pid); waited += 50) await new Promise((r) => setTimeout(r, 50));
  if (isRunning(pid)) process.kill(pid, "SIGKILL");
}

// Ids of the application processes the driver started (its children running appBinary).
export async function appProcesses(driverPid) {
  const { readdir, readFile, readlink } = await import("node:fs/promises");
  const found = [];
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => "");
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    if (ppid !== driverPid) continue;
    const exe = await readlink(`/proc/${entry}/exe`).catch(() => "");
    if (exe === path.resolve(appBinary)) found.push(Number(entry));
  }
  return found;
}
