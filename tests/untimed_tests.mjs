// Fails naming every test of a build that has no time-out of its own: ctest
// sets none by default, so such a test, once hung, holds the whole run.
// Usage: node untimed_tests.mjs CTEST BUILD_DIR
import { execFileSync } from "node:child_process";

const [ctest, buildDir] = process.argv.slice(2);
const listing = JSON.parse(
  execFileSync(ctest, ["--test-dir", buildDir, "--show-only=json-v1"], {
    encoding: "utf8",
    maxBuffer: 256 * 1024 * 1024,
  }),
);
const tests = listing.tests ?? [];
const timed = (test) => (test.properties ?? []).some((p) => p.name === "TIMEOUT" && Number(p.value) > 0);
const untimed = tests.filter((test) => !timed(test)).map((test) => test.name);

if (tests.length === 0) {
  console.error(`untimed_tests: ctest lists no tests in ${buildDir}`);
  process.exit(1);
}
if (untimed.length > 0) {
  console.error(`untimed_tests: ${untimed.length} of ${tests.length} tests have no TIMEOUT:`);
  for (const name of untimed) console.error(`  ${name}`);
  process.exit(1);
}
console.log(`untimed_tests: all ${tests.length} tests have a TIMEOUT`);
