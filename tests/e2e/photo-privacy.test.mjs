// The photo metadata page in the real window, with the native dialogs answered
// from a script: a camera JPEG with a GPS position (its report, the map link,
// the cleaned copy), a PNG without EXIF, a picture the decoder refuses, a file
// that cannot be opened, the Arabic page, and the layout at both sizes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { freePort, invoke, repoRoot, startApp } from "./lib/harness.mjs";
import { checkLayout, setLanguage } from "./lib/layout.mjs";
import { TIMEOUT, localCloudEnv, register, visit } from "./lib/session.mjs";

const fixtures = path.join(repoRoot, "tests/e2e/fixtures");

const find = (driver, css) => driver.wait(until.elementLocated(By.css(css)), TIMEOUT);
// textContent, not getText: WebKit's driver reads an ellipsised (overflow-hidden) element as empty.
const contentOf = (driver, element) => driver.executeScript("return arguments[0].textContent.trim()", element);
const text = async (driver, css) => contentOf(driver, await find(driver, css));
const click = async (driver, css) => (await find(driver, css)).click();
const present = async (driver, css) => (await driver.findElements(By.css(css))).length > 0;

async function waitForText(driver, css, expected) {
  await driver.wait(
    async () => {
      for (const element of await driver.findElements(By.css(css))) if ((await contentOf(driver, element)).includes(expected)) return true;
      return false;
    },
    TIMEOUT,
    `"${expected}" never showed in ${css}`,
  );
}

/** The bytes of a JPEG APP1 segment holding EXIF. */
const EXIF_APP1 = Buffer.from([0xff, 0xe1]);
function hasExifSegment(bytes) {
  for (let at = bytes.indexOf(EXIF_APP1); at !== -1; at = bytes.indexOf(EXIF_APP1, at + 1)) {
    if (bytes.subarray(at + 4, at + 10).equals(Buffer.from("Exif\0\0", "binary"))) return true;
  }
  return false;
}

/**
 * Makes a recorder the system's browser for this run's throwaway home, so the
 * real opener hands it the map address instead of starting a browser.
 */
async function recordBrowserOpens(dir) {
  const log = path.join(dir, "opened.txt");
  const recorder = path.join(dir, "record-open.sh");
  await writeFile(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  await chmod(recorder, 0o755);
  const apps = path.join(process.env.XDG_DATA_HOME, "applications");
  await mkdir(apps, { recursive: true });
  const desktop = path.join(apps, "zelt-e2e-browser.desktop");
  await writeFile(desktop, `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\nMimeType=x-scheme-handler/https;\n`);
  const mimeapps = path.join(process.env.XDG_CONFIG_HOME, "mimeapps.list");
  await writeFile(mimeapps, "[Default Applications]\nx-scheme-handler/https=zelt-e2e-browser.desktop\n");
  return { log, undo: () => Promise.all([rm(desktop, { force: true }), rm(mimeapps, { force: true })]) };
}

describe("photo metadata page", () => {
  let app, dir, dialogs, camera, cleanedCopy, browser, openedLog;

  const answerDialogs = (open, save = null) => writeFile(dialogs, JSON.stringify({ open, save }));
  const dialogLog = async () =>
    (await readFile(`${dialogs}.log`, "utf8").catch(() => ""))
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line));

  async function pick(file) {
    await answerDialogs(file, cleanedCopy);
    if (await present(app.driver, '[data-testid="close-report"]')) await click(app.driver, '[data-testid="close-report"]');
    await click(app.driver, '[data-testid="pick-photo"]');
  }

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "zelt-photo-e2e-"));
    camera = path.join(dir, "camera-gps.jpg");
    await copyFile(path.join(fixtures, "camera-gps.jpg"), camera);
    cleanedCopy = path.join(dir, "camera-gps_cleaned.jpg");
    dialogs = path.join(dir, "dialogs.json");
    await answerDialogs(camera, cleanedCopy);
    browser = await recordBrowserOpens(dir);
    openedLog = browser.log;
    app = await startApp({ env: localCloudEnv(await freePort(), { ZELT_AUTOMATION_DIALOGS: dialogs }) });
    await register(app.driver, `photo-${Date.now()}@example.com`, "Pia");
    await visit(app.driver, "/dashboard/metadata");
  });

  after(async () => {
    await app?.stop();
    await browser?.undo();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it("reports a camera photo's secrets, its position and the map link", async () => {
    const { driver } = app;
    await click(driver, '[data-testid="pick-photo"]');
    assert.equal(await text(driver, '[data-testid="report-title"]'), "SECRETS FOUND!");
    assert.equal(await text(driver, '[data-testid="report-file-name"]'), "camera-gps.jpg");
    assert.ok(Number(await text(driver, '[data-testid="counter-secrets"]')) > 0);
    assert.equal(await text(driver, '[data-testid="counter-risks"]'), "3");
    assert.equal(await text(driver, '[data-testid="counter-status"]'), "Found");
    assert.equal(await text(driver, '[data-testid="gps-location"]'), "GPS Location Found");
    assert.equal(await text(driver, '[data-testid="gps-latitude"]'), "Latitude: 40 deg 26 min 46.302 sec N");
    await waitForText(driver, '[data-testid="card-camera"]', "Canon EOS 80D");
    await waitForText(driver, '[data-testid="card-settings"]', "f/2.8");

    const log = await dialogLog();
    assert.equal(log.at(-1).dialog, "open");
    assert.deepEqual(log.at(-1).request.filters, [{ name: "Image", extensions: ["png", "jpg", "jpeg"] }]);

    await click(driver, '[data-testid="view-on-map"]');
    await driver.wait(async () => (await readFile(openedLog, "utf8").catch(() => "")) !== "", TIMEOUT, "no browser was asked");
    const opened = (await readFile(openedLog, "utf8")).trim().split("\n");
    assert.equal(opened.length, 1);
    assert.match(opened[0], /^https:\/\/[^/]+\/maps\?q=40\.44619\d*,-79\.948862$/);
  });

  it("saves a cleaned copy without the EXIF block and keeps the scan's figures", async () => {
    const { driver } = app;
    await click(driver, '[data-testid="clean-photo"]');
    await waitForText(driver, '[data-testid="clean-success"]', "Photo cleaned successfully! All hidden metadata removed.");
    assert.equal(await text(driver, '[data-testid="report-title"]'), "CLEANED & SAFE!");
    assert.equal(await text(driver, '[data-testid="counter-risks"]'), "3");
    assert.equal(await text(driver, '[data-testid="counter-status"]'), "Clean");
    assert.equal(await present(driver, '[data-testid="view-on-map"]'), false);
    assert.equal(await present(driver, '[data-testid="report-tip"]'), false);

    const save = (await dialogLog()).at(-1);
    assert.equal(save.dialog, "save");
    assert.equal(save.request.defaultPath, "camera-gps_cleaned.jpg");
    assert.deepEqual(save.request.filters, [{ name: "Image", extensions: ["jpg"] }]);
    const original = await readFile(camera);
    const copy = await readFile(cleanedCopy);
    assert.equal(hasExifSegment(original), true);
    assert.equal(hasExifSegment(copy), false);
    const report = await invoke(driver, "scan_image_metadata", { path: cleanedCopy });
    assert.equal(report.ok.hasExif, false);

    await click(driver, '[data-testid="close-report"]');
    const rows = await driver.findElements(By.css('[data-testid="history-row"]'));
    assert.equal(rows.length, 1);
    assert.equal(await rows[0].getAttribute("data-status"), "cleaned");
  });

  it("shows a PNG without EXIF as clean, with only the basic cards", async () => {
    const { driver } = app;
    await pick(path.join(fixtures, "plain.png"));
    assert.equal(await text(driver, '[data-testid="report-title"]'), "PHOTO IS CLEAN!");
    assert.equal(await text(driver, '[data-testid="counter-secrets"]'), "0");
    assert.equal(await text(driver, '[data-testid="counter-risks"]'), "0");
    assert.equal(await text(driver, '[data-testid="counter-status"]'), "Safe");
    assert.equal(await (await find(driver, '[data-testid="clean-photo"]')).isEnabled(), false);
    assert.equal(await present(driver, '[data-testid="card-gps"]'), false);
    await waitForText(driver, '[data-testid="card-shape"]', "40");
  });

  it("shows a picture the decoder refuses with no size, and a file that cannot be opened as an error", async () => {
    const { driver } = app;
    const broken = path.join(dir, "broken.jpg");
    await writeFile(broken, "this is no picture at all");
    await pick(broken);
    await waitForText(driver, '[data-testid="card-shape"]', "Unknown MP");
    const shape = await text(driver, '[data-testid="card-shape"]');
    assert.match(shape, /Width\s*0Height/);
    assert.match(shape, /Height\s*0Quality/);

    await pick(path.join(dir, "missing.jpg"));
    await waitForText(driver, '[data-testid="error-text"]', "Failed to open file: ");
    assert.equal(await present(driver, '[data-testid="photo-pick-area"]'), true);
    await click(driver, '[data-testid="error-notice"] button');
    assert.equal(await present(driver, '[data-testid="error-notice"]'), false);
  });

  it("holds its shape at both sizes, in both themes and languages", async () => {
    const { driver } = app;
    const pickerProblems = await checkLayout(driver, "photo-metadata", {
      ready: (d) => d.wait(until.elementLocated(By.css('[data-testid="photo-history"]')), TIMEOUT),
    });
    await pick(camera);
    await find(driver, '[data-testid="photo-report"]');
    await click(driver, '[data-testid="toggle-advanced"]');
    const reportProblems = await checkLayout(driver, "photo-metadata-report", {
      ready: (d) => d.wait(until.elementLocated(By.css('[data-testid="card-extra"]')), TIMEOUT),
    });
    assert.deepEqual([...pickerProblems, ...reportProblems], []);
  });

  it("speaks Arabic", async () => {
    const { driver } = app;
    await setLanguage(driver, "ar");
    await waitForText(driver, "h1", "أسرار الصور");
    await waitForText(driver, '[data-testid="report-title"]', "تم العثور على أسرار!");
    await setLanguage(driver, "en");
  });
});
