// bench/ui/run.sh with stand-ins for node (a bench that fails, the others that
// pass) and for the built files: a failed bench is named under the table with
// its status, the ones after it still run, and the run fails.
import { spawnSync } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
const dir = mkdtempSync(join(tmpdir(), "zelt-ui-run-"));
let failed = false;
const expect = (ok, what) => {
  if (!ok) failed = true;
  console.log(`${ok ? "ok" : "FAILED"}: ${what}`);
};
try {
  mkdirSync(join(dir, "bin"));
  mkdirSync(join(dir, "build/src/shell/ui-dist"), { recursive: true });
  writeFileSync(join(dir, "build/src/shell/ui-dist/index.html"), "");
  const ran = join(dir, "ran");
  const node = join(dir, "bin/node");
  writeFileSync(node, `#!/bin/sh\necho "$1" >>"${ran}"\ncase "$1" in *first_visit.mjs) exit 7 ;; esac\n`);
  chmodSync(node, 0o755);
  const table = join(dir, "table");
  writeFileSync(table, "");
  const run = spawnSync(join(root, "bench/ui/run.sh"), {
    encoding: "utf8",
    env: {
      ...process.env,
      PATH: `${join(dir, "bin")}:${process.env.PATH}`,
      DISPLAY: ":0",
      ZELT_BUILD_DIR: join(dir, "build"),
      ZELT_APP: "/bin/true",
      ZELT_BENCH_TABLE: table,
    },
  });
  const benches = readFileSync(ran, "utf8").trim().split("\n");
  expect(run.status === 1, `the run fails (status ${run.status})`);
  expect(
    benches.join(" ") ===
      "bench/ui/bundle_size.mjs bench/ui/first_render.mjs bench/ui/first_visit.mjs bench/ui/answer_stream.mjs bench/ui/answer_holds.mjs",
    `every bench runs (${benches.join(", ")})`,
  );
  expect(
    readFileSync(table, "utf8") === "context: bench/ui/first_visit.mjs exited with status 7\n",
    "the failed bench is named under the table with its status",
  );
} finally {
  rmSync(dir, { recursive: true, force: true });
}
process.exitCode = failed ? 1 : 0;
