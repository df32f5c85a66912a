#!/usr/bin/env bash
# The shell against a bare WebKitGTK program (see shell_bench.mjs). Needs
# build/bin/zelt, build/bin/zelt-bare-webview and build/bin/zelt-local-cloud;
# ZELT_BUILD_DIR picks another build.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec xvfb-run -a -s "-screen 0 1600x1000x24" node bench/shell/shell_bench.mjs
