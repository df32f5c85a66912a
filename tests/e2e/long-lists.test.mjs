// A vault of 500 entries and a conversation of 200 messages in the real window:
// only what the window shows is drawn, the search still reaches every entry,
// one entry is decrypted on demand, the login at the top stays there as the
// window narrows and widens, the conversation opens at its newest
// message and scrolling up brings back the first, and both pages' layout in
// both languages.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { By, Key, until } from "selenium-webdriver";
import { freePort, startApp } from "./lib/harness.mjs";
import { SIZES, checkLayout, setWindowSize } from "./lib/layout.mjs";
import { accountStore, chatSession, setUpVault, unlockVault, vaultLogins } from "./lib/longLists.mjs";
import { TIMEOUT, localCloudEnv, open, register, typeInto } from "./lib/session.mjs";

const MASTER = "long list master";
const SECRET = "long-list-secret-7";
const NEWEST = "آخر رسالة: use a password manager 🛡️";
const byTestId = (id) => By.css(`[data-testid="${id}"]`);
const tileNames = (driver) =>
  driver.executeScript(() => [...document.querySelectorAll('[data-testid="login-tile"] p:first-child')].map((p) => p.textContent));
// The logins wholly inside the scrolled area, in the list's order.
const loginsInView = (driver) =>
  driver.executeScript(() => {
    const area = document.querySelector('[data-testid="dashboard-content"]').getBoundingClientRect();
    return [...document.querySelectorAll('[data-testid="login-tile"]')]
      .filter((tile) => {
        const box = tile.getBoundingClientRect();
        return box.top >= area.top - 1 && box.bottom <= area.bottom + 1;
      })
      .map((tile) => tile.querySelector("p").textContent);
  });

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

  it("keeps the login at the top of the vault there when the window narrows and widens again", async () => {
    const { driver } = app;
    await setWindowSize(driver, SIZES[1]);
    // Scroll a row at a time towards the row of Site 258, then lay that row's top on the area's.
    await driver.wait(
      () =>
        driver.executeScript(() => {
          const scroller = document.querySelector('[data-testid="dashboard-content"]');
          const rows = [...document.querySelectorAll('[data-testid="logins-grid"] > [data-index]')];
          const row = rows.find((drawn) => [...drawn.querySelectorAll("p")].some((p) => p.textContent === "Site 258"));
          if (!row) {
            const stride = rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top;
            scroller.scrollTop += Math.max(1, Math.min(20, 80 - Number(rows.at(-1).dataset.index))) * stride;
            return false;
          }
          const shift = row.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
          scroller.scrollTop += shift;
          return Math.abs(shift) < 1;
        }),
      TIMEOUT,
      "Site 258 never reached the top",
    );
    const first = (await loginsInView(driver))[0];
    assert.ok((await loginsInView(driver)).slice(0, 3).includes("Site 258"), `${first} first in view`);

    for (const size of [SIZES[0], SIZES[1]]) {
      await setWindowSize(driver, size);
      // The rows are measured over a few frames: wait for the top to settle, then check it stayed.
      await driver.wait(async () => (await loginsInView(driver))[0] === first, TIMEOUT).catch(() => undefined);
      await new Promise((resolve) => setTimeout(resolve, 500));
      const shown = await loginsInView(driver);
      assert.equal(shown[0], first, `at ${size.width}x${size.height}: ${shown.join(", ")}`);
      assert.ok(shown.includes("Site 258"), `at ${size.width}x${size.height}: ${shown.join(", ")}`);
    }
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
