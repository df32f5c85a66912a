// Time from window creation to the sign-in page's first render, over a few
// fresh starts of the real application: wall time from launch, and the time in
// the page from navigation start to the first frame that shows the sign-in
// form. The page notes that moment itself (an observer on the document, then
// the next frame), so the driver's polling round trips do not add to it.
// Navigation timing (document received, scripts run) and the first paint are
// printed beside it to show where the time goes.
import { freePort, startApp } from "../../tests/e2e/lib/harness.mjs";
import { formDrawnScript } from "../common/form_drawn.mjs";
import { report } from "../common/table.mjs";

const RUNS = Number(process.env.ZELT_BENCH_RUNS ?? 5);
const BUDGET_MS = Number(process.env.ZELT_FIRST_RENDER_BUDGET_MS ?? 1500);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Answers, in ms from navigation start, the first frame showing the form
// (noted by the page, however late the driver asks) and the navigation phases.
const FORM_DRAWN = formDrawnScript(`(drawn) => {
    const nav = performance.getEntriesByType("navigation")[0];
    const paint = performance.getEntriesByName("first-contentful-paint")[0];
    done({
      document: nav ? nav.responseEnd : NaN,
      scripts: nav ? nav.domContentLoadedEventEnd : NaN,
      firstPaint: paint ? paint.startTime : NaN,
      drawn,
    });
  }`);

const wall = [];
const inPage = [];
const phases = {};
for (let run = 0; run < RUNS; run++) {
  const launched = performance.now();
  const app = await startApp({
    env: { ZELT_LOCAL_CLOUD_PORT: String(await freePort()), ZELT_HOSTED_MODE: "local", LANG: "en_US.UTF-8" },
  });
  try {
    await app.driver.manage().setTimeouts({ script: 60_000 });
    const timing = await app.driver.executeAsyncScript(FORM_DRAWN);
    wall.push(performance.now() - launched);
    inPage.push(timing.drawn);
    for (const [name, value] of Object.entries(timing)) (phases[name] ??= []).push(value);
  } finally {
    await app.stop();
  }
}

const line = (name, values) =>
  console.log(
    `${name.padEnd(34)} median ${median(values).toFixed(0)} ms  (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`,
  );
line("launch to sign-in form (wall)", wall);
line("navigation start to sign-in form", inPage);
line("  of which: document received", phases.document);
line("  scripts run (DOMContentLoaded)", phases.scripts);
line("  first paint (start-up screen)", phases.firstPaint);
report({
  figure: "interface: navigation start to the sign-in form",
  zelt: `${median(inPage).toFixed(0)} ms`,
  yardstick: `budget ${BUDGET_MS} ms`,
  ratios: inPage.map((v) => v / BUDGET_MS),
  goal: 1,
});
