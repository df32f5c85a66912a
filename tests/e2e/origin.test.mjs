// The page's origin: every route answers with the interface under a strict
// content policy, foreign frames and scripts get nothing from the bridge, and
// addresses meant for a new window leave through the system's handler when the
// user asked for them.
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { invoke, startApp } from "./lib/harness.mjs";
import { TIMEOUT } from "./lib/timing.mjs";
import { findWindows, waitFor, xdotool } from "./lib/x11.mjs";

// A desktop entry that records the addresses it is asked to open, made the
// handler of web and mail addresses in a private XDG home.
async function fakeUrlHandler(dir) {
  const log = path.join(dir, "opened.txt");
  const script = path.join(dir, "record-url");
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  await mkdir(path.join(dir, "data/applications"), { recursive: true });
  await mkdir(path.join(dir, "config"), { recursive: true });
  await writeFile(
    path.join(dir, "data/applications/zelt-test-opener.desktop"),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n",
  );
  await writeFile(
    path.join(dir, "config/mimeapps.list"),
    "[Default Applications]\n" + ["http", "https", "mailto"].map((s) => `x-scheme-handler/${s}=zelt-test-opener.desktop`).join("\n") + "\n",
  );
  return {
    env: { XDG_DATA_HOME: path.join(dir, "data"), XDG_CONFIG_HOME: path.join(dir, "config") },
    opened: async () => (await readFile(log, "utf8").catch(() => "")).split("\n").filter(Boolean),
  };
}

describe("origin", () => {
  let app;
  let home;
  let handler;
  before(async () => {
    home = await mkdtemp(path.join(tmpdir(), "zelt-opener-"));
    handler = await fakeUrlHandler(home);
    app = await startApp({ env: handler.env });
  });
  after(async () => {
    await app?.stop();
    await rm(home, { recursive: true, force: true });
  });

  it("answers deep routes and missing files with index.html", async () => {
    const answers = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      Promise.all(["/", "/dashboard/settings", "/assets/x.js", "/index.html"].map(async (p) => {
        const r = await fetch(p);
        return { status: r.status, type: r.headers.get("content-type"),
                 cors: r.headers.get("access-control-allow-origin"), body: await r.text() };
      })).then(done, (e) => done(String(e)));`);
    const [root, ...others] = answers;
    assert.equal(root.status, 200);
    assert.equal(root.type, "text/html");
    assert.equal(root.cors, "zelt://localhost");
    assert.match(root.body, /<div id="root">/);
    for (const other of others) assert.deepEqual(other, root);
  });

  it("shows the interface again after a reload on a deep route", async () => {
    await app.driver.get("zelt://localhost/dashboard/settings");
    await waitFor(() => app.driver.executeScript("return document.readyState === 'complete' && !!window.__ZELT__"));
    assert.equal(await app.driver.executeScript("return !!document.getElementById('root')"), true);
    assert.match((await invoke(app.driver, "greet", { name: "again" })).ok, /again/);
  });

  it("sends one strict content policy with every file", async () => {
    const answers = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      Promise.all(["/", "/dashboard/vault", "/icon.png", "/assets/x.js"].map(async (p) =>
        (await fetch(p)).headers.get("content-security-policy")))
        .then((policies) => done({ policies, local: window.__ZELT_CONFIG__.hosted.emulatorHost }), (e) => done(String(e)));`);
    const [policy, ...others] = answers.policies;
    for (const other of others) assert.equal(other, policy);
    const directives = Object.fromEntries(
      policy
        .split(";")
        .map((d) => d.trim().split(/\s+/))
        .map(([k, ...v]) => [k, v]),
    );
    assert.deepEqual(directives["script-src"], ["'self'"]);
    assert.deepEqual(directives["img-src"], ["'self'", "data:", "blob:"]);
    assert.match(answers.local, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.ok(directives["connect-src"].includes(answers.local), policy);
  });

  it("reports an injected inline script and refuses eval", async () => {
    const report = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      window.__inlineRan = false;
      document.addEventListener("securitypolicyviolation", (e) => {
        setTimeout(() => {
          let evaluated;
          try { evaluated = eval("'ran'"); } catch (error) { evaluated = error.name; }
          let made;
          try { made = new Function("return 'ran'")(); } catch (error) { made = error.name; }
          done({ directive: e.effectiveDirective, blocked: e.blockedURI, ran: window.__inlineRan, evaluated, made });
        }, 50);
      }, { once: true });
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.body.append(script);`);
    assert.deepEqual(report, { directive: "script-src-elem", blocked: "inline", ran: false, evaluated: "EvalError", made: "EvalError" });
  });

  it("loads no foreign frame and refuses a request without the page's token", async () => {
    const report = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      // A report of the previous test's blocked scripts can still arrive: wait for the frame's own.
      const onViolation = (e) => {
        if (e.effectiveDirective !== "frame-src") return;
        document.removeEventListener("securitypolicyviolation", onViolation);
        window.webkit.messageHandlers.zelt.postMessage({ cmd: "greet", args: JSON.stringify({ name: "intruder" }) })
          .then((v) => done({ directive: e.effectiveDirective, answer: v }),
                (error) => done({ directive: e.effectiveDirective, error: String(error.message) }));
      };
      document.addEventListener("securitypolicyviolation", onViolation);
      const frame = document.createElement("iframe");
      frame.src = "data:text/html,<p>foreign</p>";
      document.body.append(frame);`);
    assert.deepEqual(report, { directive: "frame-src", error: "request refused: not sent by the application's page" });
  });

  it("hands a _blank web link to the system's handler and stays on its page", async () => {
    const url = "https://example.com/blank-target";
    await app.driver.executeScript(
      `
      window.__samePage = true;
      const a = document.createElement("a");
      a.id = "ext"; a.href = arguments[0]; a.target = "_blank"; a.textContent = "external";
      a.style.cssText = "position:fixed;left:10px;bottom:10px;z-index:99999";
      document.body.append(a);`,
      url,
    );
    await (await app.driver.findElement({ id: "ext" })).click();
    const opened = await waitFor(
      async () => ((await handler.opened()).includes(url) ? handler.opened() : null),
      TIMEOUT,
      "the handler to receive the address",
    );
    assert.deepEqual(opened, [url]);
    assert.equal(await app.driver.executeScript("return window.__samePage === true"), true);
  });

  it("takes Ctrl- and Shift-clicks on links without a target and leaves plain clicks to the webview", async () => {
    const plain = "https://example.com/ctrl-click";
    await app.driver.executeScript(
      `
      window.__prevented = {};
      // Added after the page script's listener, so it sees what that one decided.
      window.addEventListener("click", (e) => {
        const a = e.composedPath().find((el) => el.tagName === "A");
        if (a) { window.__prevented[a.id] = e.defaultPrevented; if (a.id === "other") e.preventDefault(); }
      });
      for (const [id, href, target, bottom] of arguments[0]) {
        const a = document.createElement("a");
        a.id = id; a.href = href; a.textContent = id;
        if (target) a.target = target;
        a.style.cssText = "position:fixed;left:10px;z-index:99999;bottom:" + bottom + "px";
        document.body.append(a);
      }`,
      [
        ["plain", plain, "", 70],
        ["other", "https://example.com/plain-click", "", 100],
      ],
    );
    // WebDriver's clicks carry no modifier state here: use the real keyboard and pointer.
    const [id] = await findWindows("^ZELT - Security Dashboard$");
    const clickWith = async (key, element) => {
      const r = await (await app.driver.findElement({ id: element })).getRect();
      await xdotool("mousemove", "--window", id, Math.round(r.x + 5), Math.round(r.y + r.height / 2));
      await xdotool("keydown", key);
      await xdotool("click", 1);
      await xdotool("keyup", key);
    };
    await clickWith("ctrl", "plain");
    await waitFor(async () => (await handler.opened()).includes(plain), TIMEOUT, "the Ctrl-clicked address");
    // Alt-clicks belong to the window manager and Super is no Meta key to WebKit
    // under Xvfb, so the case left alone here is the plain click.
    await clickWith("shift", "other"); // taken like Ctrl
    await waitFor(() => app.driver.executeScript("return 'other' in window.__prevented"), TIMEOUT, "the Shift-click");
    const shifted = await app.driver.executeScript("return window.__prevented.other");
    await app.driver.executeScript("delete window.__prevented.other");
    const r = await (await app.driver.findElement({ id: "other" })).getRect();
    await xdotool("mousemove", "--window", id, Math.round(r.x + 5), Math.round(r.y + r.height / 2));
    await xdotool("click", 1);
    await waitFor(() => app.driver.executeScript("return 'other' in window.__prevented"), TIMEOUT, "the plain click");
    assert.equal(shifted, true);
    assert.deepEqual(await app.driver.executeScript("return window.__prevented"), { plain: true, other: false });
    assert.match(await app.driver.getCurrentUrl(), /^zelt:\/\/localhost\//);
  });

  it("leaves file: and javascript: links alone and keeps open_url inside its scope", async () => {
    assert.deepEqual(await invoke(app.driver, "plugin:opener|open_url", { url: "mailto:help@example.com" }), { ok: null });
    assert.deepEqual(await invoke(app.driver, "plugin:opener|open_url", { url: "javascript:alert(1)" }), {
      err: "Not allowed to open url javascript:alert(1)",
    });
    await app.driver.executeScript(`
      const a = document.createElement("a");
      a.id = "file"; a.href = "file:///etc/hostname"; a.target = "_blank"; a.textContent = "file";
      a.style.cssText = "position:fixed;left:10px;bottom:40px;z-index:99999";
      document.body.append(a);`);
    await (await app.driver.findElement({ id: "file" })).click();
    await waitFor(async () => (await handler.opened()).includes("mailto:help@example.com"), TIMEOUT, "the mail address");
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(
      (await handler.opened()).filter((u) => u.startsWith("file:")),
      [],
    );
  });

  it("opens nothing outside for a click or a window a script made", async () => {
    const made = ["https://example.com/script-click", "https://example.com/script-window"];
    const real = "https://example.com/after-script";
    await app.driver.executeScript(
      `
      const [click, win, real] = arguments[0];
      const a = document.createElement("a");
      a.href = click; a.target = "_blank";
      document.body.append(a);
      a.click();
      a.remove();
      window.open(win, "_blank");
      const b = document.createElement("a");
      b.id = "after"; b.href = real; b.target = "_blank"; b.textContent = "after";
      b.style.cssText = "position:fixed;left:10px;bottom:130px;z-index:99999";
      document.body.append(b);`,
      [...made, real],
    );
    // A real click afterwards reaches the handler, so the script's had their chance to arrive first.
    await (await app.driver.findElement({ id: "after" })).click();
    await waitFor(async () => (await handler.opened()).includes(real), TIMEOUT, "the user's click");
    await new Promise((r) => setTimeout(r, 300));
    const opened = await handler.opened();
    for (const url of made) assert.equal(opened.includes(url), false, url);
    assert.match(await app.driver.getCurrentUrl(), /^zelt:\/\/localhost\//);
  });
});
