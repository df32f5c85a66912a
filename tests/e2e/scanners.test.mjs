// The link and file scanner pages in the real window against the loopback
// scanning service and AI gateway: verdicts, detections, the AI card (its
// answer, and its failure line with the gateway unreachable), histories that
// survive a restart, a service error, a missing key, the Arabic page, and the
// layout at both sizes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { freePort, startApp } from "./lib/harness.mjs";
import { checkLayout, setLanguage } from "./lib/layout.mjs";
import { startFakeGateway, startFakeScanner } from "./lib/fakes.mjs";
import { PASSWORD, TIMEOUT, localCloudEnv, register, typeInto, visit } from "./lib/session.mjs";

// Each analysis is read after the back-end's 4-second poll interval.
const SCAN_TIMEOUT = 30_000;
const KEY = "0".repeat(64);

const engines = (flagged, clean) =>
  Object.fromEntries([
    ...Array.from({ length: flagged }, (_, i) => [`Engine${i + 1}`, { category: "malicious", result: `phishing.${i + 1}` }]),
    ...Array.from({ length: clean }, (_, i) => [`Safe${i + 1}`, { category: "harmless", result: "clean" }]),
  ]);
const analysis = (malicious, suspicious, results, reputation = 0) => ({
  data: {
    attributes: {
      status: "completed",
      stats: { malicious, suspicious, harmless: 60, undetected: 8 },
      results,
      reputation,
    },
  },
});

// textContent, not getText: WebKit's driver reads an ellipsised (overflow-hidden) element as empty.
const contentOf = (driver, element) => driver.executeScript("return arguments[0].textContent.trim()", element);
const text = async (driver, css) => contentOf(driver, await driver.wait(until.elementLocated(By.css(css)), SCAN_TIMEOUT));
const click = async (driver, css) => (await driver.wait(until.elementLocated(By.css(css)), TIMEOUT)).click();
const storedList = (driver, key) => driver.executeScript((k) => JSON.parse(localStorage.getItem(k) ?? "[]"), key);

async function waitForText(driver, css, expected, timeout = SCAN_TIMEOUT) {
  await driver.wait(
    async () => {
      const found = await driver.findElements(By.css(css));
      for (const element of found) if ((await contentOf(driver, element)).includes(expected)) return true;
      return false;
    },
    timeout,
    `"${expected}" never showed in ${css}`,
  );
}

/** After a restart the window opens signed in, or on the sign-in page; sign in there. */
async function signInAgain(driver, email) {
  const signedIn = By.css('[data-testid="dashboard-layout"]');
  const signInForm = By.css('input[name="email"]');
  await driver.wait(
    async () => (await driver.findElements(signedIn)).length + (await driver.findElements(signInForm)).length > 0,
    TIMEOUT,
    "neither the dashboard nor the sign-in page showed",
  );
  if ((await driver.findElements(signedIn)).length > 0) return;
  await typeInto(driver, "email", email);
  await typeInto(driver, "password", PASSWORD);
  await click(driver, 'button[type="submit"]');
  await driver.wait(until.elementLocated(signedIn), TIMEOUT);
}

async function scanLink(driver, url) {
  await typeInto(driver, "url", url);
  await click(driver, 'button[type="submit"]');
}

describe("link and file scanners", () => {
  let scanner, gateway, app, dir, profile, dialogs, knownFile, uploadFile, knownHash;
  const email = `scan-${Date.now()}@example.com`;
  let cloudPort;

  const appEnv = (extra = {}) =>
    localCloudEnv(cloudPort, {
      ZELT_SCANNER_BASE_URL: scanner.address,
      ZELT_SCANNER_API_KEY: KEY,
      ZELT_AI_GATEWAY_URL: gateway.address,
      ZELT_AI_GATEWAY_KEY: "test-gateway-key",
      ZELT_AUTOMATION_DIALOGS: dialogs,
      ...extra,
    });

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "zelt-scan-e2e-"));
    knownFile = path.join(dir, "known-report.pdf");
    uploadFile = path.join(dir, "fresh-tool.exe");
    await writeFile(knownFile, "a file the service has seen before\n");
    await writeFile(uploadFile, Buffer.alloc(1_572_864, 7));
    knownHash = createHash("sha256").update("a file the service has seen before\n").digest("hex");
    dialogs = path.join(dir, "dialogs.json");
    await writeFile(dialogs, JSON.stringify({ open: knownFile, save: null }));

    scanner = await startFakeScanner({
      "POST /urls": [
        { body: { data: { id: "clean" } } },
        { body: { data: { id: "bad" } } },
        { body: { data: { id: "script" } } },
        { status: 401, body: '{"error":{"code":"WrongCredentialsError"}}' },
        { body: { data: { id: "bad" } } },
      ],
      "GET /analyses/clean": [{ body: analysis(0, 0, engines(0, 3), 12) }],
      "GET /analyses/bad": [{ body: analysis(6, 0, engines(6, 2), -3) }],
      "GET /analyses/script": [{ body: analysis(0, 0, {}) }],
      [`GET /files/${knownHash}`]: [
        {
          body: {
            data: {
              attributes: {
                meaningful_name: "known-report.pdf",
                size: 36,
                last_analysis_stats: { malicious: 0, suspicious: 0, harmless: 40, undetected: 20 },
                last_analysis_results: {},
              },
            },
          },
        },
      ],
      "POST /files": [{ body: { data: { id: "upload" } } }],
      "GET /analyses/upload": [{ body: analysis(0, 1, { Sniffer: { category: "suspicious", result: "Riskware" } }) }],
    });
    gateway = await startFakeGateway([{ content: ["This link ", "is **flagged** by ", "six engines."], gapMs: 20 }]);
    cloudPort = await freePort();
    // A profile of our own, so it outlives the first window for the restart.
    profile = path.join(dir, "profile");
    await mkdir(profile);
    app = await startApp({ dataDir: profile, env: appEnv() });
    await register(app.driver, email, "Sam");
  });

  after(async () => {
    await app?.stop();
    await scanner?.stop();
    await gateway?.stop();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it("holds back an address without a scheme with its own message", async () => {
    const { driver } = app;
    await visit(driver, "/dashboard/link-scanner");
    await scanLink(driver, "example.com");
    assert.match(await text(driver, '[data-testid="malformed-url"]'), /full web address/);
    assert.equal((await driver.findElements(By.css('[data-testid="link-result"]'))).length, 0);
  });

  it("shows a clean link as safe, with its AI analysis", async () => {
    const { driver } = app;
    await scanLink(driver, "https://clean.example/");
    assert.equal(await text(driver, '[data-testid="verdict-title"]'), "SAFE TO GO!");
    const target = await driver.findElement(By.css('[data-testid="scanned-target"]'));
    assert.equal(await target.getTagName(), "a");
    assert.equal(await target.getAttribute("href"), "https://clean.example/");
    assert.equal(await target.getAttribute("rel"), "noopener noreferrer");
    assert.equal(await text(driver, '[data-testid="risk-level"]'), "Perfectly Safe");
    assert.equal(await text(driver, '[data-testid="reputation"]'), "+12");
    await waitForText(driver, '[data-testid="scan-ai-answer"]', "six engines.");
  });

  it("shows a malicious link with its detections and the AI answer", async () => {
    const { driver } = app;
    await click(driver, '[data-testid="close-result"]');
    await scanLink(driver, "https://bad.example/login");
    assert.equal(await text(driver, '[data-testid="verdict-title"]'), "DANGER DETECTED!");
    assert.equal(await text(driver, '[data-testid="risk-level"]'), "High Risk");
    assert.equal(await text(driver, '[data-testid="flags-vendors"]'), "6 Flags / 8 Vendors");
    assert.equal(await text(driver, '[data-testid="reputation"]'), "-3");
    const rows = await driver.findElements(By.css('[data-testid="detection-table"] tbody tr'));
    assert.equal(rows.length, 8);
    assert.equal(await rows[0].getAttribute("data-flagged"), "true");
    await waitForText(driver, '[data-testid="scan-ai-answer"]', "This link is flagged by six engines.");
    assert.equal(await text(driver, '[data-testid="scan-ai-answer"] strong'), "flagged");
  });

  it("shows a scanned address that is no web address as text, and a service error in the page", async () => {
    const { driver } = app;
    await scanLink(driver, "javascript:alert(1)");
    await waitForText(driver, '[data-testid="verdict-title"]', "SAFE TO GO!");
    const target = await driver.findElement(By.css('[data-testid="scanned-target"]'));
    assert.equal(await target.getTagName(), "span");
    assert.equal(await contentOf(driver, target), "javascript:alert(1)");

    await scanLink(driver, "https://refused.example/");
    assert.equal(
      await text(driver, '[data-testid="error-text"]'),
      'API error when submitting URL: {"error":{"code":"WrongCredentialsError"}}',
    );
    const stored = await storedList(driver, "zelt_link_history");
    assert.deepEqual(
      stored.map((entry) => [entry.url, entry.status]),
      [
        ["javascript:alert(1)", "clean"],
        ["https://bad.example/login", "malicious"],
        ["https://clean.example/", "clean"],
      ],
    );
  });

  it("scans a file the service knows by its hash", async () => {
    const { driver } = app;
    await visit(driver, "/dashboard/file-scanner");
    await click(driver, '[data-testid="pick-file"]');
    assert.equal(await text(driver, '[data-testid="verdict-title"]'), "TOTALLY SAFE!");
    assert.equal(await text(driver, '[data-testid="scanned-target"]'), "known-report.pdf");
    assert.equal(await text(driver, '[data-testid="file-hash"]'), knownHash);
    assert.equal(await text(driver, '[data-testid="file-size"]'), "0.00 MB");
    assert.ok(await driver.findElement(By.css('[data-testid="clean-whistle"]')));
    assert.equal((await driver.findElements(By.css('[data-testid="safety-panel"]'))).length, 0);
  });

  it("uploads a file the service does not know and shows the safety panel", async () => {
    const { driver } = app;
    await click(driver, '[data-testid="close-result"]');
    await writeFile(dialogs, JSON.stringify({ open: uploadFile, save: null }));
    await click(driver, '[data-testid="pick-file"]');
    assert.equal(await text(driver, '[data-testid="verdict-title"]'), "STAY ALERT...");
    assert.equal(await text(driver, '[data-testid="scanned-target"]'), "fresh-tool.exe");
    assert.equal(await text(driver, '[data-testid="file-size"]'), "1.50 MB");
    assert.ok(await driver.findElement(By.css('[data-testid="safety-panel"]')));
    await waitForText(driver, '[data-testid="scan-ai-answer"]', "six engines.");
  });

  it("holds its shape at both sizes, in both themes and languages", async () => {
    const { driver } = app;
    const fileProblems = await checkLayout(driver, "file-scanner-result", {
      ready: (d) => d.wait(until.elementLocated(By.css('[data-testid="file-result"]')), TIMEOUT),
    });
    await click(driver, '[data-testid="close-result"]');
    const pickProblems = await checkLayout(driver, "file-scanner", {
      ready: (d) => d.wait(until.elementLocated(By.css('[data-testid="file-history"]')), TIMEOUT),
    });
    await visit(driver, "/dashboard/link-scanner");
    const historyProblems = await checkLayout(driver, "link-scanner", {
      ready: (d) => d.wait(until.elementLocated(By.css('[data-testid="link-history"]')), TIMEOUT),
    });
    // A history row scans again; the result is looked at with the AI card in view.
    await click(driver, 'li:nth-child(2) > [data-testid="history-row"]');
    const resultProblems = await checkLayout(driver, "link-scanner-result", {
      ready: async (d) => {
        const card = await d.wait(until.elementLocated(By.css('[data-testid="scan-ai-answer"]')), SCAN_TIMEOUT);
        await d.executeScript((el) => el.scrollIntoView({ block: "center" }), card);
      },
    });
    assert.deepEqual([...fileProblems, ...pickProblems, ...historyProblems, ...resultProblems], []);
  });

  it("keeps both histories across a restart; the AI card says when the gateway is unreachable", async () => {
    await app.stop();
    const deadGateway = `http://127.0.0.1:${await freePort()}/api/v1/chat/completions`;
    app = await startApp({ dataDir: profile, env: appEnv({ ZELT_AI_GATEWAY_URL: deadGateway }) });
    const { driver } = app;
    await signInAgain(driver, email);
    await visit(driver, "/dashboard/file-scanner");
    const fileRows = By.css('[data-testid="file-history"] [data-testid="history-row"]');
    await driver.wait(async () => (await driver.findElements(fileRows)).length === 2, TIMEOUT, "the file history is gone");
    assert.match(await contentOf(driver, (await driver.findElements(fileRows))[0]), /fresh-tool\.exe/);

    await visit(driver, "/dashboard/link-scanner");
    const linkRows = By.css('[data-testid="link-history"] [data-testid="history-row"]');
    await driver.wait(async () => (await driver.findElements(linkRows)).length === 4, TIMEOUT, "the link history is gone");
    await click(driver, 'li:nth-child(1) > [data-testid="history-row"]');
    await waitForText(driver, '[data-testid="verdict-title"]', "DANGER DETECTED!");
    await waitForText(driver, '[data-testid="scan-ai-analysis"] [role="alert"]', "AI analysis unavailable. Please try again later.");
  });

  it("says so when the scanning key is missing", async () => {
    await app.stop();
    app = await startApp({ dataDir: profile, env: appEnv({ ZELT_SCANNER_API_KEY: "" }) });
    const { driver } = app;
    await signInAgain(driver, email);
    await visit(driver, "/dashboard/link-scanner");
    await driver.wait(until.elementLocated(By.css('[data-testid="link-history"]')), TIMEOUT);
    await scanLink(driver, "https://nokey.example/");
    assert.equal(await text(driver, '[data-testid="error-text"]'), "VirusTotal API key is not configured. Please add it to the settings.");
  });

  it("speaks Arabic, right to left", async () => {
    const { driver } = app;
    await setLanguage(driver, "ar");
    await visit(driver, "/dashboard/link-scanner");
    await waitForText(driver, "h1", "فاحص الروابط", TIMEOUT);
    assert.equal(await driver.executeScript(() => document.documentElement.dir), "rtl");
    await waitForText(driver, '[data-testid="link-history"]', "5 سجلات محفوظة", TIMEOUT);
    await setLanguage(driver, "en");
  });
});
