// The dashboard in the real window, against the embedded account service and
// the fake AI gateway: the layout and its sidebar, the home page with seeded
// progress and the Security Buddy (ticked off by a quiz round), settings (name, avatar, music switch, vault
// password with its entries carried over), the calculator by keyboard (a focused
// key pressed by Enter or Space, Enter after mouse clicks meaning "="), the terms and privacy pages with the
// configured provider, each page's layout at
// both window sizes in both themes and languages, and a restart the same day.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key, until } from "selenium-webdriver";
import { freePort, invoke, startApp } from "./lib/harness.mjs";
import { startFakeGateway } from "./lib/fakes.mjs";
import { checkLayout, setLanguage } from "./lib/layout.mjs";
import { TIMEOUT, calculatorKey, cloudAs, localCloudEnv, open, pressInView, register, visit, waitForPath } from "./lib/session.mjs";

// The sidebar in drawing order, checked against the tool registry by the interface's tests.
const SIDEBAR_ROUTES = JSON.parse(readFileSync(new URL("./fixtures/sidebar-routes.json", import.meta.url), "utf8"));

const CHALLENGES = [
  {
    title: "Scan a suspicious link",
    description: "Paste a link from your inbox.",
    tool: "link-scanner",
    difficulty: "easy",
    category: "Network",
  },
  {
    title: "Quiz yourself",
    description: "Play one round of the quiz arena.",
    tool: "quiz-arena",
    difficulty: "medium",
    category: "Password",
  },
  { title: "Spot the fake", description: "Play one phishing round.", tool: "phishing-dojo", difficulty: "easy", category: "Phishing" },
];
const LATER = [{ title: "A second day's challenge", description: "Asked again.", difficulty: "easy", category: "Privacy" }];

const text = (driver, css) => driver.executeScript((s) => document.querySelector(s)?.textContent ?? null, css);
const textOf = (driver, element) => driver.executeScript((e) => e.textContent, element);
const waitForText = (driver, css, expected) =>
  driver.wait(async () => (await text(driver, css)) === expected, TIMEOUT, `${css} never read ${expected}`);
const clickText = async (driver, tag, label) =>
  pressInView(driver, await driver.wait(until.elementLocated(By.xpath(`//${tag}[normalize-space()="${label}"]`)), TIMEOUT));
const ready = (css) => (driver) => driver.wait(until.elementLocated(By.css(css)), TIMEOUT);

describe("dashboard", () => {
  let app;
  let gateway;
  let cloudPort;
  let dataDir;
  let env;
  const email = `dash-${Date.now()}@example.com`;
  const problems = [];

  const start = async () => {
    app = await startApp({ dataDir, env });
    return app.driver;
  };

  before(async () => {
    dataDir = mkdtempSync(join(tmpdir(), "zelt-e2e-dashboard-"));
    cloudPort = await freePort();
    gateway = await startFakeGateway([
      { content: ["```json\n", JSON.stringify(CHALLENGES), "\n```"] },
      { content: [JSON.stringify(LATER)] },
    ]);
    const settings = join(dataDir, "settings.json");
    writeFileSync(settings, JSON.stringify({ interface: { provider: { name: "Acme Safety Ltd", supportEmail: "help@acme.example" } } }));
    env = localCloudEnv(cloudPort, { ZELT_AI_GATEWAY_URL: gateway.address, ZELT_AI_GATEWAY_KEY: "test-key", ZELT_SETTINGS: settings });
    await start();
    await register(app.driver, email, "Ada", { noTipDue: true });
  });

  after(async () => {
    await app?.stop();
    await gateway?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  });

  it("lands on the home page inside the layout, greeting the user", async () => {
    const { driver } = app;
    await driver.wait(until.elementLocated(By.css('[data-testid="home-page"]')), TIMEOUT);
    assert.equal(await text(driver, '[data-testid="header-greeting"]'), "Hey, Ada!");
    assert.equal(await text(driver, '[data-testid="welcome-title"]'), "Welcome back, Ada! 👋");
    await waitForText(driver, '[data-testid="security-power-value"]', "10%");
  });

  it("shows the gateway's three challenges", async () => {
    const { driver } = app;
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="buddy-challenge"]'))).length === 3, TIMEOUT);
    const titles = await driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="buddy-challenge"]')].map(
        (e) => e.querySelector("[data-testid=buddy-title]").textContent,
      ),
    );
    assert.deepEqual(
      titles,
      CHALLENGES.map((c) => c.title),
    );
    assert.equal(await text(driver, '[data-testid="buddy-done"]'), "0/3 done");
  });

  it("shows seeded progress as Security Power and level", async () => {
    const { driver } = app;
    const cloud = await cloudAs(cloudPort, dataDir, email);
    const today = new Date().toISOString().slice(0, 10);
    await cloud.setDocument("progress/data", { xp: 1000, level: 5, totalScore: 1000, streakDays: 10, lastActiveDate: today });
    await open(driver, "/dashboard/calculator");
    await open(driver, "/dashboard");
    // 10 + 25 (1000 XP) + 20 (streak 10)
    await waitForText(driver, '[data-testid="security-power-value"]', "55%");
    assert.match(await text(driver, '[data-testid="home-level"]'), /^5Silver RankCyber Ninja$/);
    assert.equal(await text(driver, '[data-testid="header-level"]'), "5");
    assert.equal(await text(driver, '[data-testid="header-tier"]'), "Silver Hygiene");
    assert.equal(await text(driver, '[data-testid="header-streak"]'), "10");
  });

  it("ticks a challenge off after its tool ran on another page", async () => {
    const { driver } = app;
    await open(driver, "/dashboard/quiz-arena");
    await clickText(driver, "button", "Start Quiz");
    for (let question = 1; question <= 5; question += 1) {
      await pressInView(driver, await driver.wait(until.elementLocated(By.css('[data-testid="option-B"]')), TIMEOUT));
      await driver.wait(until.elementLocated(By.css('[data-testid="feedback"]')), TIMEOUT);
      await clickText(driver, "button", question < 5 ? "Next Question" : "See Results");
    }
    await driver.wait(until.elementLocated(By.css('[data-testid="result-card"]')), TIMEOUT);
    await open(driver, "/dashboard");
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="buddy-challenge"]'))).length === 3, TIMEOUT);
    const pressed = await driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="buddy-challenge"]')].map((e) => e.getAttribute("aria-pressed")),
    );
    assert.deepEqual(pressed, ["false", "true", "false"]);
    assert.equal(await text(driver, '[data-testid="buddy-done"]'), "1/3 done");
  });

  it("reaches every route of the sidebar, each inside the layout; the calculator only by its address", async () => {
    const { driver } = app;
    const links = await driver.findElements(By.css("aside nav a"));
    const targets = await Promise.all(links.map((link) => link.getAttribute("href")));
    assert.deepEqual(
      targets.map((href) => new URL(href).pathname),
      SIDEBAR_ROUTES,
    );
    for (const route of SIDEBAR_ROUTES) {
      await (await driver.findElement(By.css(`aside nav a[href="${route}"]`))).click();
      await waitForPath(driver, route);
      // The address changes at once, but the last page stays until the new one's
      // code is in, and 10 ms after the new one shows the sidebar's list is put back
      // at its top: a click before that could land where the next link no longer is.
      await driver.wait(
        () =>
          driver.executeScript((path) => {
            const link = document.querySelector(`aside nav a[href="${path}"]`);
            return link?.getAttribute("aria-current") === "page" && document.querySelector("aside nav .overflow-y-auto")?.scrollTop === 0;
          }, route),
        TIMEOUT,
        `${route} was never shown with the sidebar back at its top`,
      );
      await driver.wait(until.elementLocated(By.css('[data-testid="dashboard-page"] > *')), TIMEOUT);
    }
    await open(driver, "/dashboard/calculator");
    await driver.wait(until.elementLocated(By.css('[data-testid="calculator-page"]')), TIMEOUT);
  });

  it("opens the drawer on a narrow window and closes it on Escape and on a tool link", async () => {
    const { driver } = app;
    await driver.manage().window().setRect({ width: 600, height: 700 });
    await driver.wait(async () => (await driver.executeScript(() => window.innerWidth)) <= 602, TIMEOUT);
    const openDrawer = async () => {
      await (await driver.findElement(By.css('button[aria-label="Open menu"]'))).click();
      const opened = await driver.wait(until.elementLocated(By.css('[data-testid="drawer"]')), TIMEOUT);
      await driver.wait(async () => (await opened.getRect()).x === 0, TIMEOUT, "the drawer did not open");
      return opened;
    };
    await openDrawer();
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(
      async () => (await driver.findElements(By.css('[data-testid="drawer"]'))).length === 0,
      TIMEOUT,
      "Escape left the drawer open",
    );
    const drawer = await openDrawer();
    await (await drawer.findElement(By.css('a[href="/dashboard/vault"]'))).click();
    await waitForPath(driver, "/dashboard/vault");
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="drawer"]'))).length === 0, TIMEOUT);
    await driver.manage().window().setRect({ width: 1200, height: 800 });
  });

  it("renames the account in settings, and the header follows", async () => {
    const { driver } = app;
    await open(driver, "/dashboard/settings");
    const name = await driver.wait(until.elementLocated(By.css('input[name="displayName"]')), TIMEOUT);
    await name.clear();
    await name.sendKeys("Ada Lovelace");
    await clickText(driver, "button", "Save Changes");
    await clickText(driver, "button", "Saved!").catch(() => undefined);
    await waitForText(driver, '[data-testid="header-greeting"]', "Hey, Ada Lovelace!");
  });

  it("picks a preset avatar, and the layout shows it at once", async () => {
    const { driver } = app;
    await driver.executeScript(() => document.querySelector('[data-testid="avatar-camera"]').click());
    const presets = await driver.wait(until.elementsLocated(By.css('[data-testid="avatar-preset"]')), TIMEOUT);
    assert.equal(presets.length, 17);
    // The last preset sits below the fold of 1200x800; the message must come to where the user looks.
    await presets[16].click();
    await waitForText(driver, '[data-testid="settings-status"]', "Avatar updated! 🎉");
    await driver.wait(
      () =>
        driver.executeScript(() => {
          const r = document.querySelector('[data-testid="settings-status"]').getBoundingClientRect();
          const top = document.querySelector('[data-testid="dashboard-content"]').getBoundingClientRect().top;
          return r.top >= top && r.bottom <= innerHeight;
        }),
      TIMEOUT,
      "the avatar's message stayed out of view",
    );
    const src = await driver.wait(until.elementLocated(By.css('[data-testid="header-avatar"] img')), TIMEOUT).getAttribute("src");
    assert.match(src, /^data:image\/png;base64,/);
    assert.equal(await driver.findElements(By.css('[data-testid="avatar-picker"]')).then((found) => found.length), 0);
    await driver.executeScript(() => document.querySelector('[data-testid="avatar-camera"]').click());
    assert.deepEqual(
      await checkLayout(driver, "settings-avatar", {
        ready: (d) => d.wait(until.elementLocated(By.css('[data-testid="avatar-picker"]')), TIMEOUT),
      }),
      [],
    );
    await driver.executeScript(() => document.querySelector('[data-testid="avatar-camera"]').click());
  });

  it("sets and changes the master password, and vault entries stay readable", async () => {
    const { driver } = app;
    await clickText(driver, "button", "🔒Security");
    const fill = async (name, value) => {
      const input = await driver.wait(until.elementLocated(By.css(`input[name="${name}"]`)), TIMEOUT);
      await input.clear();
      await input.sendKeys(value);
    };
    await fill("newVaultPassword", "first pass");
    await fill("confirmVaultPassword", "first pass");
    await clickText(driver, "button", "Set Up Vault Password");
    await waitForText(driver, '[data-testid="settings-status"]', "Master password set successfully!");

    // An entry saved under the first password, as the vault page saves it.
    const cloud = await cloudAs(cloudPort, dataDir, email);
    const sealed = await invoke(driver, "encrypt_text", { plaintext: "hunter2", password: "first pass", algorithm: "AES-256-GCM" });
    await cloud.setDocument("vault/entry1", {
      type: "login",
      name: "",
      username: "ada",
      domain: "",
      encryptedData: sealed.ok,
      createdAt: "2026-01-01",
    });

    await fill("currentVaultPassword", "first pass");
    await fill("newVaultPassword", "second pass");
    await fill("confirmVaultPassword", "second pass");
    await clickText(driver, "button", "Update Vault Password");
    await waitForText(driver, '[data-testid="settings-status"]', "Master password updated successfully!");

    const entry = await cloud.getDocument("vault/entry1");
    const opened = await invoke(driver, "decrypt_text", { encoded: entry.fields.encryptedData.stringValue, password: "second pass" });
    assert.deepEqual(opened, { ok: "hunter2" });
  });

  it("hides the music player on the home page when it is switched off", async () => {
    const { driver } = app;
    const toggleMusic = async () => {
      await open(driver, "/dashboard/settings");
      await clickText(driver, "button", "🔔Preferences");
      await (await driver.wait(until.elementLocated(By.css('input[name="showMusicPlayer"] + span')), TIMEOUT)).click();
      await open(driver, "/dashboard");
      await driver.wait(until.elementLocated(By.css('[data-testid="home-streak"]')), TIMEOUT);
    };
    await toggleMusic();
    assert.equal((await driver.findElements(By.css('[data-testid="music-player"]'))).length, 0);
    await toggleMusic();
    await driver.wait(until.elementLocated(By.css('[data-testid="music-player"]')), TIMEOUT);
  });

  it("serves the installation's seven tracks from the embedded files", async () => {
    const { driver } = app;
    // Playing needs a sound device, which the test display has not: check what the player loads.
    const served = await driver.executeAsyncScript((done) => {
      const files = [
        "Cipher Waves - Neon Firewall.mp3",
        "Cipher Waves - Packet Sunrise (Extended Mix).mp3",
        "Byte Garden - Midnight Handshake.mp3",
        "Safe Harbor Loop.mp3",
        "Byte Garden - Quiet Encryption (Lo-Fi Version).mp3",
        "Shield Choir - Green Checkmark.mp3",
        "Shield Choir - Two Factor Dreams.mp3",
      ];
      Promise.all(
        files.map((f) => fetch("/songs/" + encodeURIComponent(f)).then((r) => `${r.status} ${r.headers.get("content-type")}`)),
      ).then(done);
    });
    assert.deepEqual(served, Array(7).fill("200 audio/mpeg"));
    assert.equal(await text(driver, '[data-testid="music-title"]'), "Neon Firewall");
  });

  it("counts on the calculator from the keyboard", async () => {
    const { driver } = app;
    await open(driver, "/dashboard/calculator");
    await driver.wait(until.elementLocated(By.css('[data-testid="calculator-page"]')), TIMEOUT);
    await driver.actions().sendKeys("12+3*4", Key.ENTER).perform();
    await waitForText(driver, '[data-testid="calculator-display"]', "60");
    assert.equal(await text(driver, '[data-testid="calculator-expression"]'), "15 * 4 =");
    await driver.actions().sendKeys("7/0", Key.ENTER).perform();
    await waitForText(driver, '[data-testid="calculator-display"]', "Error");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitForText(driver, '[data-testid="calculator-display"]', "0");

    // Enter and Space on a focused key press that key, once; with nothing focused Enter is "=" again.
    await driver.actions().sendKeys("2+3").perform();
    await driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="calculator-page"] button')].find((b) => b.textContent === "9").focus(),
    );
    await driver.actions().sendKeys(Key.ENTER).perform();
    await waitForText(driver, '[data-testid="calculator-display"]', "39");
    await driver.actions().sendKeys(Key.SPACE).perform();
    await waitForText(driver, '[data-testid="calculator-display"]', "399");
    await driver.executeScript(() => document.activeElement.blur());
    await driver.actions().sendKeys(Key.ENTER).perform();
    await waitForText(driver, '[data-testid="calculator-display"]', "401");
    assert.equal(await text(driver, '[data-testid="calculator-expression"]'), "2 + 399 =");

    // A clicked key keeps the window's focus, yet Enter after clicks is "="; a key reached with Tab takes Enter.
    const key = (name) => calculatorKey(driver, name);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    for (const name of ["2", "+", "3"]) await (await key(name)).click();
    assert.equal(await driver.executeScript(() => document.activeElement.textContent), "3");
    await driver.actions().sendKeys(Key.ENTER).perform();
    await waitForText(driver, '[data-testid="calculator-display"]', "5");
    assert.equal(await text(driver, '[data-testid="calculator-expression"]'), "2 + 3 =");
    await (await key("4")).click();
    await driver.actions().sendKeys(Key.TAB, Key.ENTER).perform();
    await waitForText(driver, '[data-testid="calculator-display"]', "45");
  });

  it("names the configured provider on the terms and privacy pages, and leads back to the dashboard", async () => {
    const { driver } = app;
    for (const path of ["/terms", "/privacy"]) {
      await open(driver, path);
      const page = await driver.wait(until.elementLocated(By.css('[data-testid="legal-page"]')), TIMEOUT);
      await driver.wait(async () => /© 2026 Acme Safety Ltd/.test(await textOf(driver, page)), TIMEOUT);
      assert.match(await textOf(driver, page), /help@acme\.example/);
      assert.equal(await driver.findElement(By.css('[data-testid="contact-support"]')).getAttribute("href"), "mailto:help@acme.example");
      assert.equal(await text(driver, '[data-testid="legal-back"]'), "Back to Dashboard");
    }
    await (await driver.findElement(By.css('[data-testid="legal-back"]'))).click();
    await waitForPath(driver, "/dashboard");
  });

  it("keeps every page whole at both sizes, in both themes and languages", async () => {
    const { driver } = app;
    const pages = [
      ["home", "/dashboard", '[data-testid="buddy-challenge"]'],
      ["settings", "/dashboard/settings", '[data-testid="settings-page"]'],
      ["calculator", "/dashboard/calculator", '[data-testid="calculator-page"]'],
      ["terms", "/terms", '[data-testid="legal-page"]'],
      ["privacy", "/privacy", '[data-testid="legal-page"]'],
      ["not-found", "/dashboard/no-such-page", '[data-testid="dashboard-content"] h1'],
    ];
    for (const [name, path, css] of pages) {
      await open(driver, path);
      problems.push(
        ...(await checkLayout(driver, name, { ready: ready(css), settleMs: name === "terms" || name === "privacy" ? 1600 : 500 })),
      );
    }
    await open(driver, "/dashboard/settings");
    await clickText(driver, "button", "🔒Security");
    problems.push(...(await checkLayout(driver, "settings-security", { ready: ready('[data-testid="vault-password-card"]') })));
    assert.deepEqual(problems, []);
  });

  it("speaks Arabic right to left on the home page", async () => {
    const { driver } = app;
    await open(driver, "/dashboard");
    await setLanguage(driver, "ar");
    assert.equal(await driver.executeScript(() => document.documentElement.dir), "rtl");
    await waitForText(driver, '[data-testid="welcome-title"]', "أهلاً بعودتك، Ada Lovelace! 👋");
    assert.equal(await text(driver, '[data-testid="buddy-done"]'), "أُنجز 1/3");
    await setLanguage(driver, "en");
  });

  it("keeps the day's challenges across a restart", async () => {
    await app.stop();
    const driver = await start();
    // Signed in again from the kept session, or asked to sign in (the path passes /login on the way).
    const landed = await driver.wait(until.elementLocated(By.css('[data-testid="dashboard-layout"], form input[name="email"]')), TIMEOUT);
    if ((await landed.getTagName()) === "input") {
      const type = async (name, value) =>
        (await driver.wait(until.elementLocated(By.css(`input[name="${name}"]`)), TIMEOUT)).sendKeys(value);
      await type("email", email);
      await type("password", "correct horse battery");
      await (await driver.findElement(By.css('button[type="submit"]'))).click();
      await waitForPath(driver, "/dashboard");
    }
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="buddy-challenge"]'))).length === 3, TIMEOUT);
    const first = await driver.executeScript(() => document.querySelector("[data-testid=buddy-title]").textContent);
    assert.equal(first, CHALLENGES[0].title, "the stored list, not a second request");
    assert.equal(await text(driver, '[data-testid="buddy-done"]'), "1/3 done");
    await visit(driver, "/dashboard");
  });
});
