# Sourced by scripts/bench and by run scripts that run several benches.
# bench_step NAME COMMAND...: runs one bench; when it fails, names it and its
# exit status under the table and carries on, so the benches after it still
# run. bench_status turns 1 once a step has failed.
bench_status=0
bench_step() {
  local name=$1
  shift
  "$@" && return 0
  local status=$?
  echo "$name failed" >&2
  [ -z "${ZELT_BENCH_TABLE:-}" ] || echo "context: $name exited with status $status" >>"$ZELT_BENCH_TABLE"
  bench_status=1
}
