// A vault of 500 entries and a conversation of 200 messages in the real window:
// only what the window shows is drawn, the search still reaches every entry,
// one entry is decrypted on demand, the conversation opens at its newest
// message and scrolling up brings back the first, and both pages' layout in
// both languages.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { By, Key, until } from "selenium-webdriver";
import { freePort, startApp } from "./lib/harness.mjs";
import { SIZES, checkLayout } from "./lib/layout.mjs";
import { accountStore, chatSession, setUpVault, unlockVault, vaultLogins } from "./lib/longLists.mjs";
import { TIMEOUT, localCloudEnv, open, register, typeInto } from "./lib/session.mjs";

const MASTER = "long list master";
const SECRET = "long-list-secret-7";
const NEWEST = "آخر رسالة: use a password manager 🛡️";
const byTestId = (id) => By.css(`[data-testid="${id}"]`);
const tileNames = (driver) =>
  driver.executeScript(() => [...document.querySelectorAll('[data-testid="login-tile"] p:first-child')].map((p) => p.textContent));

describe("long lists in the window", () => {
  let app;
  before(async () => {
    const port = await freePort();
    app = await startApp({ env: localCloudEnv(port) });
    const email = `lists-${Date.now()}@example.com`;
    await register(app.driver, email, "Ada");
    const store = await accountStore(app.driver, port, email);
    const payload = await setUpVault(app.driver, store, MASTER, SECRET);
    await store.commit([
      ...vaultLogins(store, 0, 500, payload),
      ...chatSession(store, "short", "Short chat", 20, "newest of the short chat", new Date(Date.UTC(2026, 0, 2))),
      ...chatSession(store, "long", "Long chat", 200, NEWEST, new Date(Date.UTC(2026, 0, 3))),
    ]);
  });
  after(async () => {
    await app?.stop();
  });

  it("draws a screenful of 500 entries, finds one that is not drawn, and decrypts only it", async () => {
    const { driver } = app;
    await unlockVault(driver, MASTER);
    await driver.wait(async () => (await driver.findElements(byTestId("login-tile"))).length > 0, TIMEOUT);
    assert.match(await (await driver.findElement(byTestId("logins-count"))).getText(), /500 Total/);
    let names = await tileNames(driver);
    assert.equal(names[0], "Site 499");
    assert.ok(names.length < 100, `${names.length} tiles drawn`);
    assert.ok(!names.includes("Site 7"));

    await typeInto(driver, "vaultSearch", "USER7@");
    await driver.wait(async () => (await tileNames(driver)).join() === "Site 7", TIMEOUT);
    await (await driver.findElement(byTestId("reveal-password"))).click();
    await driver.wait(until.elementTextIs(await driver.findElement(byTestId("login-password")), SECRET), TIMEOUT);

    // Back to all of them, at the far end of the list: the oldest are drawn and only the one revealed shows its secret.
    await (await driver.findElement(By.css('input[name="vaultSearch"]'))).sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    await driver.wait(async () => (await driver.findElement(byTestId("logins-count")).getText()).includes("500"), TIMEOUT);
    await driver.executeScript(() => {
      const scroller = document.querySelector('[data-testid="dashboard-content"]');
      scroller.scrollTop = scroller.scrollHeight;
    });
    await driver.wait(async () => (await tileNames(driver)).includes("Site 0"), TIMEOUT, "the oldest entry was not drawn at the end");
    names = await tileNames(driver);
    assert.ok(names.length < 100 && !names.includes("Site 499"), `${names.length} tiles drawn at the end`);
    const shown = await driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="login-tile"]')]
        .filter((tile) => !tile.querySelector('[data-testid="login-password"]').textContent.startsWith("•"))
        .map((tile) => tile.querySelector("p").textContent),
    );
    assert.deepEqual(shown, ["Site 7"]);

    await driver.executeScript(() => (document.querySelector('[data-testid="dashboard-content"]').scrollTop = 0));
    const problems = await checkLayout(driver, "vault-500", {
      sizes: [SIZES[1]],
      themes: ["dark"],
      ready: (d) => d.wait(until.elementLocated(byTestId("login-tile")), TIMEOUT),
    });
    assert.deepEqual(problems, []);
  });

  it("opens a 200-message conversation at its newest message and scrolls back to the first", async () => {
    const { driver } = app;
    await open(driver, "/dashboard/ai-agent");
    const newest = await driver.wait(
      until.elementLocated(By.xpath(`//*[@data-testid="assistant-message"][contains(., "آخر رسالة")]`)),
      TIMEOUT,
    );
    assert.equal(await newest.getAttribute("dir"), "rtl");
    const inView = () =>
      driver.executeScript(() => {
        const scroller = document.querySelector('[data-testid="chat-messages"]');
        const area = scroller.getBoundingClientRect();
        const shown = [...document.querySelectorAll('[data-testid="assistant-message"]')].at(-1).getBoundingClientRect();
        // the message area scrolls on its own, and stands at its end
        return scroller.scrollHeight > scroller.clientHeight && shown.bottom <= area.bottom + 1 && shown.bottom > area.top;
      });
    await driver.wait(inView, TIMEOUT, "the newest message is not in view");
    const drawn = () =>
      driver.executeScript(() => document.querySelectorAll('[data-testid="user-message"], [data-testid="assistant-message"]').length);
    assert.ok((await drawn()) < 60, `${await drawn()} messages drawn`);
    assert.equal((await driver.findElements(By.xpath('//*[@data-testid="user-message"][.="message 0 of Long chat"]'))).length, 0);

    await driver.wait(
      async () => {
        await driver.executeScript(() => {
          const area = document.querySelector('[data-testid="chat-messages"]');
          area.scrollTop = Math.max(0, area.scrollTop - 3000);
        });
        return (await driver.findElements(By.xpath('//*[@data-testid="user-message"][.="message 0 of Long chat"]'))).length === 1;
      },
      TIMEOUT,
      "scrolling up did not bring back the first message",
    );
    assert.equal(await drawn(), 200);

    const problems = await checkLayout(driver, "assistant-200", {
      sizes: [SIZES[1]],
      themes: ["dark"],
      ready: async (d) => {
        await d.executeScript(() => {
          const area = document.querySelector('[data-testid="chat-messages"]');
          area.scrollTop = area.scrollHeight;
        });
        await d.wait(inView, TIMEOUT);
      },
    });
    assert.deepEqual(problems, []);
  });
});
