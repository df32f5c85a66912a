// The assistant in the real window, against the embedded account service and the
// scripted AI gateway: a streamed answer with a table, code and a diagram, the
// diagram saved through the save dialog, two sessions that survive a restart, a
// deletion, and the floating assistant with its tip, in English and Arabic.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { By, until } from "selenium-webdriver";
import { freePort, repoRoot, startApp } from "./lib/harness.mjs";
import { checkLayout, setLanguage } from "./lib/layout.mjs";
import { PASSWORD, TIMEOUT, localCloudEnv, open, register, typeInto, waitForPath } from "./lib/session.mjs";

const ANSWER = [
  "Here is a quick comparison:\n\n",
  "| Tool | XP |\n|---|---|\n",
  "| Link Scanner | 10 |\n| Vault | 20 |\n\n",
  "```python\nimport hashlib\n",
  "print(hashlib.sha256(b'zelt').hexdigest())\n```\n\n",
  '```mermaid\nflowchart LR\n  A["Email"] --> B{"Suspicious?"}\n',
  '  B -->|"yes"| C["Report it"]\n',
  '  B -->|"no"| D["Read it"]\n```\n\n',
  "Stay safe!",
];
const WHOLE_ANSWER_END = "Stay safe!";

/** The scripted gateway: every request gets the same streamed answer. */
async function startGateway(dir) {
  const script = path.join(dir, "gateway.json");
  writeFileSync(script, JSON.stringify([{ status: 200, content: ANSWER, gapMs: 120 }]));
  const binary = process.env.ZELT_FAKE_AI_GATEWAY ?? path.join(repoRoot, "build/bin/zelt-fake-ai-gateway");
  const child = spawn(binary, ["--script", script], { stdio: ["ignore", "pipe", "inherit"] });
  const origin = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", (line) => resolve(line.replace(/^listening on /, "")));
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`the fake gateway exited with ${code}`)));
  });
  return { url: `${origin}/api/v1/chat/completions`, stop: () => child.kill("SIGTERM") };
}

const css = (driver, selector) => driver.wait(until.elementLocated(By.css(selector)), TIMEOUT);
// textContent, not the rendered text: truncated and upper-cased captions read whole.
const textOf = (element) => element.getAttribute("textContent");
// Read in one step in the page: the list re-renders while an answer is stored,
// and an element found a moment earlier may be gone by the time it is read.
const texts = (driver, selector) =>
  driver.executeScript((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), selector);

async function ask(driver, question) {
  const input = await css(driver, '[data-testid="chat-input"]');
  await driver.wait(until.elementIsEnabled(input), TIMEOUT);
  await input.sendKeys(question);
  await (await driver.findElement(By.css('[data-testid="chat-input"] ~ button[type="submit"]'))).click();
}

async function answerFinished(driver) {
  await driver.wait(
    async () => (await driver.findElements(By.css('[data-testid="chat-input"]:disabled'))).length === 0,
    TIMEOUT,
    "the answer never finished",
  );
}

async function chooseSession(driver, title) {
  const entries = await driver.findElements(By.css('[data-testid="session-entry"]'));
  for (const entry of entries) if ((await textOf(entry)).includes(title)) return entry.click();
  if (process.env.ZELT_E2E_DEBUG) writeFileSync("/tmp/zelt-assistant-debug.png", await driver.takeScreenshot(), "base64");
  throw new Error(`no session titled ${title} among ${JSON.stringify(await Promise.all(entries.map(textOf)))}`);
}

describe("the assistant", () => {
  let dir;
  let gateway;
  let app;
  let cloudPort;
  const email = `rivo-${Date.now()}@example.com`;
  const savedSvg = () => path.join(dir, "saved.svg");

  const start = async () => {
    app = await startApp({
      dataDir: path.join(dir, "profile"),
      env: localCloudEnv(cloudPort, {
        ZELT_AI_GATEWAY_URL: gateway.url,
        ZELT_AI_GATEWAY_KEY: "e2e-gateway-key",
        ZELT_AI_GATEWAY_REFERER: "https://zelt.example",
        ZELT_AUTOMATION_DIALOGS: path.join(dir, "dialogs.json"),
      }),
    });
    return app.driver;
  };

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "zelt-e2e-assistant-"));
    writeFileSync(path.join(dir, "dialogs.json"), JSON.stringify({ open: null, save: savedSvg() }));
    gateway = await startGateway(dir);
    cloudPort = await freePort();
    const driver = await start();
    await register(driver, email);
    // Any policy violation while the answer view and the diagrams work is a fault.
    await driver.executeScript(() => {
      window.__violations = [];
      document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective));
    });
  });

  after(async () => {
    await app?.stop();
    gateway?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it("streams an answer with a table, highlighted code and a drawn diagram", async () => {
    const driver = app.driver;
    await open(driver, "/dashboard/ai-agent");
    await css(driver, '[data-testid="ai-agent-page"]');
    assert.equal((await driver.findElements(By.css('[data-testid="rivo-button"]'))).length, 0, "no floating assistant here");
    await ask(driver, "Compare two tools and draw how to handle a suspicious e-mail");

    // Part of the answer is on screen before the rest has arrived.
    await driver.wait(async () => (await texts(driver, '[data-testid="assistant-message"]')).some((t) => t.includes("quick comparison")), TIMEOUT);
    const early = (await texts(driver, '[data-testid="assistant-message"]')).at(-1);
    assert.ok(!early.includes(WHOLE_ANSWER_END), "the whole answer arrived at once");
    await answerFinished(driver);

    const answer = (await driver.findElements(By.css('[data-testid="assistant-message"]'))).at(-1);
    assert.deepEqual(await texts(driver, '[data-testid="assistant-message"] td'), ["Link Scanner", "10", "Vault", "20"]);
    assert.equal(await (await answer.findElement(By.css(".hljs-keyword"))).getText(), "import");
    const drawn = await driver.wait(until.elementLocated(By.css('[data-testid="mermaid-area"] svg')), TIMEOUT);
    assert.match(await drawn.getAttribute("id"), /^mermaid-[0-9a-z]{1,9}$/);
    assert.ok((await driver.findElement(By.css('[data-testid="mermaid-area"]')).getText()).includes("Report it"));
    assert.deepEqual(await driver.executeScript(() => window.__violations), []);
  });

  it("saves the diagram as an SVG file through the save dialog", async () => {
    const driver = app.driver;
    const chart = await css(driver, '[data-testid="mermaid-chart"]');
    // The answer area may still be scrolling to its end; a pointer moves only onto what is in view.
    await driver.executeScript((e) => e.scrollIntoView({ block: "center" }), chart);
    await driver.actions().move({ origin: chart }).perform();
    const download = await css(driver, 'button[title="Download SVG (high quality, infinite resolution)"]');
    await driver.wait(until.elementIsVisible(download), TIMEOUT);
    await download.click();
    await driver.wait(() => {
      try {
        return readFileSync(savedSvg(), "utf8").length > 0;
      } catch {
        return false;
      }
    }, TIMEOUT, "no file was saved");
    const svg = readFileSync(savedSvg(), "utf8");
    assert.match(svg, /^<svg[^>]*xmlns="http:\/\/www\.w3\.org\/2000\/svg"/);
    assert.match(svg, /^<svg[^>]*viewBox="[\d. ]+"[^>]*><rect width="100%" height="100%" fill="#020817"\/><defs><style>\* \{ font-family: Inter, system-ui, sans-serif; \}<\/style><\/defs>/);
    assert.ok(svg.includes("Report it"));
    const request = JSON.parse(readFileSync(path.join(dir, "dialogs.json.log"), "utf8").trim().split("\n").at(-1));
    assert.match(JSON.stringify(request), /zelt-diagram\.svg/);
  });

  it("keeps two sessions across a restart and deletes one", async () => {
    let driver = app.driver;
    await (await driver.findElement(By.xpath("//button[normalize-space()='New Chat']"))).click();
    await ask(driver, "What makes a password strong?");
    await answerFinished(driver);
    await driver.wait(async () => (await texts(driver, '[data-testid="session-entry"]')).length === 2, TIMEOUT);

    await chooseSession(driver, "Compare two tools");
    await driver.wait(async () => (await texts(driver, '[data-testid="user-message"]'))[0]?.startsWith("Compare two tools"), TIMEOUT);
    await chooseSession(driver, "What makes a password strong?");
    await driver.wait(async () => (await texts(driver, '[data-testid="user-message"]'))[0] === "What makes a password strong?", TIMEOUT);

    await app.stop();
    driver = await start();
    if (new URL(await driver.getCurrentUrl()).pathname === "/login") {
      await typeInto(driver, "email", email);
      await typeInto(driver, "password", PASSWORD);
      await (await driver.findElement(By.css('button[type="submit"]'))).click();
      await waitForPath(driver, "/dashboard");
    }
    await open(driver, "/dashboard/ai-agent");
    await driver.wait(async () => (await texts(driver, '[data-testid="session-entry"]')).length === 2, TIMEOUT);
    const titles = await texts(driver, '[data-testid="session-entry"]');
    assert.ok(titles[0].startsWith("What makes a password strong?"), "the newest session comes first");
    assert.ok(titles[1].startsWith("Compare two tools and draw how to handle..."));
    await driver.wait(async () => (await texts(driver, '[data-testid="user-message"]'))[0] === "What makes a password strong?", TIMEOUT);

    const deleteButton = async () => (await driver.findElements(By.css('[data-testid="session-delete"]')))[1];
    await driver.executeScript((b) => b.click(), await deleteButton());
    assert.equal(await (await deleteButton()).getAttribute("title"), "Click again to confirm");
    await driver.executeScript((b) => b.click(), await deleteButton());
    await driver.wait(async () => (await texts(driver, '[data-testid="session-entry"]')).length === 1, TIMEOUT);
  });

  it("lays the page out in both languages and themes", async () => {
    const driver = app.driver;
    await chooseSession(driver, "What makes a password strong?");
    await css(driver, '[data-testid="assistant-message"] table');
    const problems = await checkLayout(driver, "ai-agent", {
      ready: (d) => d.wait(until.elementLocated(By.css('[data-testid="mermaid-area"] svg')), TIMEOUT),
    });
    assert.deepEqual(problems, []);
  });

  it("the floating assistant answers on a dashboard page and shows a tip", async () => {
    const driver = app.driver;
    // A tip is due at once when none was ever shown.
    await driver.executeScript(() => localStorage.removeItem("zelt-rivo-last-tip"));
    await open(driver, "/dashboard/calculator");
    const tip = await css(driver, '[data-testid="rivo-tip"]');
    assert.ok((await textOf(tip)).includes("Rivo Tip"));
    assert.match(await driver.executeScript(() => localStorage.getItem("zelt-rivo-last-tip")), /^\d{13}$/);

    await (await css(driver, '[data-testid="rivo-button"]')).click();
    const panel = await css(driver, '[data-testid="rivo-panel"]');
    assert.ok((await textOf(panel)).includes("I'm Rivo"));
    const input = await panel.findElement(By.css("input"));
    await input.sendKeys("Any quick tip?");
    await (await panel.findElement(By.css('button[type="submit"]'))).click();
    await driver.wait(async () => (await textOf(panel)).includes(WHOLE_ANSWER_END), TIMEOUT);
    const problems = await checkLayout(driver, "floating-assistant", {
      ready: (d) => d.wait(until.elementLocated(By.css('[data-testid="rivo-panel"]')), TIMEOUT),
    });
    assert.deepEqual(problems, []);
  });

  it("works in Arabic", async () => {
    const driver = app.driver;
    await setLanguage(driver, "ar");
    await open(driver, "/dashboard/ai-agent");
    await driver.wait(async () => (await driver.findElement(By.css("h1")).getText()) === "اسأل ريفو", TIMEOUT);
    await (await driver.findElement(By.xpath("//button[normalize-space()='محادثة جديدة']"))).click();
    await ask(driver, "كيف أكتشف رسالة تصيّد احتيالي؟");
    await answerFinished(driver);
    const question = (await driver.findElements(By.css('[data-testid="user-message"]'))).at(-1);
    assert.equal(await question.getAttribute("dir"), "rtl");
    assert.equal(await driver.executeScript(() => document.documentElement.dir), "rtl");
    await setLanguage(driver, "en");
  });
});
