// Diagrams in the real window, whose bound is read from the renderer's own parse
// in a worker: subgraphs nested one past the bound and 600 nested subgraphs,
// written on one line, show as the error block with their code, as 600 written
// one a line do; an ordinary nested diagram is drawn. The slowest script round
// trip while each arrives is reported. (Drawn, the renderer itself may fail on
// such a diagram, but only after holding the window for its layout.)
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { By, until } from "selenium-webdriver";
import { freePort, startApp } from "./lib/harness.mjs";
import { startFakeGateway } from "./lib/fakes.mjs";
import { TIMEOUT, localCloudEnv, open, register } from "./lib/session.mjs";

const nested = (depth, sep) =>
  `flowchart TB\n${Array.from({ length: depth }, (_, i) => `subgraph s${i}${sep}`).join("")}  a --> b${sep}${`end${sep}`.repeat(depth)}`;
const ORDINARY = "flowchart TB\nsubgraph Cloud\n  subgraph VPC\n    web --> db\n  end\n  cdn --> web\nend\nuser --> cdn\n";

const QUESTIONS = [
  { ask: "Delta diagram", source: nested(17, ";"), end: "Just past done." },
  { ask: "Alpha diagram", source: nested(600, ";"), end: "One line done." },
  { ask: "Bravo diagram", source: nested(600, "\n"), end: "Many lines done." },
  { ask: "Charlie diagram", source: ORDINARY, end: "Ordinary done." },
];
const answerOf = ({ source, end }) => `Here:\n\n\`\`\`mermaid\n${source.trimEnd()}\n\`\`\`\n\n${end}`;
const pieces = (text, count = 8) => {
  const size = Math.ceil(text.length / count);
  return Array.from({ length: count }, (_, i) => text.slice(i * size, (i + 1) * size)).filter((p) => p !== "");
};

const css = (driver, selector) => driver.wait(until.elementLocated(By.css(selector)), TIMEOUT);
const lastAnswer = (driver) =>
  driver.executeScript(() => [...document.querySelectorAll('[data-testid="assistant-message"]')].at(-1)?.textContent ?? "");

// A chat of its own for each question: the gateway stand-in picks its answer from the whole history.
async function ask(driver, question) {
  await (await css(driver, '[data-testid="ai-agent-page"]')).isDisplayed();
  await (await driver.findElement(By.xpath("//button[normalize-space()='New Chat']"))).click();
  const input = await css(driver, '[data-testid="chat-input"]');
  await driver.wait(until.elementIsEnabled(input), TIMEOUT);
  await input.sendKeys(question);
  await (await driver.findElement(By.css('[data-testid="chat-input"] ~ button[type="submit"]'))).click();
}

/** The last answer's diagram once drawn or refused, and the slowest script round trip until then. */
async function outcome(driver, end) {
  let slowest = 0;
  const deadline = Date.now() + TIMEOUT;
  while (Date.now() < deadline) {
    const sent = Date.now();
    const state = await driver.executeScript((e) => {
      const messages = [...document.querySelectorAll('[data-testid="assistant-message"]')];
      const last = messages.at(-1);
      if (!last?.textContent.includes(e) || document.querySelector('[data-testid="chat-input"]:disabled')) return null;
      const alert = last.querySelector('[data-testid="mermaid-chart"] [role="alert"]');
      if (alert)
        return {
          refused: alert.querySelector("p").textContent,
          code: alert.querySelector("pre").textContent,
          why: window.__diagramErrors.at(-1),
        };
      return last.querySelector('[data-testid="mermaid-area"] svg') ? { drawn: true } : null;
    }, end);
    slowest = Math.max(slowest, Date.now() - sent);
    if (state) return { ...state, slowest };
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`the diagram before "${end}" was neither drawn nor refused`);
}

describe("diagram bounds in the window", () => {
  let app;
  let gateway;

  before(async () => {
    gateway = await startFakeGateway(QUESTIONS.map((q) => ({ when: q.ask, status: 200, content: pieces(answerOf(q)), gapMs: 30 })));
    app = await startApp({
      env: localCloudEnv(await freePort(), { ZELT_AI_GATEWAY_URL: gateway.address, ZELT_AI_GATEWAY_KEY: "e2e-gateway-key" }),
    });
    await register(app.driver, `diagram-${Date.now()}@example.com`);
    await open(app.driver, "/dashboard/ai-agent");
    // Why a diagram was refused goes to the console only: kept here to be read.
    await app.driver.executeScript(() => {
      window.__diagramErrors = [];
      const log = console.error.bind(console);
      console.error = (...parts) => {
        if (parts[0] === "Mermaid rendering failed:") window.__diagramErrors.push(String(parts[1]?.message ?? parts[1]));
        log(...parts);
      };
    });
  });

  after(async () => {
    await app?.stop();
    await gateway?.stop();
  });

  for (const [index, name, prefix] of [
    [0, "17 nested subgraphs on one line", "flowchart TB\nsubgraph s0;subgraph s1;"],
    [1, "600 nested subgraphs on one line", "flowchart TB\nsubgraph s0;subgraph s1;"],
    [2, "600 nested subgraphs one a line", "flowchart TB\nsubgraph s0\nsubgraph s1\n"],
  ]) {
    it(`refuses ${name} with the error block and the code`, async (t) => {
      const { driver } = app;
      await ask(driver, QUESTIONS[index].ask);
      const shown = await outcome(driver, QUESTIONS[index].end);
      t.diagnostic(`slowest script round trip ${shown.slowest} ms; refused: ${shown.why}`);
      assert.equal(shown.refused, "Syntax Error: Failed to render diagram. This usually happens when labels aren't properly quoted.");
      assert.ok(shown.code.startsWith(prefix), shown.code.slice(0, 60));
      assert.ok(!shown.code.includes("```"), "the code is the diagram's alone");
      // Refused before the renderer lays it out: for its depth, or for a parse that took too long (the
      // renderer's parse of one long line grows with the square of its length).
      assert.match(shown.why, /too deep to draw|too costly to draw/);
    });
  }

  it("draws an ordinary nested diagram", async (t) => {
    const { driver } = app;
    await ask(driver, QUESTIONS[3].ask);
    const shown = await outcome(driver, QUESTIONS[3].end);
    t.diagnostic(`slowest script round trip ${shown.slowest} ms`);
    assert.deepEqual(shown, { drawn: true, slowest: shown.slowest });
  });
});
