#!/usr/bin/env bash
# Interface benchmarks over the interface this build embeds (the files the
# window is served, not a rebuild in ui/): the gzipped size of what the first
# screen loads (with the diagram renderer kept out of it), and (when the
# application and its end-to-end harness are built) the time from window
# creation to the sign-in page's first render, a page's first visit against a
# revisit, a 20,000-word answer streamed into the assistant, and the longest
# hold of the window over answers of hostile shapes against an ordinary
# answer's. Never run by the tests.
# Each bench runs even when one before it failed; the run then fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
dist="${ZELT_BUILD_DIR:-build}/src/shell/ui-dist"
[ -f "$dist/index.html" ] || { echo "ui: $dist is missing; build the application first" >&2; exit 1; }
. bench/common/steps.sh
bench_step bench/ui/bundle_size.mjs node bench/ui/bundle_size.mjs "$dist"
if [ -x "${ZELT_APP:-build/bin/zelt}" ] && [ -f tests/e2e/lib/harness.mjs ]; then
  . bench/common/on_display.sh
  for b in first_render first_visit answer_stream answer_holds; do
    bench_step "bench/ui/$b.mjs" on_display node "bench/ui/$b.mjs"
  done
else
  echo "first render: skipped (needs build/bin/zelt and tests/e2e/lib/harness.mjs)"
fi
exit "$bench_status"
