// Time from window creation to the sign-in page's first render, over a few
// fresh starts of the real application: wall time from launch, and the time in
// the page from navigation start to the moment the sign-in form is drawn.
import { freePort, startApp } from "../../tests/e2e/lib/harness.mjs";
import { report } from "../common/table.mjs";

const RUNS = Number(process.env.ZELT_BENCH_RUNS ?? 5);
const BUDGET_MS = Number(process.env.ZELT_FIRST_RENDER_BUDGET_MS ?? 1500);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const wall = [];
const inPage = [];
for (let run = 0; run < RUNS; run++) {
  const launched = performance.now();
  const app = await startApp({
    env: { ZELT_LOCAL_CLOUD_PORT: String(await freePort()), ZELT_HOSTED_MODE: "local", LANG: "en_US.UTF-8" },
  });
  try {
    let drawnAt = null;
    while (drawnAt === null) {
      drawnAt = await app.driver.executeScript(
        () => (document.querySelector('form input[name="email"]') ? performance.now() : null),
      );
    }
    wall.push(performance.now() - launched);
    inPage.push(drawnAt);
  } finally {
    await app.stop();
  }
}

const line = (name, values) =>
  console.log(`${name.padEnd(34)} median ${median(values).toFixed(0)} ms  (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`);
line("launch to sign-in form (wall)", wall);
line("navigation start to sign-in form", inPage);
report({
  figure: "interface: navigation start to the sign-in form",
  zelt: `${median(inPage).toFixed(0)} ms`,
  yardstick: `budget ${BUDGET_MS} ms`,
  ratios: inPage.map((v) => v / BUDGET_MS),
  goal: 1,
});
