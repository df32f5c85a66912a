// A 20,000-word answer with code blocks, tables and two diagrams, streamed from
// the loopback gateway one piece per event with a short gap between events (so
// each piece reaches the page on its own, as a model's tokens do), in the real
// window: frames dropped and time until the whole answer is drawn on the
// assistant page (Markdown, highlighting, diagrams), against the same stream
// shown as plain text in the floating assistant. Runs alternate page/plain pairs
// in one window session and reports each measure as a ratio with its spread; the
// comparison fails when the page takes more than ZELT_ANSWER_STREAM_MAX_RATIO
// (default 3) times the plain text.
// Settings: ZELT_BENCH_RUNS (pairs, 3), ZELT_ANSWER_STREAM_WORDS (20000),
// ZELT_ANSWER_STREAM_GAP_MS (gap between events, 1).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createInterface } from "node:readline";
import { createRequire } from "node:module";
import { report } from "../common/table.mjs";
import { freePort, repoRoot, startApp } from "../../tests/e2e/lib/harness.mjs";
import { TIMEOUT, localCloudEnv, open, register, waitForPage } from "../../tests/e2e/lib/session.mjs";

// The driver library lives with the end-to-end tests.
const { By, until } = createRequire(new URL("../../tests/e2e/package.json", import.meta.url))("selenium-webdriver");

const PAIRS = Number(process.env.ZELT_BENCH_RUNS ?? 3);
const MAX_RATIO = Number(process.env.ZELT_ANSWER_STREAM_MAX_RATIO ?? 3);
const WORDS = Number(process.env.ZELT_ANSWER_STREAM_WORDS ?? 20_000);
const GAP_MS = Number(process.env.ZELT_ANSWER_STREAM_GAP_MS ?? 1);
// A side that has not drawn the whole answer by then has failed the comparison.
const SIDE_LIMIT_MS = Number(process.env.ZELT_ANSWER_STREAM_SIDE_LIMIT_MS ?? 900_000);
// The answer ends with a link: the page is done when it draws the link, the
// plain text when it shows the link's source.
const END_MARK = "zelt-bench-end";
const END_LINK = `[${END_MARK}](https://end.example/${END_MARK})`;

function answerPieces() {
  const vocabulary = "phishing password vault encryption malware scanner firewall update backup privacy token session browser network attacker defender".split(" ");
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
      blocks.push("```python\n" + Array.from({ length: 12 }, (_, i) => `value_${i} = hash("${section}-${i}")  # line ${i}`).join("\n") + "\n```\n\n");
    }
    if (diagramAt.has(section)) {
      blocks.push('```mermaid\nflowchart LR\n  A["Mail"] --> B{"Suspicious?"}\n  B -->|"yes"| C["Report"]\n  B -->|"no"| D["Read"]\n```\n\n');
    }
  }
  blocks.push(`The end: ${END_LINK}`);
  // Cut into pieces of about four words, as a gateway streams tokens.
  const text = blocks.join("");
  const pieces = [];
  for (let i = 0; i < text.length; ) {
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

// Counts frames from the send until the whole answer shows: a gap of k frame
// periods drops k - 1 frames. The result is left in the page and polled for, so
// no driver script stays open while the answer streams.
const MEASURE = `
  const [inputSelector, submitSelector, kind] = arguments;
  window.zeltBenchResult = null;
  const done = (result) => { window.zeltBenchResult = result; };
  const isDone = kind === "page"
    ? () => !!document.querySelector('a[href="https://end.example/${END_MARK}"]')
    : () => { const m = document.querySelectorAll('[data-testid="rivo-messages"] div.whitespace-pre-wrap'); return !!m.length && m[m.length - 1].textContent.endsWith(${JSON.stringify(END_LINK)}); };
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
      const period = 1000 / 60;
      done({
        totalMs: performance.now() - started,
        frames: frames.length,
        dropped: gaps.reduce((sum, gap) => sum + Math.max(0, Math.round(gap / period) - 1), 0),
        longestMs: Math.max(0, ...gaps),
      });
    } else requestAnimationFrame(tick);
  });
  document.querySelector(submitSelector).click();
`;

async function measure(driver, inputSelector, submitSelector, kind) {
  await driver.executeScript(MEASURE, inputSelector, submitSelector, kind);
  return driver.wait(
    () => driver.executeScript(() => window.zeltBenchResult),
    SIDE_LIMIT_MS,
    `${kind}: the whole answer did not show within ${SIDE_LIMIT_MS} ms`,
  );
}

async function runOnce(driver, kind) {
  // Each run starts in a freshly loaded window: the floating panel keeps its
  // conversation while the layout lives, and neither side inherits the other's memory.
  await driver.navigate().refresh();
  await waitForPage(driver);
  if (kind === "page") {
    await open(driver, "/dashboard/ai-agent");
    await (await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='New Chat']")), TIMEOUT)).click();
    await driver.wait(until.elementIsEnabled(await driver.findElement(By.css('[data-testid="chat-input"]'))), TIMEOUT);
    const result = await measure(driver, '[data-testid="chat-input"]', '[data-testid="chat-input"] ~ button[type="submit"]', kind);
    // Let the page store the answer before the next run.
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="chat-input"]:disabled'))).length === 0, 60_000);
    return result;
  }
  await open(driver, "/dashboard/calculator");
  await (await driver.wait(until.elementLocated(By.css('[data-testid="rivo-button"]')), TIMEOUT)).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="rivo-panel"] input')), TIMEOUT);
  return measure(driver, '[data-testid="rivo-panel"] input', '[data-testid="rivo-panel"] button[type="submit"]', kind);
}


const dir = mkdtempSync(path.join(tmpdir(), "zelt-bench-answer-"));
const pieces = answerPieces();
const gateway = await startGateway(dir, pieces);
const app = await startApp({
  dataDir: path.join(dir, "profile"),
  env: localCloudEnv(await freePort(), { ZELT_AI_GATEWAY_URL: gateway.url, ZELT_AI_GATEWAY_KEY: "bench", ZELT_AI_GATEWAY_REFERER: "https://zelt.example" }),
});
try {
  // Without a window manager the window may keep its own size; the runs compare alike either way.
  await app.driver.manage().window().setRect({ width: 1200, height: 800 }).catch(() => {});
  await register(app.driver, `bench-${Date.now()}@example.com`);
  await app.driver.executeScript(() => localStorage.setItem("zelt-rivo-enabled", "false"));
  console.log(`answer: ${WORDS} words in ${pieces.length} pieces (${pieces.join("").length} characters), ${GAP_MS} ms apart, ${PAIRS} page/plain pairs`);
  const ratios = { totalMs: [], dropped: [] };
  for (let pair = 0; pair < PAIRS; pair++) {
    // Alternate which side goes first, so warm-up favours neither.
    const order = pair % 2 === 0 ? ["page", "plain"] : ["plain", "page"];
    const result = {};
    for (const kind of order) result[kind] = await runOnce(app.driver, kind);
    for (const kind of ["page", "plain"]) {
      const r = result[kind];
      console.log(`  pair ${pair + 1} ${kind.padEnd(5)} total ${r.totalMs.toFixed(0)} ms, ${r.frames} frames, ${r.dropped} dropped, longest ${r.longestMs.toFixed(0)} ms`);
    }
    ratios.totalMs.push(result.page.totalMs / result.plain.totalMs);
    ratios.dropped.push((result.page.dropped + 1) / (result.plain.dropped + 1));
  }
  const timeHolds = report({
    figure: `assistant: ${WORDS.toLocaleString("en")}-word streamed answer, time to the whole answer`,
    zelt: "Markdown, code, diagrams",
    yardstick: "same stream as plain text",
    ratios: ratios.totalMs,
    goal: MAX_RATIO,
  });
  report({
    figure: `assistant: ${WORDS.toLocaleString("en")}-word streamed answer, frames dropped (+1 each side)`,
    zelt: "Markdown, code, diagrams",
    yardstick: "same stream as plain text",
    ratios: ratios.dropped,
    goal: MAX_RATIO,
  });
  process.exitCode = timeHolds ? 0 : 1;
} finally {
  await app.stop();
  gateway.stop();
  rmSync(dir, { recursive: true, force: true });
}
