// The vault in the real window against the embedded account service: the
// master password set in the settings, unlocking, adding a login and a card,
// what the store then holds (read through the service, not the page),
// revealing, copying, locking, changing the master password in the settings
// (refused while an entry cannot be read), deleting, a failed save, the add
// dialog above the floating assistant, the page's layout in both languages, a
// change of master password cut off by the window's end, and a login saved
// while a change runs.
import { after, before, describe, it } from "node:test";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import assert from "node:assert/strict";
import { By, Key, until } from "selenium-webdriver";
import { freePort, invoke, startApp } from "./lib/harness.mjs";
import { checkLayout, setLanguage } from "./lib/layout.mjs";
import { PASSWORD, PROJECT, TIMEOUT, localCloudEnv, open, pathOf, register, signInToCloud, typeInto, waitForPage } from "./lib/session.mjs";

const MASTER = "blue whale 42";
const NEW_MASTER = "green turtle 7";
const LOGIN_SECRET = "s3cret-Password!";

const VAULT_VERIFICATION_TEXT = "ZELT vault key check: 7Qm2xR9p";

const byTestId = (id) => By.css(`[data-testid="${id}"]`);

/** Waits for the element and brings it to the middle of the window, clear of the floating assistant. */
const shownInMiddle = (id) => async (driver) => {
  const element = await driver.wait(until.elementLocated(byTestId(id)), TIMEOUT);
  await driver.executeScript((e) => e.scrollIntoView({ block: "center" }), element);
};

/** The owner's view of the store, straight from the service, with the installation's key the page was given. */
async function ownerSession(port, email, API_KEY) {
  const { base, uid, idToken } = await signInToCloud(port, API_KEY, email);
  const headers = { "Content-Type": "text/plain", Authorization: `Bearer ${idToken}` };
  const documents = `${base}/v1/projects/${PROJECT}/databases/(default)/documents`;
  const name = (path) => `projects/${PROJECT}/databases/(default)/documents/users/${uid}/${path}`;
  const commit = async (write) => {
    const done = await fetch(`${documents}:commit?key=${API_KEY}`, { method: "POST", headers, body: JSON.stringify({ writes: [write] }) });
    if (!done.ok) throw new Error(`commit: ${done.status} ${await done.text()}`);
  };
  return {
    async vaultEntries() {
      const rows = await fetch(`${documents}/users/${uid}:runQuery?key=${API_KEY}`, {
        method: "POST",
        headers,
        body: JSON.stringify({ structuredQuery: { from: [{ collectionId: "vault" }] } }),
      }).then((r) => r.json());
      return rows.filter((row) => row.document).map((row) => row.document);
    },
    /** Writes an entry as the store holds it, bypassing the page; answers its document name. */
    async addEntry(fields) {
      const document = name(`vault/damaged${Date.now()}`);
      await commit({
        update: { name: document, fields: Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, { stringValue: v }])) },
        updateTransforms: ["createdAt", "updatedAt"].map((fieldPath) => ({ fieldPath, setToServerValue: "REQUEST_TIME" })),
      });
      return document;
    },
    deleteEntry: (document) => commit({ delete: document }),
    /** The verification record's fields, as the store holds them. */
    async record() {
      const answer = await fetch(`${documents}/users/${uid}/vaultConfig/main?key=${API_KEY}`, { headers }).then((r) => r.json());
      return Object.fromEntries(Object.entries(answer.fields).map(([k, v]) => [k, v.stringValue]));
    },
    /** Writes the named fields of the verification record, as another client would. */
    updateRecord: (fields) =>
      commit({
        update: {
          name: name("vaultConfig/main"),
          fields: Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, { stringValue: v }])),
        },
        updateMask: { fieldPaths: Object.keys(fields) },
      }),
  };
}

/** A payload text as encrypt_text writes it: Base64 of the compact JSON envelope. */
function assertPayload(text) {
  const envelope = JSON.parse(Buffer.from(text, "base64").toString("utf8"));
  assert.deepEqual(Object.keys(envelope), ["alg", "salt", "iv", "ct"]);
  assert.equal(envelope.alg, "AES-256-GCM");
}

async function clickText(driver, text, scope = driver) {
  const element = await driver.wait(
    async () => {
      const found = await scope.findElements(
        By.xpath(`.//*[self::button or self::a][contains(normalize-space(), ${JSON.stringify(text)})]`),
      );
      return found[0] ?? false;
    },
    TIMEOUT,
    `no control reads ${text}`,
  );
  await element.click();
}

/** The settings page's Security tab: sets the master password, or changes it from `current`. */
async function setMasterInSettings(driver, password, current) {
  await open(driver, "/dashboard/settings");
  await (await driver.wait(until.elementLocated(By.xpath("//button[@role='tab'][contains(., 'Security')]")), TIMEOUT)).click();
  await driver.wait(until.elementLocated(byTestId("vault-password-card")), TIMEOUT);
  if (current) await typeInto(driver, "currentVaultPassword", current);
  await typeInto(driver, "newVaultPassword", password);
  await typeInto(driver, "confirmVaultPassword", password);
  await clickText(driver, current ? "Update Vault Password" : "Set Up Vault Password");
  const status = await driver.wait(until.elementLocated(byTestId("settings-status")), 60_000);
  return status.getText();
}

// A restarted window may remember the session or show the sign-in form.
async function signInAfterRestart(driver, email) {
  await waitForPage(driver);
  if ((await pathOf(driver)) !== "/login") return;
  await typeInto(driver, "email", email);
  await typeInto(driver, "password", PASSWORD);
  await (await driver.findElement(By.css('button[type="submit"]'))).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="dashboard-layout"]')), TIMEOUT);
}

async function unlockWith(driver, password) {
  const field = await driver.wait(until.elementLocated(By.css('input[name="masterPassword"]')), TIMEOUT);
  await field.clear();
  await field.sendKeys(password);
  await (await driver.findElement(By.css('[data-testid="vault-locked"] button[type="submit"]'))).click();
}

describe("the vault in the window", () => {
  let app;
  let cloudPort;
  let owner;
  const email = `vault-${Date.now()}@example.com`;

  before(async () => {
    cloudPort = await freePort();
    app = await startApp({ env: localCloudEnv(cloudPort) });
    await register(app.driver, email, "Ada");
    const key = await app.driver.executeScript(() => window.__ZELT_CONFIG__.hosted.web.apiKey);
    owner = await ownerSession(cloudPort, email, key);
  });

  after(async () => {
    await app?.stop();
  });

  it("sends a user without a master password to the settings", async () => {
    const { driver } = app;
    await open(driver, "/dashboard/vault");
    await driver.wait(until.elementLocated(byTestId("vault-not-set-up")), TIMEOUT);
    await clickText(driver, "GO TO SETTINGS");
    await driver.wait(async () => new URL(await driver.getCurrentUrl()).pathname === "/dashboard/settings", TIMEOUT);
  });

  it("unlocks only with the master password set in the settings", async () => {
    const { driver } = app;
    assert.match(await setMasterInSettings(driver, MASTER), /Master password set successfully!/);
    assert.deepEqual(
      await checkLayout(driver, "settings-status", { ready: (d) => d.wait(until.elementLocated(byTestId("settings-status")), TIMEOUT) }),
      [],
    );

    await open(driver, "/dashboard/vault");
    await driver.wait(until.elementLocated(byTestId("vault-locked")), TIMEOUT);
    const submit = await driver.findElement(By.css('[data-testid="vault-locked"] button[type="submit"]'));
    await typeInto(driver, "masterPassword", "abc");
    assert.equal(await submit.isEnabled(), false, "three characters cannot be sent");
    await (await driver.findElement(By.css('input[name="masterPassword"]'))).sendKeys(Key.ENTER);
    assert.match(await (await driver.wait(until.elementLocated(byTestId("unlock-error")), TIMEOUT)).getText(), /Password is too short/);

    await unlockWith(driver, "wrong whale");
    const error = await driver.wait(until.elementLocated(byTestId("unlock-error")), TIMEOUT);
    assert.match(await error.getText(), /Wrong password! Try again 🔑/);
    assert.deepEqual(
      await checkLayout(driver, "vault-unlock-error", { ready: (d) => d.wait(until.elementLocated(byTestId("unlock-error")), TIMEOUT) }),
      [],
    );

    await unlockWith(driver, MASTER);
    await driver.wait(until.elementLocated(byTestId("vault-unlocked")), TIMEOUT);
    await driver.wait(until.elementLocated(byTestId("vault-empty")), TIMEOUT);
  });

  it("adds a login from the catalogue and a card, storing their secrets only as payloads", async () => {
    const { driver } = app;
    await clickText(driver, "Add New!");
    await (await driver.wait(until.elementLocated(byTestId("choose-login")), TIMEOUT)).click();
    await typeInto(driver, "serviceSearch", "git");
    await (await driver.wait(until.elementLocated(byTestId("service-github")), TIMEOUT)).click();
    await typeInto(driver, "username", "ada@example.com");
    await typeInto(driver, "entryPassword", LOGIN_SECRET);
    await clickText(driver, "Save It!");
    await driver.wait(until.elementLocated(byTestId("login-tile")), TIMEOUT);
    await driver.wait(async () => (await driver.findElements(byTestId("add-dialog"))).length === 0, TIMEOUT);

    await clickText(driver, "Add New!");
    await (await driver.wait(until.elementLocated(byTestId("choose-card")), TIMEOUT)).click();
    await typeInto(driver, "cardNumber", "4111 1111 1111 1111");
    await typeInto(driver, "cardholder", "Ada Lovelace");
    await typeInto(driver, "expiry", "1227");
    await typeInto(driver, "cvv", "12a3");
    assert.equal(await (await driver.findElement(By.css('input[name="expiry"]'))).getAttribute("value"), "12/27");
    assert.equal(await (await driver.findElement(By.css('input[name="cvv"]'))).getAttribute("value"), "123");
    assert.equal(await (await driver.findElement(byTestId("card-preview"))).getAttribute("data-brand"), "Visa");
    await clickText(driver, "Save Card!");
    const card = await driver.wait(until.elementLocated(byTestId("card-tile")), TIMEOUT);
    assert.equal(await card.getAttribute("data-brand"), "Card", "a card looks neutral until it is first revealed");
    assert.match(await (await driver.findElement(byTestId("cards-count"))).getText(), /1 Saved/);

    const stored = await owner.vaultEntries();
    assert.equal(stored.length, 2);
    const login = stored.find((d) => d.fields.type.stringValue === "login").fields;
    const saved = stored.find((d) => d.fields.type.stringValue === "card").fields;
    assert.deepEqual(Object.fromEntries(["name", "username", "domain", "serviceId"].map((k) => [k, login[k].stringValue])), {
      name: "GitHub",
      username: "ada@example.com",
      domain: "github.com",
      serviceId: "github",
    });
    assert.deepEqual(Object.fromEntries(["name", "username", "domain"].map((k) => [k, saved[k].stringValue])), {
      name: "Visa Card",
      username: "Ada Lovelace",
      domain: "Visa",
    });
    assert.equal(saved.serviceId, undefined);
    for (const fields of [login, saved]) {
      assertPayload(fields.encryptedData.stringValue);
      assert.ok(fields.createdAt.timestampValue);
      assert.equal(fields.createdAt.timestampValue, fields.updatedAt.timestampValue);
    }
    const everything = JSON.stringify(stored);
    for (const secret of [LOGIN_SECRET, "4111111111111111", "4111 1111", "12/27", MASTER]) {
      assert.ok(!everything.includes(secret), `the store holds ${secret} in the clear`);
    }
    // The payloads open with the master password, through the back-end.
    const opened = await invoke(driver, "decrypt_text", { encoded: saved.encryptedData.stringValue, password: MASTER });
    assert.equal(opened.ok, '{"cardNumber":"4111111111111111","cardholderName":"Ada Lovelace","expiry":"12/27","cvv":"123"}');
  });

  it("reveals and copies a password, and reveals a card in its brand's look", async () => {
    const { driver } = app;
    const tile = await driver.findElement(byTestId("login-tile"));
    assert.equal(await (await tile.findElement(byTestId("login-password"))).getText(), "••••••••••••");
    await (await tile.findElement(byTestId("reveal-password"))).click();
    await driver.wait(async () => (await (await tile.findElement(byTestId("login-password"))).getText()) === LOGIN_SECRET, TIMEOUT);

    await (await tile.findElement(byTestId("copy-password"))).click();
    // What the clipboard holds, pasted into the search field as a user would.
    const search = await driver.findElement(By.css('input[name="vaultSearch"]'));
    await driver.sleep(300);
    await search.sendKeys(Key.CONTROL, "v");
    await driver.wait(
      async () => (await search.getAttribute("value")) === LOGIN_SECRET,
      TIMEOUT,
      "the clipboard did not hold the password",
    );
    assert.equal((await driver.findElements(byTestId("vault-empty"))).length, 1, "a search without matches says so");
    await search.sendKeys(Key.CONTROL, "a", Key.BACK_SPACE);

    const card = await driver.findElement(byTestId("card-tile"));
    await (await card.findElement(byTestId("toggle-card"))).click();
    await driver.wait(async () => (await card.getAttribute("data-brand")) === "Visa", TIMEOUT);
    assert.equal(await (await card.findElement(byTestId("card-number"))).getText(), "4111 1111 1111 1111");
    assert.equal(await (await card.findElement(byTestId("card-cvv"))).getText(), "•••");
    await (await card.findElement(byTestId("toggle-card"))).click();
    await driver.wait(async () => (await (await card.findElement(byTestId("card-number"))).getText()) === "•••• •••• •••• ••••", TIMEOUT);
    assert.equal(await card.getAttribute("data-brand"), "Visa", "the brand's look stays once known");
  });

  it("stands its add dialog above the floating assistant, shows a failed save there, and closes on Escape", async () => {
    const { driver } = app;
    await driver.manage().window().setRect({ width: 600, height: 700 });
    try {
      await driver.wait(async () => (await driver.executeScript(() => innerWidth)) <= 602, TIMEOUT);
      await clickText(driver, "Add New!");
      await (await driver.wait(until.elementLocated(byTestId("choose-card")), TIMEOUT)).click();
      await typeInto(driver, "cardNumber", "5500 0000 0000 0004");
      await typeInto(driver, "cardholder", "Ada Lovelace");
      await typeInto(driver, "expiry", "0130");
      await typeInto(driver, "cvv", "999");
      // What a pointer meets at the floating button's place, and at the save button's, is the dialog's.
      const hits = await driver.executeScript(() => {
        const hit = (element) => {
          const r = element.getBoundingClientRect();
          return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        };
        const save = [...document.querySelectorAll('[data-testid="add-dialog"] button[type="submit"]')][0];
        save.scrollIntoView({ block: "nearest" });
        return {
          overRivo: hit(document.querySelector('[data-testid="rivo-button"]')).closest('[data-testid="add-dialog"]') !== null,
          onSave: hit(save).closest("button") === save,
        };
      });
      assert.deepEqual(hits, { overRivo: true, onSave: true });

      // A save that cannot reach the store says so in the dialog and keeps the form.
      await driver.executeScript(() => {
        const original = window.fetch;
        window.__zeltRestoreFetch = () => (window.fetch = original);
        window.fetch = (input, init) =>
          String(input instanceof Request ? input.url : input).includes(":commit")
            ? Promise.reject(new TypeError("Load failed"))
            : original(input, init);
      });
      await clickText(driver, "Save Card!");
      const failure = await driver.wait(until.elementLocated(byTestId("save-failure")), TIMEOUT);
      assert.match(await failure.getText(), /Could not save it\. What you typed is still here: try again\./);
      assert.equal(await (await driver.findElement(By.css('input[name="cardholder"]'))).getAttribute("value"), "Ada Lovelace");
      assert.equal((await owner.vaultEntries()).length, 2, "nothing was stored");
      await driver.executeScript(() => window.__zeltRestoreFetch());
      assert.deepEqual(
        await checkLayout(driver, "vault-save-failure", { ready: (d) => d.wait(until.elementLocated(byTestId("save-failure")), TIMEOUT) }),
        [],
      );

      await driver.actions().sendKeys(Key.ESCAPE).perform();
      await driver.wait(
        async () => (await driver.findElements(byTestId("add-dialog"))).length === 0,
        TIMEOUT,
        "Escape left the dialog open",
      );
    } finally {
      await driver.manage().window().setRect({ width: 1200, height: 800 });
    }
  });

  it("keeps its layout in both languages and themes", async () => {
    const { driver } = app;
    const problems = await checkLayout(driver, "vault-unlocked", {
      ready: (d) => d.wait(until.elementLocated(byTestId("login-tile")), TIMEOUT),
    });
    assert.deepEqual(problems, []);
    await clickText(driver, "Add New!");
    await (await driver.wait(until.elementLocated(byTestId("choose-card")), TIMEOUT)).click();
    assert.deepEqual(
      await checkLayout(driver, "vault-card-form", { ready: (d) => d.wait(until.elementLocated(byTestId("card-preview")), TIMEOUT) }),
      [],
    );
    await (await driver.findElement(byTestId("dialog-close"))).click();
  });

  it("locks, refuses a wrong password, and opens again with the right one", async () => {
    const { driver } = app;
    await clickText(driver, "Lock");
    await driver.wait(until.elementLocated(byTestId("vault-locked")), TIMEOUT);
    assert.deepEqual(
      await checkLayout(driver, "vault-locked", { ready: (d) => d.wait(until.elementLocated(byTestId("vault-locked")), TIMEOUT) }),
      [],
    );
    await unlockWith(driver, "not the whale");
    await driver.wait(until.elementLocated(byTestId("unlock-error")), TIMEOUT);
    await unlockWith(driver, MASTER);
    await driver.wait(until.elementLocated(byTestId("login-tile")), TIMEOUT);
  });

  it("refuses a master-password change while an entry cannot be read, naming it", async () => {
    const { driver } = app;
    const damaged = await owner.addEntry({
      type: "login",
      name: "Old Bank",
      username: "ada",
      domain: "bank.example",
      encryptedData: "not a payload",
    });
    const before = await owner.vaultEntries();
    try {
      const status = await setMasterInSettings(driver, NEW_MASTER, MASTER);
      assert.match(status, /The vault entry .?Old Bank.? cannot be read \(Invalid base64 input\), so nothing was changed/);
      const after = await owner.vaultEntries();
      assert.deepEqual(
        after.map((d) => [d.name, d.fields.encryptedData.stringValue]),
        before.map((d) => [d.name, d.fields.encryptedData.stringValue]),
      );
    } finally {
      await owner.deleteEntry(damaged);
      await open(driver, "/dashboard/vault"); // the settings page comes back fresh, without this status
    }
  });

  it("changes the master password in the settings, and the entries open with the new one", async () => {
    const { driver } = app;
    const before = await owner.vaultEntries();
    assert.match(await setMasterInSettings(driver, NEW_MASTER, MASTER), /Master password updated successfully!/);

    const after = await owner.vaultEntries();
    assert.deepEqual(
      after.map((d) => [d.name, d.createTime, d.fields.createdAt]),
      before.map((d) => [d.name, d.createTime, d.fields.createdAt]),
    );
    for (const document of after) {
      const encoded = document.fields.encryptedData.stringValue;
      assertPayload(encoded);
      assert.ok((await invoke(driver, "decrypt_text", { encoded, password: NEW_MASTER })).ok, "opens with the new password");
      assert.ok((await invoke(driver, "decrypt_text", { encoded, password: MASTER })).err, "no longer with the old one");
    }

    // The vault was unlocked: it stays so, under the new password, and reads the entries afresh.
    await open(driver, "/dashboard/vault");
    const tile = await driver.wait(until.elementLocated(byTestId("login-tile")), TIMEOUT);
    await (await tile.findElement(byTestId("reveal-password"))).click();
    await driver.wait(async () => (await (await tile.findElement(byTestId("login-password"))).getText()) === LOGIN_SECRET, TIMEOUT);
    await clickText(driver, "Lock");
    await unlockWith(driver, MASTER);
    assert.match(await (await driver.wait(until.elementLocated(byTestId("unlock-error")), TIMEOUT)).getText(), /Wrong password!/);
    await unlockWith(driver, NEW_MASTER);
    const card = await driver.wait(until.elementLocated(byTestId("card-tile")), TIMEOUT);
    await (await card.findElement(byTestId("toggle-card"))).click();
    await driver.wait(async () => (await (await card.findElement(byTestId("card-number"))).getText()) === "4111 1111 1111 1111", TIMEOUT);
  });

  it("deletes an entry at once, in the store too", async () => {
    const { driver } = app;
    await (await (await driver.findElement(byTestId("login-tile"))).findElement(byTestId("delete-entry"))).click();
    await driver.wait(async () => (await driver.findElements(byTestId("login-tile"))).length === 0, TIMEOUT);
    const left = await owner.vaultEntries();
    assert.deepEqual(
      left.map((d) => d.fields.type.stringValue),
      ["card"],
    );
    assert.equal((await driver.findElements(byTestId("card-tile"))).length, 1);
  });

  it("says when a change gave up on a vault that kept changing, in both languages and themes", async () => {
    const { driver } = app;
    // Every switch of the record loses to another client, as under saves faster than the change can follow.
    await driver.executeScript(() => {
      const realFetch = window.fetch.bind(window);
      window.__realFetch = realFetch;
      window.fetch = async (input, init) => {
        const url = String(input instanceof Request ? input.url : input);
        const body = typeof init?.body === "string" ? init.body : "";
        if (url.includes(":commit") && body.includes('"encryptedVerifyHash"')) {
          const error = { code: 400, message: "The document changed since it was read", status: "FAILED_PRECONDITION" };
          return new Response(JSON.stringify({ error }), { status: 400, headers: { "Content-Type": "application/json" } });
        }
        return realFetch(input, init);
      };
    });
    try {
      assert.match(await setMasterInSettings(driver, "yellow lemur 3", NEW_MASTER), /The vault kept changing/);
    } finally {
      await driver.executeScript(() => (window.fetch = window.__realFetch));
    }
    const problems = await checkLayout(driver, "settings-kept-changing", { ready: shownInMiddle("settings-status") });
    assert.deepEqual(problems, []);
    // Nothing changed, and the claim was given back.
    assert.deepEqual(Object.keys(await owner.record()), ["encryptedVerifyHash"]);
    assert.equal(
      (await invoke(driver, "decrypt_text", { encoded: (await owner.record()).encryptedVerifyHash, password: NEW_MASTER })).ok,
      VAULT_VERIFICATION_TEXT,
    );
    await open(driver, "/dashboard/vault");
    await driver.wait(until.elementLocated(byTestId("cards-count")), TIMEOUT);
  });

  it("speaks Arabic, right to left", async () => {
    const { driver } = app;
    await setLanguage(driver, "ar");
    try {
      assert.equal(await driver.executeScript(() => document.documentElement.dir), "rtl");
      const page = await driver.findElement(byTestId("vault-unlocked"));
      assert.match(await page.getText(), /خزنتي/);
      assert.match(await (await driver.findElement(byTestId("cards-count"))).getText(), /بطاقة واحدة محفوظة/);
    } finally {
      await setLanguage(driver, "en");
    }
  });

  it("tells on a tile that the vault moved to a new password elsewhere, and to unlock again", async () => {
    const { driver } = app;
    const ELSEWHERE = "orange fox 5";
    const sealed = async (text) =>
      (await invoke(driver, "encrypt_text", { plaintext: text, password: ELSEWHERE, algorithm: "AES-256-GCM" })).ok;
    const { encryptedVerifyHash: ours } = await owner.record();
    // Another machine changed the master password and saved a login under it.
    await owner.updateRecord({ encryptedVerifyHash: await sealed(VAULT_VERIFICATION_TEXT) });
    const document = await owner.addEntry({
      type: "login",
      name: "Elsewhere",
      username: "moved@example.com",
      domain: "",
      encryptedData: await sealed("moved-Secret!"),
    });
    try {
      await open(driver, "/dashboard"); // the vault page reads its entries afresh when it opens
      await open(driver, "/dashboard/vault");
      const tile = await driver.wait(until.elementLocated(byTestId("login-tile")), TIMEOUT);
      await (await tile.findElement(byTestId("reveal-password"))).click();
      const said = await driver.wait(until.elementLocated(byTestId("entry-does-not-open")), TIMEOUT);
      assert.match(await said.getText(), /Lock the vault and unlock it with the new master password/);
      const problems = await checkLayout(driver, "vault-tile-moved", { ready: shownInMiddle("entry-does-not-open") });
      assert.deepEqual(problems, []);
    } finally {
      await owner.deleteEntry(document);
      await owner.updateRecord({ encryptedVerifyHash: ours });
    }
  });
});

describe("a master-password change cut off by the window's end", () => {
  let app;
  let cloudPort;
  let dataDir;
  const email = `vault-cut-${Date.now()}@example.com`;
  const start = async () => (app = await startApp({ dataDir, env: localCloudEnv(cloudPort) }));

  before(async () => {
    dataDir = mkdtempSync(join(tmpdir(), "zelt-e2e-vault-cut-"));
    cloudPort = await freePort();
    await start();
  });

  after(async () => {
    await app?.stop();
    rmSync(dataDir, { recursive: true, force: true });
  });

  it("leaves every entry open to the password the vault accepts after a restart", async () => {
    let { driver } = app;
    await register(driver, email, "Ada");
    assert.match(await setMasterInSettings(driver, MASTER), /Master password set successfully!/);
    const key = await driver.executeScript(() => window.__ZELT_CONFIG__.hosted.web.apiKey);
    const owner = await ownerSession(cloudPort, email, key);
    for (const secret of ["first-Secret!", "second-Secret!"]) {
      const encoded = (await invoke(driver, "encrypt_text", { plaintext: secret, password: MASTER, algorithm: "AES-256-GCM" })).ok;
      await owner.addEntry({ type: "login", name: "", username: secret.split("-")[0], domain: "", encryptedData: encoded });
    }

    // The page's store requests: the claim, the pending payloads, the token and the new record land, the rest never does.
    await driver.executeScript(() => {
      const realFetch = window.fetch.bind(window);
      let commits = 0;
      window.fetch = (input, init) => {
        const url = String(input instanceof Request ? input.url : input);
        if (url.includes(":commit") && ++commits > 4) return new Promise(() => undefined);
        return realFetch(input, init);
      };
      window.__commitsSeen = () => commits;
    });
    await open(driver, "/dashboard/settings");
    await (await driver.wait(until.elementLocated(By.xpath("//button[@role='tab'][contains(., 'Security')]")), TIMEOUT)).click();
    await typeInto(driver, "currentVaultPassword", MASTER);
    await typeInto(driver, "newVaultPassword", NEW_MASTER);
    await typeInto(driver, "confirmVaultPassword", NEW_MASTER);
    await clickText(driver, "Update Vault Password");
    await driver.wait(
      async () => (await driver.executeScript(() => window.__commitsSeen())) > 4,
      60_000,
      "the change never reached its fifth write",
    );
    const cut = await owner.vaultEntries();
    assert.ok(
      cut.every((d) => d.fields.pendingEncryptedData),
      "every entry has its payload under the new password beside the old one",
    );
    await app.stop();

    ({ driver } = await start());
    await signInAfterRestart(driver, email);
    await open(driver, "/dashboard/vault");
    await unlockWith(driver, MASTER);
    assert.match(await (await driver.wait(until.elementLocated(byTestId("unlock-error")), TIMEOUT)).getText(), /Wrong password!/);
    await unlockWith(driver, NEW_MASTER);
    await driver.wait(async () => (await driver.findElements(byTestId("login-tile"))).length === 2, TIMEOUT);
    for (const tile of await driver.findElements(byTestId("login-tile"))) {
      await (await tile.findElement(byTestId("reveal-password"))).click();
      await driver.wait(async () => /-Secret!$/.test(await (await tile.findElement(byTestId("login-password"))).getText()), TIMEOUT);
    }
    // The unlock finished the change: each entry's own payload is now the new password's.
    await driver.wait(async () => (await owner.vaultEntries()).every((d) => !d.fields.pendingEncryptedData), TIMEOUT);
    for (const document of await owner.vaultEntries()) {
      const encoded = document.fields.encryptedData.stringValue;
      assert.ok((await invoke(driver, "decrypt_text", { encoded, password: NEW_MASTER })).ok, "opens with the new password");
    }
  });

  it("keeps a login saved in the vault during a change open under the password the vault ends with, after a restart", async () => {
    let { driver } = app;
    const THIRD_MASTER = "red panda 99";
    const key = await driver.executeScript(() => window.__ZELT_CONFIG__.hosted.web.apiKey);
    const owner = await ownerSession(cloudPort, email, key);
    // The change's batches of new payloads take their time, as hundreds of entries would.
    await driver.executeScript(() => {
      const realFetch = window.fetch.bind(window);
      window.fetch = async (input, init) => {
        const url = String(input instanceof Request ? input.url : input);
        const body = typeof init?.body === "string" ? init.body : "";
        if (url.includes(":commit") && body.includes('"pendingChangeId":{')) {
          window.__carryHeld = true;
          await new Promise((r) => setTimeout(r, 8000));
        }
        return realFetch(input, init);
      };
    });
    await open(driver, "/dashboard/settings");
    await (await driver.wait(until.elementLocated(By.xpath("//button[@role='tab'][contains(., 'Security')]")), TIMEOUT)).click();
    await typeInto(driver, "currentVaultPassword", NEW_MASTER);
    await typeInto(driver, "newVaultPassword", THIRD_MASTER);
    await typeInto(driver, "confirmVaultPassword", THIRD_MASTER);
    await clickText(driver, "Update Vault Password");
    await driver.wait(async () => driver.executeScript(() => window.__carryHeld === true), 60_000, "the change never began");

    // Straight to the vault, and a login added while the change runs.
    await open(driver, "/dashboard/vault");
    if ((await driver.findElements(byTestId("vault-locked"))).length > 0) await unlockWith(driver, NEW_MASTER);
    await driver.wait(until.elementLocated(byTestId("vault-unlocked")), TIMEOUT);
    await clickText(driver, "Add New!");
    await (await driver.wait(until.elementLocated(byTestId("choose-login")), TIMEOUT)).click();
    await (await driver.wait(until.elementLocated(byTestId("service-github")), TIMEOUT)).click();
    await typeInto(driver, "username", "during@example.com");
    await typeInto(driver, "entryPassword", "during-Secret!");
    await clickText(driver, "Save It!");
    await driver.wait(async () => (await driver.findElements(byTestId("add-dialog"))).length === 0, 60_000, "the save never ended");
    // The change ends with every entry, the new login too, under the new password alone.
    await driver.wait(
      async () => {
        const entries = await owner.vaultEntries();
        if (entries.length !== 3 || entries.some((d) => d.fields.pendingEncryptedData)) return false;
        for (const document of entries) {
          const encoded = document.fields.encryptedData.stringValue;
          if (!(await invoke(driver, "decrypt_text", { encoded, password: THIRD_MASTER })).ok) return false;
        }
        return true;
      },
      90_000,
      "the change never finished",
    );
    // It ended while the user was on the vault page: back in the settings, it says how it ended.
    await open(driver, "/dashboard/settings");
    const status = await driver.wait(until.elementLocated(byTestId("settings-status")), TIMEOUT);
    assert.match(await status.getText(), /Master password updated successfully!/);
    await app.stop();

    ({ driver } = await start());
    await signInAfterRestart(driver, email);
    await open(driver, "/dashboard/vault");
    await unlockWith(driver, THIRD_MASTER);
    await driver.wait(async () => (await driver.findElements(byTestId("login-tile"))).length === 3, TIMEOUT);
    const shown = [];
    for (const tile of await driver.findElements(byTestId("login-tile"))) {
      await (await tile.findElement(byTestId("reveal-password"))).click();
      await driver.wait(async () => /-Secret!$/.test(await (await tile.findElement(byTestId("login-password"))).getText()), TIMEOUT);
      shown.push(await (await tile.findElement(byTestId("login-password"))).getText());
    }
    assert.deepEqual(shown.sort(), ["during-Secret!", "first-Secret!", "second-Secret!"]);
    for (const document of await owner.vaultEntries()) {
      const encoded = document.fields.encryptedData.stringValue;
      assert.ok(
        (await invoke(driver, "decrypt_text", { encoded, password: THIRD_MASTER })).ok,
        "opens with the password the vault accepts",
      );
    }
  });
});
