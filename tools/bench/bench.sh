#!/usr/bin/env bash
# Benchmarks of tpk against Debian's compress, gzip and pigz, on the same streams in one run:
# decode throughput, encode throughput and size per width, and the peak memory of extraction.
# Every time is the best of several runs, taken in turn with its rivals'; outputs go to /dev/shm so
# that the disk does not count.
#   tools/bench/bench.sh [TPK]          (default build/host/bin/tpk)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tpk=$(realpath "${1:-$top/build/host/bin/tpk}")
corpus_size=$((64 << 20))
decode_runs=${TARN_BENCH_DECODE_RUNS:-5}
encode_runs=${TARN_BENCH_ENCODE_RUNS:-3}
work=$(mktemp -d "$top/build/bench.XXXXXX")
shm=$(mktemp -d /dev/shm/tarn-bench.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT
cd "$work"
source "$top/tests/tpk/package_layout.sh"

# Corpora from files every Debian system has, in a fixed order.
text_sources() {
  find /usr/share/doc /usr/include /usr/share/perl5 /usr/share/common-licenses -type f \
    \( -name '*.h' -o -name '*.txt' -o -name '*.pm' -o -name '*.pl' -o -name copyright -o -name '*.html' \) \
    -size -4M 2>/dev/null | LC_ALL=C sort
}
binary_sources() {
  find /usr/lib/x86_64-linux-gnu /usr/bin /usr/lib/gcc -type f -size +8k -size -16M 2>/dev/null | LC_ALL=C sort
}
make_corpus() { # NAME SOURCE-FUNCTION
  "$2" | xargs -d '\n' cat 2>/dev/null | head -c "$corpus_size" >"$1" || true
  [ "$(stat -c %s "$1")" -eq "$corpus_size" ] || { echo "bench: not enough files for $1" >&2; exit 1; }
}

# best_ms RUNS COMMAND...: the shortest wall time of several runs, in milliseconds.
best_ms() {
  local runs=$1 best=$((1 << 62)) start end i
  shift
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ((end - start < best)) && best=$((end - start))
  done
  echo $((best / 1000000))
}

# race RUNS NAME... : runs the functions NAME in turn, RUNS rounds, so that a busy moment of the
# machine falls on all of them alike; sets best[NAME] to each one's shortest time in milliseconds.
declare -A best
race() {
  local runs=$1 name t i
  shift
  for name in "$@"; do best[$name]=$((1 << 62)); done
  for ((i = 0; i < runs; i++)); do
    for name in "$@"; do
      t=$(best_ms 1 "$name")
      if ((t < best[$name])); then best[$name]=$t; fi
    done
  done
}

mbps() { awk -v b="$1" -v ms="$2" 'BEGIN { printf "%.1f", b / ms / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

decode_with() { # PROGRAM Z: decodes to /dev/shm
  "$1" -dc "$2" >"$shm/out"
}
extract_with_tpk() {
  rm -f "$shm/x/corpus"
  "$tpk" extract "$1" "$shm/x"
}

echo "tpk benchmark: $(basename "$tpk"), corpora of $((corpus_size >> 20)) MiB, best of $decode_runs (decode) and $encode_runs (encode) runs, $(nproc) cores"
mkdir -p "$shm/x"
for kind in text binary; do
  make_corpus corpus "${kind}_sources"
  echo
  echo "== $kind corpus"

  # Encoding: size and time against compress at each width. From 12 bits on, the package made at
  # that width is also the stream of the decoding race: tpk extract against the three peers
  # decoding the same codes behind a compress header.
  echo "encode (size of the code stream, speed of input):"
  printf '  %-5s %12s %12s %8s %10s %10s %8s\n' bits "tpk bytes" "compress" "size" "tpk MB/s" "compr MB/s" speed
  decode_lines=()
  for bits in 10 11 12 13 14 15 16; do
    encode_tpk() { "$tpk" create -b "$bits" "$shm/c.tpk" corpus; }
    encode_compress() { compress -b "$bits" -c corpus >"$shm/c.Z"; }
    race "$encode_runs" encode_tpk encode_compress
    t_create=${best[encode_tpk]} t_compress=${best[encode_compress]}
    z_from_package "$shm/c.tpk" "$shm/c-tpk.Z"
    ours=$(($(stat -c %s "$shm/c-tpk.Z") - 3))
    theirs=$(($(stat -c %s "$shm/c.Z") - 3))
    printf '  %-5s %12d %12d %8s %10s %10s %8s\n' "$bits" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" \
      "$(mbps "$corpus_size" "$t_create")" "$(mbps "$corpus_size" "$t_compress")" "$(ratio "$t_compress" "$t_create")x"
    ((bits >= 12)) || continue
    mv "$shm/c.tpk" corpus.tpk
    mv "$shm/c-tpk.Z" corpus.Z
    "$tpk" extract corpus.tpk "$shm/x" 2>/dev/null && cmp -s "$shm/x/corpus" corpus || { echo "bench: tpk extract is wrong" >&2; exit 1; }
    compress -dc corpus.Z | cmp -s - corpus || { echo "bench: compress -d does not read the package's codes" >&2; exit 1; }
    # The same package without its checksum trailer (one member: 23 bytes), which is decoded
    # unchecked: what the check costs.
    head -c $(($(stat -c %s corpus.tpk) - 23)) corpus.tpk >corpus-plain.tpk
    "$tpk" test corpus-plain.tpk >/dev/null || { echo "bench: the package without its trailer does not read" >&2; exit 1; }
    decode_tpk() { extract_with_tpk corpus.tpk; }
    decode_tpk_plain() { extract_with_tpk corpus-plain.tpk; }
    decode_compress() { decode_with compress corpus.Z; }
    decode_gzip() { decode_with gzip corpus.Z; }
    decode_pigz() { decode_with pigz corpus.Z; }
    race "$decode_runs" decode_tpk decode_tpk_plain decode_compress decode_gzip decode_pigz
    t_tpk=${best[decode_tpk]} t_plain=${best[decode_tpk_plain]}
    t_unc=${best[decode_compress]} t_gz=${best[decode_gzip]} t_pigz=${best[decode_pigz]}
    fastest=$t_unc
    ((t_gz < fastest)) && fastest=$t_gz
    ((t_pigz < fastest)) && fastest=$t_pigz
    decode_lines+=("$(printf '  %-5s %10s %10s %7s %10s %10s %10s %8s' "$bits" "$(mbps "$corpus_size" "$t_tpk")" \
      "$(mbps "$corpus_size" "$t_plain")" "$(awk -v c="$t_tpk" -v p="$t_plain" 'BEGIN { printf "%+.1f%%", (c / p - 1) * 100 }')" \
      "$(mbps "$corpus_size" "$t_unc")" "$(mbps "$corpus_size" "$t_gz")" "$(mbps "$corpus_size" "$t_pigz")" \
      "$(ratio "$fastest" "$t_tpk")x")")
  done
  echo "  (size: tpk / compress, goal at most 1.01; speed: tpk / compress, goal at least 1)"
  echo "decode (MB/s of output; tpk extract of the package made at each width, the others on its codes):"
  printf '  %-5s %10s %10s %7s %10s %10s %10s %8s\n' bits "tpk" "unchecked" "check" "compress" "gzip" "pigz" speed
  printf '%s\n' "${decode_lines[@]}"
  echo "  (tpk checks every member's CRC-32 as it decodes; unchecked: the same package without its"
  echo "   checksum trailer; check: the time it adds, goal at most 10 %;"
  echo "   speed: tpk / the fastest of the three, goal at least 2.0)"
done

# Peak memory of an extraction: the same for a small and a large package.
echo
head -c $((1 << 20)) corpus >small
"$tpk" create small.tpk small
"$tpk" create corpus.tpk corpus
rss() { /usr/bin/time -f %M "$tpk" extract "$1" "$shm/x" 2>&1 >/dev/null | tail -1; }
echo "peak RSS of tpk extract: 1 MiB package $(rss small.tpk) KiB, 64 MiB package $(rss corpus.tpk) KiB"
