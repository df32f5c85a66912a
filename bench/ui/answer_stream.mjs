// A 20,000-word answer with code blocks, tables and two diagrams, streamed from
// the loopback gateway one piece per event with a short gap between events (so
// each piece reaches the page on its own, as a model's tokens do), into the
// assistant page of the real window (Markdown, highlighting, diagrams): the
// frames it draws a second while the answer streams, against the display's own
// frame rate (the same page, idle, counted just before or just after each
// stream, alternating), and its longest gap between two frames against 100 ms.
// Goals: at least half the display's rate, no gap over the budget.
// Settings: ZELT_BENCH_RUNS (runs, 3), ZELT_ANSWER_STREAM_WORDS (20000),
// ZELT_ANSWER_STREAM_GAP_MS (gap between events, 1).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { createRequire } from "node:module";
import { report } from "../common/table.mjs";
import { startBenchApp } from "../common/bench_app.mjs";
import { repoRoot } from "../../tests/e2e/lib/harness.mjs";
import { TIMEOUT, open, register, waitForPage } from "../../tests/e2e/lib/session.mjs";

// The driver library lives with the end-to-end tests.
const { By, until } = createRequire(new URL("../../tests/e2e/package.json", import.meta.url))("selenium-webdriver");

const RUNS = Number(process.env.ZELT_BENCH_RUNS ?? 3);
const MIN_RATE_RATIO = 0.5;
const GAP_BUDGET_MS = 100;
const IDLE_MS = 1000;
const WORDS = Number(process.env.ZELT_ANSWER_STREAM_WORDS ?? 20_000);
const GAP_MS = Number(process.env.ZELT_ANSWER_STREAM_GAP_MS ?? 1);
// A side that has not drawn the whole answer by then has failed the comparison.
const SIDE_LIMIT_MS = Number(process.env.ZELT_ANSWER_STREAM_SIDE_LIMIT_MS ?? 900_000);
// The answer ends with a link: the page is done when it draws the link.
const END_MARK = "zelt-bench-end";
const END_LINK = `[${END_MARK}](https://end.example/${END_MARK})`;

function answerPieces() {
  const vocabulary =
    "phishing password vault encryption malware scanner firewall update backup privacy token session browser network attacker defender".split(
      " ",
    );
  const blocks = [];
  let words = 0;
  let section = 0;
  // Every length holds two diagrams, an eighth and a half of the way in.
  const sections = Math.ceil(WORDS / 256);
  const diagramAt = new Set([Math.ceil(sections / 8), Math.ceil(sections / 2)]);
  while (words < WORDS) {
    section++;
    blocks.push(`## Section ${section}\n\n`);
    for (let p = 0; p < 4; p++) {
      const sentence = Array.from({ length: 60 }, (_, i) => vocabulary[(section * 7 + p * 3 + i) % vocabulary.length]);
      blocks.push(`${sentence.join(" ")} **bold** and \`inline\` text.\n\n`);
      words += 64;
    }
    blocks.push(`- first point\n- second point\n- third point\n\n| Tool | XP |\n|---|---|\n| Scanner | ${section} |\n\n`);
    if (section % 3 === 0) {
      blocks.push(
        "```python\n" + Array.from({ length: 12 }, (_, i) => `value_${i} = hash("${section}-${i}")  # line ${i}`).join("\n") + "\n```\n\n",
      );
    }
    if (diagramAt.has(section)) {
      blocks.push(
        '```mermaid\nflowchart LR\n  A["Mail"] --> B{"Suspicious?"}\n  B -->|"yes"| C["Report"]\n  B -->|"no"| D["Read"]\n```\n\n',
      );
    }
  }
  blocks.push(`The end: ${END_LINK}`);
  // Cut into pieces of about four words, as a gateway streams tokens.
  const text = blocks.join("");
  const pieces = [];
  for (let i = 0; i < text.length;) {
    let next = i;
    for (let spaces = 0; next < text.length && spaces < 4; next++) if (text[next] === " ") spaces++;
    pieces.push(text.slice(i, next));
    i = next;
  }
  return pieces;
}

async function startGateway(dir, pieces) {
  const script = path.join(dir, "gateway.json");
  writeFileSync(script, JSON.stringify([{ status: 200, content: pieces, gapMs: GAP_MS }]));
  const binary = process.env.ZELT_FAKE_AI_GATEWAY ?? path.join(repoRoot, "build/bin/zelt-fake-ai-gateway");
  const child = spawn(binary, ["--script", script], { stdio: ["ignore", "pipe", "inherit"] });
  const origin = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", (line) => resolve(line.replace(/^listening on /, "")));
    child.once("error", reject);
  });
  return { url: `${origin}/api/v1/chat/completions`, stop: () => child.kill("SIGTERM") };
}

// Counts frames from the send until the whole answer shows. The result is
// left in the page and polled for, so no driver script stays open while the
// answer streams.
const MEASURE = `
  const [inputSelector, submitSelector] = arguments;
  window.zeltBenchResult = null;
  const isDone = () => !!document.querySelector('a[href="https://end.example/${END_MARK}"]');
  const input = document.querySelector(inputSelector);
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  setter.call(input, "Write me the long guide");
  input.dispatchEvent(new Event("input", { bubbles: true }));
  const frames = [];
  const started = performance.now();
  requestAnimationFrame(function tick(now) {
    frames.push(now);
    if (isDone()) {
      const gaps = frames.slice(1).map((t, i) => t - frames[i]);
      const totalMs = performance.now() - started;
      window.zeltBenchResult = { totalMs, frames: frames.length, perSecond: frames.length / (totalMs / 1000), longestMs: Math.max(0, ...gaps) };
    } else requestAnimationFrame(tick);
  });
  document.querySelector(submitSelector).click();
`;

// The display's rate: frames the same page draws a second while nothing changes.
const IDLE_RATE = `
  const done = arguments[arguments.length - 1];
  let frames = 0;
  const started = performance.now();
  requestAnimationFrame(function tick(now) {
    if (now - started >= ${IDLE_MS}) done(frames / ((now - started) / 1000));
    else { frames++; requestAnimationFrame(tick); }
  });
`;

// Resolves once the page has drawn every frame on time for half a second.
const QUIET = `
  const done = arguments[arguments.length - 1];
  let still = performance.now();
  let last = still;
  requestAnimationFrame(function tick(now) {
    if (now - last > 50) still = now;
    last = now;
    if (now - still >= 500) done();
    else requestAnimationFrame(tick);
  });
`;

async function measure(driver) {
  await driver.executeScript(MEASURE, '[data-testid="chat-input"]', '[data-testid="chat-input"] ~ button[type="submit"]');
  return driver.wait(
    () => driver.executeScript(() => window.zeltBenchResult),
    SIDE_LIMIT_MS,
    `the whole answer did not show within ${SIDE_LIMIT_MS} ms`,
  );
}

// One stream into a freshly loaded page, with the idle rate counted before or after it.
async function runOnce(driver, idleFirst) {
  await driver.navigate().refresh();
  await waitForPage(driver);
  await open(driver, "/dashboard/ai-agent");
  await (await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='New Chat']")), TIMEOUT)).click();
  await driver.wait(until.elementIsEnabled(await driver.findElement(By.css('[data-testid="chat-input"]'))), TIMEOUT);
  // The page reopens the last conversation first (the previous run's, diagrams and all): both sides start once it is still.
  await driver.executeAsyncScript(QUIET);
  const idle = () => driver.executeAsyncScript(IDLE_RATE);
  const before = idleFirst ? await idle() : null;
  const result = await measure(driver);
  // Let the page store the answer before the idle count or the next run.
  await driver.wait(async () => (await driver.findElements(By.css('[data-testid="chat-input"]:disabled'))).length === 0, 60_000);
  return { ...result, idlePerSecond: before ?? (await idle()) };
}

const dir = mkdtempSync(path.join(tmpdir(), "zelt-bench-answer-"));
const pieces = answerPieces();
const gateway = await startGateway(dir, pieces);
const app = await startBenchApp(dir, gateway.url);
try {
  await register(app.driver, `bench-${Date.now()}@example.com`);
  await app.driver.executeScript(() => localStorage.setItem("zelt-rivo-enabled", "false"));
  await app.driver.manage().setTimeouts({ script: 60_000 });
  console.log(`answer: ${WORDS} words in ${pieces.length} pieces (${pieces.join("").length} characters), ${GAP_MS} ms apart, ${RUNS} runs`);
  const runs = [];
  for (let run = 0; run < RUNS; run++) {
    const r = await runOnce(app.driver, run % 2 === 0);
    console.log(
      `  run ${run + 1}: ${r.totalMs.toFixed(0)} ms, ${r.frames} frames (${r.perSecond.toFixed(1)}/s, idle ${r.idlePerSecond.toFixed(1)}/s), longest gap ${r.longestMs.toFixed(0)} ms`,
    );
    runs.push(r);
  }
  const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const rateHolds = report({
    figure: `assistant: ${WORDS.toLocaleString("en")}-word streamed answer, frames drawn a second`,
    zelt: `${med(runs.map((r) => r.perSecond)).toFixed(1)}/s while it streams`,
    yardstick: `display rate (idle page) ${med(runs.map((r) => r.idlePerSecond)).toFixed(1)}/s`,
    ratios: runs.map((r) => r.perSecond / r.idlePerSecond),
    better: "higher",
    goal: MIN_RATE_RATIO,
  });
  const gapHolds = report({
    figure: `assistant: ${WORDS.toLocaleString("en")}-word streamed answer, longest gap between frames`,
    zelt: `${med(runs.map((r) => r.longestMs)).toFixed(0)} ms`,
    yardstick: `budget ${GAP_BUDGET_MS} ms`,
    ratios: runs.map((r) => r.longestMs / GAP_BUDGET_MS),
    goal: 1,
  });
  process.exitCode = rateHolds && gapHolds ? 0 : 1;
} finally {
  await app.stop();
  gateway.stop();
  rmSync(dir, { recursive: true, force: true });
}
