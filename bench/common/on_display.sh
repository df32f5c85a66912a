# Sourced by the benches' run scripts: runs a command on this session's display,
# or under a virtual one when there is none.
on_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s "-screen 0 1400x1000x24" "$@"
  fi
}
