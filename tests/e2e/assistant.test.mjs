// The assistant in the real window, against the embedded account service and the
// scripted AI gateway: a streamed answer with a table, code and a diagram, the
// diagram saved through the save dialog and copied as a picture by a real click,
// an answer that keeps arriving while the page is left, two sessions that survive
// a restart, a deletion, and the floating assistant with its tip and its drag
// bounds, in English and Arabic.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { By, until } from "selenium-webdriver";
import { freePort, repoRoot, startApp } from "./lib/harness.mjs";
import { SCREENSHOT_DIR, checkLayout, setLanguage } from "./lib/layout.mjs";
import { centreOf, mainWindow, realClick, realDrag, waitFor, xdotool } from "./lib/x11.mjs";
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
// Slow enough to leave the page and come back while it arrives.
const SLOW_QUESTION = "Tell me slowly about passphrases";
const SLOW_ANSWER = ["Passphrases ", "are ", "long ", "and ", "easy ", "to ", "remember. ", "The end."];

const run = (file, args, options = {}) =>
  new Promise((resolve, reject) =>
    execFile(file, args, { maxBuffer: 64 << 20, ...options }, (error, stdout) => (error ? reject(error) : resolve(stdout))),
  );

/** What the display's clipboard offers as image/png, or null while it offers none. */
async function clipboardPng() {
  const targets = await run("xclip", ["-selection", "clipboard", "-t", "TARGETS", "-o"]).catch(() => "");
  if (!String(targets).split("\n").includes("image/png")) return null;
  return run("xclip", ["-selection", "clipboard", "-t", "image/png", "-o"], { encoding: "buffer" });
}

const pngSize = (png) => ({ width: png.readUInt32BE(16), height: png.readUInt32BE(20) });

/** The scripted gateway: every request gets the same streamed answer. */
async function startGateway(dir) {
  const script = path.join(dir, "gateway.json");
  writeFileSync(
    script,
    JSON.stringify([
      { when: SLOW_QUESTION, status: 200, content: SLOW_ANSWER, gapMs: 900 },
      { status: 200, content: ANSWER, gapMs: 120 },
    ]),
  );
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
const texts = (driver, selector) => driver.executeScript((s) => [...document.querySelectorAll(s)].map((e) => e.textContent), selector);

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
    await driver.wait(
      async () => (await texts(driver, '[data-testid="assistant-message"]')).some((t) => t.includes("quick comparison")),
      TIMEOUT,
    );
    const early = (await texts(driver, '[data-testid="assistant-message"]')).at(-1);
    assert.ok(!early.includes(WHOLE_ANSWER_END), "the whole answer arrived at once");
    await answerFinished(driver);

    const answer = (await driver.findElements(By.css('[data-testid="assistant-message"]'))).at(-1);
    // Blocks are drawn once their parse comes back from the page's worker.
    await driver.wait(async () => (await texts(driver, '[data-testid="assistant-message"] td')).length === 4, TIMEOUT);
    assert.deepEqual(await texts(driver, '[data-testid="assistant-message"] td'), ["Link Scanner", "10", "Vault", "20"]);
    const keyword = await driver.wait(until.elementLocated(By.css('[data-testid="assistant-message"] .hljs-keyword')), TIMEOUT);
    assert.equal(await keyword.getAttribute("textContent"), "import");
    assert.ok(await answer.isDisplayed());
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
    await driver.wait(
      () => {
        try {
          return readFileSync(savedSvg(), "utf8").length > 0;
        } catch {
          return false;
        }
      },
      TIMEOUT,
      "no file was saved",
    );
    const svg = readFileSync(savedSvg(), "utf8");
    assert.match(svg, /^<svg[^>]*xmlns="http:\/\/www\.w3\.org\/2000\/svg"/);
    assert.match(
      svg,
      /^<svg[^>]*viewBox="[\d. ]+"[^>]*><rect width="100%" height="100%" fill="#020817"\/><defs><style>\* \{ font-family: Inter, system-ui, sans-serif; \}<\/style><\/defs>/,
    );
    // Labels are SVG text, which any other program draws too.
    assert.ok(!svg.includes("foreignObject"), "the diagram holds HTML labels");
    const labels = [...svg.matchAll(/<text\b[^>]*>(.*?)<\/text>/gs)].map((m) =>
      m[1]
        .replace(/<[^>]+>/g, "")
        .replace(/\s+/g, " ")
        .trim(),
    );
    assert.ok(labels.includes("Report it"), `labels as SVG text: ${JSON.stringify(labels)}`);
    const request = JSON.parse(readFileSync(path.join(dir, "dialogs.json.log"), "utf8").trim().split("\n").at(-1));
    assert.match(JSON.stringify(request), /zelt-diagram\.svg/);
    // A standalone renderer draws it; the picture is kept to be looked at.
    const png = path.join(dir, "saved.png");
    await run("rsvg-convert", ["--output", png, savedSvg()]);
    assert.deepEqual(readFileSync(png).subarray(1, 4).toString(), "PNG");
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    copyFileSync(png, path.join(SCREENSHOT_DIR, "saved-diagram-rsvg.png"));
  });

  it("copies the diagram as a picture of three times its size with a real click", async () => {
    const driver = app.driver;
    const chart = await css(driver, '[data-testid="mermaid-chart"]');
    await driver.executeScript((e) => e.scrollIntoView({ block: "center" }), chart);
    const id = await mainWindow();
    const over = await centreOf(driver, chart);
    await xdotool("mousemove", "--window", id, over.x, over.y);
    const copy = await css(driver, 'button[title="Copy as Picture"]');
    await driver.wait(until.elementIsVisible(copy), TIMEOUT);
    const expected = await driver.executeScript(() => {
      const box = document.querySelector('[data-testid="mermaid-area"] svg').viewBox.baseVal;
      return { width: Math.round(box.width * 3), height: Math.round(box.height * 3) };
    });
    await realClick(driver, copy);
    await driver.wait(async () => (await textOf(copy)).includes("Copied!"), TIMEOUT, "the copy was not confirmed");
    const png = await waitFor(clipboardPng, TIMEOUT, "a PNG on the clipboard");
    assert.deepEqual(pngSize(png), expected);
    writeFileSync(path.join(SCREENSHOT_DIR, "copied-diagram.png"), png);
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
    // A kept sign-in passes through "/login" on its way to the dashboard, so the
    // path alone does not tell whether the sign-in form is asked for.
    const shown = await driver.wait(async () => {
      if ((await driver.findElements(By.css('[data-testid="dashboard-layout"]'))).length) return "dashboard";
      return (await driver.findElements(By.css('input[name="email"]'))).length ? "sign-in" : false;
    }, TIMEOUT);
    if (shown === "sign-in") {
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

  it("shows an answer that arrived while the page was left, without reopening its session", async () => {
    const driver = app.driver;
    await (await driver.findElement(By.xpath("//button[normalize-space()='New Chat']"))).click();
    await ask(driver, SLOW_QUESTION);
    await driver.wait(
      async () => (await texts(driver, '[data-testid="assistant-message"]')).some((t) => t.includes("Passphrases")),
      TIMEOUT,
    );
    await open(driver, "/dashboard/calculator");
    await driver.sleep(1200);
    await open(driver, "/dashboard/ai-agent");

    // Still arriving: the question, the answer so far, the input busy.
    await driver.wait(async () => (await texts(driver, '[data-testid="user-message"]')).at(-1) === SLOW_QUESTION, TIMEOUT);
    await driver.wait(
      async () => (await texts(driver, '[data-testid="assistant-message"]')).at(-1)?.startsWith("Passphrases are"),
      TIMEOUT,
    );
    assert.equal(await (await driver.findElement(By.css('[data-testid="chat-input"]'))).isEnabled(), false);
    await answerFinished(driver);
    assert.equal((await texts(driver, '[data-testid="assistant-message"]')).at(-1).trim(), SLOW_ANSWER.join("").trim());
    assert.equal((await texts(driver, '[data-testid="user-message"]')).filter((t) => t === SLOW_QUESTION).length, 1);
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

  it("keeps the floating button whole inside the window, dragged toward every corner, in both languages and after a shrink", async () => {
    const driver = app.driver;
    await open(driver, "/dashboard/calculator");
    // The window tells the page of a new size a moment after it has it: the button may take as long.
    const whole = async (where) => {
      let seen;
      const inside = async () => {
        seen = await driver.executeScript(() => {
          const r = document.querySelector('[data-testid="rivo-button"]').getBoundingClientRect();
          const bar = document.querySelector("header").getBoundingClientRect();
          return {
            box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom },
            width: innerWidth,
            height: innerHeight,
            top: bar.bottom,
          };
        });
        const { box, width, height, top } = seen;
        return box.left >= 0 && box.top >= top - 0.5 && box.right <= width + 0.5 && box.bottom <= height + 0.5;
      };
      await driver.wait(inside, 5000).catch(() => assert.fail(`${where}: the button stands outside: ${JSON.stringify(seen)}`));
    };
    try {
      for (const language of ["en", "ar"]) {
        await setLanguage(driver, language);
        await driver.manage().window().setRect({ width: 1200, height: 800 });
        await driver.wait(async () => (await driver.executeScript(() => innerWidth)) === 1200, TIMEOUT);
        const [width, height] = await driver.executeScript(() => [innerWidth, innerHeight]);
        for (const [x, y, corner] of [
          [-400, -400, "top-left"],
          [width + 400, -400, "top-right"],
          [-400, height + 400, "bottom-left"],
          [width + 400, height + 400, "bottom-right"],
        ]) {
          const from = await centreOf(driver, await css(driver, '[data-testid="rivo-button"]'));
          await realDrag(from, { x, y });
          await whole(`${language}, dragged ${corner}`);
        }
        const from = await centreOf(driver, await css(driver, '[data-testid="rivo-button"]'));
        await realDrag(from, { x: language === "ar" ? width + 400 : -400, y: -400 });
        await driver.manage().window().setRect({ width: 600, height: 700 });
        await driver.wait(async () => (await driver.executeScript(() => innerWidth)) <= 602, TIMEOUT);
        await whole(`${language}, far corner, window shrunk to 600x700`);
      }
    } finally {
      await driver.manage().window().setRect({ width: 1200, height: 800 });
      await setLanguage(driver, "en");
    }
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
