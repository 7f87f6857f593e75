# An X server of a run's own, for screenshots, the demo and try: a free display number, the server
# started on it and stopped by its PID. Sourced by ./run and tools/try/try.sh.

# A display number nobody uses (no socket, no lock file).
free_display() {
  local n
  for n in $(seq 91 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      echo "$n"
      return 0
    fi
  done
  return 1
}

# Starts Xvfb on a free display: sets xvfb_display and xvfb_pid. Two runs that pick the same
# number at once: the later server fails to start, and it tries the next free one.
xvfb_start() {
  local attempt
  for attempt in 1 2 3; do
    xvfb_display=$(free_display) || { echo "run: no free display number" >&2; return 1; }
    Xvfb ":$xvfb_display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    local waited=0
    while [ ! -e "/tmp/.X11-unix/X$xvfb_display" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ $waited -lt 100 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$xvfb_display" ]; then return 0; fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  xvfb_pid=
  echo "run: Xvfb :$xvfb_display did not start" >&2
  return 1
}

xvfb_stop() {
  [ -n "${xvfb_pid:-}" ] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}
