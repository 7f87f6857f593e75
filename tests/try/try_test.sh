#!/usr/bin/env bash
# `./run try` judged by its verdict, on sets that install and on sets that fail: the demo's images,
# a distributor's own two-disk set (tests/try/set) as a set folder of images, and two broken
# copies of that set: a manifest naming an item that is not on its disk, and an editor that is no
# program (the installer ends with 0 after its failure box, and tpk verify refuses the set); the
# own set and the broken one installed unattended, with the installer's log. Then what try says
# of runs that a user would not call installed: a person's Escape in dialog 300 and Cancel at the
# disk prompt (keys through an X server of the row's own), a damaged disk retried, disks in the
# wrong order and a disk 1 without the programs (refused before Wine starts), a failed run's
# installed files, an unattended run's failure line, an installation into other directories
# (setupw32.exe's options through --args, the paths relative to where try was called) and the
# upgrades over it and over the own set (No Backup), and --help. Each row has its exit code and the
# last line of its output. Each run has a prefix of its own; they run at once. First, try and the
# demo's player take a set's disks as tpk verify reads them: a set with a disk missing is refused
# before anything is installed, and a folder whose name is no disk's (disk01) is no disk of the set.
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

# The own set with one byte of a file on disk 2 changed, which its checksum list finds.
cp -R "$work/good/set" "$work/damaged"
rm -f "$work/damaged"/*.img
printf 'X' | dd of="$work/damaged/disk2/notes.txt" bs=1 seek=3 conv=notrunc status=none
# A disk 1 without the programs.
cp -R "$work/missing" "$work/no-programs"
rm -f "$work/no-programs/disk1/setupw32.exe" "$work/no-programs/disk1/install.exe"

# A person's answers: "LINE=KEY;...": once the transcript has the line, the key goes to the run's
# X server, as a person at the keyboard would press it. A window shown on a busy machine may not
# take keys yet: the key goes again until the transcript has one more answer; after ten tries the
# run is stopped, as no answer is coming.
answer() { # LOG STEPS DISPLAY PID
  local log=$1 step line key presses tries
  IFS=';' read -ra steps <<<"$2"
  for step in "${steps[@]}"; do
    line=${step%=*} key=${step##*=}
    # The player's lines come through Wine's console with CR LF.
    until tr -d '\r' 2>/dev/null < "$log" | grep -qxF -- "$line"; do
      kill -0 "$4" 2>/dev/null || return
      sleep 0.2
    done
    presses=$(grep -c '^  > press ' "$log") tries=0
    while [ "$(grep -c '^  > press ' "$log")" -eq "$presses" ]; do
      kill -0 "$4" 2>/dev/null || return
      if [ $((tries += 1)) -gt 10 ]; then
        echo "FAILED: $key at \"$line\" was not taken as an answer"
        failed=1
        kill -TERM "$4"
        return
      fi
      sleep 0.5
      DISPLAY=":$3" xdotool key "$key"
      for _ in 1 2 3 4 5 6; do
        [ "$(grep -c '^  > press ' "$log")" -eq "$presses" ] || break
        sleep 0.5
      done
    done
  done
}
source "$top/tests/wine/xvfb.sh"
# Runs a row: NAME and try's arguments; a row with steps in persons[NAME] runs with --person on an
# X server of its own, answered as answer() does.
try_row() {
  local name=$1
  shift
  if [ -z "${persons[$name]:-}" ]; then
    "$top/run" try --prefix "$work/prefix-$name" --screenshots "$work/shots-$name" "$@" > "$work/$name.log" 2>&1
    return
  fi
  xvfb_start || exit 1
  DISPLAY=":$xvfb_display" "$top/run" try --person --prefix "$work/prefix-$name" --screenshots "$work/shots-$name" "$@" \
    > "$work/$name.log" 2>&1 &
  local pid=$!
  answer "$work/$name.log" "${persons[$name]}" "$xvfb_display" $pid
  wait $pid
  local code=$?
  xvfb_stop
  return $code
}

# Judges a row's output: its exit code (nonzero: any but 0), the lines it must hold (split by ";")
# and its last line.
judge() { # NAME GOT CODE LAST EXPECTED
  local name=$1 got=$2 code=$3 last
  if { [ "$code" = nonzero ] && [ "$got" -eq 0 ]; } || { [ "$code" != nonzero ] && [ "$got" -ne "$code" ]; }; then
    fail "try of the $name set ended with $got, expected $code"
  fi
  IFS=';' read -ra lines <<<"$5"
  for line in "${lines[@]}"; do
    grep -qF -- "$line" "$work/$name.log" || fail "try of the $name set did not print: $line"
  done
  last=$(tail -n 1 "$work/$name.log")
  [ -z "$4" ] || [ "$last" = "$4" ] || fail "try of the $name set ended with the line: $last; expected: $4"
}

# name | expected exit code (nonzero: any but 0) | what the output must hold, lines split by ";"
declare -A args=(
  [demo]="$work/demo/disks/disk1.img $work/demo/disks/disk2.img $work/demo/disks/disk3.img"
  [own]="$work/images"
  [missing]="$work/missing"
  [bad-editor]="--windows 95 $work/bad-editor/set/disk1 $work/bad-editor/set/disk2"
  [unattended]="--unattended $work/images"
  [missing-unattended]="--unattended $work/missing"
  [escape]="$work/images"
  [disk-cancel]="$work/images"
  [damaged]="$work/damaged"
  [wrong-order]="$work/good/set/disk2 $work/good/set/disk1"
  [no-programs]="$work/no-programs"
  [disk-gone-unattended]="--unattended $work/good/set/disk1"
  [elsewhere]="images"
  [help]="--help"
)
declare -A persons=(
  [escape]="dialog 300=Escape"
  [disk-cancel]="dialog 300=Return;  | Don't exist.  Create?=Return;  | Insert disk 2=Escape"
)
# Options with blanks, for setupw32.exe through --args.
declare -A options=(
  [disk-gone-unattended]="/macrosource=no"
  [elsewhere]='/config=c:\other /programs=c:\other\win /macros=c:\other\macros /bitmaps=c:\other\bitmaps'
)
declare -A lasts=()
while IFS='|' read -r name last; do
  lasts[${name// /}]=$last
done <<'TABLE'
own        |The installation is done. Run ./run try --over with the same disks to install over it.
bad-editor |The installation failed (exit code 1): the verdict above says why.
unattended |exit: 0
missing-unattended|exit: 1
demo       |The installation is done. Run ./run try --over with the same disks to install over it.
missing    |The installation failed (exit code 1): the verdict above says why.
escape     |The installation was cancelled by the user (exit code 1).
disk-cancel|The installation was cancelled by the user (exit code 1).
damaged    |The installation failed (exit code 1): the verdict above says why.
wrong-order|  it cannot start: WORK/good/set/disk2: setupw32.exe is not on disk 1 (tpk verify): are the disks in their order, and does disk 1 hold the programs?
no-programs|  it cannot start: WORK/no-programs/disk1: setupw32.exe is not on disk 1 (tpk verify): are the disks in their order, and does disk 1 hold the programs?
disk-gone-unattended|exit: 1
elsewhere  |The installation is done. Run ./run try --over with the same disks to install over it.
help       |usage: ./run try [--windows nt|95|31] [--over] [--person | --unattended] [--args TEXT] [--prefix DIR] [--screenshots DIR] DISK...
nobackup-over|The upgrade is done: no backup was made (No Backup), there was no tusrmods.e of yours to keep.
elsewhere-over|The upgrade is done: the earlier files are in c:\other\win\old, there was no tusrmods.e of yours to keep.
TABLE
declare -A pids codes wants
cd "$work" || exit 1
while read -r name code expected; do
  # shellcheck disable=SC2086
  if [ -n "${options[$name]:-}" ]; then try_row "$name" --args "${options[$name]}" ${args[$name]} &
  else try_row "$name" ${args[$name]} &
  fi
  pids[$name]=$!
  codes[$name]=$code
  wants[$name]=$expected
done <<'TABLE'
demo       0        disks used: 3 of 3;verdict: the installation succeeded
own        0        disks used: 2 of 2;verdict: the installation succeeded;  | Insert disk 2;c:\tarn\win\tw.exe +new
missing    nonzero  verdict: the installation failed;  setupw32.exe ended with exit code 1;  it showed the failure box "Installation failed. / File 'notes.txt' not found";Installed files;c:\tarn\;  win\tw.exe
bad-editor nonzero  setupw32.exe ended with exit code 0;verdict: the installation failed;  it showed the failure box "Installation failed / Unable to execute tw.exe.  Could be out of memory."
unattended 0        A:\setupw32.exe /unattended /log=C:\try-install.log started;verdict: the installation succeeded;== the installer's log (C:\try-install.log);message: Insert disk 2;exit: 0
missing-unattended nonzero  setupw32.exe ended with exit code 1;verdict: the installation failed;message: Installation failed.||File 'notes.txt' not found;exit: 1;Installed files;c:\tarn\;  win\tw.exe
escape     1        dialog 300;  > press Cancel;verdict: the installation was cancelled by the user;  Cancel in dialog 300; setupw32.exe ended with exit code 1
disk-cancel 1       > press OK;  | Insert disk 2;  > press Cancel;  Cancel at the prompt for disk 2; setupw32.exe ended with exit code 1
damaged    1        (3 times)
wrong-order 1       verdict: the installation failed
no-programs 1       verdict: the installation failed
disk-gone-unattended 1  A:\setupw32.exe /unattended /log=C:\try-install.log /macrosource=no started;  its log says "failure: disk 2 is not there: disk2 not found"
elsewhere  0        field 104 "c:\other";c:\other\win\tw.exe +new;verdict: the installation succeeded
help       0        usage: ./run try
TABLE
judge_rows() {
  local name got
  for name in "${!pids[@]}"; do
    wait "${pids[$name]}"
    got=$?
    judge "$name" $got "${codes[$name]}" "${lasts[$name]//WORK/$work}" "${wants[$name]}"
    [ $failed -eq 0 ] || { echo "--- $name.log"; cat "$work/$name.log"; }
  done
}
judge_rows
# A damaged disk's box is named once in the verdict, however often Retry brought it back.
[ "$(grep -c '^  it showed the failure box' "$work/damaged.log")" -eq 1 ] || fail "the damaged disk's box is named more than once"
# Disks that cannot start the installer are refused before Wine starts.
for name in wrong-order no-programs; do
  [ -e "$work/prefix-$name" ] && fail "try of the $name set made a prefix"
done

# Upgrades, each over a copy of an installation above: the own set's without a backup (which
# skips dialog 200), and the one in other directories, which try tells apart from C:\tarn.
cp -a "$work/prefix-own" "$work/prefix-nobackup-over"
cp -a "$work/prefix-elsewhere" "$work/prefix-elsewhere-over"
options[nobackup-over]="/backup=none"
options[elsewhere-over]=${options[elsewhere]}
args[nobackup-over]="--over $work/images"
args[elsewhere-over]="--over images"
pids=()
while read -r name code expected; do
  # shellcheck disable=SC2086
  try_row "$name" --args "${options[$name]}" ${args[$name]} &
  pids[$name]=$!
  codes[$name]=$code
  wants[$name]=$expected
done <<'TABLE'
nobackup-over  0  verdict: the installation succeeded
elsewhere-over 0  No earlier installation in C:\tarn;  (an earlier installation is in these directories: this run is an upgrade);dialog 200;  field 112 "c:\other\win\old"
TABLE
judge_rows
cd "$top" || exit 1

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
echo "try: the verdicts of the demo's images, an own set, broken and cancelled runs and upgrades, as expected"
exit 0
