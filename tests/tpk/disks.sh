#!/usr/bin/env bash
# tpk disks: a layout filled onto three small disks in order, packages and times, the set checked by
# tpk verify, the images mtools makes of it (natively), an item no disk holds, faults of the layout,
# and an output folder that a refused run leaves as it was.
#   disks.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The rule of --help: whole 512-byte clusters.
clusters() { echo $((($1 + 511) / 512)); }
size_of() { stat -c %s "$1"; }

# --- the fixture: programs, plain files, package members, a path with blanks -------------------------
mkdir -p programs src "help files" kit
make_program ne programs/install.exe 900
make_program pe programs/setupw32.exe 20000
make_program pe src/tw.exe 30000
printf '[tarn]\r\n' >src/tarn.ini
make_noise 20000 src/editor.dll
make_text 30000 "help files/tarn help.txt"
for f in twapi.h rc.h simple.c simple.def oinstmac.ex dllmain.obj twapi.lib makefile; do
  make_text 300 "kit/$f"
done
make_noise 50000 src/logo.bmp
make_text 5000 "help files/read me.txt"
touch -d @1000000000 src/tw.exe
touch -d @1100000000 src/editor.dll
touch -d @1200000000 "help files/tarn help.txt"
cat >layout <<'EOF'
# The test set: three disks of 64 KB.
file src/tw.exe
file src/tarn.ini

package exe.tpk
  src/editor.dll
  "help files/tarn help.txt" as tarn.hlp
package macros.tpk bits 12
  kit/twapi.h
  kit/rc.h
  kit/simple.c
  kit/simple.def
  kit/oinstmac.ex
file src/logo.bmp
package misc2.tpk bits 9
  kit/dllmain.obj
  kit/twapi.lib
  kit/makefile
file "help files/read me.txt" as readme.txt
EOF
items=(tw.exe tarn.ini exe.tpk macros.tpk logo.bmp misc2.tpk readme.txt)

# --- the set ---------------------------------------------------------------------------------------
expect 0 "disks" -- "${TPK[@]}" disks --capacity 64K --programs programs layout out
[ "$(ls out)" = "$(printf 'disk1\ndisk2\ndisk3')" ] || fail "disks: out holds $(ls out | tr '\n' ' ')"
[ -e out.partial ] || [ -e out.replaced ] && fail "disks left out.partial or out.replaced"
cmp -s out/disk1/install.exe programs/install.exe || fail "install.exe on disk 1 differs"
cmp -s out/disk1/setupw32.exe programs/setupw32.exe || fail "setupw32.exe on disk 1 differs"

# Where each item is, and the clusters of every disk by the rule, its checksum list's included: a
# line of every other file of the disk.
sums_line() { echo $((8 + 1 + ${#2} + 1 + ${#1} + 2)); } # NAME SIZE
declare -A disk_of
for d in 1 2 3; do
  used=0
  list=25
  for f in out/disk$d/*; do
    used=$((used + $(clusters "$(size_of "$f")")))
    disk_of[${f##*/}]=$d
    [ "${f##*/}" = "tpksums.$d" ] || list=$((list + $(sums_line "${f##*/}" "$(size_of "$f")")))
  done
  [ "$used" -le 128 ] || fail "disk$d takes $used clusters of 128"
  [ "$(size_of "out/disk$d/tpksums.$d")" = "$list" ] || fail "tpksums.$d has $(size_of "out/disk$d/tpksums.$d") bytes, its lines $list"
done
for i in "${items[@]}"; do [ -n "${disk_of[$i]:-}" ] || fail "$i is on no disk"; done

# The same filling done here: each item onto the current disk while it holds it beside the disk's
# checksum list, else a new disk begun by its marker. The list is 25 bytes and a line a file,
# "CRC SIZE NAME" with CR LF; the manifest's line counts the whole clusters kept for it. The
# manifest must be that, with CR LF.
manifest_room=$(($(clusters "$(size_of out/disk1/disk1)") * 512))
used=$(($(clusters "$(size_of programs/install.exe)") + $(clusters "$(size_of programs/setupw32.exe)") +
  $(clusters "$(size_of out/disk1/disk1)")))
list=$((25 + $(sums_line install.exe "$(size_of programs/install.exe)") +
  $(sums_line setupw32.exe "$(size_of programs/setupw32.exe)") + $(sums_line disk1 "$manifest_room")))
disk=1
for i in "${items[@]}"; do
  size=$(size_of "out/disk${disk_of[$i]}/$i")
  c=$(clusters "$size")
  line=$(sums_line "$i" "$size")
  if [ $((used + c + $(clusters $((list + line))))) -gt 128 ]; then
    disk=$((disk + 1))
    used=1
    list=$((25 + $(sums_line "disk$disk" 17)))
    printf '*\r\ndisk%d\r\n' "$disk"
  fi
  used=$((used + c))
  list=$((list + line))
  printf '%s\r\n' "$i"
  [ "${disk_of[$i]}" = "$disk" ] || fail "$i is on disk ${disk_of[$i]}, filling in order puts it on disk $disk"
done >want-manifest
cmp -s out/disk1/disk1 want-manifest || fail "the manifest: $(od -c out/disk1/disk1 | head -20)"
[ "$disk" = 3 ] || fail "the fixture should need three disks, it needs $disk"
for d in 2 3; do
  [ "$(cat "out/disk$d/disk$d")" = "$(printf 'Tarnwell disk %d\r' "$d")" ] || fail "marker of disk $d: $(od -c "out/disk$d/disk$d")"
done

# Plain files and members keep their bytes and times; packages hold the listed members.
cmp -s "out/disk${disk_of[tw.exe]}/tw.exe" src/tw.exe || fail "tw.exe differs"
[ "$(stat -c %Y "out/disk${disk_of[tw.exe]}/tw.exe")" = 1000000000 ] || fail "tw.exe lost its time"
cmp -s "out/disk${disk_of[readme.txt]}/readme.txt" "help files/read me.txt" || fail "readme.txt differs"
packages=()
for p in exe.tpk macros.tpk misc2.tpk; do packages+=("out/disk${disk_of[$p]}/$p"); done
expect 0 "the packages decode" -- "${TPK[@]}" test "${packages[@]}"
contains out.txt "exe.tpk: ok, 2 members, 50000 bytes" "test exe.tpk"
contains out.txt "macros.tpk: ok, 5 members, 1500 bytes" "test macros.tpk"
contains out.txt "misc2.tpk: ok, 3 members, 900 bytes" "test misc2.tpk"
expect 0 "list exe.tpk" -- "${TPK[@]}" list "out/disk${disk_of[exe.tpk]}/exe.tpk"
printf '%10d  %s  %s\n' 20000 "2004-11-09 11:33:20" editor.dll 30000 "2008-01-10 21:20:00" tarn.hlp >want.txt
tr -d '\r' <out.txt | cmp -s - want.txt || fail "list exe.tpk: $(cat out.txt)"
expect 0 "list misc2.tpk" -- "${TPK[@]}" list "out/disk${disk_of[misc2.tpk]}/misc2.tpk"
[ "$(tr -d '\r' <out.txt | awk '{print $NF}' | tr '\n' ' ')" = "dllmain.obj twapi.lib makefile " ] ||
  fail "misc2.tpk members: $(cat out.txt)"
mkdir unpacked
expect 0 "extract exe.tpk" -- "${TPK[@]}" extract "out/disk${disk_of[exe.tpk]}/exe.tpk" unpacked
cmp -s unpacked/tarn.hlp "help files/tarn help.txt" || fail "tarn.hlp differs"
[ "$(od -An -tu1 -j2 -N1 "out/disk${disk_of[misc2.tpk]}/misc2.tpk" | tr -d ' ')" = $((0x80 | 9)) ] ||
  fail "misc2.tpk is not made with 9 bits"

# The set as the installer reads it.
expect 0 "verify the set" -- "${TPK[@]}" verify --capacity 64K out/disk1 out/disk2 out/disk3
tr -d '\r' <out.txt >table.txt
for row in "^1 +tw\\.exe +file +install" "^2 +disk2 +marker +config" "^2 +exe\\.tpk +package +install +2 members" \
  "^2 +macros\\.tpk +package +macro +5 members; only when the macro-source box is ticked" \
  "^3 +misc2\\.tpk +package +config +3 members; then developer kit '2'" "^3 +readme\\.txt +file +config"; do
  grep -qE "$row" table.txt || fail "verify: no row $row in $(cat table.txt)"
done
contains table.txt "the set will install: 3 disks, 9 items" "verify summary"

# Running again replaces the set of the earlier run.
printf 'file src/tarn.ini\nfile src/tw.exe\n' >one-item
expect 0 "a second run into the same folder" -- "${TPK[@]}" disks --programs programs one-item out
[ "$(ls out)" = disk1 ] || fail "the second run left $(ls out | tr '\n' ' ')"

# --- floppy images, natively where mtools is ------------------------------------------------------------
if [ "${TPK_IMAGES:-0}" = 1 ] && command -v mformat >/dev/null; then
  expect 0 "disks --images" -- "${TPK[@]}" disks --capacity 64K --programs programs --images layout img
  for d in 1 2 3; do
    mdir -i "img/disk$d.img" :: >mdir.txt 2>&1 || fail "mdir disk$d.img: $(cat mdir.txt)"
    contains mdir.txt "Volume in drive : is DISK$d" "label of disk$d.img"
    mkdir "from$d"
    mcopy -n -m -i "img/disk$d.img" '::*' "from$d/" || fail "mcopy out of disk$d.img"
    diff -r "from$d" "img/disk$d" >/dev/null || fail "disk$d.img does not hold what img/disk$d does"
  done
  [ "$(stat -c %Y from1/tw.exe)" = 1000000000 ] || fail "the image lost tw.exe's time"
  expect 0 "verify the images" -- "${TPK[@]}" verify img/disk1.img img/disk2.img img/disk3.img
  contains out.txt "the set will install: 3 disks" "verify the images"
  # The same layout and files give the same images, serial numbers included, on every run; other
  # files give another serial.
  sleep 2.1 # FAT times count in 2 s: a run this much later shows any time or number taken from the clock
  expect 0 "disks --images again" -- "${TPK[@]}" disks --capacity 64K --programs programs --images layout again
  for d in 1 2 3; do
    cmp -s "img/disk$d.img" "again/disk$d.img" || fail "disk$d.img differs between two runs of the same set: $(cmp -l "img/disk$d.img" "again/disk$d.img" | head -3 | tr "\n" " ")"
    diff -r "img/disk$d" "again/disk$d" >/dev/null || fail "disk$d differs between two runs of the same set"
  done
  serial() { minfo -i "$1" :: 2>/dev/null | sed -n 's/.*serial number: *\([0-9A-Fa-f]*\).*/\1/p'; }
  [ "$(serial img/disk1.img)" != "$(serial img/disk2.img)" ] || fail "disks 1 and 2 have one serial number"

  # The rule against mtools at the edge: a file that fills disk 1 exactly beside the editor, the
  # manifest and the checksum list (a cluster each) leaves 0 bytes free; one byte more and it goes
  # onto disk 2.
  room=$((2847 - $(clusters 900) - $(clusters 20000) - $(clusters 30000) - 1 - 1))
  for extra in 0 1; do
    head -c $((room * 512 + extra)) /dev/zero >fill.bin
    printf 'file src/tw.exe\nfile fill.bin\n' >fill
    rm -rf full
    expect 0 "a disk filled exactly (+$extra)" -- "${TPK[@]}" disks --programs programs --images fill full
    if [ $extra = 0 ]; then
      [ -e full/disk2 ] && fail "fill.bin should fit disk 1"
      mdir -i full/disk1.img :: | grep -qE '^ +0 bytes free' || fail "disk 1 not full: $(mdir -i full/disk1.img :: | tail -1)"
    else
      [ -e full/disk2/fill.bin ] || fail "fill.bin + 1 byte should go onto disk 2"
    fi
  done

  # Long names take a slot for every 13 characters and the label one: beside the label, the
  # programs, the manifest and the checksum list, 73 names of three slots fill the 224 slots (the
  # editor comes last, onto disk 2).
  : >names
  for i in $(seq 100 172); do : >"src/long-name-$i.txt"; printf 'file src/long-name-%s.txt\n' "$i" >>names; done
  : >src/over.txt
  printf 'file src/over.txt\nfile src/tw.exe\n' >>names
  expect 0 "a full root directory" -- "${TPK[@]}" disks --programs programs --images names slots
  [ -e slots/disk1/long-name-172.txt ] && [ -e slots/disk2/over.txt ] ||
    fail "root slots: disk 1 holds $(ls slots/disk1 | wc -l) files"
  : >one-more
  mcopy -i slots/disk1.img one-more :: 2>/dev/null && fail "disk1.img's root directory had room for one more"
fi

# --- an item no disk holds: refused, nothing written, an earlier set left alone -----------------------
mkdir tiny
make_program ne tiny/install.exe
make_program pe tiny/setupw32.exe
make_noise 20000 src/huge.bin
printf '# too big\nfile src/tarn.ini\nfile src/huge.bin\n' >huge
expect 1 "an item larger than a disk" -- "${TPK[@]}" disks --capacity 16K --programs tiny huge new
contains err.txt "huge:3: 'huge.bin' (20,000 bytes) does not fit any disk" "item too large"
[ -e new ] || [ -e new.partial ] && fail "a refused run left new or new.partial"
cp -a out before
expect 1 "an item larger than a disk, over an earlier set" -- "${TPK[@]}" disks --capacity 16K --programs tiny huge out
diff -r before out >/dev/null || fail "a refused run changed the earlier set"
[ -e out.partial ] || [ -e out.replaced ] && fail "a refused run left out.partial or out.replaced"

# A folder holding anything else is no output folder.
mkdir mine
printf 'notes\n' >mine/notes.txt
expect 1 "a folder of other files" -- "${TPK[@]}" disks --programs tiny one-item mine
contains err.txt "holds 'notes.txt', which tpk disks did not write" "a folder of other files"
[ "$(ls mine)" = notes.txt ] || fail "a refused run changed mine: $(ls mine)"
# A file of the user's inside a disk's folder, or named like an image, is no output either.
mkdir -p theirs/disk1
printf 'mine\n' >theirs/disk1/important.doc
printf 'mine\n' >theirs/disk7.img
expect 1 "a disk folder holding a file of the user's" -- "${TPK[@]}" disks --programs tiny one-item theirs
contains err.txt "which tpk disks did not write" "a disk folder holding a file of the user's"
[ -f theirs/disk1/important.doc ] && [ -f theirs/disk7.img ] || fail "a refused run removed the user's files"
# Folders beside the output that are not this run's own stay, through a first run and a replacing one.
mkdir keep.replaced
printf 'precious\n' >keep.replaced/notes
printf 'p\n' >keep.partial
for run in first second; do
  expect 0 "beside folders of the user's: $run run" -- "${TPK[@]}" disks --programs tiny one-item keep
done
[ "$(cat keep.replaced/notes)" = precious ] && [ "$(cat keep.partial)" = p ] || fail "the user's keep.* were touched"
[ "$(ls -d keep*)" = "$(printf 'keep\nkeep.partial\nkeep.replaced')" ] || fail "runs left $(ls -d keep* | tr '\n' ' ')"
expect 1 "no programs" -- "${TPK[@]}" disks one-item new
contains err.txt "install.exe" "no programs"

# tw.exe in a package works, with a warning.
printf 'package exe.tpk\n  src/tw.exe\n' >editor-packed
expect 0 "tw.exe in a package" -- "${TPK[@]}" disks --programs tiny editor-packed packed
contains err.txt "warning: editor-packed:2: exe.tpk holds tw.exe" "tw.exe in a package"

# --- programs Windows does not start as the set needs them: refused, nothing written ------------------
printf 'not a program\r\n' >text.exe
# label | the layout (printf) | the program of disk 1 that is text.exe instead, or - | what disks says
while IFS='|' read -r label layout program finding; do
  [ -z "$label" ] && continue
  rm -rf new text-programs
  cp -a tiny text-programs
  [ "$program" = - ] || cp text.exe "text-programs/$program"
  printf "$layout" >programs-layout
  expect 1 "programs: $label" -- "${TPK[@]}" disks --programs text-programs programs-layout new
  contains err.txt "$finding" "programs: $label"
  contains err.txt "the set would not install; nothing was written" "programs: $label"
  [ -e new ] || [ -e new.partial ] && fail "programs: $label: a refused set was written"
done <<EOF
no tw.exe|file src/tarn.ini\n|-|new${SEP}disk1${SEP}disk1: installs no tw.exe into the program directory: the installer copies everything, then cannot start the editor
tw.exe that is a text file|file text.exe as tw.exe\n|-|new${SEP}disk1${SEP}tw.exe: a file without a program's signature MZ, not a Windows program (NE or PE)
tw.exe in a package that is a text file|package exe.tpk\n  text.exe as tw.exe\n|-|new${SEP}disk1${SEP}exe.tpk: member 'tw.exe': a file without a program's signature MZ
install.exe that is a text file|file src/tw.exe\n|install.exe|new${SEP}disk1${SEP}install.exe: a file without a program's signature MZ, not a 16-bit Windows program (NE)
setupw32.exe that is a text file|file src/tw.exe\n|setupw32.exe|new${SEP}disk1${SEP}setupw32.exe: a file without a program's signature MZ, not a 32-bit Windows program (PE)
EOF

# --- faults of the layout: the line, exit code 1, nothing written ---------------------------------------
printf 'x' >a.txt
printf 'y' >b.txt
long=$(printf 'n%.0s' $(seq 100))
while IFS='|' read -r label text message; do
  printf "$text" >faulty
  rm -rf new
  expect 1 "layout: $label" -- "${TPK[@]}" disks --programs tiny faulty new
  contains err.txt "$message" "layout: $label"
  [ -e new ] || [ -e new.partial ] && fail "layout: $label: something was written"
done <<EOF
unknown word|file a.txt\nfiel b.txt\n|faulty:2: unknown word 'fiel'
missing file, lines counted with comments and blanks|# c\n\nfile a.txt\nfile nothere.txt\n|faulty:4: nothere.txt: No such file or directory
missing member|package p.tpk\n  a.txt\n  gone.txt\n|faulty:3: gone.txt: No such file or directory
member named with a directory part|package p.tpk\n  a.txt as sub/a.txt\n|faulty:2: 'sub/a.txt' has a directory part
bits above 16|package p.tpk bits 17\n  a.txt\n|faulty:1: bits must be 9 to 16, not 17
bits below 9|package p.tpk bits 8\n  a.txt\n|faulty:1: bits must be 9 to 16, not 8
a quote not closed|file "a.txt\n|faulty:1: a double quote that is not closed
words after the path|file a.txt b.txt\n|faulty:1: after the PATH only "as NAME" may follow
an indented line below a file|file a.txt\n  b.txt\n|faulty:2: an indented line is a member of a package
a name twice, in another case|file a.txt\nfile b.txt as A.TXT\n|faulty:2: 'A.TXT' is already the name of the item on line 1
a marker's name|file a.txt as disk3\n|faulty:1: 'disk3' is the name of the set's own files
the installer's name|file a.txt as SetupW32.exe\n|faulty:1: 'SetupW32.exe' is the name of one of the set's own programs
a checksum list's name, in another case|file a.txt as TPKSUMS.2\n|faulty:1: 'TPKSUMS.2' is a name of the disks' checksum lists
any name a list could take|file a.txt\nfile b.txt as tpksums.txt\n|faulty:2: 'tpksums.txt' is a name of the disks' checksum lists
a package not named .tpk|package p.zip\n  a.txt\n|faulty:1: 'p.zip': a package's name ends in .tpk
a package without members|package p.tpk\nfile a.txt\n|faulty:1: package 'p.tpk' has no members
a device name|file a.txt as aux.txt\n|faulty:1: 'aux.txt' names a device, not a file
a console device's name|file a.txt as CONIN\$\n|faulty:1: 'CONIN\$' names a device, not a file
a member named as a console device|package p.tpk\n  b.txt\n  a.txt as conout\$.txt\n|faulty:3: 'conout\$.txt' names a device, not a file
the installer's copy of the user's changes|file a.txt as tusrmods.\$\$\$\n|faulty:1: 'tusrmods.\$\$\$' is the name of the installation's own copy of the user's tusrmods.e
a member named as that copy, in another case|package p.tpk\n  a.txt as TUSRMODS.\$\$\$\n|faulty:2: 'TUSRMODS.\$\$\$' is the name of the installation's own copy
a name Windows refuses|file a.txt as "a?b"\n|faulty:1: 'a?b' holds a character Windows refuses
a byte beyond ASCII, as the layout's UTF-8 writes it|file a.txt as \xc3\xa4.txt\n|faulty:1: '\xc3\xa4.txt' holds a byte outside printable ASCII, which Windows reads in its own code page
a leading blank, which the manifest would lose|file a.txt as " readme.txt"\n|faulty:1: ' readme.txt' begins with a blank
an item name over 99 characters|file a.txt as $long\n|faulty:1: '$long': longer than the 99 characters
a file named .tpk that is no package|file a.txt as fake.tpk\n|faulty:1: a.txt: not a package the installer can unpack: Incorrect version
nothing to put on a disk|# only a comment\n|faulty: the layout names no files
EOF

# --- usage ----------------------------------------------------------------------------------------------
expect 0 "disks --help" -- "${TPK[@]}" disks --help
contains out.txt "package NAME.tpk [bits N]" "disks --help"
expect 2 "disks without OUTDIR" -- "${TPK[@]}" disks layout
expect 2 "disks with an unknown option" -- "${TPK[@]}" disks --frob layout new
expect 2 "disks --capacity without a value" -- "${TPK[@]}" disks layout new --capacity
expect 2 "disks --capacity 12Q" -- "${TPK[@]}" disks --capacity 12Q layout new
contains err.txt "the capacity must be a number of bytes" "--capacity 12Q"
expect 1 "--images with a capacity no floppy has" -- "${TPK[@]}" disks --capacity 2000000 --images layout new
contains err.txt "--images makes" "--images with 2000000"
[ -e new ] && fail "a refused run left new"

finish
