#!/usr/bin/env bash
# Installs the demo's disk set under Wine from drive A:, in the prefix of tests/wine/env.sh
# (TARN_WINEPREFIX), whose Wine server the caller has started. Says first whether C:\tarn holds an
# earlier installation, which makes this run an upgrade; then the player prints the transcript,
# the editor's command line and the installed folders. Screenshots (on an X display) become PNGs.
#   demo/play.sh [--person] DISKS [SCREENSHOTS]
# --person: someone answers the dialogs on the display; the player only swaps the disks.
# Exit code: the installer's (0 when the installation succeeded), 1 when the play went wrong.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
person=
args=()
for arg in "$@"; do
  case $arg in
    --person) person=--person ;;
    -*) echo "usage: demo/play.sh [--person] DISKS [SCREENSHOTS]" >&2; exit 2 ;;
    *) args+=("$arg") ;;
  esac
done
[ ${#args[@]} -ge 1 ] || { echo "usage: demo/play.sh [--person] DISKS [SCREENSHOTS]" >&2; exit 2; }
disks=$(cd "${args[0]}" && pwd) || exit 1
shots=${args[1]:-}
source "$top/tests/wine/env.sh"

set -- "$disks"/disk[0-9]*/
[ -d "$1" ] || { echo "play: no disk folders in $disks" >&2; exit 1; }
# disk1, disk2, ..., disk10 in their numeric order.
mapfile -t folders < <(printf '%s\n' "${@%/}" | sort -V)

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
"$top/tests/wine/wine-run" "$top/build/win32/bin/tarn_demo.exe" $person --name "$name" "${folders[@]}" || code=$?

if [ -n "$shots" ]; then
  for bmp in "$shots/$name"-*.bmp; do
    [ -e "$bmp" ] || continue
    convert "$bmp" "${bmp%.bmp}.png" && rm "$bmp"
  done
  count=$(find "$shots" -name "$name-*.png" | wc -l)
  [ "$count" -gt 0 ] && echo "screenshots: $count pictures of this run in $shots ($name-*.png)"
fi
echo
if [ $code -ne 0 ]; then
  echo "The demo's installation failed (exit code $code)."
elif [ $name = upgrade ]; then
  echo "The upgrade is done: the earlier files are in C:\\tarn\\win\\old, your tusrmods.e is kept."
else
  echo "The installation is done. Run the demo again to see an upgrade over it."
fi
exit $code
