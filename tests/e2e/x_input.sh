#!/usr/bin/env bash
# Runs a scenario that needs x-input: its answers are keys and clicks that go through an X server,
# as a person's do. The run gets an Xvfb of its own (on a free display) and a Wine prefix
# and server of its own that borrow drive_c from the test prefix and use Wine's X11 driver with a
# virtual desktop: the keys reach whichever window Wine has given the focus, and the desktop's X
# window is where the pointer is placed for a click. Server, prefix and X server go again at the
# end, whatever the run did.
#   tests/e2e/x_input.sh WINDOWS_PROGRAM [arguments...]
# Exit code: the program's; 77 (skipped) when there is no Xvfb or no xdotool here.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../wine/env.sh"
source "$here/../wine/own_prefix.sh"
own_prefix_require x_input
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "x_input: $tool is not installed (./run deps installs it); the scenario is skipped" >&2
    exit 77
  fi
done

work=$(mktemp -d "$PWD/x-input.XXXXXX") || exit 1
prefix=$work/prefix
xvfb_pid=
cleanup() {
  own_prefix_stop "$prefix"
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# A display of the run's own, away from the numbers ./run's X servers take first: Xvfb refuses one
# that is taken (its lock file is made exclusively), and then the next is tried. It writes the
# number once it accepts connections.
display=
for n in $(seq 140 189); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  : >"$work/display"
  Xvfb ":$n" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -s "$work/display" ]; then
    display=$n
    break
  fi
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
done
if [ -z "$display" ]; then
  echo "x_input: no X server could be started on displays :140 to :189; the scenario is skipped" >&2
  exit 77
fi

# The runner maps drive A: in this prefix only. Its registry is the test prefix's with the X11
# driver and a desktop of the screen's size in place of the null driver.
own_prefix_make "$prefix"
sed -i 's/^"Graphics"="null"$/"Graphics"="x11"/' "$prefix/user.reg"
cat >>"$prefix/user.reg" <<'REG'

[Software\\Wine\\Explorer]
"Desktop"="Default"

[Software\\Wine\\Explorer\\Desktops]
"Default"="1024x768"
REG

confine=()
DISPLAY=":$display" TARN_E2E_X_INPUT=1 own_prefix_run "$prefix" "$@"
