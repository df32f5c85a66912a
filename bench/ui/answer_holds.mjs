// The longest the window holds its script while an answer streams into the
// assistant page (a script sent every 100 ms, timed until it comes back), over
// the answers of hostile shapes (tables padded to their header's width,
// setext headings, unmatched emphasis, loose nested lists, fence-like lines
// before a deep quote, a one-line nested diagram), against the same hold while
// an ordinary 120 KB answer of headings, lists, code and tables streams. Each
// round streams the ordinary answer first or last, alternating. Goal: the
// worst hostile shape holds the window no longer than the ordinary answer
// (their cost is their size's, and each is smaller), and each hold stays
// under 0.5 s (shown as context).
// Settings: ZELT_BENCH_RUNS (rounds, 3).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { context, report, spread } from "../common/table.mjs";
import { startBenchApp } from "../common/bench_app.mjs";
import { appProcesses } from "../../tests/e2e/lib/harness.mjs";
import { startFakeGateway } from "../../tests/e2e/lib/fakes.mjs";
import { HOSTILE_SHAPES, ordinaryAnswer } from "../../tests/e2e/lib/answerShapes.mjs";
import { watched } from "../../tests/e2e/lib/holds.mjs";
import { TIMEOUT, open, register, waitForPage } from "../../tests/e2e/lib/session.mjs";

const { By, until } = createRequire(new URL("../../tests/e2e/package.json", import.meta.url))("selenium-webdriver");

const RUNS = Number(process.env.ZELT_BENCH_RUNS ?? 3);
const ORDINARY = "ordinary 120 KB answer";
const answers = {
  [ORDINARY]: ordinaryAnswer(),
  ...Object.fromEntries(Object.entries(HOSTILE_SHAPES).map(([name, { answer }]) => [name, answer])),
};
const names = Object.keys(answers);

// One question per shape and round, so every stream is a fresh conversation.
const question = (name, round) => `Round ${round}: ${name}`;
const endOf = (name, round) => `End of ${names.indexOf(name) + 1} in round ${round}.`;
const pieces = (text, size = 400) => Array.from({ length: Math.ceil(text.length / size) }, (_, i) => text.slice(i * size, (i + 1) * size));

const script = [];
for (let round = 0; round < RUNS; round++) {
  for (const name of names) {
    script.push({ when: question(name, round), status: 200, content: pieces(`${answers[name]}\n\n${endOf(name, round)}`), gapMs: 5 });
  }
}

const css = (driver, selector) => driver.wait(until.elementLocated(By.css(selector)), TIMEOUT);
const lastAnswerText = (driver) =>
  driver.executeScript(() => [...document.querySelectorAll('[data-testid="assistant-message"]')].at(-1)?.textContent ?? "");

async function stream(driver, appPids, name, round) {
  await (await driver.findElement(By.xpath("//button[normalize-space()='New Chat']"))).click();
  const input = await css(driver, '[data-testid="chat-input"]');
  await driver.wait(until.elementIsEnabled(input), TIMEOUT);
  const { slowest } = await watched(driver, appPids, async () => {
    await input.sendKeys(question(name, round));
    await (await driver.findElement(By.css('[data-testid="chat-input"] ~ button[type="submit"]'))).click();
    await driver.wait(async () => (await lastAnswerText(driver)).includes(endOf(name, round)), TIMEOUT);
    await driver.wait(async () => (await driver.findElements(By.css('[data-testid="chat-input"]:disabled'))).length === 0, TIMEOUT);
    // A diagram is done once drawn or refused.
    if (answers[name].includes("```mermaid")) {
      await driver.wait(
        () =>
          driver.executeScript(
            () => !!document.querySelector('[data-testid="mermaid-area"] svg, [data-testid="mermaid-chart"] [role="alert"]'),
          ),
        TIMEOUT,
      );
    }
  });
  return slowest;
}

const dir = mkdtempSync(path.join(tmpdir(), "zelt-bench-holds-"));
const gateway = await startFakeGateway(script);
const app = await startBenchApp(dir, gateway.address);
try {
  const appPids = await appProcesses(app.driverPid);
  await register(app.driver, `bench-holds-${Date.now()}@example.com`);
  await app.driver.executeScript(() => localStorage.setItem("zelt-rivo-enabled", "false"));
  const holds = Object.fromEntries(names.map((name) => [name, []]));
  const ratios = [];
  for (let round = 0; round < RUNS; round++) {
    // Each round in a freshly loaded page, as the streamed-answer bench does.
    await app.driver.navigate().refresh();
    await waitForPage(app.driver);
    await open(app.driver, "/dashboard/ai-agent");
    const hostile = names.filter((name) => name !== ORDINARY);
    const order = round % 2 === 0 ? [ORDINARY, ...hostile] : [...hostile, ORDINARY];
    for (const name of order) holds[name].push(await stream(app.driver, appPids, name, round));
    const worstNow = hostile.reduce((a, b) => (holds[a][round] >= holds[b][round] ? a : b));
    const worst = holds[worstNow][round];
    ratios.push(worst / holds[ORDINARY][round]);
    console.log(`  round ${round + 1}: ordinary ${holds[ORDINARY][round]} ms, worst hostile ${worst} ms (${worstNow})`);
  }
  const median = (xs) => spread(xs).median;
  const worstName = names.filter((n) => n !== ORDINARY).reduce((a, b) => (median(holds[a]) >= median(holds[b]) ? a : b));
  const holdsGoal = report({
    figure: "answer view: longest hold over hostile shapes / an ordinary 120 KB answer's",
    zelt: `${median(holds[worstName]).toFixed(0)} ms (${worstName})`,
    yardstick: `ordinary answer: ${median(holds[ORDINARY]).toFixed(0)} ms`,
    ratios,
    goal: 1,
  });
  for (const name of names) context(`answer view hold, ${name}: median ${median(holds[name]).toFixed(0)} ms (budget 500 ms)`);
  process.exitCode = holdsGoal ? 0 : 1;
} finally {
  await app.stop();
  await gateway.stop();
  rmSync(dir, { recursive: true, force: true });
}
