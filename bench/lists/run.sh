#!/usr/bin/env bash
# The vault page at 500 entries against 50, and opening a 200-message
# conversation against a 20-message one, in the real window against the
# embedded account service. Never run by the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -x "${ZELT_APP:-build/bin/zelt}" ] || [ ! -d tests/e2e/node_modules/selenium-webdriver ]; then
  echo "lists bench: skipped (needs build/bin/zelt and scripts/setup)"
  exit 0
fi
. bench/common/on_display.sh
on_display node bench/lists/lists_bench.mjs
