// The interface's frame in the real window: redirects and guards, reload on a
// deep path, the language toggle with the page direction, the theme toggle,
// and the title bar's window buttons and drag region.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, until } from "selenium-webdriver";
import { freePort, invoke, startApp } from "./lib/harness.mjs";

import { TIMEOUT, pathOf, register as registerAs, visit, waitForPath } from "./lib/session.mjs";

const button = (driver, label) =>
  driver.wait(until.elementLocated(By.css(`header button[aria-label="${label}"], header button[title="${label}"]`)), TIMEOUT);

const rootState = (driver) =>
  driver.executeScript(() => ({
    dir: document.documentElement.dir,
    lang: document.documentElement.lang,
    dark: document.documentElement.classList.contains("dark"),
    light: document.documentElement.classList.contains("light"),
    language: localStorage.getItem("zelt-language"),
    theme: localStorage.getItem("zelt-ui-theme"),
  }));

async function maximised(driver) {
  const answer = await invoke(driver, "plugin:window|is_maximized", { label: "main" });
  return answer.ok;
}

const register = (driver, email) => registerAs(driver, email, "Grace");

describe("interface frame", () => {
  let app;
  let dataDir;

  before(async () => {
    dataDir = mkdtempSync(join(tmpdir(), "zelt-e2e-shell-"));
    app = await startApp({
      dataDir,
      env: {
        ZELT_LOCAL_CLOUD_PORT: String(await freePort()),
        ZELT_HOSTED_MODE: "local",
        LANGUAGE: "en_US",
        LANG: "en_US.UTF-8",
      },
    });
  });

  after(async () => {
    await app?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  });

  it("leads / and every dashboard path to the sign-in page while signed out", async () => {
    const { driver } = app;
    await waitForPath(driver, "/login");
    for (const path of ["/", "/dashboard", "/dashboard/vault"]) {
      await visit(driver, path);
      await waitForPath(driver, "/login");
    }
  });

  it("switches to Arabic right to left, mirrors the title bar, and back", async () => {
    const { driver } = app;
    const before = await rootState(driver);
    assert.equal(before.dir, "ltr");
    assert.match(before.lang, /^en/);

    await (await button(driver, "العربية")).click();
    await driver.wait(async () => (await rootState(driver)).dir === "rtl", TIMEOUT);
    const arabic = await rootState(driver);
    assert.equal(arabic.lang, "ar");
    assert.equal(arabic.language, "ar");
    assert.equal(await (await button(driver, "English")).getText(), "EN");
    const [brand, close] = await driver.executeScript(() => [
      document.querySelector("header img").getBoundingClientRect().left,
      document.querySelector('header button[aria-label="Close"]').getBoundingClientRect().left,
    ]);
    assert.ok(brand > close, "the brand moves to the right and the close button to the left");
    const heading = await driver.findElement(By.css("h1, h2")).getText();
    assert.match(heading, /[\u0600-\u06FF]/, "the page texts are Arabic");

    await (await button(driver, "English")).click();
    await driver.wait(async () => (await rootState(driver)).dir === "ltr", TIMEOUT);
    assert.equal((await rootState(driver)).language, "en");
  });

  it("toggles the theme on the root element and remembers the choice", async () => {
    const { driver } = app;
    const start = await rootState(driver);
    assert.notEqual(start.dark, start.light, "exactly one theme class");
    await (await button(driver, "Toggle theme")).click();
    await driver.wait(async () => (await rootState(driver)).dark === start.light, TIMEOUT);
    const toggled = await rootState(driver);
    assert.equal(toggled.theme, toggled.dark ? "dark" : "light");
    await driver.navigate().refresh();
    await driver.wait(async () => (await rootState(driver)).dark === toggled.dark, TIMEOUT);
  });

  it("follows the window's maximised state from its button and from a double-click on the bar", async () => {
    const { driver } = app;
    await (await button(driver, "Maximize")).click();
    await driver.wait(until.elementLocated(By.css('header button[aria-label="Restore"]')), TIMEOUT);
    assert.equal(await maximised(driver), true);

    await (await button(driver, "Restore")).click();
    await driver.wait(until.elementLocated(By.css('header button[aria-label="Maximize"]')), TIMEOUT);
    assert.equal(await maximised(driver), false);

    // The bar outside the controls is the drag region: a double-click maximises.
    const bar = await driver.findElement(By.css("header[data-zelt-drag-region]"));
    await driver.actions().move({ origin: bar, x: -100, y: 0 }).doubleClick().perform();
    await driver.wait(until.elementLocated(By.css('header button[aria-label="Restore"]')), TIMEOUT);
    await (await button(driver, "Restore")).click();
    await driver.wait(until.elementLocated(By.css('header button[aria-label="Maximize"]')), TIMEOUT);
  });

  it("hands signed-in users to the dashboard and shows the not-found page below it", async () => {
    const { driver } = app;
    await register(driver, `grace-${Date.now()}@example.com`);
    for (const path of ["/", "/login", "/register", "/forgot-password"]) {
      await visit(driver, path);
      await waitForPath(driver, "/dashboard");
    }
    await visit(driver, "/dashboard/no-such-tool");
    const heading = await driver.wait(until.elementLocated(By.xpath("//h1[normalize-space()='Page Not Found']")), TIMEOUT);
    assert.ok(heading);
    await (await driver.findElement(By.xpath("//button[normalize-space()='Go Back']"))).click();
    await waitForPath(driver, "/dashboard");
  });

  it("starts the interface again at a deep path after a reload", async () => {
    const { driver } = app;
    await visit(driver, "/dashboard/settings");
    await driver.navigate().refresh();
    await waitForPath(driver, "/dashboard/settings");
    await button(driver, "Close");
    await driver.wait(until.elementLocated(By.css('[data-testid="dashboard-layout"]')), TIMEOUT);
    await driver.wait(until.elementLocated(By.xpath("//h1[normalize-space()='Settings']")), TIMEOUT);
  });

  it("minimises the window from its button", async () => {
    const { driver } = app;
    await (await button(driver, "Minimize")).click();
    await driver.wait(
      async () => (await invoke(driver, "plugin:window|is_minimized", { label: "main" })).ok === true,
      TIMEOUT,
      "the window did not minimise",
    );
  });

  it("closes the window from its button", async () => {
    const { driver } = app;
    const close = await button(driver, "Close");
    // The session may end with the window, before the click is answered.
    await close.click().catch(() => undefined);
    await driver.wait(
      async () => {
        try {
          return (await driver.getAllWindowHandles()).length === 0;
        } catch {
          return true;
        }
      },
      TIMEOUT,
      "the window stayed open",
    );
  });
});
