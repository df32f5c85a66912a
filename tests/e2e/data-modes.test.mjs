// What a session leaves in the data folder is its user's alone, in both modes:
// with the embedded service (local) and with a hosted project (remote, which
// has no network here, so its sign-in fails; the attempt still writes the
// page's storage). After the window closes, every folder is 0700 and every
// file 0600, the webview's store included. What the app writes at the user's
// own paths, and the programs it starts for the user, keep the user's umask.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { appProcesses, freePort, invoke, startApp } from "./lib/harness.mjs";
import { PASSWORD, TIMEOUT, localCloudEnv, open, register, typeInto, waitForPage, waitForPath } from "./lib/session.mjs";
import { waitFor } from "./lib/x11.mjs";

/** Every path below root whose mode is not 0700 (folder) or 0600 (file), with its mode. */
function widerThanPrivate(root) {
  const found = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const p = join(dir, name);
      const st = lstatSync(p);
      const mode = st.mode & 0o777;
      if (st.isDirectory()) {
        if (mode !== 0o700) found.push(`${p} ${mode.toString(8)}`);
        walk(p);
      } else if (st.isFile() && mode !== 0o600) {
        found.push(`${p} ${mode.toString(8)}`);
      }
    }
  };
  const mode = lstatSync(root).mode & 0o777;
  if (mode !== 0o700) found.push(`${root} ${mode.toString(8)}`);
  walk(root);
  return found;
}

/** pid and every process below it (WebKit's, inside their sandbox too). */
async function descendants(pid) {
  const parentOf = new Map();
  for (const entry of readdirSync("/proc").filter((e) => /^\d+$/.test(e))) {
    const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => "");
    if (stat) parentOf.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
  }
  const found = [pid];
  for (let grew = true; grew;) {
    grew = false;
    for (const [child, parent] of parentOf) if (found.includes(parent) && !found.includes(child)) (found.push(child), (grew = true));
  }
  return found;
}

/** Files the walk saw, so a session that wrote nothing cannot pass. */
function webviewFiles(root) {
  return readdirSync(join(root, "webview"), { recursive: true }).filter((p) => lstatSync(join(root, "webview", p)).isFile());
}

async function session(env, use) {
  const parent = mkdtempSync(join(tmpdir(), "zelt-e2e-modes-"));
  const dataDir = join(parent, "data");
  try {
    const app = await startApp({ dataDir, env: typeof env === "function" ? env(parent) : env });
    let processes = [];
    try {
      await use(app.driver, parent);
      processes = await descendants((await appProcesses(app.driverPid))[0]);
    } finally {
      await app.stop();
    }
    // WebKit's processes write their store until they end, after the window.
    await waitFor(() => processes.every((pid) => !existsSync(`/proc/${pid}`)), TIMEOUT, "the app's processes to end");
    assert.ok(webviewFiles(dataDir).length > 0, "the webview wrote nothing");
    assert.deepEqual(widerThanPrivate(dataDir), [], "paths readable by others");
  } finally {
    rmSync(parent, { recursive: true, force: true });
  }
}

describe("data folder modes", () => {
  it("local mode: registering and using the vault leave only private paths", async () => {
    await session(localCloudEnv(await freePort()), async (driver) => {
      await register(driver, `modes-${Date.now()}@example.com`);
      await open(driver, "/dashboard/vault");
    });
  });

  it("hosted mode: a sign-in attempt with remember-me leaves only private paths", async () => {
    await session({ ZELT_HOSTED_MODE: "remote", LANGUAGE: "en_US", LANG: "en_US.UTF-8" }, async (driver) => {
      await waitForPath(driver, "/login");
      await waitForPage(driver);
      await typeInto(driver, "email", "modes@example.com");
      await typeInto(driver, "password", PASSWORD);
      await (await driver.findElement(By.css('input[name="rememberMe"] + span'))).click();
      await (await driver.findElement(By.css('button[type="submit"]'))).click();
      await driver.wait(() => driver.executeScript(() => localStorage.getItem("zelt-remember-me") === "true"), TIMEOUT);
    });
  });

  it("a saved file, the terminal's shell and an opened program keep the user's umask", async () => {
    const userUmask = execFileSync("sh", ["-c", "umask"], { encoding: "utf8" }).trim();
    // A recorder made the mail handler of a home of its own; it notes its umask.
    const handlerHome = (parent) => {
      const script = join(parent, "record-umask");
      writeFileSync(script, `#!/bin/sh\numask > '${join(parent, "opened-umask")}'\n`, { mode: 0o755 });
      mkdirSync(join(parent, "xdg/applications"), { recursive: true });
      writeFileSync(
        join(parent, "xdg/applications/zelt-e2e-mail.desktop"),
        `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=x-scheme-handler/mailto;\n`,
      );
      writeFileSync(join(parent, "xdg/mimeapps.list"), "[Default Applications]\nx-scheme-handler/mailto=zelt-e2e-mail.desktop\n");
      writeFileSync(join(parent, "dialogs.json"), JSON.stringify({ save: join(parent, "chart.svg") }));
      return {
        ...localCloudEnv(0),
        XDG_DATA_HOME: join(parent, "xdg"),
        XDG_CONFIG_HOME: join(parent, "xdg"),
        ZELT_AUTOMATION_DIALOGS: join(parent, "dialogs.json"),
      };
    };
    await session(handlerHome, async (driver, parent) => {
      const saved = await invoke(driver, "save_diagram", {
        fileName: "chart.svg",
        contentBase64: Buffer.from("<svg/>").toString("base64"),
      });
      assert.deepEqual(saved, { ok: true });
      assert.equal((statSync(join(parent, "chart.svg")).mode & 0o777).toString(8), (0o666 & ~parseInt(userUmask, 8)).toString(8));

      await driver.executeScript(
        `window.__pty = ""; return window.__ZELT__.event.listen("pty-output", (e) => { window.__pty += e.payload; });`,
      );
      assert.deepEqual(await invoke(driver, "write_to_pty", { data: 'echo "mask-$(umask)"\n' }), { ok: null });
      await waitFor(() => driver.executeScript((m) => window.__pty.includes(m), `mask-${userUmask}`), TIMEOUT, "the shell's umask");

      assert.deepEqual(await invoke(driver, "plugin:opener|open_url", { url: "mailto:modes@example.com" }), { ok: null });
      const opened = join(parent, "opened-umask");
      await waitFor(() => existsSync(opened) && readFileSync(opened, "utf8").trim() !== "", TIMEOUT, "the opened program");
      assert.equal(readFileSync(opened, "utf8").trim(), userUmask);
    });
  });
});
