// Size of what the window must load before the interface can draw: index.html
// and the script and stylesheet it names, each gzipped as a transfer would be.
// Chunks loaded on demand and the fonts (fetched per script range) are listed apart.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { join, resolve } from "node:path";

const dist = resolve(process.argv[2] ?? new URL("../../ui/dist", import.meta.url).pathname);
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

const verdict = initialGzip / 1024 <= budgetKiB ? "within" : "OVER";
console.log(`initial bundle gzip ${(initialGzip / 1024).toFixed(1)} KiB: ${verdict} the ${budgetKiB} KiB budget`);
process.exitCode = verdict === "within" ? 0 : 1;
