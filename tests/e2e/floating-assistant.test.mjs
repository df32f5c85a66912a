// The floating assistant in the real window never lies over a control of the
// page: its button keeps to a lane of its own and its tip shows beneath the
// page. The calculator takes clicks while a fresh tip shows; and on the
// calculator, the encryption page, the vault with a revealed password and the
// link scanner with a verdict, at both window sizes in both languages and
// themes, no control of the page, scrolled into view, meets the button's or
// the tip's box.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { freePort, startApp } from "./lib/harness.mjs";
import { startFakeGateway, startFakeScanner } from "./lib/fakes.mjs";
import { LANGUAGES, SCREENSHOT_DIR, SIZES, THEMES, setLanguage, setTheme, setWindowSize } from "./lib/layout.mjs";
import { TIMEOUT, calculatorKey, localCloudEnv, open, register, typeInto, visit } from "./lib/session.mjs";

const MASTER = "tidy walrus 42";
const byTestId = (id) => By.css(`[data-testid="${id}"]`);
const located = (driver, css) => driver.wait(until.elementLocated(By.css(css)), TIMEOUT);
const text = (driver, css) => driver.executeScript((s) => document.querySelector(s)?.textContent ?? null, css);

async function clickText(driver, label) {
  const control = await driver.wait(
    async () =>
      (await driver.findElements(By.xpath(`//*[self::button or self::a][contains(normalize-space(), ${JSON.stringify(label)})]`)))[0] ??
      false,
    TIMEOUT,
    `no control reads ${label}`,
  );
  await control.click();
}

/** Leaves the layout (the assistant page has no floating assistant) and comes back with a tip due at once. */
async function withFreshTip(driver, page) {
  await visit(driver, "/dashboard/ai-agent");
  await driver.wait(async () => (await driver.findElements(byTestId("rivo-button"))).length === 0, TIMEOUT);
  await driver.executeScript(() => localStorage.removeItem("zelt-rivo-last-tip"));
  await visit(driver, page);
  await located(driver, '[data-testid="rivo-tip"]');
}

/** A tip on the page as it stands: tips switched off and on again in the panel check at once. */
async function freshTipHere(driver) {
  await driver.executeScript(() => localStorage.removeItem("zelt-rivo-last-tip"));
  await (await located(driver, '[data-testid="rivo-button"]')).click();
  const toggle = '[data-testid="rivo-panel"] button[aria-pressed]';
  await (await located(driver, toggle)).click();
  await driver.wait(async () => (await (await located(driver, toggle)).getAttribute("aria-pressed")) === "false", TIMEOUT);
  await (await located(driver, toggle)).click();
  await (await located(driver, '[data-testid="rivo-button"]')).click();
  await driver.wait(async () => (await driver.findElements(byTestId("rivo-panel"))).length === 0, TIMEOUT);
  await located(driver, '[data-testid="rivo-tip"]');
}

// Runs in the page: every control of the page, each scrolled into view in turn,
// against the button's and the tip's boxes. A control counts only where its
// scroll area shows it.
function coveredControls() {
  const boxes = ["rivo-button", "rivo-tip"]
    .map((id) => document.querySelector(`[data-testid="${id}"]`))
    .filter(Boolean)
    .map((element) => [element.getAttribute("data-testid"), element.getBoundingClientRect()]);
  const content = document.querySelector('[data-testid="dashboard-content"]');
  const controls = document.querySelectorAll(
    '[data-testid="dashboard-content"] :is(button, input, select, textarea, a, [role="button"], [data-testid="verdict-panel"], [data-testid="login-password"])',
  );
  const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const found = [];
  const kept = content.scrollTop;
  for (const control of controls) {
    const style = getComputedStyle(control);
    if (style.display === "none" || style.visibility === "hidden") continue;
    control.scrollIntoView({ block: "nearest", inline: "nearest" });
    const own = control.getBoundingClientRect();
    const view = content.getBoundingClientRect();
    const shown = {
      left: Math.max(own.left, view.left),
      right: Math.min(own.right, view.right),
      top: Math.max(own.top, view.top),
      bottom: Math.min(own.bottom, view.bottom),
    };
    if (own.width === 0 || own.height === 0 || shown.right <= shown.left || shown.bottom <= shown.top) continue;
    for (const [id, box] of boxes) {
      if (meets(shown, box)) {
        const name = (control.getAttribute("aria-label") ?? control.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 40);
        found.push(`${id} covers ${control.tagName.toLowerCase()} "${name}"`);
      }
    }
  }
  content.scrollTop = kept;
  return found;
}

describe("the floating assistant beside the pages", () => {
  let app;
  let gateway;
  let scanner;

  before(async () => {
    gateway = await startFakeGateway([{ status: 200, content: ["Stay safe."], gapMs: 0 }]);
    scanner = await startFakeScanner({
      "POST /urls": [{ body: { data: { id: "bad" } } }],
      "GET /analyses/bad": [
        {
          body: {
            data: {
              attributes: {
                status: "completed",
                stats: { malicious: 3, suspicious: 0, harmless: 60, undetected: 8 },
                results: { Engine1: { category: "malicious", result: "phishing" } },
                reputation: -3,
              },
            },
          },
        },
      ],
    });
    const cloudPort = await freePort();
    app = await startApp({
      env: localCloudEnv(cloudPort, {
        ZELT_AI_GATEWAY_URL: gateway.address,
        ZELT_AI_GATEWAY_KEY: "test-key",
        ZELT_SCANNER_BASE_URL: scanner.address,
        ZELT_SCANNER_API_KEY: "0".repeat(64),
      }),
    });
    await register(app.driver, `rivo-${Date.now()}@example.com`, "Ada");
  });

  after(async () => {
    await app?.stop();
    await gateway?.stop();
    await scanner?.stop();
  });

  it("lets the calculator's keys take their clicks while a fresh tip shows", async () => {
    const { driver } = app;
    await setWindowSize(driver, SIZES[1]);
    await withFreshTip(driver, "/dashboard/calculator");
    await located(driver, '[data-testid="calculator-page"]');
    const key = (name) => calculatorKey(driver, name);
    // Pressed where a user would press them: at each key's middle, on whatever lies there.
    for (const name of ["2", "+", "3"]) {
      const { x, y } = await driver.executeScript(
        (k) => {
          const box = k.getBoundingClientRect();
          return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
        },
        await key(name),
      );
      await driver.actions().move({ x, y }).click().perform();
    }
    await driver.actions().sendKeys(Key.ENTER).perform();
    assert.equal(await text(driver, '[data-testid="calculator-display"]'), "5");
    assert.ok((await driver.findElements(byTestId("rivo-tip"))).length > 0, "the tip still showed while the keys were pressed");
  });

  it("covers no control of the calculator, encryption, vault or scanner pages at either size, in either language", async () => {
    const { driver } = app;
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    // A master password, one login, and a scan with its verdict, as the pages need them.
    await open(driver, "/dashboard/settings");
    await (await driver.wait(until.elementLocated(By.xpath("//button[@role='tab'][contains(., 'Security')]")), TIMEOUT)).click();
    await typeInto(driver, "newVaultPassword", MASTER);
    await typeInto(driver, "confirmVaultPassword", MASTER);
    await clickText(driver, "Set Up Vault Password");
    await driver.wait(until.elementLocated(byTestId("settings-status")), 60_000);
    await open(driver, "/dashboard/vault");
    await typeInto(driver, "masterPassword", MASTER);
    await (await located(driver, '[data-testid="vault-locked"] button[type="submit"]')).click();
    await located(driver, '[data-testid="vault-unlocked"]');
    await clickText(driver, "Add New!");
    await (await located(driver, '[data-testid="choose-login"]')).click();
    await typeInto(driver, "serviceSearch", "git");
    await (await located(driver, '[data-testid="service-github"]')).click();
    await typeInto(driver, "username", "ada@example.com");
    await typeInto(driver, "entryPassword", "a rather long secret for the tile 1234567");
    await clickText(driver, "Save It!");
    await located(driver, '[data-testid="login-tile"]');
    await driver.wait(async () => (await driver.findElements(byTestId("add-dialog"))).length === 0, TIMEOUT);
    await open(driver, "/dashboard/link-scanner");
    await typeInto(driver, "url", "https://bad.example/login");
    await (await located(driver, '[data-testid="link-scanner-page"] button[type="submit"]')).click();
    try {
      await driver.wait(until.elementLocated(byTestId("verdict-panel")), 30_000);
    } catch (e) {
      writeFileSync(path.join(SCREENSHOT_DIR, "rivo-scan-stuck.png"), await driver.takeScreenshot(), "base64");
      throw e;
    }

    const pages = [
      ["calculator", "/dashboard/calculator", '[data-testid="calculator-page"]'],
      ["encryption", "/dashboard/encryption", '[data-testid="encryption-page"] input[name="password"]'],
      ["vault", "/dashboard/vault", '[data-testid="login-tile"]'],
      ["link-scanner", "/dashboard/link-scanner", '[data-testid="link-scanner-page"]'],
    ];
    const problems = [];
    for (const size of SIZES) {
      await setWindowSize(driver, size);
      for (const language of LANGUAGES) {
        await setLanguage(driver, language);
        for (const theme of THEMES) {
          await setTheme(driver, theme);
          for (const [name, page, ready] of pages) {
            await open(driver, page);
            if (name === "vault") {
              await located(driver, '[data-testid="login-tile"], [data-testid="vault-locked"]');
              if ((await driver.findElements(byTestId("vault-locked"))).length > 0) {
                await typeInto(driver, "masterPassword", MASTER);
                await (await located(driver, '[data-testid="vault-locked"] button[type="submit"]')).click();
              }
            }
            await located(driver, ready);
            if (name === "vault") {
              // The master password stays held in memory while the layout lives; the tile shows its password.
              const reveal = await located(driver, '[data-testid="reveal-password"]');
              if ((await text(driver, '[data-testid="login-password"]')).includes("•")) await reveal.click();
              await driver.wait(async () => (await text(driver, '[data-testid="login-password"]')).includes("secret"), TIMEOUT);
            }
            if (name === "link-scanner") {
              // The last scan again, from the history, for its verdict.
              await (await located(driver, '[data-testid="history-row"]')).click();
              await driver.wait(until.elementLocated(byTestId("verdict-panel")), 30_000);
            }
            await freshTipHere(driver);
            const where = `${name} ${size.width}x${size.height} ${language} ${theme}`;
            writeFileSync(
              path.join(SCREENSHOT_DIR, `rivo-${name}-${size.width}x${size.height}-${language}-${theme}.png`),
              await driver.takeScreenshot(),
              "base64",
            );
            problems.push(...(await driver.executeScript(coveredControls)).map((p) => `${where}: ${p}`));
          }
        }
      }
    }
    await setLanguage(driver, "en");
    await setTheme(driver, "light");
    assert.deepEqual(problems, []);
  });
});
