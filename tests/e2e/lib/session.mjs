// Shared steps of the interface's end-to-end tests: moving between pages and
// signing up through the real registration page against the embedded service.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, until } from "selenium-webdriver";
import { SCREENSHOT_DIR } from "./layout.mjs";

import { TIMEOUT } from "./timing.mjs";

export { TIMEOUT };
export const PASSWORD = "correct horse battery";

export const pathOf = async (driver) => new URL(await driver.getCurrentUrl()).pathname;

export async function waitForPath(driver, path) {
  let last;
  try {
    await driver.wait(async () => (last = await pathOf(driver)) === path, TIMEOUT);
  } catch (cause) {
    const shot = join(SCREENSHOT_DIR, `stuck-${Date.now()}.png`);
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    writeFileSync(shot, await driver.takeScreenshot(), "base64");
    // What the document held, for a stuck start that a screenshot shows only as blank.
    const held = await driver
      .executeScript(() => ({
        age: Math.round(performance.now()),
        ready: document.readyState,
        content: document.querySelector("[data-testid=app-content]")?.innerHTML.slice(0, 200) ?? null,
        fetched: performance.getEntriesByType("resource").length,
      }))
      .catch((e) => e.name);
    throw new Error(`the window did not reach ${path}: it stayed at ${last} (${shot}; ${JSON.stringify(held)})`, { cause });
  }
}

/**
 * A client-side visit, as a link in the interface would make it: the entry
 * has a key of its own and the next index, as the router's links write them.
 * A keyless entry would read as the very entry the window started on.
 */
export async function visit(driver, path) {
  await driver.executeScript((p) => {
    const idx = (window.history.state?.idx ?? 0) + 1;
    window.history.pushState({ usr: null, key: Math.random().toString(36).slice(2, 10), idx }, "", p);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, path);
}

// The page itself: inside the dashboard the child of its page box, else the top-level page.
const PAGE = "[data-testid=dashboard-page] > *, [data-testid=app-content] > :not([data-testid=dashboard-layout])";

/**
 * Waits until a page, not a loading state, is what the window shows. While the
 * next page's code or texts are fetched, the last page stays in the document,
 * hidden, beside the loading state; its fields match the same selectors.
 */
export async function waitForPage(driver) {
  await driver.wait(
    () =>
      driver.executeScript((selector) => {
        if (document.querySelector("[data-testid=loading-screen], [data-testid=page-loading]")) return false;
        const pages = [...document.querySelectorAll(selector)];
        return pages.length > 0 && pages.every((page) => getComputedStyle(page).display !== "none");
      }, PAGE),
    TIMEOUT,
    "the window kept showing a loading state",
  );
}

/**
 * Visits and waits until the page of the path has replaced the previous one:
 * pages load lazily, so the old page's elements linger for a moment.
 */
export async function open(driver, path) {
  if ((await pathOf(driver)) !== path) {
    const [previous] = await driver.findElements(By.css(PAGE));
    await visit(driver, path);
    await waitForPath(driver, path);
    if (previous) await driver.wait(until.stalenessOf(previous), TIMEOUT);
  }
  await waitForPage(driver);
}

export async function typeInto(driver, name, text) {
  const input = await driver.wait(until.elementLocated(By.css(`input[name="${name}"]`)), TIMEOUT);
  await input.clear();
  await input.sendKeys(text);
}

/**
 * Clicks an element wholly in view, as a user scrolls to it. The driver leaves a partly
 * shown element where it is and presses its middle, which the frame's edge (or a tip's
 * band beneath the page) may cut.
 */
export async function pressInView(driver, element) {
  await driver.executeScript((e) => e.scrollIntoView({ block: "center" }), element);
  await element.click();
}

/**
 * Registers through the page and waits for the dashboard layout. With `noTipDue`, no tip
 * is due right after: one would show for 8 s in a band beneath the page, and a page
 * scrolled to its end moves under a click when the band goes.
 */
export async function register(driver, email, name = "Ada", { noTipDue = false } = {}) {
  await open(driver, "/register");
  if (noTipDue) await driver.executeScript(() => localStorage.setItem("zelt-rivo-last-tip", String(Date.now())));
  await typeInto(driver, "email", email);
  await typeInto(driver, "displayName", name);
  await typeInto(driver, "password", PASSWORD);
  await typeInto(driver, "confirmPassword", PASSWORD);
  await (await driver.findElement(By.css('input[name="terms"] + span'))).click();
  await (await driver.findElement(By.css('button[type="submit"]'))).click();
  await waitForPath(driver, "/dashboard");
  await driver.wait(until.elementLocated(By.css('[data-testid="dashboard-layout"]')), TIMEOUT);
}

/** The environment that runs the window against the embedded account service. */
export function localCloudEnv(port, extra = {}) {
  return { ZELT_LOCAL_CLOUD_PORT: String(port), ZELT_HOSTED_MODE: "local", LANGUAGE: "en_US", LANG: "en_US.UTF-8", ...extra };
}

export const PROJECT = "zelt-local";

/** Signs in to the embedded account service with its key: { base, uid, idToken }. */
export async function signInToCloud(port, key, email, password = PASSWORD) {
  const base = `http://127.0.0.1:${port}`;
  const signedIn = await fetch(`${base}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=${key}`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email, password, returnSecureToken: true }),
  }).then((r) => r.json());
  if (!signedIn.idToken) throw new Error(`signing in as ${email}: ${JSON.stringify(signedIn)}`);
  return { base, uid: signedIn.localId, idToken: signedIn.idToken };
}

/**
 * Talks to the embedded account service as the given account, the way the
 * window does: { uid, getDocument(path), setDocument(path, fields) }, where
 * path is below users/{uid} ("progress/data") and fields are plain values
 * (strings, numbers, booleans). The service wants the installation's key,
 * which it keeps in the app's data folder.
 */
export async function cloudAs(port, dataDir, email, password = PASSWORD) {
  const API_KEY = readFileSync(join(dataDir, "cloud-api.key"), "utf8").trim();
  const { base, uid, idToken } = await signInToCloud(port, API_KEY, email, password);
  const name = (p) => `projects/${PROJECT}/databases/(default)/documents/users/${uid}/${p}`;
  const headers = { "Content-Type": "application/json", Authorization: `Bearer ${idToken}` };
  const value = (v) =>
    typeof v === "number"
      ? Number.isInteger(v)
        ? { integerValue: String(v) }
        : { doubleValue: v }
      : typeof v === "boolean"
        ? { booleanValue: v }
        : { stringValue: String(v) };
  return {
    uid,
    async setDocument(p, fields) {
      const body = { fields: Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, value(v)])) };
      const reply = await fetch(`${base}/v1/${name(p)}?key=${API_KEY}`, { method: "PATCH", headers, body: JSON.stringify(body) });
      if (!reply.ok) throw new Error(`writing ${p}: ${reply.status} ${await reply.text()}`);
    },
    async getDocument(p) {
      const [result] = await fetch(`${base}/v1/projects/${PROJECT}/databases/(default)/documents:batchGet?key=${API_KEY}`, {
        method: "POST",
        headers,
        body: JSON.stringify({ documents: [name(p)] }),
      }).then((r) => r.json());
      return result.found ?? null;
    },
  };
}

/** The calculator page's key labelled name (its aria-label, else its text). */
export function calculatorKey(driver, name) {
  return driver.executeScript(
    (n) =>
      [...document.querySelectorAll('[data-testid="calculator-page"] button')].find(
        (b) => (b.getAttribute("aria-label") ?? b.textContent) === n,
      ),
    name,
  );
}
