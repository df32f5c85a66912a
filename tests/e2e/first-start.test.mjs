// A newcomer's first minutes in the real window, on the embedded account
// service: a page load while the window is still starting, the forms' own
// messages, the password reset end to end, emoji, the title bar and the
// language of a machine without a locale.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdir, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { PNG } from "pngjs";
import { By, Key, until } from "selenium-webdriver";
import { freePort, startApp } from "./lib/harness.mjs";
import { SCREENSHOT_DIR, checkLayout, setLanguage } from "./lib/layout.mjs";
import { PASSWORD, TIMEOUT, localCloudEnv, open, pathOf, typeInto, waitForPage, waitForPath } from "./lib/session.mjs";

const byTestId = (id) => By.css(`[data-testid="${id}"]`);

/** Clicks the form's button once it can take the click (a message sliding in under a field can move it). */
async function submit(driver) {
  await driver.wait(
    async () => {
      try {
        const button = await driver.findElement(By.css('form button[type="submit"]'));
        await driver.executeScript((b) => b.scrollIntoView({ block: "center" }), button);
        await button.click();
        return true;
      } catch (error) {
        if (["ElementNotInteractableError", "ElementClickInterceptedError", "StaleElementReferenceError"].includes(error.name))
          return false;
        throw error;
      }
    },
    TIMEOUT,
    "the form's button never took the click",
  );
}

async function tick(driver, name) {
  await (await driver.findElement(By.css(`input[name="${name}"] + span`))).click();
}

/** The message the page shows under a field (tied to it by aria-describedby). */
async function fieldMessage(driver, name) {
  return driver.wait(
    async () =>
      driver.executeScript((n) => {
        const input = document.querySelector(`input[name="${n}"]`);
        const id = input?.getAttribute("aria-describedby");
        return (id && document.getElementById(id)?.textContent) || "";
      }, name),
    TIMEOUT,
    `no message under ${name}`,
  );
}

async function registerThroughPage(driver, email) {
  await typeInto(driver, "email", email);
  await typeInto(driver, "displayName", "Ada");
  await typeInto(driver, "password", PASSWORD);
  await typeInto(driver, "confirmPassword", PASSWORD);
  await tick(driver, "terms");
  await submit(driver);
  await driver.wait(until.elementLocated(byTestId("dashboard-layout")), TIMEOUT, "registration never reached the dashboard");
  await waitForPath(driver, "/dashboard");
}

async function logOut(driver) {
  const button = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Log Out']")), TIMEOUT);
  await button.click();
  await waitForPath(driver, "/login");
}

async function signIn(driver, email, password) {
  await waitForPath(driver, "/login");
  await waitForPage(driver);
  await typeInto(driver, "email", email);
  await typeInto(driver, "password", password);
  await submit(driver);
}

/**
 * Makes a recorder the system's handler of folders in a private XDG home, so
 * revealing a folder records its address instead of starting a file manager.
 */
async function recordFolderOpens(dir) {
  const log = path.join(dir, "opened.txt");
  const script = path.join(dir, "record-folder");
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  await mkdir(path.join(dir, "data/applications"), { recursive: true });
  await mkdir(path.join(dir, "config"), { recursive: true });
  await writeFile(
    path.join(dir, "data/applications/zelt-e2e-files.desktop"),
    `[Desktop Entry]\nType=Application\nName=Files\nExec=${script} %u\nMimeType=inode/directory;\n`,
  );
  await writeFile(path.join(dir, "config/mimeapps.list"), "[Default Applications]\ninode/directory=zelt-e2e-files.desktop\n");
  return {
    env: { XDG_DATA_HOME: path.join(dir, "data"), XDG_CONFIG_HOME: path.join(dir, "config") },
    opened: async () => (await readFile(log, "utf8").catch(() => "")).split("\n").filter(Boolean),
  };
}

async function mailsIn(outbox) {
  const names = (await readdir(outbox)).filter((name) => name.endsWith(".eml")).sort();
  return Promise.all(names.map((name) => readFile(path.join(outbox, name), "utf8")));
}

/**
 * Pixels of an element's box in a screenshot of the window that are clearly
 * coloured (not grey): a colour emoji has many, a drawn box none.
 */
async function colouredPixels(driver, element) {
  const png = PNG.sync.read(Buffer.from(await driver.takeScreenshot(), "base64"));
  const { x, y, width, height, scale } = await driver.executeScript((el) => {
    const r = el.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height, scale: window.devicePixelRatio };
  }, element);
  let count = 0;
  for (let row = Math.floor(y * scale); row < Math.min(png.height, (y + height) * scale); row += 1)
    for (let col = Math.floor(x * scale); col < Math.min(png.width, (x + width) * scale); col += 1) {
      const i = (row * png.width + col) * 4;
      const [r, g, b] = png.data.subarray(i, i + 3);
      if (Math.max(r, g, b) - Math.min(r, g, b) > 60) count += 1;
    }
  return count;
}

describe("the first minutes", () => {
  let app;
  let home;
  let folders;
  let cloudPort;
  const email = `newcomer-${Date.now()}@example.com`;

  before(async () => {
    home = await mkdtemp(path.join(tmpdir(), "zelt-e2e-first-"));
    folders = await recordFolderOpens(home);
    cloudPort = await freePort();
    app = await startApp({ env: localCloudEnv(cloudPort, folders.env) });
  });

  after(async () => {
    await app?.stop();
    await rm(home, { recursive: true, force: true });
  });

  it("loads the page again while starting up, then registers, signs out and signs in", async () => {
    const { driver } = app;
    // At once, before the sign-in page has been drawn: a second document replaces the first.
    await driver.get("zelt://localhost/register");
    await driver.wait(until.elementLocated(By.css('input[name="confirmPassword"]')), TIMEOUT, "the registration page never came");
    await registerThroughPage(driver, email);
    await logOut(driver);
    await signIn(driver, email, PASSWORD);
    await driver.wait(until.elementLocated(byTestId("dashboard-layout")), TIMEOUT);
    // And once more with an account signed in.
    await driver.navigate().refresh();
    await driver.wait(until.elementLocated(byTestId("dashboard-layout")), TIMEOUT);
    await logOut(driver);
  });

  it("never takes Tab focus into the title bar, whose labels stay English", async () => {
    const { driver } = app;
    await setLanguage(driver, "ar");
    const body = await driver.findElement(By.css("body"));
    for (let i = 0; i < 12; i += 1) {
      await body.sendKeys(Key.TAB);
      assert.equal(await driver.executeScript(() => Boolean(document.activeElement?.closest("header"))), false, `tab ${i + 1}`);
    }
    const labels = await driver.executeScript(() =>
      [...document.querySelector("header").querySelectorAll("button")].map((b) => b.getAttribute("aria-label") ?? b.title),
    );
    assert.deepEqual(labels, ["English", "Toggle theme", "Minimize", "Maximize", "Close"]);
    await setLanguage(driver, "en");
  });

  for (const language of ["en", "ar"]) {
    it(`answers an empty sign-in and a malformed address with the page's own messages (${language})`, async () => {
      const { driver } = app;
      await setLanguage(driver, language);
      const texts = {
        en: {
          email: "Oops! We need your email 📧",
          password: "Do not forget your password! 🔒",
          invalid: "Hmm, that email does not look quite right 🤔",
        },
        ar: { email: "نحتاج إلى بريدك الإلكتروني 📧", password: "لا تنسَ كلمة المرور! 🔒", invalid: "صيغة البريد الإلكتروني غير صحيحة 🤔" },
      }[language];
      await open(driver, "/login");
      await submit(driver);
      assert.equal(await fieldMessage(driver, "email"), texts.email);
      assert.equal(await fieldMessage(driver, "password"), texts.password);

      await typeInto(driver, "email", "ada@");
      await typeInto(driver, "password", "whatever");
      await submit(driver);
      assert.equal(await fieldMessage(driver, "email"), texts.invalid);
      assert.equal(await pathOf(driver), "/login");

      await open(driver, "/register");
      await typeInto(driver, "email", "ada@");
      await tick(driver, "terms");
      await submit(driver);
      assert.equal(await fieldMessage(driver, "email"), texts.invalid);

      await open(driver, "/forgot-password");
      await typeInto(driver, "email", "ada@");
      await submit(driver);
      assert.equal(await fieldMessage(driver, "email"), texts.invalid);
      // Addresses and passwords read left to right in the Arabic page too.
      const direction = await driver.executeScript(() => getComputedStyle(document.querySelector('input[name="email"]')).direction);
      assert.equal(direction, "ltr");
      await setLanguage(driver, "en");
    });
  }

  it("resets the password through the outbox: the mail, a refused 11-character password, then the new one", async () => {
    const { driver, dataDir } = app;
    const outbox = path.join(dataDir, "outbox");
    await open(driver, "/forgot-password");
    await typeInto(driver, "email", email);
    await submit(driver);
    const note = await driver.wait(until.elementLocated(byTestId("reset-outbox")), TIMEOUT);
    assert.equal(await (await note.findElement(By.css("code"))).getText(), outbox);
    await (await note.findElement(By.css("button"))).click();
    await driver.wait(async () => (await folders.opened()).length > 0, TIMEOUT, "the folder was never shown");
    const [shown] = await folders.opened();
    assert.equal(shown.startsWith("file:") ? decodeURIComponent(new URL(shown).pathname) : shown, dataDir);

    const [mail] = await mailsIn(outbox);
    assert.match(mail, /^Content-Language: en\r$/m);
    const link = /http:\/\/127\.0\.0\.1:\d+\/__\/auth\/action\?\S*oobCode=([A-Za-z0-9_-]+)\S*lang=en/.exec(mail);
    assert.ok(link, mail);
    const page = await fetch(link[0]).then((r) => r.text());
    assert.match(page, /minlength="12"/);
    const post = (newPassword) =>
      fetch(new URL("/__/auth/action", link[0]), {
        method: "POST",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: new URLSearchParams({ mode: "resetPassword", oobCode: link[1], newPassword, lang: "en" }),
      }).then((r) => r.text());
    assert.match(await post("Abcdefghi1!"), /Use at least 12 characters\./);
    const fresh = "a brand new one";
    assert.match(await post(fresh), /Password changed/);

    await open(driver, "/login");
    await signIn(driver, email, PASSWORD);
    await driver.wait(until.elementLocated(byTestId("auth-error")), TIMEOUT);
    await signIn(driver, email, fresh);
    await driver.wait(until.elementLocated(byTestId("dashboard-layout")), TIMEOUT);
    await logOut(driver);
  });

  it("writes the reset mail in the language of the page that asked", async () => {
    const { driver, dataDir } = app;
    const outbox = path.join(dataDir, "outbox");
    const before = (await mailsIn(outbox)).length;
    await setLanguage(driver, "ar");
    await open(driver, "/login");
    await open(driver, "/forgot-password");
    await typeInto(driver, "email", email);
    await submit(driver);
    await driver.wait(until.elementLocated(byTestId("reset-outbox")), TIMEOUT);
    const mails = await mailsIn(outbox);
    assert.equal(mails.length, before + 1);
    const mail = mails.find((m) => m.includes("Content-Language: ar"));
    assert.ok(mail, "an Arabic mail");
    assert.match(mail, /lang=ar/);
    assert.match(mail, /اتبع هذا الرابط/);
    await setLanguage(driver, "en");
  });

  it("draws emoji in colour, not as empty boxes", async () => {
    const { driver } = app;
    await open(driver, "/login");
    await driver.executeScript(() => {
      for (const [id, text] of [
        ["emoji", "👋🚀"],
        ["box", "\u{10FFFD}\u{10FFFD}"],
      ]) {
        const probe = document.createElement("span");
        probe.id = `probe-${id}`;
        probe.textContent = text;
        probe.style.cssText =
          "position:fixed;top:60px;left:20px;z-index:99999;font-size:48px;line-height:1;color:#000;background:#fff;padding:4px";
        if (id === "box") probe.style.top = "140px";
        document.body.append(probe);
      }
    });
    try {
      // This file may run first, before any other made the folder.
      await mkdir(SCREENSHOT_DIR, { recursive: true });
      await writeFile(path.join(SCREENSHOT_DIR, "first-emoji-probe.png"), await driver.takeScreenshot(), "base64");
      const emoji = await colouredPixels(driver, await driver.findElement(By.id("probe-emoji")));
      const box = await colouredPixels(driver, await driver.findElement(By.id("probe-box")));
      assert.equal(box, 0, "the empty-box glyph has no colour");
      assert.ok(emoji > 500, `the emoji drew ${emoji} coloured pixels`);
      // The page's own text: the heading's wave.
      const heading = await colouredPixels(driver, await driver.findElement(By.css("h1")));
      assert.ok(heading > 100, `the heading's emoji drew ${heading} coloured pixels`);
    } finally {
      await driver.executeScript(() => document.querySelectorAll("[id^=probe-]").forEach((el) => el.remove()));
    }
  });

  it("offers a way back from the rules and the privacy page opened from the registration page", async () => {
    const { driver } = app;
    for (const link of ["/terms", "/privacy"]) {
      await open(driver, "/login");
      await open(driver, "/register");
      const anchor = await driver.wait(
        until.elementLocated(By.css(`[data-testid="terms-line"] a[href="${link}"]`)),
        TIMEOUT,
        `no link to ${link}`,
      );
      await anchor.click();
      await waitForPath(driver, link);
      const back = await driver.wait(until.elementLocated(byTestId("legal-back")), TIMEOUT, `no way back from ${link}`);
      await back.click();
      await waitForPath(driver, "/register");
    }
  });

  it("lays the signed-out pages out at both sizes, in both themes and languages", async () => {
    const { driver } = app;
    const problems = [];
    await open(driver, "/login");
    await submit(driver);
    problems.push(
      ...(await checkLayout(driver, "first-login-errors", {
        ready: (d) => d.wait(until.elementLocated(By.css('[role="alert"]')), TIMEOUT),
      })),
    );
    await open(driver, "/register");
    await typeInto(driver, "password", "Abcdefghi1!");
    await typeInto(driver, "confirmPassword", "Abcdefghi1");
    problems.push(...(await checkLayout(driver, "first-register")));
    await open(driver, "/forgot-password");
    await typeInto(driver, "email", email);
    await submit(driver);
    await driver.wait(until.elementLocated(byTestId("reset-outbox")), TIMEOUT);
    problems.push(...(await checkLayout(driver, "first-reset-sent")));
    assert.deepEqual(problems, []);
  });
});

describe("a machine without a locale", () => {
  let app;
  before(async () => {
    app = await startApp({
      env: localCloudEnv(await freePort(), { LANG: "C.UTF-8", LANGUAGE: "", LC_ALL: "C.UTF-8" }),
    });
  });
  after(async () => app?.stop());

  it("starts in English and keeps no language of the system's", async () => {
    const { driver } = app;
    await driver.wait(until.elementLocated(By.css('input[name="email"]')), TIMEOUT);
    const state = await driver.executeScript(() => ({
      lang: document.documentElement.lang,
      dir: document.documentElement.dir,
      stored: localStorage.getItem("zelt-language"),
      system: [...navigator.languages, navigator.language],
      heading: document.querySelector("h1")?.textContent,
    }));
    assert.equal(state.lang, "en", JSON.stringify(state));
    assert.equal(state.dir, "ltr");
    assert.equal(state.stored, "en");
    assert.equal(state.heading, "Welcome Back! 👋");
  });
});
