// The depth reading that every answer block passes before the Markdown parser,
// under Node on the interface's own code. Two figures: its time on a 128 kB
// answer of ordinary Markdown against the parse of the same text, block by
// block as the answer view parses it (goal: a twentieth of it, so a streamed
// answer, read again each frame, barely notices it), and its time per
// character on 10,000 lines nested to the bound against 1,000 such lines
// (goal: within 1.5, a reading linear in the text). The parse of a 2,000-level
// quote, which the reading spares the window, is shown for context.
// Settings: ZELT_BENCH_RUNS (paired rounds, 7).
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { loadBundle } from "../common/bundles.mjs";
import { context, report, spread } from "../common/table.mjs";

const RUNS = Number(process.env.ZELT_BENCH_RUNS ?? 7);
const dir = mkdtempSync(path.join(tmpdir(), "zelt-bench-depth-"));
let nestsDeeperThan;
let MAX_CONTAINER_DEPTH;
let parseBlocks;
try {
  ({ nestsDeeperThan, parseBlocks, MAX_CONTAINER_DEPTH } = await loadBundle("answerDepth", path.join(dir, "answerDepth.mjs")));
} finally {
  rmSync(dir, { recursive: true, force: true });
}

function ordinaryAnswer(bytes) {
  const parts = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const part = [
      `## Step ${i}\n\nUse a **long passphrase** and \`2FA\` on every account; see [the guide](https://example.com/${i}).\n\n`,
      "- first point\n- second point\n  - a nested point\n    - deeper still\n\n",
      "> A quoted tip\n> > with a reply\n\n",
      "```python\nimport hashlib\nprint(hashlib.sha256(b'zelt').hexdigest())\n```\n\n",
      "| Tool | XP |\n|---|---|\n| Scanner | 10 |\n\n",
    ].join("");
    parts.push(part);
    size += part.length;
  }
  return parts.join("");
}

// Milliseconds of `fn` over `text`, repeated until it takes long enough to time.
function timed(fn, text) {
  let repeats = 1;
  for (;;) {
    const started = performance.now();
    for (let i = 0; i < repeats; i++) fn(text);
    const took = performance.now() - started;
    if (took > 20) return took / repeats;
    repeats *= 2;
  }
}

const ms = (x) => `${x.toFixed(2)} ms`;
const median = (values) => spread(values).median;

const answer = ordinaryAnswer(128 << 10);
const reading = [];
const parsing = [];
for (let round = 0; round < RUNS; round++) {
  reading.push(timed(nestsDeeperThan, answer));
  parsing.push(timed(parseBlocks, answer));
}
let holds = report({
  figure: "depth reading of a 128 kB answer / its Markdown parse",
  zelt: ms(median(reading)),
  yardstick: `the parse: ${ms(median(parsing))}`,
  ratios: reading.map((x, i) => x / parsing[i]),
  goal: 0.05,
});

const quote = (depth) => `${"> ".repeat(depth)}word\n`;
const many = quote(MAX_CONTAINER_DEPTH).repeat(10_000);
const few = quote(MAX_CONTAINER_DEPTH).repeat(1_000);
const deep = [];
const shallow = [];
for (let round = 0; round < RUNS; round++) {
  deep.push(timed(nestsDeeperThan, many) / 10);
  shallow.push(timed(nestsDeeperThan, few));
}
holds =
  report({
    figure: "depth reading per character, 10,000 lines at the bound / 1,000",
    zelt: `${ms(median(deep) * 10)} for 10,000`,
    yardstick: `1,000: ${ms(median(shallow))}`,
    ratios: deep.map((x, i) => x / shallow[i]),
    goal: 1.5,
  }) && holds;

const started = performance.now();
parseBlocks(quote(2_000));
context(`the Markdown parse of a 2,000-level quote (4 kB) takes ${ms(performance.now() - started)}`);
process.exitCode = holds ? 0 : 1;
