#!/usr/bin/env bash
# Holds `tpk unpack` against the installer: each set of the table below is installed by the real
# setupw32.exe under Wine, with the scripted user of the demo answering every window with its
# default and swapping the disks, and unpacked by tpk natively with the same directories and
# macro-source answer; the two trees must be the same, folder for folder and file for file, each
# file with its bytes and its last-write time (to the 100 ns Windows keeps).
# The sets: the demo's, the distributor's set of tests/try/set, and the disks of end-to-end
# scenarios (made by the scenario runner alone) that bring packages, the developer kit with and
# without the macro source, several disks and every one of the four directories.
#   tests/try/unpack_test.sh WORKDIR
# Exit code 0 when every tree matched, 1 when one did not (each difference is listed), 125 when the
# test prefix is not prepared.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=${1:?usage: tests/try/unpack_test.sh WORKDIR}
source "$top/tests/wine/env.sh"
source "$top/tests/wine/own_prefix.sh"
source "$top/tests/try/stage.sh"
own_prefix_require unpack_test
tpk=$top/build/host/bin/tpk
bin=$top/build/win32/bin
own_prefix_needs unpack_test "$tpk" "$bin/setupw32.exe" "$bin/tarn_demo.exe" "$bin/tarn_e2e.exe" "$bin/tpk.exe" "$bin/tw.exe"

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix
own_prefix_serve "$prefix"
# The installations go below C:, which the borrowed prefix shares: a folder of the test's own.
root=tarn-$(basename "$work")
drive_c=$WINEPREFIX/drive_c
rm -rf "${drive_c:?}/$root"
mkdir -p "$drive_c/$root"

# The sets, each made into $work/sets/NAME as disk1, disk2, ...
sets=$work/sets
mkdir -p "$sets"
"$top/demo/make_disks.sh" "$work/demo" >"$work/demo.log" 2>&1 || { cat "$work/demo.log"; echo "FAILED: the demo set"; exit 1; }
ln -s "$work/demo/disks" "$sets/demo"
stage_set "$work/try" >"$work/try.log" 2>&1 || { cat "$work/try.log"; echo "FAILED: the set of tests/try/set"; exit 1; }
ln -s "$work/try/set" "$sets/try-set"
scenarios=(developer_kit_with_macro_source developer_kit_without_macro_source manifest_three_disks first_installation)
for s in "${scenarios[@]}"; do
  if ! WINEPREFIX=$prefix timeout -k 5 120 wine "$bin/tarn_e2e.exe" --disks-into "$sets/$s" \
      "$top/tests/e2e/scenarios/$s.scn" >"$work/$s.log" 2>&1; then
    cat "$work/$s.log"
    echo "FAILED: the disks of the scenario $s"
    exit 1
  fi
  # A set as a distributor hands it out: the launcher beside the installer.
  cp "$bin/install.exe" "$sets/$s/disk1/"
done

# The sets with the answers that differ from the defaults.
declare -A extra=([developer_kit_without_macro_source]=no)

# A tree as a list: a line a folder, a line a file with its time to the 100 ns and its checksum.
tree_of() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf 'folder %P\n' \) -o \( -type f -printf 'file %P %TY-%Tm-%Td %TT ' \
    -exec sh -c 'md5sum <"$1" | cut -d" " -f1' sh {} \; \)) | LC_ALL=C sort
}

mismatches=0
for name in demo try-set "${scenarios[@]}"; do
  mapfile -t disks < <("$tpk" verify --list-disks "$sets/$name/")
  dir="C:\\$root\\$name"
  source=${extra[$name]:-}
  options=(--config "$dir" --programs "$dir\\win" --macros "$dir\\macros" --bitmaps "$dir\\bitmaps")
  arguments="/config=$dir /programs=$dir\\win /macros=$dir\\macros /bitmaps=$dir\\bitmaps"
  if [ -n "$source" ]; then
    options+=(--macrosource "$source")
    arguments+=" /macrosource=$source"
  fi
  WINEPREFIX=$prefix timeout -k 5 120 wine "$bin/tarn_demo.exe" --name "unpack-$name" --time-limit 60 \
    --arguments "$arguments" "${disks[@]}" >"$work/$name.install" 2>&1
  code=$?
  if [ $code -ne 0 ]; then
    mismatches=$((mismatches + 1))
    echo "FAILED $name: the installer ended with $code"
    grep -E '^(verdict|  it showed|setupw32.exe ended)' "$work/$name.install" | sed 's/^/  /'
    continue
  fi
  if ! "$tpk" unpack -q "${options[@]}" "${disks[@]}" "$work/unpacked-$name" >"$work/$name.unpack" 2>&1; then
    mismatches=$((mismatches + 1))
    echo "FAILED $name: tpk unpack refused it"
    sed 's/^/  /' "$work/$name.unpack"
    continue
  fi
  tree_of "$drive_c/$root/$name" >"$work/$name.installed"
  tree_of "$work/unpacked-$name/$root/$name" >"$work/$name.unpacked"
  if ! diff -u "$work/$name.installed" "$work/$name.unpacked" >"$work/$name.diff"; then
    mismatches=$((mismatches + 1))
    echo "FAILED $name: the trees differ (- the installer's, + tpk unpack's)"
    tail -n +3 "$work/$name.diff" | sed 's/^/  /'
  else
    echo "ok $name: $(grep -c '^file' "$work/$name.installed") files alike"
  fi
done
rm -rf "${drive_c:?}/$root"
[ "$mismatches" -eq 0 ]
