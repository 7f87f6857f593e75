#!/usr/bin/env bash
# tpk unpack natively: where a set's files land with the default directories and with the
# installer's options, what it refuses (with the check's reasons, nothing written), what it does
# with a destination that holds files already, and the same tree from floppy images. That the tree
# is the installer's own is tests/try/unpack_test.sh, under Wine.
#   unpack.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

mkdir programs kit
make_program ne programs/install.exe
make_program pe programs/setupw32.exe
make_program pe tw.exe 8000
printf '[tarn]\r\n' >tarn.ini
make_noise 6000 editor.dll
for f in twapi.h rc.h simple.c simple.def dllmain.obj twapi.lib makefile; do make_text 200 "kit/$f"; done
make_noise 7000 logo.bmp
make_text 300 notes.txt
touch -d '1996-05-04 10:00:00 UTC' tw.exe notes.txt
touch -d '1995-01-02 03:04:05 UTC' editor.dll
cat >layout <<'EOF2'
file tw.exe
file tarn.ini
package exe.tpk
  editor.dll
package macros.tpk
  kit/twapi.h
  kit/rc.h
  kit/simple.c
  kit/simple.def
package bitmaps.tpk
  logo.bmp
file notes.txt
package misc2.tpk
  kit/dllmain.obj
  kit/twapi.lib
  kit/makefile
EOF2
images=()
[ "${TPK_IMAGES:-0}" = 1 ] && command -v mformat >/dev/null && images=(--images)
expect 0 "the set" -- "${TPK[@]}" disks --capacity 16K --programs programs "${images[@]}" layout set

# tree DIR: a line a folder, a line a file with its time (UTC) and checksum.
tree() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf 'folder %P\n' \) -o \( -type f -printf 'file %P ' \
    -exec sh -c 'TZ=UTC stat -c %y "$1" | cut -c1-19 | tr "\n" " "; md5sum <"$1" | cut -d" " -f1' sh {} \; \)) | LC_ALL=C sort
}
sum() { md5sum <"$1" | cut -d" " -f1; }

# --- where the files go -------------------------------------------------------------------------
# A row: the options, then each file's place below DEST with the source it must equal.
rows=(
  "|tarn/win/tw.exe=tw.exe tarn/win/tarn.ini=tarn.ini tarn/win/editor.dll=editor.dll tarn/h/twapi.h=kit/twapi.h tarn/samples/simple/simple.def=kit/simple.def tarn/bitmaps/logo.bmp=logo.bmp tarn/notes.txt=notes.txt tarn/lib/twapi.lib=kit/twapi.lib tarn/samples/simple/makefile=kit/makefile"
  "--config 'c:\\t' --programs 'd:\\p\\..\\q' --macros '\\\\srv\\m' --bitmaps 'c:\\t\\b'|q/tw.exe=tw.exe q/editor.dll=editor.dll t/h/rc.h=kit/rc.h t/b/logo.bmp=logo.bmp t/lib/dllmain.obj=kit/dllmain.obj t/notes.txt=notes.txt"
  "--macrosource no|tarn/win/tw.exe=tw.exe tarn/notes.txt=notes.txt"
)
n=0
for row in "${rows[@]}"; do
  n=$((n + 1))
  eval "options=(${row%%|*})"
  expect 0 "unpack row $n" -- "${TPK[@]}" unpack "${options[@]}" set "dest$n"
  for pair in ${row#*|}; do
    [ -f "dest$n/${pair%%=*}" ] && [ "$(sum "dest$n/${pair%%=*}")" = "$(sum "${pair#*=}")" ] ||
      fail "row $n: ${pair%%=*} is not ${pair#*=}: $(cd "dest$n" && find . -type f | sort | tr '\n' ' ')"
  done
  # A line a file, each where it ends up (a file of the developer kit also where it was unpacked).
  for f in $(find "dest$n" -type f); do grep -qxF "$f" out.txt || fail "row $n: no line for $f: $(cat out.txt)"; done
done
# The macros' own directory exists even where the kit has left it empty; without the macro source
# macros.tpk stays on the disk and the kit's libraries and makefile are deleted again.
[ -d dest1/tarn/macros ] && [ -z "$(ls dest1/tarn/macros)" ] || fail "the macro directory: $(ls -la dest1/tarn/macros)"
[ -d dest2/srv/m ] || fail "a server's directory lands below DEST as srv/m"
[ ! -e dest3/tarn/h ] && [ ! -e dest3/tarn/lib ] && [ ! -e dest3/tarn/dllmain.obj ] && [ ! -e dest3/tarn/makefile ] ||
  fail "without the macro source: $(cd dest3 && find . | sort | tr '\n' ' ')"
# Times: a plain file's from its disk, a member's as stored in UTC.
[ "$(TZ=UTC stat -c %y dest1/tarn/notes.txt | cut -c1-19)" = "1996-05-04 10:00:00" ] || fail "the time of a plain file"
[ "$(TZ=UTC stat -c %y dest1/tarn/win/editor.dll | cut -c1-19)" = "1995-01-02 03:04:05" ] || fail "the time of a member"

# -q prints nothing, -v says where each file came from and how many there are.
expect 0 "unpack -q" -- "${TPK[@]}" unpack -q set quiet
[ -s out.txt ] && fail "-q printed: $(cat out.txt)"
expect 0 "unpack -v" -- "${TPK[@]}" unpack -v set verbose
contains out.txt "verbose/tarn/win/editor.dll  (exe.tpk on disk 2)" "-v names the item and its disk"
contains out.txt "$(find verbose -type f | wc -l) files unpacked into verbose" "-v counts the files"

# --- refusals -----------------------------------------------------------------------------------
# A row: the label, how the set or DEST is changed, the exit code and a text of the message.
rm broken/disk3/logo.bmp 2>/dev/null || rm "$(grep -l . /dev/null)" 2>/dev/null
refusals=(
  "an item missing|rm -f broken/disk*/notes.txt|1|is not on disk"
  "a relative directory|:|2|Not a full path (such as C:\\tarn): /config=tarn"
  "a yes-or-no answer of another word|:|2|Bad value: /macrosource=maybe"
  "DEST holding an installation|mkdir -p full/tarn/win && echo mine >full/tarn/win/tarn.ini|1|full/tarn: holds files already"
  "a file where a directory goes|mkdir -p file && echo x >file/tarn|1|file/tarn: is a file where the installation has a directory"
)
for r in "${refusals[@]}"; do
  IFS='|' read -r label change code text <<<"$r"
  cp -a set broken
  rm -rf broken.dest
  eval "$change"
  case $label in
    "a relative directory") args=(--config tarn set broken.dest) ;;
    "a yes-or-no"*) args=(--macrosource maybe set broken.dest) ;;
    "DEST holding"*) args=(set full) ;;
    "a file where"*) args=(set file) ;;
    *) args=(broken broken.dest) ;;
  esac
  expect "$code" "$label" -- "${TPK[@]}" unpack "${args[@]}"
  contains err.txt "$text" "$label"
  [ ! -e broken.dest/tarn ] || fail "$label: something was written: $(find broken.dest | tr '\n' ' ')"
  rm -rf broken
done
[ "$(cat full/tarn/win/tarn.ini)" = mine ] || fail "the earlier installation's file was written over"
# An empty DEST, and one whose other folders are no part of the installation, take the set.
mkdir -p empty/tarn other/mine && echo keep >other/mine/file
expect 0 "an empty DEST" -- "${TPK[@]}" unpack -q set empty
expect 0 "a DEST with other folders" -- "${TPK[@]}" unpack -q set other
[ "$(cat other/mine/file)" = keep ] || fail "a file beside the installation was touched"

# --- from images --------------------------------------------------------------------------------
if [ ${#images[@]} -gt 0 ]; then
  expect 0 "unpack the images" -- "${TPK[@]}" unpack -q set/disk1.img set/disk2.img set/disk3.img from-images
  [ "$(tree from-images | sed 's/ [0-9-]* [0-9:]* / /')" = "$(tree quiet | sed 's/ [0-9-]* [0-9:]* / /')" ] ||
    fail "the images give another tree: $(diff <(tree quiet) <(tree from-images))"
  # Members keep their stored times exactly, from an image too.
  [ "$(TZ=UTC stat -c %y from-images/tarn/win/editor.dll | cut -c1-19)" = "1995-01-02 03:04:05" ] ||
    fail "a member's time from an image"
fi
finish
