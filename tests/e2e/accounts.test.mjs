// Accounts in the real window with the embedded local service: registration with
// its profile document, sign-out, remember-me across a restart, a refused sign-in
// and a password reset that reaches the outbox.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, until } from "selenium-webdriver";
import { freePort, startApp } from "./lib/harness.mjs";
import {
  PASSWORD,
  PROJECT,
  TIMEOUT,
  open,
  register,
  signInToCloud,
  typeInto,
  visit as go,
  waitForPage,
  waitForPath,
} from "./lib/session.mjs";

async function field(driver, name) {
  return driver.wait(until.elementLocated(By.css(`input[name="${name}"]`)), TIMEOUT);
}

async function submit(driver) {
  await (await driver.findElement(By.css('button[type="submit"]'))).click();
}

async function tick(driver, name) {
  // The native box is visually hidden; its drawn box beside it takes the click.
  await (await driver.findElement(By.css(`input[name="${name}"] + span`))).click();
}

async function signIn(driver, email, password, remember) {
  await waitForPath(driver, "/login");
  await waitForPage(driver);
  await typeInto(driver, "email", email);
  await typeInto(driver, "password", password);
  if (remember) await tick(driver, "rememberMe");
  await submit(driver);
}

async function logOut(driver) {
  const button = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Log Out']")), TIMEOUT);
  await button.click();
  await waitForPath(driver, "/login");
}

/** The installation's key of the local service, as the service keeps it and the page receives it. */
async function serviceKey(driver, dataDir) {
  const key = readFileSync(join(dataDir, "cloud-api.key"), "utf8");
  assert.match(key, /^zelt[A-Za-z0-9]{35}$/);
  assert.equal(await driver.executeScript(() => window.__ZELT_CONFIG__.hosted.web.apiKey), key);
  return key;
}

/** Reads a document straight from the local service, as its owner. */
async function readDocument(port, key, email, path) {
  const { base, uid, idToken } = await signInToCloud(port, key, email);
  const name = `projects/${PROJECT}/databases/(default)/documents/${path.replace("{uid}", uid)}`;
  const [result] = await fetch(`${base}/v1/projects/${PROJECT}/databases/(default)/documents:batchGet?key=${key}`, {
    method: "POST",
    headers: { "Content-Type": "text/plain", Authorization: `Bearer ${idToken}` },
    body: JSON.stringify({ documents: [name] }),
  }).then((r) => r.json());
  return { uid, document: result.found ?? null };
}

describe("accounts in the window", () => {
  let dataDir;
  let cloudPort;
  let app;
  const email = `ada-${Date.now()}@example.com`;

  const start = async () => {
    app = await startApp({
      dataDir,
      env: { ZELT_LOCAL_CLOUD_PORT: String(cloudPort), ZELT_HOSTED_MODE: "local", LANGUAGE: "en_US", LANG: "en_US.UTF-8" },
    });
    return app.driver;
  };
  const restart = async () => {
    await app.stop();
    return start();
  };

  before(async () => {
    dataDir = mkdtempSync(join(tmpdir(), "zelt-e2e-accounts-"));
    cloudPort = await freePort();
    await start();
  });

  after(async () => {
    await app?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  });

  it("registers, writes the profile document and lands on the dashboard", async () => {
    await register(app.driver, email, "Ada");
    const key = await serviceKey(app.driver, dataDir);
    // Without the key the service answers nobody who has no token.
    const anonymous = await fetch(`http://127.0.0.1:${cloudPort}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email, password: PASSWORD, returnSecureToken: true }),
    });
    assert.equal(anonymous.status, 403);
    const { uid, document } = await readDocument(cloudPort, key, email, "users/{uid}");
    assert.ok(document, "the profile document exists");
    assert.deepEqual(Object.keys(document.fields).sort(), ["createdAt", "displayName", "email", "role", "uid"]);
    assert.equal(document.fields.uid.stringValue, uid);
    assert.equal(document.fields.email.stringValue, email);
    assert.equal(document.fields.displayName.stringValue, "Ada");
    assert.equal(document.fields.role.stringValue, "user");
    assert.match(document.fields.createdAt.timestampValue, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z$/);
  });

  it("signs out to the sign-in page, and the dashboard then leads back there", async () => {
    const driver = app.driver;
    await logOut(driver);
    assert.equal(await driver.executeScript(() => localStorage.getItem("zelt-remember-me")), null);
    await go(driver, "/dashboard");
    await waitForPath(driver, "/login");
  });

  it("shows the sign-in error for a wrong password", async () => {
    const driver = app.driver;
    await signIn(driver, email, "not the password", false);
    const box = await driver.wait(until.elementLocated(By.css('[data-testid="auth-error"]')), TIMEOUT);
    assert.match(await box.getText(), /Hmm, that does not look right\. Try again!/);
    assert.equal(new URL(await driver.getCurrentUrl()).pathname, "/login");
    assert.equal(await driver.executeScript(() => localStorage.getItem("zelt-remember-me")), "false");
  });

  it("without remember-me, a restart shows the sign-in page", async () => {
    let driver = app.driver;
    await driver.navigate().refresh();
    await signIn(driver, email, PASSWORD, false);
    await waitForPath(driver, "/dashboard");
    driver = await restart();
    await waitForPath(driver, "/login");
    await field(driver, "email");
  });

  it("with remember-me, a restart goes straight to the dashboard", async () => {
    let driver = app.driver;
    await signIn(driver, email, PASSWORD, true);
    await waitForPath(driver, "/dashboard");
    driver = await restart();
    await driver.wait(until.elementLocated(By.css('[data-testid="dashboard-layout"]')), TIMEOUT);
    await waitForPath(driver, "/dashboard");
    await logOut(driver);
  });

  it("refuses a second account for the same address", async () => {
    const driver = app.driver;
    await open(driver, "/register");
    await typeInto(driver, "email", email);
    await typeInto(driver, "password", PASSWORD);
    await typeInto(driver, "confirmPassword", PASSWORD);
    await tick(driver, "terms");
    await submit(driver);
    const box = await driver.wait(until.elementLocated(By.css('[data-testid="auth-error"]')), TIMEOUT);
    assert.match(await box.getText(), /That email is already taken! Try another one/);
    assert.equal(new URL(await driver.getCurrentUrl()).pathname, "/register");
  });

  it("sends a reset mail to the outbox and confirms the address", async () => {
    const driver = app.driver;
    await open(driver, "/forgot-password");
    await typeInto(driver, "email", email);
    await submit(driver);
    const text = await driver.wait(until.elementLocated(By.css('[data-testid="reset-sent-text"]')), TIMEOUT);
    assert.equal(await (await text.findElement(By.css("strong"))).getText(), email);

    const outbox = join(dataDir, "outbox");
    const mails = readdirSync(outbox).filter((name) => name.endsWith(".eml"));
    assert.equal(mails.length, 1);
    assert.ok(readFileSync(join(outbox, mails[0]), "utf8").includes(email));
  });
});
