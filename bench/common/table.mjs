// The JavaScript side of bench/common/table.hpp: one row of the table that
// `make bench` prints, with the ratio's median and quartiles over paired rounds.
import { appendFileSync } from "node:fs";

export function spread(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => {
    const pos = q * (v.length - 1);
    const i = Math.floor(pos);
    return i + 1 < v.length ? v[i] * (1 - (pos - i)) + v[i + 1] * (pos - i) : v[i];
  };
  return { median: at(0.5), low: at(0.25), high: at(0.75) };
}

// better: "lower" or "higher"; goal: the bound the median ratio must meet.
export function report({ figure, zelt, yardstick, ratios, better = "lower", goal }) {
  const r = spread(ratios);
  const holds = better === "lower" ? r.median <= goal : r.median >= goal;
  const line = [
    figure,
    zelt,
    yardstick,
    r.median.toFixed(2),
    `${r.low.toFixed(2)}-${r.high.toFixed(2)}`,
    `${better === "lower" ? "<=" : ">="} ${goal.toFixed(2)}`,
    holds ? "holds" : "FAILS",
  ].join("\t");
  console.log(line);
  if (process.env.ZELT_BENCH_TABLE) appendFileSync(process.env.ZELT_BENCH_TABLE, line + "\n");
  return holds;
}

// A figure shown for comparison only: printed at once and under the summary table.
export function context(text) {
  const line = `context: ${text}`;
  console.log(line);
  if (process.env.ZELT_BENCH_TABLE) appendFileSync(process.env.ZELT_BENCH_TABLE, line + "\n");
}
