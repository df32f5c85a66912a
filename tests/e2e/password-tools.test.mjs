// The encryption page, the password maker and the password tester in the real
// window: a message locked and unlocked (and a wrong password's message), each
// length preset, a rated password with the AI gateway's attack narrative, and
// each page's layout in both languages and themes.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { By, until } from "selenium-webdriver";
import { freePort, startApp } from "./lib/harness.mjs";
import { startFakeGateway } from "./lib/fakes.mjs";
import { checkLayout, setLanguage } from "./lib/layout.mjs";
import { TIMEOUT, localCloudEnv, open, register } from "./lib/session.mjs";

const byTestId = (id) => By.css(`[data-testid="${id}"]`);
const NARRATIVE = [
  "ASSESSMENT: This password mixes every kind of character.",
  "ATTACK: I start with a dictionary and then try every combination.",
  "RESULT: I gave up long before I got anywhere.",
  "TIP: Make it a few characters longer for extra safety.",
].join("\n");

async function clickText(driver, text) {
  const button = await driver.wait(
    async () => {
      const found = await driver.findElements(By.xpath(`//button[contains(normalize-space(), ${JSON.stringify(text)})]`));
      return found[0] ?? false;
    },
    TIMEOUT,
    `no button reads ${text}`,
  );
  await button.click();
}

async function fill(driver, css, text) {
  const field = await driver.wait(until.elementLocated(By.css(css)), TIMEOUT);
  await field.clear();
  await field.sendKeys(text);
}

describe("password tools in the window", () => {
  let app;
  let gateway;

  before(async () => {
    gateway = await startFakeGateway([
      { status: 200, content: [NARRATIVE.slice(0, 40), NARRATIVE.slice(40)] },
      // A four-character password's narrative fails, for the card's failure line.
      { when: "(do NOT guess it): 4 chars", status: 500, pieces: ['{"error":{"message":"gateway down"}}'] },
    ]);
    app = await startApp({
      env: localCloudEnv(await freePort(), { ZELT_AI_GATEWAY_URL: gateway.address, ZELT_AI_GATEWAY_KEY: "test-gateway-key" }),
    });
    await register(app.driver, `tools-${Date.now()}@example.com`, "Ada");
  });

  after(async () => {
    await app?.stop();
    await gateway?.stop();
  });

  it("locks a message, and unlocks it only with its password", async () => {
    const { driver } = app;
    await open(driver, "/dashboard/encryption");
    // (The driver cannot type characters beyond the first plane, such as emoji.)
    const message = "Meet me at the lighthouse — مرحبا";
    await fill(driver, 'textarea[name="message"]', message);
    await fill(driver, 'input[name="password"]', "  spaced pass  ");
    assert.match(await (await driver.findElement(byTestId("strength-hint"))).getText(), /Super strong/);
    await clickText(driver, "Lock My Message!");
    const output = await driver.wait(until.elementLocated(byTestId("encryption-output")), TIMEOUT);
    const code = await output.getText();
    assert.match(code, /^[A-Za-z0-9+/]+=*$/);
    assert.match(await (await driver.findElement(byTestId("encryption-result"))).getText(), /Message Locked!/);

    await (await driver.findElement(byTestId("mode-decrypt"))).click();
    await fill(driver, 'textarea[name="message"]', code);
    await fill(driver, 'input[name="password"]', "spaced pass");
    await clickText(driver, "Unlock It!");
    const error = await driver.wait(until.elementLocated(byTestId("encryption-error")), TIMEOUT);
    assert.equal(await error.getText(), "Decryption failed — wrong password or corrupted data");
    assert.deepEqual(
      await checkLayout(driver, "encryption-error", { ready: (d) => d.wait(until.elementLocated(byTestId("encryption-error")), TIMEOUT) }),
      [],
    );

    await fill(driver, 'input[name="password"]', "  spaced pass  ");
    await clickText(driver, "Unlock It!");
    const opened = await driver.wait(until.elementLocated(byTestId("encryption-output")), TIMEOUT);
    assert.equal(await opened.getText(), message);
    assert.match(await (await driver.findElement(byTestId("encryption-result"))).getText(), /Message Unlocked!/);
  });

  it("keeps the encryption page's layout", async () => {
    const { driver } = app;
    await clickText(driver, "New Message");
    await (await driver.findElement(byTestId("mode-encrypt"))).click();
    await fill(driver, 'input[name="password"]', "short");
    assert.deepEqual(
      await checkLayout(driver, "encryption", { ready: (d) => d.wait(until.elementLocated(byTestId("strength-hint")), TIMEOUT) }),
      [],
    );
  });

  it("makes a password of each preset's length", async () => {
    const { driver } = app;
    await open(driver, "/dashboard/password-gen");
    const shown = () => driver.findElement(byTestId("generated-password")).then((e) => e.getText());
    await driver.wait(async () => (await shown()).length === 16, TIMEOUT);
    assert.match(await (await driver.findElement(byTestId("strength-label"))).getText(), /Super Strong!/);
    for (const [preset, length, label] of [
      ["easy", 8, "Pretty Good"],
      ["good", 12, "Really Strong!"],
      ["strong", 16, "Super Strong!"],
      ["super", 24, "Super Strong!"],
    ]) {
      const before = await shown();
      await (await driver.findElement(byTestId(`preset-${preset}`))).click();
      await driver.wait(
        async () => (await shown()) !== before && (await shown()).length === length,
        TIMEOUT,
        `no ${length}-character password`,
      );
      assert.match(await shown(), /^[A-HJ-KM-NP-Za-hj-km-np-z2-9]+$/, "no look-alike characters by default");
      assert.match(await (await driver.findElement(byTestId("strength-label"))).getText(), new RegExp(label));
    }
    await clickText(driver, "Copy It!");
    await driver.wait(until.elementLocated(By.xpath("//button[contains(normalize-space(), 'Copied!')]")), TIMEOUT);
    assert.deepEqual(await checkLayout(driver, "password-maker"), []);
  });

  it("rates a password and tells the attack narrative", async () => {
    const { driver } = app;
    await open(driver, "/dashboard/password-check");
    await driver.wait(until.elementLocated(byTestId("ready-to-test")), TIMEOUT);
    await fill(driver, 'input[name="password"]', "Abcdefgh1!");
    // Typed keys can still be arriving when the verdict first shows, so wait
    // for the whole password's verdict.
    const verdict = await driver.wait(until.elementLocated(byTestId("verdict")), TIMEOUT);
    let text = "";
    await driver.wait(async () => /•{10}/.test((text = await verdict.getText())), TIMEOUT, "the verdict never rated all ten characters");
    assert.match(text, /7\/8/);
    assert.match(text, /66/);
    assert.match(text, /Centuries/);
    assert.match(await (await driver.findElement(byTestId("band-label"))).getText(), /EXCELLENT!/);
    const lines = await driver.wait(
      async () => {
        const rows = await driver.findElements(By.css('[data-testid="narrative-lines"] li'));
        return rows.length === 4 ? rows : false;
      },
      TIMEOUT,
      "the narrative did not arrive",
    );
    assert.match(await lines[2].getText(), /RESULT\s*I gave up long before I got anywhere\./);
    assert.match(await (await driver.findElement(byTestId("attack-narrative"))).getText(), /Complete/);
    assert.deepEqual(
      await checkLayout(driver, "password-tester", {
        ready: (d) => d.wait(async () => (await d.findElements(By.css('[data-testid="narrative-lines"] li'))).length === 4, TIMEOUT),
      }),
      [],
    );
  });

  it("shows a failed narrative in a readable line", async () => {
    const { driver } = app;
    await fill(driver, 'input[name="password"]', "abcd");
    const failure = await driver.wait(until.elementLocated(byTestId("narrative-error")), TIMEOUT);
    assert.equal(await failure.getText(), "Attack simulation unavailable.");
    assert.deepEqual(
      await checkLayout(driver, "password-tester-error", {
        ready: (d) => d.wait(until.elementLocated(byTestId("narrative-error")), TIMEOUT),
      }),
      [],
    );
    await fill(driver, 'input[name="password"]', "Abcdefgh1!");
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="narrative-lines"] li'))).length === 4, TIMEOUT);
  });

  it("speaks Arabic on the tester, right to left", async () => {
    const { driver } = app;
    await setLanguage(driver, "ar");
    try {
      assert.equal(await driver.executeScript(() => document.documentElement.dir), "rtl");
      assert.match(await (await driver.findElement(byTestId("band-label"))).getText(), /ممتازة!/);
      assert.match(await (await driver.findElement(byTestId("security-checks"))).getText(), /فحوص الأمان/);
    } finally {
      await setLanguage(driver, "en");
    }
  });
});
