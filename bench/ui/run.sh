#!/usr/bin/env bash
# Interface benchmarks over the interface this build embeds (the files the
# window is served, not a rebuild in ui/): the gzipped size of what the first
# screen loads (with the diagram renderer kept out of it), and (when the
# application and its end-to-end harness are built) the time from window
# creation to the sign-in page's first render, a page's first visit against a
# revisit, and a 20,000-word answer streamed into the assistant. Never run by
# the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
dist="${ZELT_BUILD_DIR:-build}/src/shell/ui-dist"
[ -f "$dist/index.html" ] || { echo "ui: $dist is missing; build the application first" >&2; exit 1; }
node bench/ui/bundle_size.mjs "$dist"
if [ -x "${ZELT_APP:-build/bin/zelt}" ] && [ -f tests/e2e/lib/harness.mjs ]; then
  . bench/common/on_display.sh
  on_display node bench/ui/first_render.mjs
  on_display node bench/ui/first_visit.mjs
  on_display node bench/ui/answer_stream.mjs
else
  echo "first render: skipped (needs build/bin/zelt and tests/e2e/lib/harness.mjs)"
fi
