#!/usr/bin/env bash
# Runs the end-to-end tests (tests/e2e/*.test.mjs) against the real executable on
# a virtual display with a window manager and a session bus of their own.
# ZELT_APP names the executable (default build/bin/zelt).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
test_files=()
for file in "$@"; do test_files+=("$(realpath "$file")"); done
cd "$here"

scratch="$(mktemp -d -t zelt-e2e-run.XXXXXX)"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

# A throwaway home for everything the application and WebKit keep.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY

# Xvfb picks a free display and tells us which.
exec 3<> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$scratch/display")"

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

((${#test_files[@]})) || test_files=("$here"/*.test.mjs)
# Each file runs once: a test that fails once has found a fault.
failed=()
for file in "${test_files[@]}"; do
  node --test "$file" || failed+=("$file")
done
if ((${#failed[@]})); then
  echo "e2e: failed: ${failed[*]##*/}" >&2
  exit 1
fi
