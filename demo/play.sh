#!/usr/bin/env bash
# Installs a disk set under Wine from drive A:, in the prefix of tests/wine/env.sh
# (TARN_WINEPREFIX), whose Wine server the caller has started. Says first whether C:\tarn holds an
# earlier installation, which makes this run an upgrade; then the player prints the transcript,
# the editor's command line, the installed folders and the verdict. Screenshots (on an X display)
# become PNGs named install-NN-what.png or upgrade-NN-what.png.
#   demo/play.sh [--person] [--windows nt|95|31] [--screenshots DIR] [--again TEXT] [--arguments TEXT]
#                [--log PATH] DISKS...
# DISKS: one set folder holding disk1, disk2, ... or the disk folders in their order, taken as tpk
# verify takes them (tpk verify --list-disks).
# --person: someone answers the dialogs on the display; the player only swaps the disks.
# --again: what to say after a first installation that succeeded.
# --arguments: setupw32.exe's options, after its path on its command line.
# --log: the Windows path of the log those options ask for: the verdict quotes its failure lines.
# The last line says what the run came to, as the player found it: done, an upgrade with its backup
# and the user's tusrmods.e, cancelled by the user, or failed.
# Exit code: the player's (0 when the installation succeeded), 1 when the play went wrong, 2 for a
# bad command line (DISKS that verify does not read as disk folders among them).
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
usage() { echo "usage: demo/play.sh [--person] [--windows nt|95|31] [--screenshots DIR] [--again TEXT] [--arguments TEXT] [--log PATH] DISKS..." >&2; exit 2; }
person= windows=nt shots= again="Run the demo again to see an upgrade over it." arguments= log=
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --person) person=--person ;;
    --windows) [ $# -ge 2 ] || usage; windows=$2; shift ;;
    --screenshots) [ $# -ge 2 ] || usage; shots=$2; shift ;;
    --again) [ $# -ge 2 ] || usage; again=$2; shift ;;
    --arguments) [ $# -ge 2 ] || usage; arguments=$2; shift ;;
    --log) [ $# -ge 2 ] || usage; log=$2; shift ;;
    -*) usage ;;
    *) args+=("$1") ;;
  esac
  shift
done
[ ${#args[@]} -ge 1 ] || usage
source "$top/tests/wine/env.sh"

# The disk folders in their order, as tpk verify reads them.
tpk=$top/build/host/bin/tpk
[ -x "$tpk" ] || { echo "play: $tpk is missing (./run build makes it)" >&2; exit 1; }
listing=$("$tpk" verify --list-disks -- "${args[@]}") || exit 2
folders=()
while IFS= read -r d; do
  [ -d "$d" ] || { echo "play: $d is a floppy image: play.sh installs disk folders (./run try reads images)" >&2; exit 2; }
  folders+=("$(cd "$d" && pwd)")
done <<<"$listing"

tarn=$WINEPREFIX/drive_c/tarn
name=install
if [ -e "$tarn/win/tw.exe" ] || [ -e "$tarn/tarn.sta" ]; then
  name=upgrade
  echo "An earlier installation was found in C:\\tarn: this run is an upgrade (dialog 200 offers a"
  echo "backup into C:\\tarn\\win\\old, and the earlier editor is run to list its configuration)."
else
  echo "No earlier installation in C:\\tarn: this run is a first installation."
fi
echo "The disks: ${folders[*]}"
if [ -n "$person" ]; then
  echo "Answer the installer's dialogs on $DISPLAY. When it asks for the next disk, the demo puts that"
  echo "disk into drive A: at once: just press OK. Close the Tarnwell window at the end."
fi
echo

if [ -n "$shots" ]; then
  mkdir -p "$shots"
  rm -f "$shots/$name"-*.bmp "$shots/$name"-*.png
  export TARN_E2E_SCREENSHOTS=$shots
fi
# A person takes the time they need; the scripted user's waits have their own limit.
export TARN_WINE_TIMEOUT=${TARN_WINE_TIMEOUT:-$([ -n "$person" ] && echo 7200 || echo 300)}
code=0
extra=()
[ -n "$arguments" ] && extra=(--arguments "$arguments")
[ -n "$log" ] && extra+=(--log "$log")
outcome=$(mktemp "${TMPDIR:-/tmp}/tarn-outcome.XXXXXX") || exit 1
trap 'rm -f "$outcome"' EXIT
"$top/tests/wine/wine-run" "$top/build/win32/bin/tarn_demo.exe" $person --windows "$windows" --name "$name" "${extra[@]}" \
  --outcome "$outcome" "${folders[@]}" || code=$?

if [ -n "$shots" ]; then
  for bmp in "$shots/$name"-*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
  done
  count=$(find "$shots" -name "$name-*.png" | wc -l)
  pictures=pictures
  [ "$count" = 1 ] && pictures=picture
  [ "$count" -gt 0 ] && echo "screenshots: $count $pictures of this run in $shots ($name-*.png)"
fi
echo
# What the player found: "result ...", "upgrade yes|no", "backup DIR|none", "user-mods yes|no|unknown".
said() { sed -n "s/^$1 //p" "$outcome" | tr -d '\r'; }
result=$(said result)
if [ "$result" = cancelled ]; then
  echo "The installation was cancelled by the user (exit code $code)."
elif [ $code -ne 0 ] || [ "$result" != succeeded ]; then
  echo "The installation failed (exit code $code): the verdict above says why."
elif [ "$(said upgrade)" = yes ]; then
  backup=$(said backup) what=()
  case $backup in
    '') ;;
    none) what+=("no backup was made (No Backup)") ;;
    *) what+=("the earlier files are in $backup") ;;
  esac
  case $(said user-mods) in
    yes) what+=("your tusrmods.e is kept") ;;
    no) what+=("there was no tusrmods.e of yours to keep") ;;
  esac
  line="The upgrade is done"
  [ ${#what[@]} -eq 0 ] || line+=": ${what[0]}${what[1]:+, ${what[1]}}"
  echo "$line."
else
  echo "The installation is done. $again"
fi
exit $code
