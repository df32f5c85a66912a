// Pages whose lists grow, at ten times the size: the vault page drawing 500
// entries against the same page with 50, and opening a 200-message conversation
// against a 20-message one. Each round measures both sizes back to back in one
// window session, alternating which goes first; the time runs in the page, from
// the navigation or the click to the second frame after the list shows its
// newest item, so the driver's round trips do not count. The vault is switched
// between its sizes by adding or removing 450 entries in the service between
// the two sides. Settings: ZELT_BENCH_RUNS (pairs, 9), ZELT_LISTS_MAX_RATIO (1.5).
import { createRequire } from "node:module";
import { report } from "../common/table.mjs";
import { freePort, startApp } from "../../tests/e2e/lib/harness.mjs";
import { accountStore, chatSession, removeVaultLogins, setUpVault, unlockVault, vaultLogins } from "../../tests/e2e/lib/longLists.mjs";
import { TIMEOUT, localCloudEnv, open, register } from "../../tests/e2e/lib/session.mjs";

const { By, until } = createRequire(new URL("../../tests/e2e/package.json", import.meta.url))("selenium-webdriver");

const PAIRS = Number(process.env.ZELT_BENCH_RUNS ?? 9);
const MAX_RATIO = Number(process.env.ZELT_LISTS_MAX_RATIO ?? 1.5);
const MASTER = "bench master 1";

// Runs `start` (a navigation or a click) and answers the ms until two frames
// after `ready` holds, watched by an observer in the page.
const TIMED = `
  const [kind, arg, expected] = arguments;
  const done = arguments[arguments.length - 1];
  const ready = kind === "vault"
    ? () => { const count = document.querySelector('[data-testid="logins-count"]'); return !!count && count.textContent.includes(expected) && !!document.querySelector('[data-testid="login-tile"]'); }
    : () => { const shown = document.querySelectorAll('[data-testid="assistant-message"]'); return shown.length > 0 && shown[shown.length - 1].textContent.includes(expected); };
  let finished = false;
  const started = performance.now();
  const finish = () => {
    if (finished) return;
    finished = true;
    observer.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)));
  };
  const observer = new MutationObserver(() => ready() && finish());
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  if (kind === "vault") {
    window.history.pushState({}, "", arg);
    window.dispatchEvent(new PopStateEvent("popstate"));
  } else {
    const entry = [...document.querySelectorAll('[data-testid="session-entry"]')].find((e) => e.textContent.includes(arg));
    entry.click();
  }
  if (ready()) finish();
`;

const timed = (driver, kind, arg, expected) => driver.executeAsyncScript(TIMED, kind, arg, expected);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${Math.round(x)} ms`;

async function vaultRows(driver, store) {
  const payload = await setUpVault(driver, store, MASTER, "bench secret");
  await store.commit(vaultLogins(store, 0, 50, payload));
  await unlockVault(driver, MASTER);
  let size = 50;
  const resize = async (to) => {
    if (to === size) return;
    await store.commit(to > size ? vaultLogins(store, size, to, payload) : removeVaultLogins(store, to, size));
    size = to;
  };
  const side = async (count) => {
    await open(driver, "/dashboard/calculator");
    await resize(count);
    return timed(driver, "vault", "/dashboard/vault", `${count} Total`);
  };
  // Once each, unmeasured: the page's code and texts load on the first visit.
  await side(50);
  await side(500);
  const small = [];
  const large = [];
  for (let pair = 0; pair < PAIRS; pair++) {
    if (pair % 2 === 0) {
      small.push(await side(50));
      large.push(await side(500));
    } else {
      large.push(await side(500));
      small.push(await side(50));
    }
  }
  return report({
    figure: "vault page, 500 entries / 50",
    zelt: ms(median(large)),
    yardstick: `the page with 50: ${ms(median(small))}`,
    ratios: large.map((x, i) => x / small[i]),
    goal: MAX_RATIO,
  });
}

async function sessionRows(driver, store) {
  await store.commit([
    ...chatSession(store, "shortchat", "Short chat", 20, "newest of the short chat", new Date(Date.UTC(2026, 0, 2))),
    ...chatSession(store, "longchat", "Long chat", 200, "newest of the long chat", new Date(Date.UTC(2026, 0, 3))),
  ]);
  await open(driver, "/dashboard/ai-agent");
  await driver.wait(until.elementLocated(By.css('[data-testid="session-entry"]')), TIMEOUT, "no session listed");
  const side = async (title, newest) => {
    await (await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='New Chat']")), TIMEOUT, "no New Chat")).click();
    await driver.wait(
      () => driver.executeScript(() => !document.querySelector('[data-testid="chat-messages"] [data-testid="user-message"]')),
      TIMEOUT,
      "New Chat left the conversation on screen",
    );
    return timed(driver, "session", title, newest);
  };
  const short = () => side("Short chat", "newest of the short chat");
  const long = () => side("Long chat", "newest of the long chat");
  await short();
  await long();
  const small = [];
  const large = [];
  for (let pair = 0; pair < PAIRS; pair++) {
    if (pair % 2 === 0) {
      small.push(await short());
      large.push(await long());
    } else {
      large.push(await long());
      small.push(await short());
    }
  }
  return report({
    figure: "open a conversation, 200 messages / 20",
    zelt: ms(median(large)),
    yardstick: `20 messages: ${ms(median(small))}`,
    ratios: large.map((x, i) => x / small[i]),
    goal: MAX_RATIO,
  });
}

const cloudPort = await freePort();
const app = await startApp({ env: localCloudEnv(cloudPort) });
let holds = false;
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120_000 });
  const email = `lists-bench-${Date.now()}@example.com`;
  await register(driver, email, "Ada");
  const store = await accountStore(driver, cloudPort, email);
  // ZELT_LISTS_ONLY=vault or sessions runs one of the two.
  const only = process.env.ZELT_LISTS_ONLY;
  const vault = only === "sessions" || (await vaultRows(driver, store));
  const sessions = only === "vault" || (await sessionRows(driver, store));
  holds = vault && sessions;
} finally {
  await app.stop();
}
process.exit(holds ? 0 : 1);
