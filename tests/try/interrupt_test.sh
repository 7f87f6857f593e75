#!/usr/bin/env bash
# `./run try` interrupted while the installer runs leaves nothing of its own behind: for each of
# SIGTERM and SIGINT (as Ctrl-C sends it), a run of the own set of tests/try/set is sent the signal
# once its player has started setupw32.exe, and afterwards no process of its Wine prefix (its Wine
# server, the player tarn_demo.exe, the installer, the shells and time limits around them) and no
# X server on its display may be left, and the output ends with the verdict that the installation
# was interrupted.
#   tests/try/interrupt_test.sh WORKDIR
# Exit code 0 when nothing was left, 1 otherwise.
set -uo pipefail
set -m # the runs in their own process groups: a background job of a script would ignore SIGINT

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=${1:?usage: tests/try/interrupt_test.sh WORKDIR}
source "$top/tests/try/stage.sh"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
stage_set "$work" > "$work/stage.log" 2>&1 || { cat "$work/stage.log"; echo "FAILED: the set could not be made"; exit 1; }

# The processes whose environment names the prefix, and the X servers of the display.
left_of() { # PREFIX DISPLAY
  local p command
  for p in /proc/[0-9]*; do
    command=$({ tr '\0' ' ' < "$p/cmdline"; } 2>/dev/null)
    if { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$1"; then
      echo "${p#/proc/} $command"
    elif [ -n "$2" ] && [[ $command == "Xvfb $2 "* ]]; then
      echo "${p#/proc/} $command"
    fi
  done
}

while read -r signal code; do
  prefix=$work/prefix-$signal log=$work/$signal.log
  # The installer of this small set may finish before the signal lands (the player's line comes
  # late on a busy machine): a run that ends with 0, having shown nothing of an interrupt, is made
  # again.
  for attempt in 1 2 3; do
    "$top/run" try --prefix "$prefix" --screenshots "$work/shots-$signal" "$work/set" > "$log" 2>&1 &
    pid=$!
    # The installer is running once the player says so.
    for _ in $(seq 600); do
      grep -q 'A:\\setupw32.exe started from' "$log" && break
      kill -0 $pid 2>/dev/null || break
      sleep 0.1
    done
    display=$(sed -n 's/^== the installation (Wine prefix .*, display \(:[0-9]*\))$/\1/p' "$log")
    if ! grep -q 'A:\\setupw32.exe started from' "$log"; then
      fail "the run for $signal did not start the installer"
      cat "$log"
    fi
    seen=$(left_of "$prefix" "$display")
    kill -s "$signal" $pid 2>/dev/null
    waited=0
    while kill -0 $pid 2>/dev/null && [ $waited -lt 300 ]; do sleep 0.1; waited=$((waited + 1)); done
    if kill -0 $pid 2>/dev/null; then
      fail "./run try did not end within 30 s of $signal"
      kill -KILL $pid
    fi
    wait $pid
    got=$?
    [ $got -eq 0 ] && [ $attempt -lt 3 ] || break
    echo "the run for $signal ended on its own before the signal (attempt $attempt): made again"
  done
  [ -n "$seen" ] || fail "no process of the prefix was seen before the $signal: the check sees nothing"
  [ $got -eq "$code" ] || fail "./run try ended with $got after $signal, expected $code"
  left=$(left_of "$prefix" "$display")
  [ -z "$left" ] || fail "left running after $signal: $left"
  # Whatever the stopped player printed comes before the verdict that says what happened.
  last=$(tail -n 1 "$log")
  [ "$last" = "verdict: the installation was interrupted (SIG$signal): what it installed so far stays in $prefix" ] ||
    fail "the output after $signal ended with: $last"
done <<'TABLE'
TERM 143
INT  130
TABLE

[ $failed -eq 0 ] || exit 1
rm -rf "$work"/prefix-*
echo "try: interrupted by SIGTERM and by SIGINT, nothing of the run was left"
exit 0
