// The shell beside a bare WebKitGTK program: cold start to first paint, 1,000
// sequential greet round trips, and resident memory of all their processes.
// Run through run.sh (a virtual display); prints one line per measure.
import { spawn } from "node:child_process";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { Builder } from "../../tests/e2e/node_modules/selenium-webdriver/index.js";
import { freePort } from "../../tests/e2e/lib/harness.mjs";

const build = process.env.ZELT_BUILD_DIR ?? "build";
const rounds = Number(process.env.ZELT_BENCH_ROUNDS ?? 5);
const programs = {
  zelt: (dir) => ({ binary: path.resolve(build, "bin/zelt"), args: ["--automation", "--data-dir", dir] }),
  bare: () => ({
    binary: path.resolve(build, "bin/zelt-bare-webview"),
    args: ["--automation", "--root", path.resolve(build, "src/shell/ui-dist")],
  }),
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

async function residentKiB(pids) {
  let total = 0;
  for (const pid of pids) {
    const status = await readFile(`/proc/${pid}/status`, "utf8").catch(() => "");
    const m = status.match(/^VmRSS:\s+(\d+)/m);
    if (m) total += Number(m[1]);
  }
  return total;
}

async function measure(name) {
  const dir = await mkdtemp(path.join(tmpdir(), "zelt-bench-"));
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], { stdio: "ignore" });
  await new Promise((r) => setTimeout(r, 300));
  try {
    const start = performance.now();
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({ browserName: "zelt", "webkitgtk:browserOptions": programs[name](dir) })
      .build();
    await driver.wait(
      () => driver.executeScript("return performance.getEntriesByType('paint').length > 0 && !!window.__ZELT__"),
      20000,
    );
    const coldStartMs = performance.now() - start;
    await new Promise((r) => setTimeout(r, 1500)); // let the interface finish booting before timing calls
    const roundTripMs = await driver.executeAsyncScript(`
      const done = arguments[0];
      (async () => {
        const t = performance.now();
        for (let i = 0; i < 1000; i++) await window.__ZELT__.invoke("greet", { name: "bench" });
        done(performance.now() - t);
      })();`);
    await new Promise((r) => setTimeout(r, 500));
    const rssKiB = await residentKiB(await descendants(driverProcess.pid));
    await driver.quit();
    return { coldStartMs, roundTripMs, rssKiB };
  } finally {
    driverProcess.kill("SIGTERM");
    await rm(dir, { recursive: true, force: true });
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { zelt: [], bare: [] };
for (let i = 0; i < rounds; i++) for (const name of ["bare", "zelt"]) results[name].push(await measure(name));

for (const [key, label, unit] of [
  ["coldStartMs", "cold start to first paint", "ms"],
  ["roundTripMs", "1000 sequential greet calls", "ms"],
  ["rssKiB", "resident memory, all processes", "KiB"],
]) {
  const z = median(results.zelt.map((r) => r[key]));
  const b = median(results.bare.map((r) => r[key]));
  console.log(`${label}: zelt ${z.toFixed(0)} ${unit}, bare ${b.toFixed(0)} ${unit}, ratio ${(z / b).toFixed(2)}`);
}
