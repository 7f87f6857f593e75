#!/usr/bin/env bash
# The first inputs of a fuzz target's corpus: real packages from the host tpk, manifests, command
# lines and program headers, small enough that the fuzzer takes them apart quickly.
#   make_seeds.sh NAME DIR
# TPK names the tpk that makes the packages (default build/host/bin/tpk, from the preset host).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tpk=${TPK:-$top/build/host/bin/tpk}

if [ $# -ne 2 ]; then
  echo "usage: make_seeds.sh NAME DIR" >&2
  exit 2
fi
name=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)

case "$name" in
  decoder_fuzz)
    # The flags byte, then compress's codes without its header.
    for bits in 9 12 16; do
      { printf "\\x$(printf %x $((0x80 | bits)))"
        head -c 20000 /usr/share/common-licenses/GPL-3 | compress -b "$bits" -c | tail -c +4
      } >"$dir/seed-$bits"
    done ;;
  package_fuzz)
    [ -x "$tpk" ] || { echo "make_seeds.sh: no tpk at $tpk (build the preset host first)" >&2; exit 1; }
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/sub/deeper"
    head -c 700 /usr/share/common-licenses/GPL-3 >"$work/licence.txt"
    printf 'tw.exe\r\ntarn.ini\r\n*\r\ndisk2\r\n' >"$work/disk1"
    : >"$work/empty"
    printf 'abababababababababab' >"$work/sub/repeat.dat"
    printf '\x00\x01\x02\xff' >"$work/sub/deeper/bytes.bin"
    # tpk create writes the checksum trailer: all but the packages made without it carry one, and
    # damaged.tpk one that its stream no longer matches.
    ( cd "$work" &&
      "$tpk" create "$dir/plain.tpk" licence.txt disk1 empty &&
      "$tpk" create --no-checksums "$dir/no-trailer.tpk" licence.txt disk1 empty &&
      "$tpk" create -b 9 "$dir/nine-bits.tpk" sub/repeat.dat licence.txt &&
      "$tpk" create -b 12 -T "$dir/tree.tpk" sub/repeat.dat sub/deeper/bytes.bin empty &&
      "$tpk" create -T "$dir/one-deep.tpk" sub/deeper/bytes.bin ) >/dev/null
    { head -c 100 "$dir/plain.tpk"; printf '\x55'; tail -c +102 "$dir/plain.tpk"; } >"$dir/damaged.tpk"
    printf '\x1f\x9d\x90\x00\x00\x09\x00\x00\x00' >"$dir/no-members.tpk" ;;
  manifest_fuzz)
    printf 'tw.exe\r\ntarn.ini\r\nexe.tpk\r\n*\r\ndisk2\r\nmacros.tpk\r\nbitmaps.tpk\r\nmisc2.tpk\r\n' >"$dir/two-disks"
    printf '  a:\\pkgs\\tarn.tpk \nmacros/x.ex\n\ninstall.exe\n*\n\n*\ndisk3\nmacrop.tpk\n*\n' >"$dir/paths-and-blanks"
    { head -c 300 /dev/zero | tr '\0' 'l'; printf '\r\nshort\r\n'; } >"$dir/long-line" ;;
  command_line_fuzz)
    # The size of the directory buffer, the command line, then (after a NUL) the program's real path.
    printf '\xffA:\\setupw32.exe' >"$dir/plain"
    printf '\x10"C:\\x y\\setupw32.exe" one  two' >"$dir/quoted"
    printf '\x00setupw32.exe a "" b c' >"$dir/empty-word"
    printf '\xff"" x\0C:\\x\\setupw32.exe' >"$dir/empty-first-word"
    printf '\xffC:\\tarn disks\\setupw32.exe\0C:\\tarn disks\\setupw32.exe' >"$dir/unquoted-blank"
    printf '\xffC:\\tarn disks\\setupw32.exe\0C:\\TARNDI~1\\SETUPW32.EXE' >"$dir/short-real-path"
    { printf '\x40prog '; head -c 300 /dev/zero | tr '\0' 'w'; printf ' "quoted arg"tail'; } >"$dir/long-word" ;;
  executable_kind_fuzz)
    # An MZ header whose new header at 0x40 has the signature and the NE target system byte.
    for kind in NE:02 NE:01 LX:00 PE:00; do
      { printf 'MZ'; head -c 22 /dev/zero; printf '\x40'; head -c 35 /dev/zero; printf '\x40\x00\x00\x00'
        printf '%s' "${kind%:*}"; head -c 52 /dev/zero; printf "\\x${kind#*:}"; head -c 9 /dev/zero
      } >"$dir/${kind%:*}-${kind#*:}"
    done
    { printf 'MZ'; head -c 22 /dev/zero; printf '\x1c'; head -c 39 /dev/zero; } >"$dir/dos" ;;
  text_fuzz)
    # Buffer size, mode and character, position, count, then two texts.
    printf '\x20\x10\x03\x02\x00\x00\x00a:\\dir\\tw.exe\x00.txt' >"$dir/path"
    printf '\x04\x25\x01\xff\xff\xff\x7f  "My Dir" rest \x00x' >"$dir/words"
    printf '\x00\x01\xfe\x05\x00\x00\x00n.abcdefghijklmnopqrstuvwxyz\x00' >"$dir/long-extension" ;;
  *)
    echo "make_seeds.sh: no seeds for $name" >&2
    exit 2 ;;
esac
