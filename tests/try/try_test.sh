#!/usr/bin/env bash
# `./run try` judged by its verdict, on sets that install and on sets that fail: the demo's images,
# a distributor's own two-disk set (tests/try/set) as a set folder of images, and two broken
# copies of that set: a manifest naming an item that is not on its disk, and an editor that is no
# program (the installer ends with 0 after its failure box, and tpk verify refuses the set); the
# own set and the broken one installed unattended, with the installer's log. Each run has a prefix
# of its own; they run at once. First, try and the demo's player take a set's disks as tpk verify
# reads them: a set with a disk missing is refused before anything is installed, and a folder
# whose name is no disk's (disk01) is no disk of the set.
#   tests/try/try_test.sh WORKDIR
# Exit code 0 when every verdict is as expected, 1 when one is not.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=${1:?usage: tests/try/try_test.sh WORKDIR}
source "$top/tests/try/stage.sh"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
if ! stage_set "$work/good" > "$work/stage.log" 2>&1 || ! "$top/demo/make_disks.sh" --images "$work/demo" >> "$work/stage.log" 2>&1; then
  cat "$work/stage.log"
  echo "FAILED: the disk sets could not be made"
  exit 1
fi
found=$(cd "$work/good/set" && echo *)
[ "$found" = "disk1 disk1.img disk2 disk2.img" ] || fail "the set's disks are $found, expected disk1 and disk2 with their images"
# The same set as images only, beside them a folder that by verify's rule is no disk (a leading
# zero): the set is still its two images.
mkdir -p "$work/images/disk01"
cp "$work/good/set"/disk*.img "$work/images/"
# An item the manifest names is missing from disk 2.
cp -R "$work/good/set" "$work/missing"
rm -f "$work/missing"/*.img "$work/missing/disk2/notes.txt"
# An editor that cannot be started, which tpk verify refuses.
printf 'not a program\r\n' > "$work/not-a-program.exe"
stage_set "$work/bad-editor" "$work/not-a-program.exe" > "$work/stage-bad.log" 2>&1 || { cat "$work/stage-bad.log"; exit 1; }
"$top/build/host/bin/tpk" verify -q "$work/bad-editor/set" > "$work/verify-bad.log" 2>&1 &&
  fail "tpk verify accepts the set whose editor is no program"
grep -qF "bad-editor/set/disk1/tw.exe: a file without a program's signature MZ, not a Windows program (NE or PE)" "$work/verify-bad.log" ||
  fail "tpk verify does not name the editor that is no program: $(cat "$work/verify-bad.log")"

# A set with its disk 2 missing (disk1 and disk3, which holds disk 2's files): try and the player
# refuse it as verify does, before anything is installed.
mkdir -p "$work/gap"
cp -R "$work/good/set/disk1" "$work/gap/disk1"
cp -R "$work/good/set/disk2" "$work/gap/disk3"
for player in "$top/run try --prefix $work/prefix-gap --screenshots $work/shots-gap" "$top/demo/play.sh"; do
  # shellcheck disable=SC2086
  $player "$work/gap" > "$work/gap.log" 2>&1
  got=$?
  [ $got -eq 2 ] || fail "${player%% *} of a set with a disk missing ended with $got, expected 2"
  grep -qF "tpk verify: $work/gap: holds disk1 and disk3, but no disk2" "$work/gap.log" ||
    fail "${player%% *} of a set with a disk missing did not say what verify says: $(tail -n 5 "$work/gap.log")"
  [ -e "$work/prefix-gap" ] && fail "${player%% *} of a set with a disk missing made a prefix"
done

# name | expected exit code (nonzero: any but 0) | what the output must hold, lines split by ";"
declare -A args=(
  [demo]="$work/demo/disks/disk1.img $work/demo/disks/disk2.img $work/demo/disks/disk3.img"
  [own]="$work/images"
  [missing]="$work/missing"
  [bad-editor]="--windows 95 $work/bad-editor/set/disk1 $work/bad-editor/set/disk2"
  [unattended]="--unattended $work/images"
  [missing-unattended]="--unattended $work/missing"
)
declare -A pids codes wants
while read -r name code expected; do
  # shellcheck disable=SC2086
  "$top/run" try --prefix "$work/prefix-$name" --screenshots "$work/shots-$name" ${args[$name]} > "$work/$name.log" 2>&1 &
  pids[$name]=$!
  codes[$name]=$code
  wants[$name]=$expected
done <<'TABLE'
demo       0        disks used: 3 of 3;verdict: the installation succeeded
own        0        disks used: 2 of 2;verdict: the installation succeeded;  | Insert disk 2;c:\tarn\win\tw.exe +new
missing    nonzero  verdict: the installation failed;  setupw32.exe ended with exit code 1;  it showed the failure box "Installation failed. / File 'notes.txt' not found"
bad-editor nonzero  setupw32.exe ended with exit code 0;verdict: the installation failed;  it showed the failure box "Installation failed / Unable to execute tw.exe.  Could be out of memory."
unattended 0        A:\setupw32.exe /unattended /log=C:\try-install.log started;verdict: the installation succeeded;== the installer's log (C:\try-install.log);message: Insert disk 2;exit: 0
missing-unattended nonzero  setupw32.exe ended with exit code 1;verdict: the installation failed;message: Installation failed.||File 'notes.txt' not found;exit: 1
TABLE
for name in "${!pids[@]}"; do
  wait "${pids[$name]}"
  got=$?
  if { [ "${codes[$name]}" = 0 ] && [ $got -ne 0 ]; } || { [ "${codes[$name]}" = nonzero ] && [ $got -eq 0 ]; }; then
    fail "try of the $name set ended with $got, expected ${codes[$name]}"
  fi
  IFS=';' read -ra lines <<<"${wants[$name]}"
  for line in "${lines[@]}"; do
    grep -qF -- "$line" "$work/$name.log" || fail "try of the $name set did not print: $line"
  done
  [ $failed -eq 0 ] || { echo "--- $name.log"; cat "$work/$name.log"; }
done

# What the images of the own set installed has the bytes of its sources: the package's members and
# the atlas that came from disk 2.
tarn=$work/prefix-own/drive_c/tarn
while read -r installed source; do
  cmp -s "$tarn/$installed" "$work/good/src/$source" || fail "C:\\tarn\\$installed of the own set differs from $source"
done <<'TABLE'
win/tw.exe     tw.exe
win/tarn.ini   tarn.ini
start.txt      help/start.txt
keys.txt       help/keys.txt
atlas.dat      gen/atlas.dat
notes.txt      notes.txt
TABLE

[ $failed -eq 0 ] || exit 1
rm -rf "$work"/prefix-*
echo "try: the verdicts of the demo's images, an own set and two broken sets, as expected"
exit 0
