// Answers nested deeper than a reader can follow, in the real window against the
// scripted AI gateway: a quote 20,000 levels deep and a diagram of 600 nested
// subgraphs. While each arrives and is drawn, the page's process stays under
// 2 GiB and the window answers a script within 5 s; the quote is shown as its
// text and stored in its session, the diagram as its error block with its code.
// Long words and 3,000 nested list items still show, and a 1,500-edge graph
// holds the window no longer (the renderer's own limit of 500 edges refuses it:
// drawn, it held the window for more than 5 s).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { appProcesses, freePort, startApp } from "./lib/harness.mjs";
import { SCREENSHOT_DIR, checkLayout, setLanguage } from "./lib/layout.mjs";
import { startFakeGateway } from "./lib/fakes.mjs";
import { TIMEOUT, localCloudEnv, open, register } from "./lib/session.mjs";

const MEMORY_LIMIT = 2 * 1024 ** 3;
const ANSWERS_WITHIN_MS = 5000;
const SAMPLE_MS = 100;

const DEEP_QUOTE = `${"> ".repeat(20_000)}deepest`;
const DEEP_DIAGRAM = `\`\`\`mermaid\nflowchart TB\n${Array.from({ length: 600 }, (_, i) => `subgraph s${i}\n`).join("")}  a --> b\n${"end\n".repeat(600)}\`\`\``;
const NESTED_LIST = `${"- ".repeat(3000)}innermost`;
const LONG_WORD = "x".repeat(30_000);
const WIDE_GRAPH = `\`\`\`mermaid\nflowchart LR\n${Array.from({ length: 1500 }, (_, i) => `  n${i % 300} --> n${(i * 7 + 1) % 300}\n`).join("")}\`\`\``;

// Cut into pieces, as a gateway streams them, so the page draws the answer as it grows.
const pieces = (text, count = 10) => {
  const size = Math.ceil(text.length / count);
  return Array.from({ length: count }, (_, i) => text.slice(i * size, (i + 1) * size)).filter((p) => p !== "");
};

const QUESTIONS = {
  quote: { ask: "Quote yourself deeply", answer: `Here goes:\n\n${DEEP_QUOTE}\n\nThat was deep.` },
  diagram: { ask: "Draw a deep diagram", answer: `Behold:\n\n${DEEP_DIAGRAM}\n\nDiagram done.` },
  holds: {
    ask: "Show the long ones",
    answer: `${LONG_WORD}\n\n${NESTED_LIST}\n\n${WIDE_GRAPH}\n\nLong ones done.`,
  },
};

const GATEWAY_SCRIPT = [
  ...Object.values(QUESTIONS).map(({ ask, answer }) => ({ when: ask, status: 200, content: pieces(answer), gapMs: 30 })),
  { status: 200, content: ["Nothing deep."], gapMs: 0 },
];

const parentOf = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
};

/** The page processes (WebKitWebProcess) the application started. */
function pageProcesses(appPids) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, "utf8").startsWith("WebKitWebProces") && appPids.includes(parentOf(entry))) {
        found.push(Number(entry));
      }
    } catch {
      // the process ended while it was read
    }
  }
  return found;
}

/** Their resident bytes. */
function pageMemory(appPids) {
  let bytes = 0;
  for (const pid of pageProcesses(appPids)) {
    try {
      const rss = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
      if (rss) bytes += Number(rss[1]) * 1024;
    } catch {
      // the process ended while it was read
    }
  }
  return bytes;
}

/**
 * Runs `work` while watching the page: its memory every 100 ms, and a script
 * that must come back within 5 s each time it is sent. The first breach fails
 * at once, and ends the page's process: one growing without bound would take
 * the machine's memory. Resolves to the peak memory and the slowest answer.
 */
async function watched(driver, appPids, work) {
  let peak = 0;
  let slowest = 0;
  let done = false;
  let fail;
  const breached = new Promise((_, reject) => {
    fail = (e) => {
      for (const pid of pageProcesses(appPids)) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
      reject(e);
    };
  });
  // A breach after the work has ended is met by the last race, or by nothing.
  breached.catch(() => {});
  const memory = setInterval(() => {
    const bytes = pageMemory(appPids);
    peak = Math.max(peak, bytes);
    if (bytes > MEMORY_LIMIT) fail(new Error(`the page's process holds ${(bytes / 1024 ** 2).toFixed(0)} MiB`));
  }, SAMPLE_MS);
  const responsive = (async () => {
    while (!done) {
      const sent = Date.now();
      let timer;
      const late = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`the window did not answer a script within ${ANSWERS_WITHIN_MS} ms`)), ANSWERS_WITHIN_MS);
      });
      try {
        await Promise.race([driver.executeScript("return 1"), late]);
      } catch (e) {
        fail(e);
        return;
      } finally {
        clearTimeout(timer);
      }
      slowest = Math.max(slowest, Date.now() - sent);
      await new Promise((r) => setTimeout(r, SAMPLE_MS));
    }
  })();
  try {
    await Promise.race([work(), breached]);
  } finally {
    done = true;
    clearInterval(memory);
  }
  await Promise.race([responsive, breached]);
  return { peak, slowest };
}

const css = (driver, selector) => driver.wait(until.elementLocated(By.css(selector)), TIMEOUT);
const lastAnswerText = (driver) =>
  driver.executeScript(() => [...document.querySelectorAll('[data-testid="assistant-message"]')].at(-1)?.textContent ?? "");

async function ask(driver, question) {
  const input = await css(driver, '[data-testid="chat-input"]');
  await driver.wait(until.elementIsEnabled(input), TIMEOUT);
  await input.sendKeys(question);
  await (await driver.findElement(By.css('[data-testid="chat-input"] ~ button[type="submit"]'))).click();
}

async function answered(driver, end) {
  await driver.wait(async () => (await lastAnswerText(driver)).includes(end), TIMEOUT, `the answer never showed "${end}"`);
  await driver.wait(
    async () => (await driver.findElements(By.css('[data-testid="chat-input"]:disabled'))).length === 0,
    TIMEOUT,
    "the answer never finished",
  );
}

async function newChat(driver) {
  await (await css(driver, '[data-testid="ai-agent-page"]')).isDisplayed();
  await (await driver.findElement(By.xpath("//button[normalize-space()='New Chat' or normalize-space()='محادثة جديدة']"))).click();
}

// The element's beginning, with the line before it.
async function screenshot(driver, name, selector) {
  const element = await css(driver, selector);
  await driver.executeScript((e) => {
    e.scrollIntoView({ block: "start" });
    e.closest('[data-testid="assistant-message"]')?.scrollIntoView({ block: "start" });
  }, element);
  const { mkdirSync } = await import("node:fs");
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  writeFileSync(path.join(SCREENSHOT_DIR, `${name}.png`), await driver.takeScreenshot(), "base64");
}

describe("answers nested deeper than a reader can follow", () => {
  let dir;
  let gateway;
  let app;
  let appPids;

  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), "zelt-e2e-deep-"));
    gateway = await startFakeGateway(GATEWAY_SCRIPT);
    app = await startApp({
      dataDir: path.join(dir, "profile"),
      env: localCloudEnv(await freePort(), {
        ZELT_AI_GATEWAY_URL: gateway.address,
        ZELT_AI_GATEWAY_KEY: "e2e-gateway-key",
        ZELT_AI_GATEWAY_REFERER: "https://zelt.example",
      }),
    });
    appPids = await appProcesses(app.driverPid);
    assert.ok(appPids.length > 0, "the application's process was not found");
    await register(app.driver, `deep-${Date.now()}@example.com`);
    await open(app.driver, "/dashboard/ai-agent");
    assert.ok(pageMemory(appPids) > 0, "the page's process was not found");
  });

  after(async () => {
    await app?.stop();
    await gateway?.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it("shows a 20,000-level quote as its text within bounded memory, and stores it", async (t) => {
    const driver = app.driver;
    const { peak, slowest } = await watched(driver, appPids, async () => {
      await ask(driver, QUESTIONS.quote.ask);
      await answered(driver, "That was deep.");
    });
    const shown = await driver.executeScript(() =>
      [...document.querySelectorAll('[data-testid="flattened-answer"]')].map((e) => e.textContent.trim()),
    );
    assert.deepEqual(shown, [DEEP_QUOTE]);
    t.diagnostic(`page memory at most ${(peak / 1024 ** 2).toFixed(0)} MiB, slowest script answer ${slowest} ms`);
    await screenshot(driver, "deep-quote-en", '[data-testid="flattened-answer"]');

    // The stored answer, as a visit to the page reads it back.
    await open(driver, "/dashboard/calculator");
    await watched(driver, appPids, async () => {
      await open(driver, "/dashboard/ai-agent");
      await driver.wait(async () => (await lastAnswerText(driver)).includes("That was deep."), TIMEOUT, "the answer was not stored");
    });
    assert.ok((await lastAnswerText(driver)).includes(DEEP_QUOTE));
  });

  it("shows a diagram of 600 nested subgraphs as its error block with its code", async (t) => {
    const driver = app.driver;
    await newChat(driver);
    const { peak, slowest } = await watched(driver, appPids, async () => {
      await ask(driver, QUESTIONS.diagram.ask);
      await answered(driver, "Diagram done.");
      await css(driver, '[data-testid="mermaid-chart"] [role="alert"]');
    });
    const block = await driver.executeScript(() => {
      const alert = document.querySelector('[data-testid="mermaid-chart"] [role="alert"]');
      return { text: alert.querySelector("p").textContent, code: alert.querySelector("pre").textContent };
    });
    assert.equal(block.text, "Syntax Error: Failed to render diagram. This usually happens when labels aren't properly quoted.");
    assert.match(block.code, /^flowchart TB\nsubgraph s0\nsubgraph s1\n/);
    t.diagnostic(`page memory at most ${(peak / 1024 ** 2).toFixed(0)} MiB, slowest script answer ${slowest} ms`);
    await driver.executeScript(() => document.querySelector('[data-testid="mermaid-chart"] details').setAttribute("open", ""));
    await screenshot(driver, "deep-diagram-en", '[data-testid="mermaid-chart"] [role="alert"]');
  });

  it("still shows long words and 3,000 nested list items, and a 1,500-edge graph does not hold the window", async (t) => {
    const driver = app.driver;
    await newChat(driver);
    const { peak, slowest } = await watched(driver, appPids, async () => {
      await ask(driver, QUESTIONS.holds.ask);
      await answered(driver, "Long ones done.");
      await driver.wait(
        () =>
          driver.executeScript(
            () => !!document.querySelector('[data-testid="mermaid-area"] svg, [data-testid="mermaid-chart"] [role="alert"]'),
          ),
        TIMEOUT,
        "the graph was neither drawn nor refused",
      );
    });
    const text = await lastAnswerText(driver);
    assert.ok(text.includes(LONG_WORD) && text.includes("innermost"));
    const graph = await driver.executeScript(() => {
      const alert = document.querySelector('[data-testid="mermaid-chart"] [role="alert"]');
      return alert ? "refused" : `drawn, ${document.querySelectorAll('[data-testid="mermaid-area"] svg path').length} paths`;
    });
    t.diagnostic(`the graph: ${graph}`);
    t.diagnostic(`page memory at most ${(peak / 1024 ** 2).toFixed(0)} MiB, slowest script answer ${slowest} ms`);
    const page = await driver.executeScript(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth + 1);
    assert.ok(page, "the long word widens the page");
  });

  it("looks the same in Arabic", async () => {
    const driver = app.driver;
    await setLanguage(driver, "ar");
    try {
      await newChat(driver);
      await ask(driver, QUESTIONS.quote.ask);
      await answered(driver, "That was deep.");
      await screenshot(driver, "deep-quote-ar", '[data-testid="flattened-answer"]');
      await newChat(driver);
      await ask(driver, QUESTIONS.diagram.ask);
      await answered(driver, "Diagram done.");
      await css(driver, '[data-testid="mermaid-chart"] [role="alert"]');
      await driver.executeScript(() => document.querySelector('[data-testid="mermaid-chart"] details').setAttribute("open", ""));
      await screenshot(driver, "deep-diagram-ar", '[data-testid="mermaid-chart"] [role="alert"]');
    } finally {
      await setLanguage(driver, "en");
    }
  });

  it("lays the flattened quote and the diagram's error block out in both languages and themes", async () => {
    const driver = app.driver;
    const inView = (selector) => async (d) => {
      const element = await css(d, selector);
      await d.executeScript((e) => e.closest('[data-testid="assistant-message"]').scrollIntoView({ block: "start" }), element);
    };
    const problems = await checkLayout(driver, "deep-diagram", { ready: inView('[data-testid="mermaid-chart"] [role="alert"]') });
    const entries = await driver.findElements(By.css('[data-testid="session-entry"]'));
    for (const entry of entries) {
      if ((await entry.getAttribute("textContent")).includes(QUESTIONS.quote.ask)) {
        await entry.click();
        break;
      }
    }
    problems.push(...(await checkLayout(driver, "deep-quote", { ready: inView('[data-testid="flattened-answer"]') })));
    assert.deepEqual(problems, []);
  });
});
