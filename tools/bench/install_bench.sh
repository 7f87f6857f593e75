#!/usr/bin/env bash
# Install throughput: the demo disk set installed by setupw32.exe under Wine against the same work
# done without the installer, in one Wine prefix and server, in the same run, best of several runs.
#
# Installer side: a first installation into a fresh C:\tarn (removed before every run) from the demo
# disks in drive A:, the scripted user answering every window with its default button at once (no
# screenshots), as `./run demo` plays it. Timed (tarn_demo --timing): from the creation of
# setupw32.exe's process to the creation of the editor's process it starts at the end, less the time
# the scripted user held the run up, from finding each waiting window to posting its answer (the
# disk swaps included). Not timed: the editor (WinExec waits until it is ready for input), the
# installer's exit after starting it, and the player's start. Counted against the installer: Wine's
# start of its process, the creation and painting of its four windows and the progress window, its
# status texts, the detection, the developer kit's moves, and the scripted user's delay in noticing
# a window (it looks every millisecond). The scenarios' window hook is not loaded: Wine would call
# it for every message the installer handles.
#
# Baseline side: tarn_bench_baseline.exe, that for every item of the manifest in order runs
# `tpk.exe extract PACKAGE DIR` into the directory the installer puts it in, and copies every plain
# file and disk marker there with CopyFile, after making the four directories: the same work done by
# hand with the tools. Timed: from the creation of its process (which a first one starts with
# CreateProcess, as the player starts setupw32.exe, so that Wine's start of a program counts alike)
# to the end of its last step, the runs of tpk.exe included. The same steps are also timed with
# tpk's extract command compiled into that one process: no program start a package, the least the
# work can take under Wine; the installer's windows make most of the difference to that. C:\tarn is
# removed before every run.
#
# Both sides read the same disk folders (the installer through drive A:, the baseline by their Z:
# names) and write to the prefix's drive C:. The first run checks that both leave the same files.
#   tools/bench/install_bench.sh        (TARN_BENCH_INSTALL_RUNS, default 5; TARN_WINEPREFIX)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
runs=${TARN_BENCH_INSTALL_RUNS:-5}
goal=1.25
export TARN_WINEPREFIX=${TARN_WINEPREFIX:-$top/build/wine/prefix-bench}
# Headless, with Wine's null display driver, as the tests run.
unset TARN_DISPLAY TARN_PREFIX_DISPLAY TARN_E2E_SCREENSHOTS
bin=$top/build/win32/bin
for need in "$bin/tarn_demo.exe" "$bin/tarn_bench_baseline.exe" "$bin/setupw32.exe" "$bin/tpk.exe"; do
  [ -e "$need" ] || { echo "install_bench: $need is missing (./run build makes it)" >&2; exit 1; }
done

out=$top/build/install-bench
demo/make_disks.sh "$out" >"$out.log" 2>&1 || { cat "$out.log" >&2; exit 1; }
# The set's disks as tpk verify reads a set (the one reader of a set folder).
listing=$(build/host/bin/tpk verify --list-disks "$out/disks") || exit 1
mapfile -t disks <<<"$listing"

# The plan of the baseline from tpk verify's table: disk, item, kind, target.
declare -A dir_of=([install]='C:\tarn\win' [config]='C:\tarn' [macro]='C:\tarn\macros' [bitmap]='C:\tarn\bitmaps')
windows_name() { printf 'Z:%s' "${1//\//\\}"; }
plan=$out/plan.txt
# The four directories first, as the installer makes them before the first item.
printf 'mkdir\t%s\n' 'C:\tarn' 'C:\tarn\win' 'C:\tarn\macros' 'C:\tarn\bitmaps' >"$plan"
while read -r disk item kind target _; do
  case $kind in
    package) printf 'extract\t%s\t%s\n' "$(windows_name "$out/disks/disk$disk/$item")" "${dir_of[$target]}" ;;
    file | marker) printf 'copy\t%s\t%s\\%s\n' "$(windows_name "$out/disks/disk$disk/$item")" "${dir_of[$target]}" "$item" ;;
    *) continue ;;
  esac >>"$plan"
done < <(build/host/bin/tpk verify "${disks[@]}" | awk '$1 ~ /^[0-9]+$/')
source tests/wine/prefix.sh
tarn_prefix_ensure
trap tarn_server_stop EXIT
tarn_server_start
tarn=$WINEPREFIX/drive_c/tarn

# The files a run left in C:\tarn as content checksums, wherever they are.
contents() { (cd "$tarn" && find . -type f -exec md5sum {} + | awk '{print $1}' | sort); }

all_installer=() all_baseline=() all_one=()
for ((i = 1; i <= runs; i++)); do
  rm -rf "$tarn"
  log=$out/installer-$i.log
  "$top/tests/wine/wine-run" "$bin/tarn_demo.exe" --timing --name bench "${disks[@]}" 2>&1 | tr -d '\r' >"$log" || true
  if ! grep -q '^setupw32.exe ended with exit code 0$' "$log" || ! grep -q "^disks used: ${#disks[@]} of ${#disks[@]}\$" "$log"; then
    echo "install_bench: the installation did not complete; its log ($log):" >&2
    tail -20 "$log" >&2
    exit 1
  fi
  t_inst=$(sed -n 's/^timing: installer \([0-9.]*\) ms.*/\1/p' "$log")
  [ -n "$t_inst" ] || { echo "install_bench: no timing in $log" >&2; exit 1; }
  [ "$i" -eq 1 ] && contents >"$out/installer-files.txt"

  for mode in tools one; do
    rm -rf "$tarn"
    log=$out/baseline-$mode-$i.log
    tpk_option=()
    [ "$mode" = tools ] && tpk_option=(--tpk "$(windows_name "$bin/tpk.exe")")
    "$top/tests/wine/wine-run" "$bin/tarn_bench_baseline.exe" "${tpk_option[@]}" "$(windows_name "$plan")" 2>"$log.err" |
      tr -d '\r' >"$log" || {
      echo "install_bench: the baseline ($mode) failed:" >&2
      cat "$log" "$log.err" >&2
      exit 1
    }
    t=$(sed -n 's/^timing: baseline \([0-9.]*\) ms.*/\1/p' "$log")
    [ -n "$t" ] || { echo "install_bench: no timing in $log" >&2; exit 1; }
    if [ "$i" -eq 1 ] && ! cmp -s "$out/installer-files.txt" <(contents); then
      echo "install_bench: the installer and the baseline ($mode) left different files in C:\\tarn" >&2
      exit 1
    fi
    if [ "$mode" = tools ]; then t_base=$t; else t_one=$t; fi
  done
  all_installer+=("$t_inst")
  all_baseline+=("$t_base")
  all_one+=("$t_one")
  echo "run $i: installer $t_inst ms, tpk.exe runs $t_base ms, one process $t_one ms" >&2
done

rm -rf "$tarn"

best() { printf '%s\n' "$@" | sort -g | head -1; }
best_installer=$(best "${all_installer[@]}")
best_baseline=$(best "${all_baseline[@]}")
best_one=$(best "${all_one[@]}")
ratio=$(awk -v a="$best_installer" -v b="$best_baseline" 'BEGIN { printf "%.2f", a / b }')
ratio_one=$(awk -v a="$best_installer" -v b="$best_one" 'BEGIN { printf "%.2f", a / b }')
echo "install benchmark: the demo disk set (3 disks), best of $runs runs, $(nproc) cores"
printf '  %-52s %8.0f ms\n' "setupw32.exe, its own time" "$best_installer" \
  "tpk.exe extract of each package + copies of the files" "$best_baseline" \
  "the same steps in one process (tpk's command built in)" "$best_one"
echo "  installer / tpk.exe runs: ${ratio}x (goal at most ${goal}x); installer / one process: ${ratio_one}x"
echo "  every run (ms): installer ${all_installer[*]}; tpk.exe runs ${all_baseline[*]}; one process ${all_one[*]}"
