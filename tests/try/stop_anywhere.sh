#!/usr/bin/env bash
# Stop anywhere, run again, lose nothing: setupw32.exe killed at one of its file events, then run
# again to its end with the same answers, must leave what an uninterrupted run leaves.
#
# Two cases, each from a three-disk set made here from small sources by tpk disks:
#   fresh    a first installation into folders that do not exist yet;
#   upgrade  over an earlier installation whose tw.exe, tarn.ini, tarn.sta, tw32.dll and
#            tusrmods.e are the user's (other bytes and dates than the set's).
# Each case is run once to its end (the reference), watched by tarn_file_watch: its file events are
# the files and folders made and the files closed after writing below the case's folder, as Linux
# sees them in the prefix's drive_c. Then, for each kill point K: a fresh copy of the starting state,
# a run that tarn_file_watch stops with SIGKILL at the reference's event K (or the first it sees
# after it), and a second run to its end. The second run must end with exit code 0 and no failure
# box, start the editors as the reference did (the stand-in's log of its command lines), and leave
# the folder as the reference left it: every file with its bytes and its time, every folder; the
# backup thus holds the earlier version, and tusrmods.e is the user's. The kill lands a moment after
# its event: a run that had done all its work by then (its folder and the editor's starts already the
# reference's) is complete, and no second run follows, which would be an upgrade over it.
#
# The same answers: the scripted user of the demo gives every window its default and swaps the
# disks, and the options answer the rest. A fresh installation stopped after its first files meets
# what the reference did not: tw.exe or tarn.sta is there, so dialog 200 and the transfer question
# come. They get what a person who knows it is a first installation gives them, No Backup and No
# (/backup=none /transfer=no, which a first installation never asks for, so the reference runs with
# them too): a backup of half an installation, or its editor run for a transfer, is nothing that
# person wants. The upgrade's second run takes the backup into the same directory (dialog 200's
# proposal, and Yes should it ask whether to replace files) and says Yes to the transfer, as the
# stopped run did.
#
# No difference is allowed: the packages write tusrmods.e through tusrmods.$$0, so a run killed
# meanwhile leaves no cut tusrmods.e for the second run to take for the user's (nor to keep beside
# it as tusrmods.001). Faults found and not mended yet are named in the table known_faults below
# (none now): at their points the one file they leave otherwise is reported, not failed; any other
# difference fails.
#
#   tests/try/stop_anywhere.sh WORKDIR [--all | --spread N] [--jobs J]
# Without --all, N points (default 3) of each case, spread evenly over its events, and those where
# a tusrmods file is closed (tusrmods.e, its copy tusrmods.$$$, the partial tusrmods.$$0); --all
# takes every event. J points run at once
# (default 2), each in a Wine prefix of its own.
# Exit code 0 when every point recovered (or showed a known fault alone), 1 when one did not (each
# is listed with the difference), 125 when the test prefix is not prepared.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
usage="usage: tests/try/stop_anywhere.sh WORKDIR [--all | --spread N] [--jobs J]"
work=${1:?$usage}
shift
spread=3 every= jobs=2
while [ $# -gt 0 ]; do
  case "$1" in
    --all) every=1; shift ;;
    --spread) spread=${2:?$usage}; shift 2 ;;
    --jobs) jobs=${2:?$usage}; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
case "$spread$jobs" in *[!0-9]*) echo "$usage" >&2; exit 2 ;; esac
[ "$jobs" -ge 1 ] || jobs=1
source "$top/tests/wine/env.sh"
source "$top/tests/wine/own_prefix.sh"
own_prefix_require stop_anywhere
tpk=$top/build/host/bin/tpk
watcher=$top/build/host/bin/tarn_file_watch
bin=$top/build/win32/bin
own_prefix_needs stop_anywhere "$tpk" "$watcher" "$bin/setupw32.exe" "$bin/install.exe" "$bin/tw.exe" "$bin/tarn_demo.exe"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
# The runs go below C:, which the borrowed prefixes share: a folder of the test's own, one below it
# for each run of a point.
drive_c=$WINEPREFIX/drive_c
runs_dir=tarn-$(basename "$work")
rm -rf "${drive_c:?}/$runs_dir"
mkdir -p "$drive_c/$runs_dir"

# The sources, dated, so that every file of the set has a time of its own.
src=$work/src
mkdir -p "$src/macros" "$src/kit" "$work/programs"
i686-w64-mingw32-strip -o "$src/tw.exe" "$bin/tw.exe"
printf '[tarn]\r\nmargin=72\r\n' >"$src/tarn.ini"
# A state file of version 1: too old to carry over without an editor that reads it.
printf '\001\000the set state\r\n' >"$src/tarn.sta"
printf 'library tw32 of the set\r\n' >"$src/tw32.dll"
printf 'library twutil of the set\r\n' >"$src/twutil.dll"
printf '/* the editor macros */\r\n' >"$src/macros/tarn.e"
printf '/* put your own macros here */\r\n' >"$src/macros/tusrmods.e"
printf 'compiled keys\r\n' >"$src/macros/keys.ex"
for f in twapi.h rc.h simple.c simple.def; do printf '/* %s of the kit */\r\n' "$f" >"$src/kit/$f"; done
printf 'BM a logo\r\n' >"$src/logo.bmp"
printf 'lexicon of the set\r\n' >"$src/tarn.tlx"
# Two texts of about 300 KB, each more than a 360K disk has room for beside the others: three disks.
for f in manual lexicon; do
  awk -v w="$f" 'BEGIN { for (i = 1; i <= 6000; i++) printf "%s line %05d of the set, %3d\r\n", w, i, i % 997 }' \
    >"$src/$f.txt"
done
find "$src" -type f -exec touch -d '1996-05-04 10:00:00 UTC' {} +
cp "$bin/install.exe" "$work/programs/"
i686-w64-mingw32-strip -o "$work/programs/setupw32.exe" "$bin/setupw32.exe"
cat >"$src/layout" <<'EOF'
file tw.exe
file tarn.ini
file tarn.sta
package exe.tpk
  tw32.dll
  twutil.dll
package macros.tpk
  macros/tarn.e
  kit/twapi.h
  kit/rc.h
  kit/simple.c
  kit/simple.def
package macrop.tpk
  macros/keys.ex
  macros/tusrmods.e
file manual.txt
package bitmaps.tpk bits 12
  logo.bmp
file lexicon.txt
file tarn.tlx
EOF
if ! "$tpk" disks "$src/layout" "$work/set" --programs "$work/programs" --capacity 360K >"$work/set.log" 2>&1; then
  cat "$work/set.log"
  echo "FAILED: the set could not be made"
  exit 1
fi
mapfile -t disks < <("$tpk" verify --list-disks "$work/set")
[ ${#disks[@]} -eq 3 ] || { echo "FAILED: the set has ${#disks[@]} disks, not 3"; exit 1; }

# The earlier installation of the upgrade, in the layout of the directories below.
earlier=$work/earlier
mkdir -p "$earlier/win" "$earlier/macros"
{ cat "$src/tw.exe"; printf 'the user build of tw.exe\r\n'; } >"$earlier/win/tw.exe"
printf '[tarn]\r\nmargin=65\r\nfont=the user one\r\n' >"$earlier/win/tarn.ini"
printf 'library tw32 of the earlier version\r\n' >"$earlier/win/tw32.dll"
printf '\001\000the user state, longer than the set one\r\n' >"$earlier/tarn.sta"
printf '/* the user macros */\r\nbind f5 the-user-thing\r\n' >"$earlier/macros/tusrmods.e"
find "$earlier" -type f -exec touch -d '1995-03-01 12:00:00 UTC' {} +
touch -d '1995-11-20 08:30:00 UTC' "$earlier/macros/tusrmods.e"

# A case's starting state in the folder $1 (Unix), its name in $2.
start_state() {
  rm -rf "$1"
  mkdir -p "$1"
  [ "$2" = upgrade ] && cp -a "$earlier/." "$1/"
  return 0
}

# The options of a case's runs in the folder C:\$runs_dir\$1: the four directories below it, and for
# the fresh case the two answers of the upgrade's questions (see above).
options_of() {
  local dir="C:\\$runs_dir\\$1"
  local text="/config=$dir /programs=$dir\\win /macros=$dir\\macros /bitmaps=$dir\\bitmaps"
  case $1 in fresh*) text+=" /backup=none /transfer=no" ;; esac
  echo "$text"
}

# play PREFIX NAME OUT [KILL_AT REFERENCE]: one run of case folder NAME, watched; with KILL_AT the
# watcher kills the installer at that event of the reference's events in the file REFERENCE. The
# player's transcript goes to OUT, the watcher's events to OUT.events; the player's exit code is
# returned.
play() {
  local prefix=$1 name=$2 out=$3 kill=()
  [ -z "${4:-}" ] || kill=(--kill-at "$4" --reference "$5")
  local ready=$out.ready
  rm -f "$ready"
  "$watcher" "${kill[@]}" --marker "\\$runs_dir\\$name " --ready "$ready" "$drive_c/$runs_dir/$name" \
    >"$out.events" 2>&1 &
  local watch=$!
  local n
  for ((n = 0; n < 100; n++)); do [ -e "$ready" ] && break; sleep 0.05; done
  WINEPREFIX=$prefix timeout -k 5 180 wine "$bin/tarn_demo.exe" --name "stop-$name" --time-limit 60 \
    --arguments "$(options_of "$name")" "${disks[@]}" >"$out" 2>&1
  local code=$?
  kill -TERM "$watch" 2>/dev/null
  wait "$watch"
  return $code
}

# The end state of the case folder $1 (Unix): a line a folder, a line a file with its time (to the
# 100 ns Windows keeps) and its checksum.
end_state() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf 'folder %P\n' \) -o \( -type f -printf 'file %P %TY-%Tm-%Td %TT ' \
    -exec sh -c 'md5sum <"$1" | cut -d" " -f1' sh {} \; \)) | LC_ALL=C sort
}

# The stand-in editor's log of a run (its command lines, each start's), the run's own folder named
# so that runs compare; a run that started no editor has none.
editor_starts() {
  [ ! -f "$1" ] || sed "s/\\\\$runs_dir\\\\[a-z0-9-]*\\\\/\\\\RUN\\\\/g" "$1"
}

# The prefixes: one for each worker, each with a server of its own (drive A: is a prefix's own).
prefixes=()
for ((j = 0; j < jobs; j++)); do
  prefixes+=("$work/prefix-$j")
  own_prefix_make "$work/prefix-$j"
done
stop_servers() {
  local p
  for p in "${prefixes[@]}"; do own_prefix_stop "$p"; done
}
trap stop_servers EXIT
for p in "${prefixes[@]}"; do WINEPREFIX=$p wineserver -p || exit 1; done

# run_case PREFIX NAME CASE OUT [KILL_AT]: a run of CASE in the folder NAME from its starting state
# when KILL_AT is given (the folder as a stopped run left it otherwise), with the editor's log.
run_case() {
  local prefix=$1 name=$2 case=$3 out=$4 kill_at=${5:-}
  local kill=()
  if [ -n "$kill_at" ]; then
    start_state "$drive_c/$runs_dir/$name" "$case"
    kill=("$kill_at" "$work/$case-reference.events")
  fi
  rm -f "$out.editor"
  TARN_TW_LOG="C:\\$runs_dir\\$(basename "$out").editor" play "$prefix" "$name" "$out" "${kill[@]}"
  local code=$?
  [ ! -f "$drive_c/$runs_dir/$(basename "$out").editor" ] ||
    mv "$drive_c/$runs_dir/$(basename "$out").editor" "$out.editor"
  return $code
}

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# The references: each case once to its end, its events counted.
declare -A total
for case in fresh upgrade; do
  out=$work/$case-reference
  start_state "$drive_c/$runs_dir/$case-reference" "$case"
  run_case "${prefixes[0]}" "$case-reference" "$case" "$out" ||
    { fail "the $case reference did not succeed"; tail -n 20 "$out"; exit 1; }
  total[$case]=$(sed -n 's/^events: //p' "$out.events")
  [ -n "${total[$case]}" ] && [ "${total[$case]}" -gt 0 ] ||
    { fail "the $case reference was not watched: $(cat "$out.events")"; exit 1; }
  end_state "$drive_c/$runs_dir/$case-reference" >"$out.state"
done

# The kill points: every event, or N spread evenly over the events of each case.
points=()
for case in fresh upgrade; do
  t=${total[$case]}
  if [ -n "$every" ]; then
    for ((k = 1; k <= t; k++)); do points+=("$case $k"); done
  else
    chosen=" "
    for ((i = 1; i <= spread; i++)); do chosen+="$(((i * t + spread / 2) / (spread + 1) + 1)) "; done
    # and the user's file written whole: the points where its copy or the packaged one is cut
    for k in $(grep -E '^[0-9]+ closed macros/tusrmods\.' "$work/$case-reference.events" | cut -d' ' -f1); do
      case $chosen in *" $k "*) ;; *) chosen+="$k " ;; esac
    done
    for k in $chosen; do points+=("$case $k"); done
  fi
done
echo "stop_anywhere: fresh ${total[fresh]} events, upgrade ${total[upgrade]} events; ${#points[@]} points, $jobs at once"

# point CASE K PREFIX: the stopped run and the second run; the verdict in $work/CASE-K.verdict, its
# first word ok or FAILED.
point() {
  local case=$1 k=$2 prefix=$3
  local name=$case-$k out=$work/$case-$k
  local verdict=$out.verdict
  run_case "$prefix" "$name" "$case" "$out.stopped" "$k"
  local event at
  event=$(grep -m1 "^$k " "$work/$case-reference.events" | cut -d' ' -f2-)
  if ! grep -q "^killed [0-9]* at event " "$out.stopped.events"; then
    echo "FAILED $case $k ($event): the run was not stopped: $(tail -n 1 "$out.stopped.events")" >"$verdict"
    return
  fi
  # Where the kill came when this run did not see the reference's event itself.
  at=$(grep -B1 '^killed ' "$out.stopped.events" | head -n 1 | cut -d' ' -f2-)
  [ "$at" = "$event" ] || event+=", killed at $at"
  # The kill lands a moment after the event it is sent at: at the last events the installer may have
  # done all its work by then. That run is complete, and a second one would be an upgrade over it
  # (its "Replace files?" rightly replaces the backup): nothing is left to recover.
  end_state "$drive_c/$runs_dir/$name" >"$out.stopped.state"
  if cmp -s "$work/$case-reference.state" "$out.stopped.state" &&
    diff -q <(editor_starts "$work/$case-reference.editor") <(editor_starts "$out.stopped.editor") >/dev/null; then
    echo "ok $case $k ($event): the run had done all its work before the kill came" >"$verdict"
    rm -rf "${drive_c:?}/$runs_dir/$name"
    return
  fi
  local where
  where=$(grep '^status ' "$out.stopped" | tail -n 1)
  if ! run_case "$prefix" "$name" "$case" "$out.again"; then
    { echo "FAILED $case $k ($event): the second run did not succeed; the stopped run was at: ${where:-no status yet}"
      sed -n '/^verdict/,$p' "$out.again" | sed 's/^/  /'; } >"$verdict"
    return
  fi
  end_state "$drive_c/$runs_dir/$name" >"$out.state"
  local differs= known=
  diff "$work/$case-reference.state" "$out.state" >"$out.diff" || differs=files
  [ -z "$differs" ] || known=$(known_fault "$case" "$event" "$out.diff")
  if ! diff <(editor_starts "$work/$case-reference.editor") <(editor_starts "$out.again.editor") >>"$out.diff"; then
    differs="${differs:+$differs and }the editor's starts"
  fi
  if [ -n "$known" ] && [ "$differs" = files ]; then
    { echo "known $case $k ($event): $known"; sed 's/^/  /' "$out.diff"; } >"$verdict"
    return
  fi
  if [ -n "$differs" ]; then
    { echo "FAILED $case $k ($event): the $differs differ from the reference's; the stopped run was at: ${where:-no status yet}"
      sed 's/^/  /' "$out.diff"; } >"$verdict"
    return
  fi
  echo "ok $case $k ($event)" >"$verdict"
  rm -rf "${drive_c:?}/$runs_dir/$name"
}

# Faults of the installer this test has found and that are not mended yet, each at the points of its
# reference event, and only when the one file named is all that differs (its line in the end state
# before and after): case | the event | the file | why. Any other difference there fails as
# anywhere. A row goes once the fault is mended.
known_faults=''

# known_fault CASE EVENT DIFF: why, when DIFF is a known fault's difference at that point.
known_fault() {
  local case event file why
  while IFS='|' read -r case event file why; do
    [ "$case" = "$1" ] && [ "$event" = "$2" ] || continue
    # One line changed, that file's.
    if [ "$(grep -c '^[<>] ' "$3")" -eq 2 ] && [ "$(grep -c "^[<>] file $file " "$3")" -eq 2 ]; then
      echo "$why"
    fi
    return
  done <<<"$known_faults"
}

# The points dealt out to the prefixes, each prefix's share one after the other.
lanes=()
for ((i = 0; i < ${#points[@]}; i++)); do lanes[i % jobs]+="${points[i]},"; done
pids=()
for ((j = 0; j < ${#lanes[@]}; j++)); do
  (
    IFS=, read -ra mine <<<"${lanes[j]}"
    for p in "${mine[@]}"; do
      # shellcheck disable=SC2086
      point $p "${prefixes[j]}"
    done
  ) &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

declare -A recovered stopped known
for p in "${points[@]}"; do
  read -r case k <<<"$p"
  verdict=$work/$case-$k.verdict
  [ -f "$verdict" ] || echo "FAILED $case $k: no verdict" >"$verdict"
  cat "$verdict"
  stopped[$case]=$((${stopped[$case]:-0} + 1))
  case $(head -n 1 "$verdict") in
    "ok "*) recovered[$case]=$((${recovered[$case]:-0} + 1)) ;;
    "known "*) known[$case]=$((${known[$case]:-0} + 1)) ;;
    *) failed=1 ;;
  esac
done
for case in fresh upgrade; do
  echo "stop_anywhere: $case: ${total[$case]} events; stopped at ${stopped[$case]:-0} of them, ${recovered[$case]:-0} recovered, ${known[$case]:-0} with a known fault"
done
[ $failed -eq 0 ] || exit 1
rm -rf "${drive_c:?}/$runs_dir"
exit 0
