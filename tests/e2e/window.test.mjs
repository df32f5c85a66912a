// The main window as the window manager sees it: size, centring, minimum size,
// dragging from the drag region, maximise, resize events and the message box.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, it } from "node:test";
import { appProcesses, invoke, startApp, startAttachedApp } from "./lib/harness.mjs";
import { TIMEOUT } from "./lib/timing.mjs";
import { findWindows, geometry, screenSize, waitFor, xdotool } from "./lib/x11.mjs";

const run = promisify(execFile);
const TITLE = "^ZELT - Security Dashboard$";

describe("main window", () => {
  let app;
  let id;
  before(async () => {
    app = await startApp();
    [id] = await waitFor(
      async () => {
        const ids = await findWindows(TITLE);
        return ids.length ? ids : null;
      },
      TIMEOUT,
      "the main window",
    );
  });
  after(async () => {
    await app?.stop();
  });

  it("opens centred at 1200x800 without decorations", async () => {
    const screen = await screenSize();
    const g = await geometry(id);
    assert.deepEqual({ width: g.width, height: g.height }, { width: 1200, height: 800 });
    assert.ok(Math.abs(g.x - (screen.width - 1200) / 2) <= 2, `x ${g.x}`);
    assert.ok(Math.abs(g.y - (screen.height - 800) / 2) <= 2, `y ${g.y}`);
    assert.deepEqual(await invoke(app.driver, "plugin:window|is_decorated"), { ok: false });
    assert.deepEqual(await invoke(app.driver, "plugin:window|title"), { ok: "ZELT - Security Dashboard" });
  });

  it("gets the application's icon once the page has loaded", async () => {
    // What task bars and window switchers read. The window manager puts its own
    // 48-pixel stand-in there for a window that gives none.
    const sizes = async () =>
      [...(await run("xprop", ["-len", "1000000", "-id", id, "_NET_WM_ICON"])).stdout.matchAll(/Icon \((\d+) x (\d+)\)/g)].map(
        ([, width, height]) => `${width}x${height}`,
      );
    await waitFor(async () => (await sizes()).includes("32x32"), TIMEOUT, "the window's icon");
    assert.deepEqual(await sizes(), ["16x16", "24x24", "32x32", "48x48", "64x64", "256x256"]);
  });

  it("moves with a real press on the drag region and maximises on a double press", async () => {
    await app.driver.executeScript(`
      const bar = document.createElement("div");
      bar.setAttribute("data-zelt-drag-region", "");
      bar.style.cssText = "position:fixed;left:0;top:0;width:100%;height:40px;z-index:99999;background:#345";
      bar.innerHTML = '<span style="display:inline-block;width:50%;height:40px"></span><button id="inside" style="width:120px;height:40px;vertical-align:top">x</button>';
      document.body.append(bar);
      window.__pressed = false;
      document.addEventListener("mousedown", () => { window.__pressed = true; });`);
    const before = await geometry(id);
    await xdotool("mousemove", "--window", id, 200, 20);
    await xdotool("mousedown", 1);
    // The page asks the shell, the shell asks the window manager: on a busy
    // machine that takes a while, and a move before it would be lost. The shell
    // answers the page's requests in order, so once a later one is answered the
    // move has been asked for.
    await waitFor(() => app.driver.executeScript("return window.__pressed"), TIMEOUT, "the page to see the press");
    await invoke(app.driver, "plugin:window|is_maximized");
    await new Promise((r) => setTimeout(r, 1000));
    for (const step of [20, 40, 60, 80, 100]) await xdotool("mousemove", "--window", id, 200 + step, 20 + step);
    await xdotool("mouseup", 1);
    const moved = await waitFor(
      async () => {
        const g = await geometry(id);
        return g.x !== before.x || g.y !== before.y ? g : null;
      },
      TIMEOUT,
      "the window to move",
    );
    assert.ok(moved.x > before.x && moved.y > before.y, JSON.stringify({ before, moved }));

    // A control inside the region keeps its press: no move starts from it.
    await app.driver.executeScript(`window.__clicked = false;
      document.getElementById("inside").addEventListener("mousedown", () => { window.__clicked = true; });`);
    const button = await (await app.driver.findElement({ id: "inside" })).getRect();
    const still = await geometry(id);
    await xdotool("mousemove", "--window", id, Math.round(button.x + button.width / 2), Math.round(button.y + button.height / 2));
    await xdotool("mousedown", 1);
    await new Promise((r) => setTimeout(r, 200));
    await xdotool("mousemove", "--window", id, Math.round(button.x + button.width / 2 + 60), Math.round(button.y + 60));
    await xdotool("mouseup", 1);
    await new Promise((r) => setTimeout(r, 300));
    const after = await geometry(id);
    assert.deepEqual({ x: after.x, y: after.y }, { x: still.x, y: still.y });
    assert.equal(await app.driver.executeScript("return window.__clicked"), true);

    await xdotool("mousemove", "--window", id, 200, 20);
    await xdotool("click", "--repeat", 2, "--delay", 80, 1);
    await waitFor(async () => (await invoke(app.driver, "plugin:window|is_maximized")).ok === true, TIMEOUT, "maximise");
    await invoke(app.driver, "plugin:window|toggle_maximize");
    await waitFor(async () => (await invoke(app.driver, "plugin:window|is_maximized")).ok === false, TIMEOUT, "restore");
  });

  it("cannot be made smaller than 600x700, and reports its new size to listeners", async () => {
    await app.driver.executeScript(`
      window.__sizes = [];
      return window.__ZELT__.event.listen("zelt://resize", (e) => window.__sizes.push(e.payload));`);
    await xdotool("windowsize", id, 300, 300);
    await waitFor(async () => (await geometry(id)).width !== 1200, TIMEOUT, "the resize");
    const g = await geometry(id);
    assert.deepEqual({ width: g.width, height: g.height }, { width: 600, height: 700 });
    const sizes = await waitFor(() => app.driver.executeScript("return window.__sizes.length && window.__sizes"));
    assert.deepEqual(sizes.at(-1), { width: 600, height: 700 });

    await invoke(app.driver, "plugin:window|set_size", { value: { width: 1200, height: 800 } });
    await waitFor(async () => (await geometry(id)).width === 1200, TIMEOUT, "the size to come back");
  });

  it("shows alert as a message box without waiting for it", async () => {
    const took = await app.driver.executeScript(`
      const start = Date.now();
      alert("Saved to disk");
      window.__afterAlert = true;
      return Date.now() - start;`);
    assert.ok(took < 200, `alert held the script for ${took} ms`);
    assert.equal(await app.driver.executeScript("return window.__afterAlert"), true);
    const [box] = await waitFor(
      async () => {
        const ids = await findWindows("^ZELT$");
        return ids.length ? ids : null;
      },
      TIMEOUT,
      "the message box",
    );
    assert.ok(box);
    // The page keeps answering while the box is open.
    assert.match((await invoke(app.driver, "greet", { name: "still here" })).ok, /still here/);
  });
});

describe("a page whose process fails", () => {
  const pageProcesses = async (appPid) =>
    (await run("pgrep", ["-P", String(appPid), "-f", "WebKitWebProcess"]).catch(() => ({ stdout: "" }))).stdout
      .split("\n")
      .filter(Boolean)
      .map(Number);

  it("is loaded again in a new process, and the application still ends with its driver", async () => {
    const app = await startApp();
    const [appPid] = await appProcesses(app.driverPid);
    try {
      const [first] = await waitFor(async () => {
        const found = await pageProcesses(appPid);
        return found.length ? found : null;
      });
      process.kill(first, "SIGKILL");
      await waitFor(async () => (await pageProcesses(appPid)).some((pid) => pid !== first), TIMEOUT, "a new page process");
    } finally {
      await app.stop();
    }
    assert.throws(() => process.kill(appPid, 0), "the application outlived its driver");
  });

  const showsTheInterface = (app) =>
    app.executeScript("return !!window.__ZELT__ && !document.querySelector('[role=alert] form')").catch(() => false);
  const stoppedMessage = (app) =>
    waitFor(
      () => app.executeScript("return document.querySelector('[role=alert]')?.innerText").catch(() => null),
      TIMEOUT,
      "the window's message",
    );
  // Kills the process that holds the page and waits for the next one.
  async function killPage(app, what) {
    const [pid] = await waitFor(async () => {
      const found = await pageProcesses(app.pid);
      return found.length ? found : null;
    });
    process.kill(pid, "SIGKILL");
    await waitFor(async () => (await pageProcesses(app.pid)).some((p) => p !== pid), TIMEOUT, `a new process after ${what}`);
  }
  async function failUntilStopped(app) {
    for (let failure = 1; failure <= 4; failure++) {
      // Killed only once a process holds the page, so each kill is a failure of the page.
      await waitFor(() => showsTheInterface(app), TIMEOUT, `the page before failure ${failure}`);
      await killPage(app, `failure ${failure}`);
    }
    assert.match(await stoppedMessage(app), /The page stopped unexpectedly|توقّفت الصفحة فجأة/);
  }

  it("on its fourth failure within a minute, says so in the window, and its button loads the page again", async () => {
    // A failure of the page's process ends the driver's session, not the application.
    const app = await startAttachedApp();
    try {
      await failUntilStopped(app);
      assert.match(await stoppedMessage(app), /The page stopped unexpectedly/);
      // The stopped page's own process fails too: the window says so again.
      await killPage(app, "a failure while the window says that the page stopped");
      assert.match(await stoppedMessage(app), /The page stopped unexpectedly/);
      await (await app.driver()).findElement({ css: "[role=alert] button" }).click();
      await waitFor(() => showsTheInterface(app), TIMEOUT, "the page loaded again");
      assert.match((await invoke(await app.driver(), "greet", { name: "back again" })).ok, /back again/);
    } finally {
      await app.stop();
    }
  });

  for (const language of ["en", "ar"]) {
    it(`says so with a bar that moves the window and a close button that ends the application (${language})`, async () => {
      const app = await startAttachedApp({ env: { LANGUAGE: language } });
      try {
        await failUntilStopped(app);
        const [id] = await findWindows(TITLE);
        const before = await geometry(id);
        // On the screen, not the moving window: the whole window stays in sight.
        await xdotool("mousemove", before.x + 300, before.y + 20);
        await xdotool("mousedown", 1);
        await new Promise((r) => setTimeout(r, 500));
        for (const step of [20, 40, 60, 80, 100]) await xdotool("mousemove", before.x + 300 + step, before.y + 20 + step / 2);
        await xdotool("mouseup", 1);
        const moved = await waitFor(
          async () => {
            const g = await geometry(id);
            return g.x !== before.x || g.y !== before.y ? g : null;
          },
          TIMEOUT,
          "the window to move",
        );
        assert.ok(moved.x > before.x && moved.y > before.y, JSON.stringify({ before, moved }));

        // The close button ends the bar: on the right in English, on the left in Arabic.
        await xdotool("mousemove", "--window", id, language === "ar" ? 24 : moved.width - 24, 20);
        await xdotool("click", 1);
        const ended = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r(null), TIMEOUT))]);
        assert.deepEqual(ended, { code: 0, signal: null });
      } finally {
        await app.stop();
      }
    });
  }
});

describe("start-up", () => {
  // A start-up that waits on the FIFO fails here instead of holding the run.
  it("goes on with the defaults when the settings file is a FIFO nobody writes to", { timeout: 3 * TIMEOUT }, async () => {
    const dir = await mkdtemp(path.join(tmpdir(), "zelt-e2e-settings-"));
    const fifo = path.join(dir, "settings.json");
    await run("mkfifo", [fifo]);
    let app;
    try {
      app = await startApp({ env: { ZELT_SETTINGS: fifo } });
      assert.match((await invoke(app.driver, "greet", { name: "defaults" })).ok, /defaults/);
    } finally {
      await app?.stop();
      await rm(dir, { recursive: true, force: true });
    }
  });
});
