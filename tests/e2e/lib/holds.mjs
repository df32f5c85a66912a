// How long the window holds its script, and how much memory the page's process
// takes, while something happens in it.
import { readFileSync, readdirSync } from "node:fs";

/** The page's process is ended past this, before it takes the machine's memory. */
export const MEMORY_LIMIT = 1024 ** 3;
// A window that has not answered by then is not coming back soon: the watch stops waiting.
const GIVE_UP_MS = 60_000;
const SAMPLE_MS = 100;

// A process's /proc/<pid>/stat fields after its name: state, parent, … (the name may hold spaces).
const statFields = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
};
const parentOf = (pid) => Number(statFields(pid)[1]);

/** The page processes (WebKitWebProcess) the application started. */
export function pageProcesses(appPids) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, "utf8").startsWith("WebKitWebProces") && appPids.includes(parentOf(entry))) {
        found.push(Number(entry));
      }
    } catch {
      // the process ended while it was read
    }
  }
  return found;
}

// CPU time the virtual machine's host took from this machine since boot, in ms summed over
// its CPUs (0 where the kernel does not count it): a long hold with much taken meanwhile
// was the host's pause, not the page's work.
const USER_HZ_MS = 10;
export function stolenMs() {
  try {
    const fields = readFileSync("/proc/stat", "utf8").split("\n", 1)[0].trim().split(/\s+/);
    return Number(fields[8] ?? 0) * USER_HZ_MS;
  } catch {
    return 0;
  }
}

/** CPU time the processes have used, in ms over all their threads (0 for one that has ended). */
function cpuMs(pids) {
  let ms = 0;
  for (const pid of pids) {
    try {
      const fields = statFields(pid);
      ms += (Number(fields[11]) + Number(fields[12])) * USER_HZ_MS;
    } catch {
      // the process ended while it was read
    }
  }
  return ms;
}

// CPU time used so far by the application's processes, the page's, and this test's.
function cpuNow(appPids, pagePids) {
  const test = process.cpuUsage();
  return { app: cpuMs(appPids), page: cpuMs(pagePids), test: Math.round((test.user + test.system) / 1000) };
}

/** Their resident bytes. */
export function pageMemory(appPids) {
  return memoryOf(pageProcesses(appPids));
}

function memoryOf(pids) {
  let bytes = 0;
  for (const pid of pids) {
    try {
      const rss = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (rss) bytes += Number(rss[1]) * 1024;
    } catch {
      // the process ended while it was read
    }
  }
  return bytes;
}

// The page's own view of the same time: a timer due every 5 ms, and the longest
// it waited. A script answer far slower than that was held outside the page's
// thread (the driver, the application's process).
const PAGE_TIMER = `
  clearInterval(window.__zeltHeldTimer);
  window.__zeltHeld = 0;
  let last = performance.now();
  window.__zeltHeldTimer = setInterval(() => {
    const now = performance.now();
    window.__zeltHeld = Math.max(window.__zeltHeld, Math.round(now - last));
    last = now;
  }, 5);`;
const PAGE_HELD = "clearInterval(window.__zeltHeldTimer); return window.__zeltHeld ?? null;";

/**
 * Runs `work` while watching the page: its memory every 100 ms, and a script
 * sent each 100 ms, timed until it comes back. Memory past the limit fails at
 * once and ends the page's process (one growing without bound would take the
 * machine's memory); a window silent for a minute fails too. Resolves to the
 * peak memory, the slowest script answer (the longest hold), the CPU time
 * the host took while that answer was awaited and what the application's
 * processes, the page's and this test used meanwhile (a hold in which none
 * was busy was a wait), and the longest the page's own timer waited (null when
 * the page was loaded anew meanwhile).
 */
export async function watched(driver, appPids, work) {
  await driver.executeScript(PAGE_TIMER);
  let peak = 0;
  let slowest = 0;
  let stolenDuringSlowest = 0;
  let cpuDuringSlowest = { app: 0, page: 0, test: 0 };
  // The page's processes as the last memory sample found them (a crashed page is replaced).
  let pages = pageProcesses(appPids);
  let done = false;
  let fail;
  const breached = new Promise((_, reject) => {
    fail = (e, kill) => {
      for (const pid of kill ? pageProcesses(appPids) : []) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
      reject(e);
    };
  });
  // A breach after the work has ended is met by the last race, or by nothing.
  breached.catch(() => {});
  const sample = () => {
    pages = pageProcesses(appPids);
    const bytes = memoryOf(pages);
    peak = Math.max(peak, bytes);
    if (bytes > MEMORY_LIMIT) fail(new Error(`the page's process holds ${(bytes / 1024 ** 2).toFixed(0)} MiB`), true);
  };
  const memory = setInterval(sample, SAMPLE_MS);
  const responsive = (async () => {
    while (!done) {
      const sent = Date.now();
      const stolenBefore = stolenMs();
      const watchedPages = pages;
      const cpuBefore = cpuNow(appPids, watchedPages);
      let timer;
      const late = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`the window did not answer a script within ${GIVE_UP_MS} ms`)), GIVE_UP_MS);
      });
      try {
        await Promise.race([driver.executeScript("return 1"), late]);
      } catch (e) {
        fail(e, false);
        return;
      } finally {
        clearTimeout(timer);
      }
      const took = Date.now() - sent;
      if (took > slowest) {
        slowest = took;
        stolenDuringSlowest = stolenMs() - stolenBefore;
        const cpuAfter = cpuNow(appPids, watchedPages);
        cpuDuringSlowest = {
          app: cpuAfter.app - cpuBefore.app,
          page: cpuAfter.page - cpuBefore.page,
          test: cpuAfter.test - cpuBefore.test,
        };
      }
      await new Promise((r) => setTimeout(r, SAMPLE_MS));
    }
  })();
  try {
    await Promise.race([work(), breached]);
  } finally {
    done = true;
    clearInterval(memory);
    // Work shorter than one interval is measured too, never reported as 0 bytes.
    sample();
  }
  await Promise.race([responsive, breached]);
  const pageHeld = await driver.executeScript(PAGE_HELD);
  return { peak, slowest, stolenDuringSlowest, cpuDuringSlowest, pageHeld };
}
