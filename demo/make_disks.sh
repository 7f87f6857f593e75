#!/usr/bin/env bash
# Writes the demo's disk set: stages demo/files with the generated files in OUT/src, the stripped
# programs of disk 1 in OUT/programs, lays the disks out with `tpk disks` from demo/layout into
# OUT/disks (disk1, disk2, ... and, with --images, diskN.img) and checks them with `tpk verify`.
#   demo/make_disks.sh [--images] OUT
# tpk is the host build's; the programs come from build/win32.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
images=
out=
for arg in "$@"; do
  case $arg in
    --images) images=--images ;;
    -*) echo "usage: demo/make_disks.sh [--images] OUT" >&2; exit 2 ;;
    *) out=$arg ;;
  esac
done
[ -n "$out" ] || { echo "usage: demo/make_disks.sh [--images] OUT" >&2; exit 2; }
tpk=$top/build/host/bin/tpk
win32=$top/build/win32
strip=i686-w64-mingw32-strip

for need in "$tpk" "$win32/bin/setupw32.exe" "$win32/bin/install.exe" "$win32/demo/tw.exe"; do
  [ -e "$need" ] || { echo "make_disks: $need is missing (./run build makes it)" >&2; exit 1; }
done

mkdir -p "$out"
out=$(cd "$out" && pwd)
src=$out/src gen=$out/src/gen programs=$out/programs
rm -rf "$src" "$programs" "$out/disks"
mkdir -p "$gen" "$programs"
cp -R "$top/demo/files/." "$src/"
cp "$top/demo/layout" "$src/layout"

# Disk 1's programs, release builds without their symbols. The launcher is a hand-made NE file.
cp "$win32/bin/install.exe" "$programs/install.exe"
"$strip" -o "$programs/setupw32.exe" "$win32/bin/setupw32.exe"
"$strip" -o "$gen/tw.exe" "$win32/demo/tw.exe"

# Deterministic text: a Park-Miller generator (exact in awk's doubles) over invented syllables.
# generate KIND SEED BYTES: "help" writes topics of sentences, "words" lexicon entries.
generate() {
  awk -v kind="$1" -v seed="$2" -v target="$3" '
    function rnd() { seed = (seed * 16807) % 2147483647; return seed }
    function word(  n, w, i) { n = 1 + rnd() % 3; w = ""; for (i = 0; i < n; i++) w = w syl[rnd() % ns]; return w }
    function sentence(  n, s, i) {
      s = word(); s = toupper(substr(s, 1, 1)) substr(s, 2)
      n = 5 + rnd() % 10
      for (i = 1; i < n; i++) s = s (rnd() % 9 == 0 ? ", " : " ") word()
      return s "."
    }
    function out(line) { print line; bytes += length(line) + 1 }
    BEGIN {
      ns = split("ta ren wel ka mo ri su lan dor ve is an tor mel qua bri sto fen al ur " \
                 "nu ho pe gal thi rok sa el mir vo ny ber cas dun lo ze fi rat om gre", syl, " ")
      split("n. v. adj. adv.", part, " ")
      topic = 0
      while (bytes < target) {
        if (kind == "help") {
          topic++
          out("@topic " topic ": " word() " " word())
          out("")
          for (p = 1 + rnd() % 3; p > 0; p--) {
            line = ""
            for (s = 3 + rnd() % 4; s > 0; s--) {
              next_one = sentence()
              if (length(line) + length(next_one) > 76) { out(line); line = next_one }
              else line = (line == "" ? next_one : line " " next_one)
            }
            out(line)
            out("")
          }
        } else {
          out(word() word() "\t" part[1 + rnd() % 4] "\t" word() " " word() " " word())
        }
      }
    }'
}

# A compiled macro stands in as a small header and the source without comments, blanks squeezed.
compiled_macro() {
  { printf 'TWEX\001\000%s\000' "$(basename "$1")"
    grep -v '^[[:space:]]*;' "$1" | tr -s ' \t\n' ' '
  } > "$2"
}

# Three fillers, each over half a disk, so that no two share a disk and the set needs three
# disks whatever the size of the programs; the smaller items fit beside any one of them.
generate help 5 760000 > "$gen/manual.txt"
generate help 7 760000 > "$gen/tarn.hlp"
generate words 11 790000 | LC_ALL=C sort -u > "$gen/tarn.tlx"
for lib in tw32 twutil; do
  { printf 'Tarnwell demo placeholder for %s.dll\r\n' "$lib"; generate words 3 40000; } > "$gen/$lib.dll"
done
for m in tarn keys search oinstmac; do compiled_macro "$src/macros/$m.e" "$gen/$m.ex"; done
convert -size 128x64 'gradient:#1d3557-#a8dadc' -type truecolor BMP3:"$gen/logo.bmp"
convert -size 352x16 -seed 5 'plasma:#e63946-#457b9d' -type truecolor BMP3:"$gen/toolbar.bmp"
convert -size 400x240 'radial-gradient:#f1faee-#457b9d' -type palette -colors 64 BMP3:"$gen/splash.bmp"
i686-w64-mingw32-gcc -O2 -c "$src/kit/dllmain.c" -o "$gen/dllmain.obj"
i686-w64-mingw32-dlltool -d "$src/kit/twapi.def" -l "$gen/twapi.lib"

# Everything of the release carries the release's date.
find "$src" "$programs" -type f -exec touch -d '1996-05-04 10:00:00 UTC' {} +

"$tpk" disks "$src/layout" "$out/disks" --programs "$programs" $images
"$tpk" verify "$out/disks"
count=$("$tpk" verify --list-disks "$out/disks" | wc -l)
echo "make_disks: $count disks in $out/disks${images:+, with their images disk1.img ... disk$count.img}" >&2
