#!/usr/bin/env bash
# Benchmarks of tpk against Debian's compress, gzip and pigz, on the same streams in one run:
# decode throughput, encode throughput and size per width, the floor under both (the same input
# and output with no dictionary: tarn_bench_bounds), instructions per byte under callgrind, and
# the peak memory of extraction. Every time is the median of several runs, taken in turn with its
# rivals', shown with the fastest and the slowest; outputs go to /dev/shm so that the disk does not
# count.
#   tools/bench/bench.sh [TPK]          (default build/host/bin/tpk; tarn_bench_bounds beside it)
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tpk=$(realpath "${1:-$top/build/host/bin/tpk}")
bounds=$(dirname "$tpk")/tarn_bench_bounds
corpus_size=$((64 << 20))
slice_size=$((4 << 20)) # what callgrind runs on: a few seconds a run
decode_runs=${TARN_BENCH_DECODE_RUNS:-7}
encode_runs=${TARN_BENCH_ENCODE_RUNS:-5}
work=$(mktemp -d "$top/build/bench.XXXXXX")
shm=$(mktemp -d /dev/shm/tarn-bench.XXXXXX)
trap 'rm -rf "$work" "$shm"' EXIT
cd "$work"
source "$top/tests/tpk/package_layout.sh"
[ -x "$bounds" ] || { echo "bench: $bounds is missing (cmake --build --preset host)" >&2; exit 1; }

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

# wall_ms COMMAND...: the wall time of one run, in milliseconds.
wall_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# race RUNS NAME... : runs the functions NAME in turn, RUNS rounds, so that a busy moment of the
# machine falls on all of them alike; sets med[NAME], low[NAME] and high[NAME] to the median, the
# shortest and the longest time in milliseconds.
declare -A med low high
race() {
  local runs=$1 name i
  shift
  local -A times
  for name in "$@"; do times[$name]=""; done
  for ((i = 0; i < runs; i++)); do
    for name in "$@"; do times[$name]+="$(wall_ms "$name") "; done
  done
  for name in "$@"; do
    read -r med[$name] low[$name] high[$name] < <(tr ' ' '\n' <<<"${times[$name]}" | grep . | sort -n |
      awk '{ t[NR] = $1 } END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; print int(m + 0.5), t[1], t[NR] }')
  done
}

mbps() { awk -v b="$1" -v ms="$2" 'BEGIN { printf "%.1f", b / ms / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# speed NAME: MB/s of the corpus at the median time, then the fastest and the slowest run's.
speed() {
  printf '%s (%s-%s)' "$(mbps "$corpus_size" "${med[$1]}")" "$(mbps "$corpus_size" "${low[$1]}")" \
    "$(mbps "$corpus_size" "${high[$1]}")"
}

# instructions COMMAND...: the instructions callgrind counts for one run (the whole process).
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
per_byte() { awk -v i="$1" -v b="$2" 'BEGIN { printf "%.2f", i / b }'; }

decode_with() { # PROGRAM Z: decodes to /dev/shm
  "$1" -dc "$2" >"$shm/out"
}
extract_with_tpk() {
  rm -f "$shm/x/corpus"
  "$tpk" extract "$1" "$shm/x"
}

echo "tpk benchmark: $(basename "$tpk"), corpora of $((corpus_size >> 20)) MiB, median of $decode_runs (decode) and $encode_runs (encode) runs, $(nproc) cores"
echo "MB/s: at the median time (at the fastest run - at the slowest); ratios: of the medians"
mkdir -p "$shm/x"
for kind in text binary; do
  make_corpus corpus "${kind}_sources"
  head -c "$slice_size" corpus >slice
  echo
  echo "== $kind corpus"

  # Encoding: size and time against compress at each width, and the floor: one table probe a byte
  # over the same input, without and with the CRC of each member that tpk create takes. From 12
  # bits on, the package made at that width is also the stream of the decoding race: tpk extract
  # against the three peers decoding the same codes behind a compress header, and the floor:
  # reading the package's codes and writing as many bytes, with no dictionary.
  encode_lines=()
  decode_lines=()
  for bits in 10 11 12 13 14 15 16; do
    encode_tpk() { "$tpk" create -b "$bits" "$shm/c.tpk" corpus; }
    encode_tpk_one() { "$tpk" create -j 1 -b "$bits" "$shm/c1.tpk" corpus; }
    encode_compress() { compress -b "$bits" -c corpus >"$shm/c.Z"; }
    floor_encode() { "$bounds" encode "$bits" corpus; }
    floor_encode_crc() { "$bounds" encode "$bits" corpus crc; }
    race "$encode_runs" encode_tpk encode_tpk_one encode_compress floor_encode floor_encode_crc
    z_from_package "$shm/c.tpk" "$shm/c-tpk.Z"
    ours=$(($(stat -c %s "$shm/c-tpk.Z") - 3))
    theirs=$(($(stat -c %s "$shm/c.Z") - 3))
    encode_lines+=("$(printf '  %-4s %10d %10d %5s  %-22s %-22s %-22s %6s %6s  %-22s %-22s %5s' "$bits" "$ours" "$theirs" \
      "$(ratio "$ours" "$theirs")" "$(speed encode_tpk)" "$(speed encode_tpk_one)" "$(speed encode_compress)" \
      "$(ratio "${med[encode_compress]}" "${med[encode_tpk]}")x" "$(ratio "${med[encode_compress]}" "${med[encode_tpk_one]}")x" \
      "$(speed floor_encode)" "$(speed floor_encode_crc)" "$(ratio "${med[floor_encode_crc]}" "${med[encode_tpk_one]}")")")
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
    floor_decode() { "$bounds" decode corpus.tpk "$corpus_size" "$shm/floor"; }
    race "$decode_runs" decode_tpk decode_tpk_plain decode_compress decode_gzip decode_pigz floor_decode
    fastest=${med[decode_compress]}
    ((med[decode_gzip] < fastest)) && fastest=${med[decode_gzip]}
    ((med[decode_pigz] < fastest)) && fastest=${med[decode_pigz]}
    decode_lines+=("$(printf '  %-4s %-22s %-22s %6s %-22s %-22s %-22s %6s  %-22s %5s' "$bits" "$(speed decode_tpk)" \
      "$(speed decode_tpk_plain)" \
      "$(awk -v c="${med[decode_tpk]}" -v p="${med[decode_tpk_plain]}" 'BEGIN { printf "%+.1f%%", (c / p - 1) * 100 }')" \
      "$(speed decode_compress)" "$(speed decode_gzip)" "$(speed decode_pigz)" "$(ratio "$fastest" "${med[decode_tpk]}")x" \
      "$(speed floor_decode)" "$(ratio "${med[floor_decode]}" "${med[decode_tpk]}")")")
  done
  echo "encode (size of the code stream; MB/s of input):"
  printf '  %-4s %10s %10s %5s  %-22s %-22s %-22s %6s %6s  %-22s %-22s %5s\n' bits "tpk bytes" compress size "tpk" \
    "tpk -j 1" "compress" speed "-j 1" "floor" "floor with CRC" "of it"
  printf '%s\n' "${encode_lines[@]}"
  echo "  (size: tpk / compress, goal at most 1.00; speed: tpk / compress, goal at least 1.3; -j 1: the same"
  echo "   on one thread; floor: one table probe a byte on one core, of the encoder's table size, over the same"
  echo "   input read the same way; of it: tpk -j 1's speed as a share of the floor with CRC)"
  echo "decode (MB/s of output; tpk extract of the package made at each width, the others on its codes):"
  printf '  %-4s %-22s %-22s %6s %-22s %-22s %-22s %6s  %-22s %5s\n' bits "tpk" "unchecked" "check" "compress" "gzip" \
    "pigz" speed "floor" "of it"
  printf '%s\n' "${decode_lines[@]}"
  echo "  (tpk checks every member's CRC-32 as it decodes; unchecked: the same package without its"
  echo "   checksum trailer; check: the time it adds, goal at most 10 %;"
  echo "   speed: tpk / the fastest of the three, goal at least 2.5;"
  echo "   floor: the package's codes read and as many bytes written, no dictionary; of it: tpk's share)"

  # Instructions a byte of input (encode) and of output (decode), whole processes, on a slice:
  # they do not depend on the machine's load, so small changes show in them.
  echo "instructions a byte under callgrind, $((slice_size >> 20)) MiB of the corpus:"
  printf '  %-4s %10s %10s %10s %10s %10s\n' bits "create" "floor" "with CRC" "extract" "floor"
  for bits in 10 11 12 13 14 15 16; do
    "$tpk" create -b "$bits" slice.tpk slice
    printf '  %-4s %10s %10s %10s %10s %10s\n' "$bits" \
      "$(per_byte "$(instructions "$tpk" create -j 1 -b "$bits" "$shm/s.tpk" slice)" "$slice_size")" \
      "$(per_byte "$(instructions "$bounds" encode "$bits" slice)" "$slice_size")" \
      "$(per_byte "$(instructions "$bounds" encode "$bits" slice crc)" "$slice_size")" \
      "$(per_byte "$(instructions "$tpk" extract slice.tpk "$shm/x")" "$slice_size")" \
      "$(per_byte "$(instructions "$bounds" decode slice.tpk "$slice_size" "$shm/floor")" "$slice_size")"
  done
done

# Peak memory of an extraction: the same for a small and a large package.
echo
head -c $((1 << 20)) corpus >small
"$tpk" create small.tpk small
"$tpk" create corpus.tpk corpus
rss() { /usr/bin/time -f %M "$tpk" extract "$1" "$shm/x" 2>&1 >/dev/null | tail -1; }
echo "peak RSS of tpk extract: 1 MiB package $(rss small.tpk) KiB, 64 MiB package $(rss corpus.tpk) KiB"
