// Bundles every bench entry point that takes the interface's code, writing and
// running nothing: fails on any error the bundler reports.
import { BENCH_BUNDLES, bundleOptions, esbuild } from "../../bench/common/bundles.mjs";

let failed = false;
for (const name of Object.keys(BENCH_BUNDLES)) {
  try {
    await esbuild().build({ ...bundleOptions(name), write: false, logLevel: "silent" });
    console.log(`bundled: ${name}`);
  } catch (error) {
    failed = true;
    console.error(`does not bundle: ${name}`);
    for (const e of error.errors ?? [error]) {
      const where = e.location ? `${e.location.file}:${e.location.line}: ` : "";
      console.error(`  ${where}${e.text ?? e.message}`);
    }
  }
}
process.exitCode = failed ? 1 : 0;
