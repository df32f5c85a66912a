#!/usr/bin/env bash
# Interface benchmarks: the gzipped size of the initial bundle (with the diagram
# renderer kept out of it), and (when the application and its end-to-end harness
# are built) the time from window creation to the sign-in page's first render and
# a 20,000-word answer streamed into the assistant. Never run by the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ -f ui/dist/index.html ] || (cd ui && npm run build --silent)
node bench/ui/bundle_size.mjs ui/dist
if [ -x "${ZELT_APP:-build/bin/zelt}" ] && [ -f tests/e2e/lib/harness.mjs ] && [ -f bench/ui/first_render.mjs ]; then
  if [ -n "${DISPLAY:-}" ]; then
    node bench/ui/first_render.mjs
    node bench/ui/answer_stream.mjs
  else
    xvfb-run -a -s "-screen 0 1400x1000x24" node bench/ui/first_render.mjs
    xvfb-run -a -s "-screen 0 1400x1000x24" node bench/ui/answer_stream.mjs
  fi
else
  echo "first render: skipped (needs build/bin/zelt and tests/e2e/lib/harness.mjs)"
fi
