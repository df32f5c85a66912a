#!/usr/bin/env bash
# Interface benchmarks over the interface this build embeds (the files the
# window is served, not a rebuild in ui/): the gzipped size of what the first
# screen loads, and (when the application and its end-to-end harness are
# built) the time from window creation to the sign-in page's first render.
# Never run by the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
dist="${ZELT_BUILD_DIR:-build}/src/shell/ui-dist"
[ -f "$dist/index.html" ] || { echo "ui: $dist is missing; build the application first" >&2; exit 1; }
node bench/ui/bundle_size.mjs "$dist"
if [ -x "${ZELT_APP:-build/bin/zelt}" ] && [ -f tests/e2e/lib/harness.mjs ]; then
  if [ -n "${DISPLAY:-}" ]; then
    node bench/ui/first_render.mjs
  else
    xvfb-run -a -s "-screen 0 1400x1000x24" node bench/ui/first_render.mjs
  fi
else
  echo "first render: skipped (needs build/bin/zelt and tests/e2e/lib/harness.mjs)"
fi
