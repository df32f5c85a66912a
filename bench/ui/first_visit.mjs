// A page's first visit from the sidebar against a revisit of it, in the real
// window after sign-in: time from the click on the sidebar link to the first
// frame that shows the page (no loading state, the previous page gone). Every
// page of the tool registry is visited; one without a sidebar link is reached
// through the router, as its address is. Each page gives one pair, first visit
// then revisit (a first visit cannot come second), after the dashboard has
// stood idle for a moment as after a real sign-in. Goal: a first visit within
// 1.3 times a revisit.
// Settings: ZELT_FIRST_VISIT_IDLE_MS (wait on the dashboard before the first click, 4000).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { loadBundle } from "../common/bundles.mjs";
import { report } from "../common/table.mjs";
import { startBenchApp } from "../common/bench_app.mjs";
import { register, waitForPage } from "../../tests/e2e/lib/session.mjs";

const IDLE_MS = Number(process.env.ZELT_FIRST_VISIT_IDLE_MS ?? 4000);
const GOAL = 1.3;

const dir = mkdtempSync(path.join(tmpdir(), "zelt-bench-visit-"));
const { DASHBOARD_PAGES, dashboardPath } = await loadBundle("registry", path.join(dir, "registry.mjs"));

// Clicks the sidebar link (or, for a page without one, goes there through the
// router) and answers the ms until the frame showing the new page.
const CLICK_AND_WAIT = `
  const [href, inSidebar] = arguments;
  const done = arguments[arguments.length - 1];
  const previous = document.querySelector("[data-testid=dashboard-page] > *");
  const link = document.querySelector('aside a[href="' + href + '"]');
  if (inSidebar && !link) return done({ error: "no sidebar link to " + href });
  const started = performance.now();
  if (inSidebar) link.click();
  else {
    history.pushState(null, "", href);
    dispatchEvent(new PopStateEvent("popstate"));
  }
  requestAnimationFrame(function tick(now) {
    const shown = document.querySelector("[data-testid=dashboard-page] > *");
    const loading = document.querySelector("[data-testid=page-loading]");
    if (location.pathname === href && shown && shown !== previous && !loading) done({ ms: now - started });
    else requestAnimationFrame(tick);
  });
`;

async function clickTo(driver, href, inSidebar = true) {
  const result = await driver.executeAsyncScript(CLICK_AND_WAIT, href, inSidebar);
  if (result.error) throw new Error(result.error);
  await waitForPage(driver);
  return result.ms;
}
const app = await startBenchApp(dir);
try {
  await app.driver.manage().setTimeouts({ script: 60_000 });
  await register(app.driver, `bench-${Date.now()}@example.com`);
  await waitForPage(app.driver);
  await new Promise((r) => setTimeout(r, IDLE_MS));
  const first = [];
  const again = [];
  for (const page of DASHBOARD_PAGES) {
    const href = dashboardPath(page.route);
    first.push(await clickTo(app.driver, href, Boolean(page.nav)));
    await clickTo(app.driver, "/dashboard");
    again.push(await clickTo(app.driver, href, Boolean(page.nav)));
    await clickTo(app.driver, "/dashboard");
    console.log(`  ${page.route.padEnd(18)} first visit ${first.at(-1).toFixed(0)} ms, revisit ${again.at(-1).toFixed(0)} ms`);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const holds = report({
    figure: `interface: first visit of a dashboard page (${DASHBOARD_PAGES.length} pages)`,
    zelt: `${median(first).toFixed(0)} ms`,
    yardstick: `the same click on a revisit ${median(again).toFixed(0)} ms`,
    ratios: first.map((ms, i) => ms / again[i]),
    goal: GOAL,
  });
  process.exitCode = holds ? 0 : 1;
} finally {
  await app.stop();
  rmSync(dir, { recursive: true, force: true });
}
