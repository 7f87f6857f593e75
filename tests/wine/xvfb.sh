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
# number at once: the later server fails to start, and it tries the next free one. The server
# writes its number (-displayfd) only once it accepts connections on it: the socket alone may be
# the other run's server, which goes when that run ends.
xvfb_start() {
  local attempt ready
  for attempt in 1 2 3 4 5 6; do
    xvfb_display=$(free_display) || { echo "run: no free display number" >&2; return 1; }
    ready=$(mktemp "${TMPDIR:-/tmp}/tarn-xvfb.XXXXXX") || return 1
    Xvfb ":$xvfb_display" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
    xvfb_pid=$!
    local waited=0
    while [ ! -s "$ready" ] && kill -0 "$xvfb_pid" 2>/dev/null && [ $waited -lt 100 ]; do
      sleep 0.1
      waited=$((waited + 1))
    done
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -s "$ready" ]; then
      rm -f "$ready"
      return 0
    fi
    rm -f "$ready"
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
