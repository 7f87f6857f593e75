#!/usr/bin/env bash
# Installs a disk set under Wine as a user of the floppies would, in a Wine prefix of its own, and
# says whether the installation succeeded. `./run try` and `./run demo` call it once they have built.
#   tools/try/try.sh [--windows nt|95|31] [--over] [--person | --unattended] [--args TEXT]
#                    [--prefix DIR] [--screenshots DIR] [--again TEXT] DISK...
#   tools/try/try.sh --help
# The DISKs are taken as tpk verify takes them (tpk verify --list-disks): disk folders and floppy
# images (.img, read with mtools into a scratch folder) in their order, or one set folder holding
# disk1, disk2, ... (folders, else images disk1.img, disk2.img, ...), disk10 after disk9; what
# verify refuses to read (a set with a disk missing) ends the run before it begins. The prefix
# (default build/wine/prefix-try) is made anew for every run; --over keeps the one an earlier run
# left, so that this run installs over its installation. Without --person the scripted user
# answers every window with its default on an X server of the run's own; with it, a person answers
# on $DISPLAY. --windows sets the Windows version setupw32.exe sees. Screenshots go to
# build/try/screenshots unless --screenshots says otherwise; --again is the hint printed after a
# first installation. --unattended runs setupw32.exe /unattended /log=C:\try-install.log with
# every disk's files in one folder (as a copy of all disks on a server), shows no window, and
# prints the log. --args gives setupw32.exe options of its own, after those. Relative paths are
# taken from the current directory.
# Prints the transcript, the installed files and the verdict, which is also given when the first
# disk holds no setupw32.exe (disks in the wrong order, a disk 1 without the programs): then before
# Wine starts. Exit code: 0 when setupw32.exe ended with 0 and showed no failure box;
# setupw32.exe's code or 1 otherwise; 2 for a bad command line; 130 or 143 when interrupted, which
# leaves no Wine server, player or X server of the run behind and ends with a verdict that says so.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
USAGE="usage: ./run try [--windows nt|95|31] [--over] [--person | --unattended] [--args TEXT] [--prefix DIR] [--screenshots DIR] DISK..."
usage() {
  echo "$USAGE" >&2
  exit 2
}

windows=nt over= person= unattended= options= prefix=$top/build/wine/prefix-try shots=$top/build/try/screenshots
again="Run ./run try --over with the same disks to install over it."
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --windows) [ $# -ge 2 ] || usage; windows=$2; shift ;;
    --over) over=1 ;;
    --person) person=--person ;;
    --unattended) unattended=1 ;;
    --args) [ $# -ge 2 ] || usage; options=$2; shift ;;
    --help) echo "$USAGE"; exit 0 ;;
    --prefix) [ $# -ge 2 ] || usage; prefix=$2; shift ;;
    --screenshots) [ $# -ge 2 ] || usage; shots=$2; shift ;;
    --again) [ $# -ge 2 ] || usage; again=$2; shift ;;
    --) shift; args+=("$@"); break ;;
    -*) usage ;;
    *) args+=("$1") ;;
  esac
  shift
done
case $windows in nt|95|31) ;; *) echo "try: --windows takes nt, 95 or 31, not $windows" >&2; usage ;; esac
[ ${#args[@]} -gt 0 ] || usage
[ -n "$person" ] && [ -n "$unattended" ] && { echo "try: --person and --unattended exclude each other" >&2; usage; }
if [ -n "$person" ] && [ -z "${DISPLAY:-}" ]; then
  echo "try: --person needs a display (DISPLAY is not set)" >&2
  exit 2
fi
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")

# The disks in their order, as tpk verify reads them; images read into scratch folders.
tpk=$top/build/host/bin/tpk
[ -x "$tpk" ] || { echo "try: $tpk is missing (./run build makes it)" >&2; exit 1; }
listing=$("$tpk" verify --list-disks -- "${args[@]}") || exit 2
scratch=$top/build/try/$(basename "$prefix")-disks
rm -rf "$scratch"
mkdir -p "$scratch"
disks=()
add_image() {
  local folder=$scratch/$((${#disks[@]} + 1))
  mkdir -p "$folder"
  if ! MTOOLS_SKIP_CHECK=1 mcopy -s -m -n -i "$1" '::*' "$folder/" 2>"$scratch/mcopy.log"; then
    echo "try: cannot read the image $1:" >&2
    cat "$scratch/mcopy.log" >&2
    exit 1
  fi
  disks+=("$folder")
}
while IFS= read -r disk; do
  if [ -d "$disk" ]; then disks+=("$(cd "$disk" && pwd)"); else add_image "$disk"; fi
done <<<"$listing"

# Without setupw32.exe on the first disk there is nothing to start: verify's finding is the verdict.
missing=$("$tpk" verify -q --format tsv -- "${args[@]}" 2>/dev/null |
  awk -F '\t' '$1 == "problem" && $NF ~ /^setupw32\.exe is not on disk 1/ { print $(NF - 1) ": " $NF }')
if [ -n "$missing" ]; then
  echo "verdict: the installation failed"
  echo "  it cannot start: $missing (tpk verify): are the disks in their order, and does disk 1 hold the programs?"
  exit 1
fi

# Unattended, the installer asks for no disk: it finds every disk's marker in the one folder that
# holds a copy of all disks.
if [ -n "$unattended" ]; then
  all=$scratch/all
  mkdir -p "$all"
  for d in "${disks[@]}"; do
    for f in "$d"/* "$d"/.[!.]*; do
      [ -e "$f" ] || continue
      if [ -e "$all/$(basename "$f")" ]; then
        echo "try: two disks hold $(basename "$f"): they cannot be copied into one folder for --unattended" >&2
        exit 1
      fi
      cp -a "$f" "$all/"
    done
  done
  disks=("$all")
fi

source "$top/tests/wine/xvfb.sh"
export TARN_WINEPREFIX=$prefix TARN_PREFIX_DISPLAY=desktop
if [ -n "$person" ]; then export TARN_DISPLAY=$DISPLAY; else unset TARN_DISPLAY; fi
source "$top/tests/wine/prefix.sh"

# Whatever ends the run, an interrupt included, ends the player, the Wine server and the X server.
player_pid=
server_up=
preparing_base=
descendants() { # PID: its children, their children, ..., the deepest first
  local child
  for child in $(pgrep -P "$1"); do
    descendants "$child"
    echo "$child"
  done
}
finish() {
  trap '' INT TERM
  [ -z "$preparing_base" ] || WINEPREFIX=$top/build/wine/prefix-try-base wineserver -k >/dev/null 2>&1 || true
  if [ -n "$server_up" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "$player_pid" ]; then
    # The player's shell and what it started (the time limit's process among them), not only Wine's.
    local left
    left=$(descendants "$player_pid")
    kill -TERM "$player_pid" $left 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      kill -0 $left 2>/dev/null || break
      sleep 0.2
    done
    kill -KILL $left 2>/dev/null || true
    player_pid=
  fi
  if [ -n "$server_up" ]; then
    wineserver -w >/dev/null 2>&1 || true
    server_up=
  fi
  xvfb_stop
}
interrupted() {
  echo >&2
  echo "try: interrupted: stopping the installation" >&2
  finish
  # Last, after whatever the player printed while it was stopped.
  echo
  echo "verdict: the installation was interrupted ($2): what it installed so far stays in $prefix"
  exit "$1"
}
trap finish EXIT
trap 'interrupted 130 SIGINT' INT
trap 'interrupted 143 SIGTERM' TERM

if [ -z "$person" ]; then
  xvfb_start || exit 1
  export TARN_DISPLAY=":$xvfb_display"
fi
export DISPLAY=$TARN_DISPLAY
server_up=1
# A fresh prefix is a copy of one booted once and never used (build/wine/prefix-try-base): booting
# takes many seconds, copying a fraction of one. Runs at once take turns making it.
fresh_prefix() {
  local base=$top/build/wine/prefix-try-base
  mkdir -p "$top/build/wine" # the run's own prefix may lie elsewhere
  (
    flock 9
    if [ ! -f "$base/.tarn-ready" ] || [ "$(cat "$base/.tarn-ready")" != "$(tarn_prefix_flavour)" ]; then
      rm -rf "$base"
      WINEPREFIX=$base tarn_prefix_ensure && WINEPREFIX=$base wineserver -k >/dev/null 2>&1
      WINEPREFIX=$base wineserver -w >/dev/null 2>&1 || true
    fi
  ) 9>"$top/build/wine/prefix-try-base.lock" || return 1
  cp -a --reflink=auto "$base" "$prefix"
}
if [ -z "$over" ] && [ -d "$prefix" ]; then
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$prefix"
fi
# In the background, so that an interrupt is taken at once rather than after the preparation.
if [ -d "$prefix" ]; then tarn_prefix_ensure & else preparing_base=1; fresh_prefix & fi
player_pid=$!
wait "$player_pid" || { player_pid=; echo "try: the Wine prefix $prefix could not be prepared" >&2; exit 1; }
player_pid= preparing_base=
tarn_server_start
echo "== the installation (Wine prefix $prefix, display $TARN_DISPLAY)" >&2

log=$prefix/drive_c/try-install.log
play=()
if [ -n "$unattended" ]; then
  rm -f "$log"
  play=(--arguments "/unattended /log=C:\\try-install.log${options:+ $options}" --log 'C:\try-install.log')
elif [ -n "$options" ]; then
  play=(--arguments "$options")
fi
"$top/demo/play.sh" $person --windows "$windows" --screenshots "$shots" --again "$again" "${play[@]}" "${disks[@]}" &
player_pid=$!
wait "$player_pid"
code=$?
player_pid=
finish
if [ -n "$unattended" ]; then
  echo
  if [ -f "$log" ]; then
    echo "== the installer's log (C:\try-install.log)"
    tr -d '\r' < "$log"
  else
    echo "== the installer wrote no log"
  fi
fi
exit $code
