#!/usr/bin/env bash
# The vault's master-password change at 20 and 200 entries and the listing of
# a vault, in the real window against the embedded account service. Never run
# by the tests; it takes a few minutes (ZELT_BENCH_PAIRS pairs per size).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -x "${ZELT_APP:-build/bin/zelt}" ] || [ ! -x "${ZELT_LOCAL_CLOUD:-build/bin/zelt-local-cloud}" ] ||
  [ ! -d tests/local_cloud/client/node_modules/esbuild ]; then
  echo "vault bench: skipped (needs build/bin/zelt, build/bin/zelt-local-cloud and scripts/setup)"
  exit 0
fi
. bench/common/on_display.sh
on_display node bench/vault/vault_bench.mjs
