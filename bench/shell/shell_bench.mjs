// The shell against a bare WebKitGTK program showing the same embedded
// interface with the same injected settings, each from a fresh profile and
// talking to an account service of its own (the bare program's is started
// before its clock, ZELT's is part of its start-up): launch to the drawn sign-in form (both are checked to
// reach it before anything is timed), 1,000 sequential greet round trips,
// and the proportional set size (PSS) of all their processes, which counts
// pages shared between them once. Rounds alternate which program goes first;
// each row is ZELT/bare. Run through run.sh (a virtual display).
import { spawn } from "node:child_process";
import { mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { Builder } from "../../tests/e2e/node_modules/selenium-webdriver/index.js";
import { freePort } from "../../tests/e2e/lib/harness.mjs";
import { startService } from "../../tests/local_cloud/client/harness.mjs";
import { formDrawnScript } from "../common/form_drawn.mjs";
import { report } from "../common/table.mjs";

const build = process.env.ZELT_BUILD_DIR ?? "build";
const rounds = Number(process.env.ZELT_BENCH_ROUNDS ?? 5);
// In ms since the epoch, the first frame that shows the sign-in form.
const FORM_DRAWN = formDrawnScript("(now) => done(performance.timeOrigin + now)");

// The local service's key as the shell hands it to the page.
const CLOUD_KEY = "bench-key";

// The page's settings as the shell makes them: the interface part of the
// defaults, pointed at a local account service.
async function bareConfig(cloudPort) {
  const defaults = JSON.parse(await readFile("config/settings.default.json", "utf8"));
  const config = defaults.interface;
  const address = `http://127.0.0.1:${cloudPort}`;
  config.hosted = { ...config.hosted, emulatorHost: address, restHost: address, web: { ...config.hosted.web, apiKey: CLOUD_KEY } };
  return config;
}

// A loaded machine may take seconds to open a port; ask until it answers.
async function waitForPort(port, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    const open = await new Promise((resolve) => {
      const socket = connect(port, "127.0.0.1", () => {
        socket.end();
        resolve(true);
      });
      socket.on("error", () => resolve(false));
    });
    if (open) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`nothing listens on 127.0.0.1:${port}`);
}

const startCloud = (dir) =>
  startService(path.resolve(build, "bin/zelt-local-cloud"), { dataDir: dir, projectId: "zelt-local", apiKey: CLOUD_KEY, stderr: "ignore" });

const programs = {
  zelt: async (dir) => ({ binary: path.resolve(build, "bin/zelt"), args: ["--automation", "--data-dir", dir] }),
  bare: async (dir, cloudPort) => {
    const file = path.join(dir, "config.json");
    await writeFile(file, JSON.stringify(await bareConfig(cloudPort)));
    return {
      binary: path.resolve(build, "bin/zelt-bare-webview"),
      args: ["--automation", "--root", path.resolve(build, "src/shell/ui-dist"), "--config", file, "--data-dir", dir],
    };
  },
};

async function descendants(pid) {
  const parents = new Map();
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => "");
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    if (!parents.has(ppid)) parents.set(ppid, []);
    parents.get(ppid).push(Number(entry));
  }
  const all = [];
  const queue = [...(parents.get(pid) ?? [])];
  while (queue.length) {
    const p = queue.shift();
    all.push(p);
    queue.push(...(parents.get(p) ?? []));
  }
  return all;
}

async function pssKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, "utf8").catch(() => "");
    const m = rollup.match(/^Pss:\s+(\d+)/m);
    if (m) total += Number(m[1]);
  }
  return total;
}

// How the page processes were asked to paint: the CPU-painting variable as each
// web process started with it ("unset" when it had none).
async function painting(pids) {
  const seen = new Set();
  for (const pid of pids) {
    const command = await readFile(`/proc/${pid}/cmdline`, "utf8").catch(() => "");
    if (!command.includes("WebKitWebProcess")) continue;
    const environ = await readFile(`/proc/${pid}/environ`, "utf8").catch(() => "");
    const entry = environ.split("\0").find((e) => e.startsWith("WEBKIT_SKIA_ENABLE_CPU_RENDERING="));
    seen.add(entry ?? "unset");
  }
  return [...seen].sort().join(" ") || "no web process";
}

async function measure(name) {
  const dir = await mkdtemp(path.join(tmpdir(), "zelt-bench-"));
  const cloud = name === "bare" ? await startCloud(dir) : null;
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { stdio: "ignore" });
  await waitForPort(port);
  try {
    const options = await programs[name](dir, cloud?.port);
    const start = performance.timeOrigin + performance.now();
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "zelt", "webkitgtk:browserOptions": options })
      .build();
    await driver.manage().setTimeouts({ script: 30000 });
    const signInMs = (await driver.executeAsyncScript(FORM_DRAWN)) - start;
    const roundTripMs = await driver.executeAsyncScript(`
      const done = arguments[0];
      (async () => {
        const t = performance.now();
        for (let i = 0; i < 1000; i++) await window.__ZELT__.invoke("greet", { name: "bench" });
        done(performance.now() - t);
      })();`);
    await new Promise((r) => setTimeout(r, 500));
    const pids = await descendants(driverProcess.pid);
    const kib = await pssKiB(pids);
    const paints = await painting(pids);
    await driver.quit();
    return { signInMs, roundTripMs, kib, paints };
  } finally {
    driverProcess.kill("SIGTERM");
    await cloud?.stop();
    await rm(dir, { recursive: true, force: true });
  }
}

const results = { zelt: [], bare: [] };
for (let i = 0; i < rounds; i++) {
  const order = i % 2 === 0 ? ["bare", "zelt"] : ["zelt", "bare"];
  for (const name of order) results[name].push(await measure(name));
}

// Pages painted one way against pages painted another compare nothing.
const paintings = new Set([...results.zelt, ...results.bare].map((r) => r.paints));
if (paintings.size !== 1 || paintings.has("no web process")) {
  const ways = (name) => [...new Set(results[name].map((r) => r.paints))].join(", ");
  console.error(`shell: the two sides paint differently (ZELT: ${ways("zelt")}; bare: ${ways("bare")})`);
  process.exit(1);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
let holds = true;
for (const [key, figure, unit, goal] of [
  ["signInMs", "shell: launch to the sign-in form", "ms", 1.0],
  ["roundTripMs", "shell: 1,000 sequential greet calls", "ms", 1.5],
  ["kib", "shell: memory of all processes (PSS)", "KiB", 1.25],
]) {
  const z = results.zelt.map((r) => r[key]);
  const b = results.bare.map((r) => r[key]);
  if (
    !report({
      figure,
      zelt: `${median(z).toFixed(0)} ${unit}`,
      yardstick: `bare WebKitGTK program ${median(b).toFixed(0)} ${unit}`,
      ratios: z.map((v, i) => v / b[i]),
      goal,
    })
  )
    holds = false;
}
process.exitCode = holds ? 0 : 1;
