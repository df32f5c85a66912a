// The dashboard frame in the real window: signing in lands inside the layout,
// the sidebar reaches every route it lists, and the frame holds its shape at
// both window sizes, in both themes and languages.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { By, until } from "selenium-webdriver";
import { freePort, startApp } from "./lib/harness.mjs";
import { checkLayout } from "./lib/layout.mjs";
import { TIMEOUT, localCloudEnv, pathOf, register, visit, waitForPath } from "./lib/session.mjs";

const SIDEBAR_ROUTES = [
  "/dashboard/ai-agent",
  "/dashboard/link-scanner",
  "/dashboard/file-scanner",
  "/dashboard/metadata",
  "/dashboard/password-gen",
  "/dashboard/password-check",
  "/dashboard/encryption",
  "/dashboard/vault",
  "/dashboard/quiz-arena",
  "/dashboard/phishing-dojo",
  "/dashboard/scenario-simulator",
  "/dashboard/security-posture",
  "/dashboard/settings",
  "/dashboard",
];

describe("dashboard frame", () => {
  let app;

  before(async () => {
    app = await startApp({ env: localCloudEnv(await freePort()) });
    await register(app.driver, `frame-${Date.now()}@example.com`, "Ada");
  });

  after(async () => {
    await app?.stop();
  });

  it("greets the user in the header", async () => {
    const { driver } = app;
    const greeting = await driver.wait(until.elementLocated(By.css('[data-testid="header-greeting"]')), TIMEOUT);
    // The driver's visible-text reading misses text in this truncating box; the DOM has it.
    assert.equal(await driver.executeScript((e) => e.textContent, greeting), "Hey, Ada!");
  });

  it("reaches every route of the sidebar, each inside the layout", async () => {
    const { driver } = app;
    const sidebar = await driver.findElement(By.css("aside nav"));
    const links = await sidebar.findElements(By.css("a"));
    const targets = await Promise.all(links.map((link) => link.getAttribute("href")));
    assert.deepEqual(
      targets.map((href) => new URL(href).pathname).sort(),
      [...SIDEBAR_ROUTES].sort(),
      "the sidebar lists every dashboard route but the calculator",
    );
    for (const route of SIDEBAR_ROUTES) {
      await (await driver.findElement(By.css(`aside nav a[href="${route}"]`))).click();
      await waitForPath(driver, route);
      await driver.wait(until.elementLocated(By.css('[data-testid="dashboard-layout"]')), TIMEOUT);
    }
    await visit(driver, "/dashboard/calculator");
    await waitForPath(driver, "/dashboard/calculator");
    await driver.wait(until.elementLocated(By.css('[data-testid="dashboard-layout"]')), TIMEOUT);
  });

  it("opens the drawer on a narrow window and closes it on a tool link", async () => {
    const { driver } = app;
    await driver.manage().window().setRect({ width: 600, height: 700 });
    await driver.wait(async () => (await driver.executeScript(() => window.innerWidth)) <= 602, TIMEOUT);
    await (await driver.findElement(By.css('button[aria-label="Open menu"]'))).click();
    const drawer = await driver.wait(until.elementLocated(By.css('[data-testid="drawer"]')), TIMEOUT);
    // It slides in; click once it stands still.
    await driver.wait(async () => (await drawer.getRect()).x === 0, TIMEOUT, "the drawer did not open");
    await (await drawer.findElement(By.css('a[href="/dashboard/vault"]'))).click();
    await waitForPath(driver, "/dashboard/vault");
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="drawer"]'))).length === 0, TIMEOUT);
    await driver.manage().window().setRect({ width: 1200, height: 800 });
  });

  it("keeps the frame whole at both sizes, in both themes and languages", async () => {
    const { driver } = app;
    await visit(driver, "/dashboard/no-such-page");
    const problems = await checkLayout(driver, "frame", {
      ready: (d) => d.wait(until.elementLocated(By.css('[data-testid="dashboard-layout"] h1')), TIMEOUT),
    });
    assert.deepEqual(problems, []);
    assert.equal(await pathOf(driver), "/dashboard/no-such-page");
  });
});
