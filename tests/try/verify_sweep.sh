#!/usr/bin/env bash
# Keeps `tpk verify` honest: sets made from a table of layouts and of mistakes, each checked by
# `tpk verify` and installed by the real setupw32.exe under Wine; verify's verdict must be the
# installer's outcome on every one. "Will install" is verify's exit code 0 and, for the installer,
# every disk written to a floppy image of the layout's size (mtools, as a distributor makes them),
# then a run from those disks in drive A: with the scripted user of the demo answering every window
# with its default and swapping the disks, that ends with exit code 0 and shows no failure box;
# anything else is "refused". Warnings do not count.
#   tests/try/verify_sweep.sh WORKDIR            every mistake of the table alone, on two layouts
#   tests/try/verify_sweep.sh WORKDIR --all      every mistake alone on every layout
#   tests/try/verify_sweep.sh WORKDIR --random N [SEED]  N sets of one to three mistakes at random
# What verify cannot know is not in the table: a full target drive, a file that another program
# holds open, an earlier installation's state. The installer is started directly, as ./run try
# does, so install.exe's own start is verify's alone (tests/tpk covers it).
# Exit code 0 when every verdict matched, 1 when one did not (each mismatch is listed), 125 when
# the test prefix is not prepared.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=${1:?usage: tests/try/verify_sweep.sh WORKDIR [--random N [SEED]]}
shift
random=0 seed=1 every=
case "${1:-}" in
  --random) random=${2:?--random takes a count}; seed=${3:-$(date +%s)} ;;
  --all) every=1 ;;
  "") ;;
  *) echo "usage: tests/try/verify_sweep.sh WORKDIR [--all | --random N [SEED]]" >&2; exit 2 ;;
esac
source "$top/tests/wine/env.sh"
source "$top/tests/wine/own_prefix.sh"
own_prefix_require verify_sweep
tpk=$top/build/host/bin/tpk
bin=$top/build/win32/bin
own_prefix_needs verify_sweep "$tpk" "$bin/setupw32.exe" "$bin/install.exe" "$bin/tw.exe"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix
own_prefix_serve "$prefix"
# The installations go below C:, which the borrowed prefix shares: one folder of the sweep's own.
target_root='C:\tarn-verify-sweep'
rm -rf "$WINEPREFIX/drive_c/tarn-verify-sweep"
mkdir -p "$WINEPREFIX/drive_c/tarn-verify-sweep"

# The sources of every layout: the stand-in editor (which ends at once), its settings, a package of
# two help texts, a note, and an atlas that needs a second disk on the smaller floppies.
src=$work/src
mkdir -p "$src/help" "$src/gen" "$work/programs"
i686-w64-mingw32-strip -o "$src/tw.exe" "$bin/tw.exe"
printf '[tarn]\r\nmargin=72\r\n' >"$src/tarn.ini"
printf 'Start here.\r\n' >"$src/help/start.txt"
printf 'Keys and what they do.\r\n' >"$src/help/keys.txt"
printf 'Notes of the distributor.\r\n' >"$src/notes.txt"
awk 'BEGIN { for (i = 1; i <= 6000; i++) printf "region %05d  lies %3d leagues north of the quill\r\n", i, i % 997 }' \
  >"$src/gen/atlas.dat"
cp "$bin/install.exe" "$work/programs/"
i686-w64-mingw32-strip -o "$work/programs/setupw32.exe" "$bin/setupw32.exe"
cat >"$src/layout" <<'EOF'
file tw.exe
file tarn.ini
package help.tpk
  help/start.txt
  help/keys.txt
file gen/atlas.dat
file notes.txt
EOF

# Layouts: a name, the floppy size, and whether the disks carry checksums. Without --all, the first
# two: two disks with checksums, one without.
layouts=("sums-360 360K" "plain-1440 1440K --no-checksums" "plain-360 360K --no-checksums" "sums-1440 1440K")

# The mistakes, each a change to a built set in $1 (disk1, disk2, ...). "none" is the set as built.
# A set's disks in order, as tpk reads a set (the one reader of a set folder).
set_disks() { "$tpk" verify --list-disks "$1"; }
last_disk() { set_disks "$1" | tail -1; }
manifest_drop() { grep -v -x -F "$2" "$1/disk1/disk1" >"$1/m" && mv "$1/m" "$1/disk1/disk1"; }
manifest_add() { printf '%s\r\n' "$2" >>"$1/disk1/disk1"; }
flip_byte() { # FILE OFFSET: the byte there inverted
  local b
  b=$(od -An -t u1 -j "$2" -N 1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $((255 - b)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
mistake_none() { :; }
mistake_no_editor() { manifest_drop "$1" tw.exe; rm -f "$1/disk1/tw.exe"; }
mistake_editor_not_a_program() { printf 'not a program\r\n' >"$1/disk1/tw.exe"; }
mistake_setup_not_a_program() { printf 'not a program\r\n' >"$1/disk1/setupw32.exe"; }
mistake_package_cut() { truncate -s $(($(stat -c %s "$1/disk1/help.tpk") / 2)) "$1/disk1/help.tpk"; }
mistake_package_flipped() { flip_byte "$1/disk1/help.tpk" 20; }
# The last member's stored name cut short: the package's last bytes, trailer and all, are its end.
mistake_package_cut_in_name() {
  local p=$1/disk1/help.tpk at
  at=$(grep -a -b -o 'keys.tx' "$p" | tail -1 | cut -d: -f1)
  [ -n "$at" ] && truncate -s $((at + 6)) "$p"
}
# The package's checksums of a version tpk does not know, its disk's list gone (which would find the
# package changed): the installer installs it unchecked, and verify's warning is no refusal.
mistake_package_later_sums() {
  local p=$1/disk1/help.tpk at
  at=$(grep -a -b -o TPKC "$p" | tail -1 | cut -d: -f1)
  [ -n "$at" ] || return 0
  printf '\002' | dd of="$p" bs=1 seek=$((at + 4)) conv=notrunc status=none
  rm -f "$1/disk1/tpksums.1"
}
mistake_sums_damaged() { [ -f "$1/disk1/tpksums.1" ] && flip_byte "$1/disk1/tpksums.1" 3 || mistake_sums_named_so "$1"; }
mistake_sums_named_so() { printf 'my own notes\r\n' >"$(last_disk "$1")/tpksums.$(basename "$(last_disk "$1")" | tr -dc 0-9)"; }
mistake_sums_folder() { [ -e "$1/disk1/tpksums.1" ] || mkdir "$1/disk1/tpksums.1"; }
mistake_item_missing() { rm -f "$1/disk1/tarn.ini"; }
mistake_marker_missing() { local d; d=$(last_disk "$1"); [ "$d" != "$1/disk1" ] && rm -f "$d/$(basename "$d")" || rm -f "$1/disk1/notes.txt"; }
mistake_manifest_missing() { rm -f "$1/disk1/disk1"; }
mistake_two_on_one_target() { manifest_add "$1" tarn.ini; }
mistake_long_line() { manifest_add "$1" "$(printf 'n%.0s' {1..120}).txt"; }
mistake_device_item() { printf 'x\r\n' >"$1/disk1/aux.txt"; manifest_add "$1" aux.txt; }
mistake_user_mods_copy() { printf 'x\r\n' >"$1/disk1/tusrmods.\$\$\$"; manifest_add "$1" 'tusrmods.$$$'; }
mistake_over_capacity() { head -c 2000000 /dev/zero | tr '\0' 'x' >"$(last_disk "$1")/extra.dat"; }
mistakes=(none no_editor editor_not_a_program setup_not_a_program package_cut package_flipped package_cut_in_name
          package_later_sums sums_damaged sums_named_so sums_folder item_missing marker_missing manifest_missing two_on_one_target
          long_line device_item user_mods_copy over_capacity)

# Builds each layout once; a set is a copy of one.
for layout in "${layouts[@]}"; do
  read -r name capacity flags <<<"$layout"
  # shellcheck disable=SC2086
  "$tpk" disks "$src/layout" "$work/built-$name" --programs "$work/programs" --capacity "$capacity" $flags \
    >"$work/built-$name.log" 2>&1 || { cat "$work/built-$name.log"; echo "FAILED: the layout $name did not build"; exit 1; }
done

# judge SETDIR NUMBER WHAT CAPACITY: "install" or "refused" from each side, and the reasons when
# they differ.
mismatches=0 count=0
judge() {
  local set=$1 n=$2 what=$3 capacity=${4%K} verify_code install_code d
  "$tpk" verify --capacity "$4" "$set" >"$set.verify" 2>&1
  verify_code=$?
  # A disk that does not go onto its floppy never reaches the installer.
  local fits=1
  local disks
  mapfile -t disks < <(set_disks "$set")
  for d in "${disks[@]}"; do
    rm -f "$set.img"
    if ! MTOOLS_SKIP_CHECK=1 mformat -C -f "$capacity" -i "$set.img" :: >/dev/null 2>&1 ||
       ! MTOOLS_SKIP_CHECK=1 mcopy -s -m -i "$set.img" "$d"/* :: >"$set.floppy" 2>&1; then
      fits=0
      break
    fi
  done
  rm -f "$set.img"
  local dir="$target_root\\$n"
  install_code=1
  if [ $fits -eq 1 ]; then
    WINEPREFIX=$prefix timeout -k 5 120 wine "$bin/tarn_demo.exe" --name "sweep-$n" --time-limit 60 \
      --arguments "/log=$dir.log /config=$dir /programs=$dir\\win /macros=$dir\\macros /bitmaps=$dir\\bitmaps" \
      "${disks[@]}" >"$set.install" 2>&1
    install_code=$?
  fi
  local said=install did=install
  [ $verify_code -eq 0 ] || said=refused
  [ $install_code -eq 0 ] || did=refused
  count=$((count + 1))
  if [ "$said" != "$did" ]; then
    mismatches=$((mismatches + 1))
    echo "MISMATCH $what: verify says $said (exit $verify_code), the installer did $did (exit $install_code)"
    sed 's/^/  verify: /' "$set.verify"
    local log="$WINEPREFIX/drive_c/tarn-verify-sweep/$n.log"
    [ $fits -eq 1 ] || sed 's/^/  floppy: /' "$set.floppy"
    [ -f "$log" ] && tr -d '\r' <"$log" | grep -E '^(message|failure|exit):' | sed 's/^/  installer: /'
    grep -E '^(verdict|  it showed|setupw32.exe ended)' "$set.install" | sed 's/^/  installer: /'
  else
    echo "ok $what: both $said"
  fi
}

if [ "$random" -eq 0 ]; then
  n=0
  [ -n "$every" ] || layouts=("${layouts[@]:0:2}")
  for layout in "${layouts[@]}"; do
    read -r name capacity _ <<<"$layout"
    for m in "${mistakes[@]}"; do
      n=$((n + 1))
      set=$work/set-$n
      cp -a "$work/built-$name" "$set"
      "mistake_$m" "$set"
      judge "$set" "$n" "$name + $m" "$capacity"
    done
  done
else
  RANDOM=$seed
  echo "verify_sweep: $random sets at random, seed $seed"
  for ((n = 1; n <= random; n++)); do
    read -r name capacity _ <<<"${layouts[RANDOM % ${#layouts[@]}]}"
    set=$work/set-$n
    cp -a "$work/built-$name" "$set"
    what=$name
    for ((k = RANDOM % 3 + 1; k > 0; k--)); do
      m=${mistakes[RANDOM % ${#mistakes[@]}]}
      "mistake_$m" "$set"
      what+=" + $m"
    done
    judge "$set" "$n" "$what" "$capacity"
  done
fi
rm -rf "$WINEPREFIX/drive_c/tarn-verify-sweep"
echo "verify_sweep: $count sets, $mismatches where verify and the installer disagree"
[ "$mismatches" -eq 0 ]
