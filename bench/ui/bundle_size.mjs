// Size of what the window must load before the interface can draw: index.html
// and the script and stylesheet it names, each gzipped as a transfer would be.
// Chunks loaded on demand and the fonts (fetched per script range) are listed
// apart. Also the two background pictures the sign-in page draws on its first
// screen, against half of what they weighed before they were quantised.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { join, resolve } from "node:path";
import { report } from "../common/table.mjs";

const dist = resolve(process.argv[2] ?? new URL("../../build/src/shell/ui-dist", import.meta.url).pathname);
const budgetKiB = Number(process.env.ZELT_UI_INITIAL_BUDGET_KIB ?? 300);

const gz = (bytes) => gzipSync(bytes, { level: 9 }).length;
const kib = (n) => (n / 1024).toFixed(1).padStart(8);

const html = readFileSync(join(dist, "index.html"));
const initial = new Set(["/index.html"]);
for (const match of html.toString().matchAll(/(?:src|href)="(\/assets\/[^"]+\.(?:js|css))"/g)) initial.add(match[1]);

let initialRaw = 0;
let initialGzip = 0;
console.log("initial files                           raw KiB  gzip KiB");
for (const path of initial) {
  const bytes = readFileSync(join(dist, path));
  initialRaw += bytes.length;
  initialGzip += gz(bytes);
  console.log(`  ${path.padEnd(36)}${kib(bytes.length)}  ${kib(gz(bytes))}`);
}
console.log(`  ${"total".padEnd(36)}${kib(initialRaw)}  ${kib(initialGzip)}`);

let lazyScripts = 0;
let fonts = 0;
for (const name of readdirSync(join(dist, "assets"))) {
  if (initial.has(`/assets/${name}`)) continue;
  const size = statSync(join(dist, "assets", name)).size;
  if (name.endsWith(".js")) lazyScripts += size;
  else if (/\.woff2?$/.test(name)) fonts += size;
}
console.log(`on demand: scripts ${kib(lazyScripts).trim()} KiB raw, fonts ${kib(fonts).trim()} KiB`);

report({
  figure: "interface: first screen's scripts and styles, gzip",
  zelt: `${(initialGzip / 1024).toFixed(1)} KiB`,
  yardstick: `budget ${budgetKiB} KiB`,
  ratios: [initialGzip / 1024 / budgetKiB],
  goal: 1,
});

// 346,747 + 326,525 bytes when they were drawn in full colour.
const formerBackgrounds = 673272;
const backgrounds = ["Background.png", "Background_dark_mode..png"].reduce((n, f) => n + statSync(join(dist, f)).size, 0);
report({
  figure: "sign-in backgrounds, both pictures",
  zelt: `${(backgrounds / 1000).toFixed(0)} KB`,
  yardstick: `full colour ${(formerBackgrounds / 1000).toFixed(0)} KB`,
  ratios: [backgrounds / formerBackgrounds],
  goal: 0.5,
});

// The diagram renderer and the code highlighter load with the first answer that
// needs them. Each mark must be found in an on-demand chunk (else the check
// proves nothing) and in none of the first screen's files.
const KEPT_OUT = { "diagram renderer": "mermaidAPI", "code highlighter": "hljs-" };
const lazyNames = readdirSync(join(dist, "assets")).filter((n) => n.endsWith(".js") && !initial.has(`/assets/${n}`));
for (const [what, mark] of Object.entries(KEPT_OUT)) {
  const inInitial = [...initial].filter((p) => readFileSync(join(dist, p)).includes(mark));
  const onDemand = lazyNames.filter((n) => readFileSync(join(dist, "assets", n)).includes(mark));
  report({
    figure: `${what} kept out of the first screen`,
    zelt: `${inInitial.length} first-screen files hold it`,
    yardstick: `${onDemand.length} on-demand chunks hold it`,
    ratios: [inInitial.length > 0 || onDemand.length === 0 ? 1 : 0],
    goal: 0,
  });
}
