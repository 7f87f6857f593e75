#!/usr/bin/env bash
# Checksums: a set that tpk disks wrote, then one byte of it damaged at a time (in a package's code
# stream, its directory, its trailer, a plain item, a marker, a disk's checksum list), each on the
# disk folders and (natively, with mtools) on the floppy images: tpk test, tpk verify and tpk
# extract must each name the damaged file and its disk and fail. The intact set and a set made with
# --no-checksums pass; a list that names a file the disk lacks, a file it does not name and a disk
# without its list are reported.
#   checksums.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# flip FILE OFFSET: one bit of the byte at OFFSET turned over, as a floppy goes bad.
flip() {
  local byte
  byte=$(od -An -tu1 -j"$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $((byte ^ 0x10)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# The directory's offset in a package, and its size.
directory_of() { od -An -tu4 -j5 -N4 "$1" | tr -d ' '; }
size_of() { stat -c %s "$1"; }
# crc32 FILE: the CRC-32 of zip and gzip, in 8 lower-case hex digits, from gzip's trailer.
crc32() { gzip -c <"$1" | tail -c 8 | od -An -tx4 --endian=little -N4 | tr -d ' '; }

# --- the set: three disks of 16 KB ------------------------------------------------------------------
mkdir programs
make_program ne programs/install.exe
make_program pe programs/setupw32.exe
make_program ne tw.exe
printf '[tarn]\r\n' >tarn.ini
make_text 8000 readme.txt
make_noise 8000 editor.dll
make_text 4000 tarn.hlp
make_noise 7000 logo.bmp
cat >layout <<'EOF'
file tw.exe
file tarn.ini
file readme.txt
package exe.tpk
  editor.dll
  tarn.hlp
file logo.bmp
EOF
expect 0 "the set" -- "${TPK[@]}" disks --capacity 16K --programs programs layout set
[ "$(tr -d '\r' <set/disk1/disk1 | tr '\n' ' ')" = "tw.exe tarn.ini readme.txt * disk2 exe.tpk * disk3 logo.bmp " ] ||
  fail "the set is laid out otherwise: $(tr -d '\r' <set/disk1/disk1 | tr '\n' ' ')"
for d in 1 2 3; do [ -f "set/disk$d/tpksums.$d" ] || fail "disk $d has no tpksums.$d"; done
# The list as a person reads it, its CRCs those of gzip.
printf '%s\n' "tpksums 1" "$(crc32 programs/install.exe) $(size_of programs/install.exe) install.exe" \
  "$(crc32 programs/setupw32.exe) $(size_of programs/setupw32.exe) setupw32.exe" \
  "$(crc32 set/disk1/disk1) $(size_of set/disk1/disk1) disk1" "$(crc32 tw.exe) $(size_of tw.exe) tw.exe" "$(crc32 tarn.ini) 8 tarn.ini" \
  "$(crc32 readme.txt) 8000 readme.txt" >want.txt
head -c $(($(size_of set/disk1/tpksums.1) - 14)) set/disk1/tpksums.1 >list-body
printf 'end %s\n' "$(crc32 list-body)" >>want.txt
tr -d '\r' <set/disk1/tpksums.1 | cmp -s - want.txt || fail "tpksums.1: $(cat set/disk1/tpksums.1)"

expect 0 "the intact packages" -- "${TPK[@]}" test set/disk2/exe.tpk
contains out.txt "exe.tpk: ok, 2 members, 12000 bytes, checksums match" "test the intact package"
expect 0 "verify the intact set" -- "${TPK[@]}" verify --capacity 16K set/disk1 set/disk2 set/disk3
contains out.txt "the set will install: 3 disks, 7 items; 10 files match the disks' checksum lists" "verify the intact set"
[ -s err.txt ] && fail "the intact set has findings: $(cat err.txt)"
images=0
if [ "${TPK_IMAGES:-0}" = 1 ] && command -v mformat >/dev/null; then
  images=1
  expect 0 "the set's images" -- "${TPK[@]}" disks --capacity 16K --programs programs --images layout img
  expect 0 "verify the intact images" -- "${TPK[@]}" verify img/disk1.img img/disk2.img img/disk3.img
  contains out.txt "10 files match the disks' checksum lists" "verify the intact images"
  [ -s err.txt ] && fail "the intact images have findings: $(cat err.txt)"
fi

# --- one byte damaged -------------------------------------------------------------------------------
package=set/disk2/exe.tpk
directory=$(directory_of "$package")
package_size=$(size_of "$package")
# The trailer of two members: 7 bytes, their CRCs, its own offset, the directory's CRC, the
# package's CRC.
trailer=$((package_size - 27))
# What extract does with it: 0 or 1, and what must be left of the damaged member (a file name that
# must not be there, or - for nothing to look at).
#
# label | disk | file | offset | test says ("-": no package) | verify says | extract code | absent member
while IFS='|' read -r label disk file offset test_says verify_says extract_code absent; do
  [ -z "$label" ] && continue
  for where in folders images; do
    [ "$where" = images ] && [ "$images" = 0 ] && continue
    rm -rf damaged box
    if [ "$where" = folders ]; then
      cp -a set damaged
      flip "damaged/disk$disk/$file" "$offset"
      disks=(damaged/disk1 damaged/disk2 damaged/disk3)
      copy=damaged/disk$disk/$file
    else
      cp -a img damaged
      mcopy -n -m -i "damaged/disk$disk.img" "::$file" one-file || fail "$label: mcopy out of disk$disk.img"
      flip one-file "$offset"
      mcopy -o -m -i "damaged/disk$disk.img" one-file "::$file" || fail "$label: mcopy into disk$disk.img"
      disks=(damaged/disk1.img damaged/disk2.img damaged/disk3.img)
      copy=one-file
    fi
    expect 1 "$label ($where): verify" -- "${TPK[@]}" verify --capacity 16K "${disks[@]}"
    contains err.txt "tpk verify: ${disks[$((disk - 1))]}: disk $disk: $verify_says" "$label ($where): verify"
    # One byte is one problem: what a damaged package would show besides is not told again.
    contains err.txt "tpk verify: 1 problem: the set will not install" "$label ($where): verify"
    [ "$test_says" = - ] && continue
    expect 1 "$label ($where): test" -- "${TPK[@]}" test "$copy"
    contains err.txt "tpk test: $copy: $test_says" "$label ($where): test"
    mkdir box
    expect "$extract_code" "$label ($where): extract" -- "${TPK[@]}" extract "$copy" box
    if [ "$extract_code" = 1 ]; then
      contains err.txt "tpk extract: The package is damaged: " "$label ($where): extract"
      [ "$absent" != - ] && [ -e "box/$absent" ] && fail "$label ($where): extract left the damaged $absent"
    fi
  done
done <<EOF
the code stream half way|2|exe.tpk|$((directory / 2))|the package is damaged: member 'editor.dll'|exe.tpk: the package is damaged: member 'editor.dll'|1|editor.dll
a member's size in the directory|2|exe.tpk|$((directory + 3))|the package is damaged: its header, directory or checksum trailer does not match|exe.tpk: the package is damaged: its header, directory or checksum trailer does not match|1|editor.dll
the header's member count|2|exe.tpk|3|the package is damaged: its header, directory or checksum trailer does not match|exe.tpk: the package is damaged: its header, directory or checksum trailer does not match|1|editor.dll
the header's directory offset|2|exe.tpk|5|the package is damaged: its header, directory or checksum trailer does not match|exe.tpk: the package is damaged: its header, directory or checksum trailer does not match|1|editor.dll
the trailer's signature|2|exe.tpk|$trailer|the package is damaged: its header, directory or checksum trailer does not match|exe.tpk: the package is damaged: its header, directory or checksum trailer does not match|1|editor.dll
the trailer's own offset|2|exe.tpk|$((trailer + 15))|the package is damaged: its header, directory or checksum trailer does not match|exe.tpk: the package is damaged: its header, directory or checksum trailer does not match|1|editor.dll
a member's CRC in the trailer|2|exe.tpk|$((trailer + 11))|the package is damaged: its header, directory or checksum trailer does not match|exe.tpk: the package is damaged: its header, directory or checksum trailer does not match|1|editor.dll
the trailer's version: the disk's list still finds the package changed|2|exe.tpk|$((trailer + 4))|the package carries checksums of version 17, which this tpk does not know|exe.tpk does not match its checksum (the file is damaged)|0|-
the package's CRC in the trailer|2|exe.tpk|$((package_size - 2))|the package is damaged: its bytes do not match the package checksum recorded in its trailer|exe.tpk: the package is damaged: its bytes do not match the package checksum|0|-
a plain item|1|readme.txt|4000|-|readme.txt does not match its checksum (the file is damaged)||
a marker|3|disk3|5|-|disk3 does not match its checksum (the file is damaged)||
a checksum list|2|tpksums.2|20|-|the checksum list tpksums.2 is damaged: the disk's files cannot be checked against it||
a checksum list's end line|3|tpksums.3|$(($(size_of set/disk3/tpksums.3) - 4))|-|the checksum list tpksums.3 is damaged||
EOF

# --- the lists against the files of their disks -------------------------------------------------------
# relist DISK LINE...: the disk's list written anew with the lines given, its end line matching.
relist() {
  local disk=$1 list=damaged/disk$1/tpksums.$1
  shift
  printf 'tpksums 1\r\n' >"$list"
  for line; do printf '%s\r\n' "$line" >>"$list"; done
  printf 'end %s\r\n' "$(crc32 "$list")" >>"$list"
}
line_of() { printf '%s %s %s' "$(crc32 "damaged/disk$1/$2")" "$(size_of "damaged/disk$1/$2")" "$2"; } # DISK FILE

# label | exit code | standard error holds | the change
while IFS='|' read -r label code says change; do
  [ -z "$label" ] && continue
  rm -rf damaged
  cp -a set damaged
  eval "$change"
  expect "$code" "$label" -- "${TPK[@]}" verify --capacity 16K damaged/disk1 damaged/disk2 damaged/disk3
  [ -n "$says" ] && contains err.txt "$says" "$label"
  if [ "$code" = 0 ]; then
    grep -v ': warning: ' err.txt | grep -q . && fail "$label: a problem besides the warnings: $(cat err.txt)"
  else
    contains err.txt "the set will not install" "$label"
  fi
done <<'EOF'
a file cut short|1|damaged/disk1: disk 1: readme.txt has 7,999 bytes, where its checksum list records 8,000 (the file is damaged)|truncate -s 7999 damaged/disk1/readme.txt
a listed file that is not on the disk|1|damaged/disk3: disk 3: notes.txt is in the checksum list tpksums.3 but not on the disk|relist 3 "$(line_of 3 disk3)" "$(line_of 3 logo.bmp)" "0badf00d 5 notes.txt"
a missing item is the walk's one problem|1|1 problem: the set will not install|rm damaged/disk3/logo.bmp
a file the list does not name|0|warning: damaged/disk2: disk 2: stray.txt is not in the checksum list tpksums.2: its bytes are not checked|printf 'x' >damaged/disk2/stray.txt
an item the list does not name|0|warning: damaged/disk3: disk 3: logo.bmp is not in the checksum list tpksums.3: its bytes are not checked|relist 3 "$(line_of 3 disk3)"
a disk without its list|0|warning: damaged/disk3: disk 3: no checksum list tpksums.3, which the set's other disks have: its files are not checked|rm damaged/disk3/tpksums.3
names compared in any case|0||mv damaged/disk3/logo.bmp damaged/disk3/LOGO.BMP
a file's second entry is not read|0|warning: damaged/disk3: disk 3: logo.bmp is in the checksum list tpksums.3 again: the installer checks the file against its first entry only|relist 3 "$(line_of 3 disk3)" "$(line_of 3 logo.bmp)" "0badf00d 5 logo.bmp"
nor does a matching second entry save a file unlike the first|1|damaged/disk3: disk 3: logo.bmp has 7,000 bytes, where its checksum list records 5 (the file is damaged)|relist 3 "$(line_of 3 disk3)" "0badf00d 5 logo.bmp" "$(line_of 3 logo.bmp)"
a list that begins as one and does not match its own checksum stays damaged|1|damaged/disk3: disk 3: the checksum list tpksums.3 is damaged|sed -i '1s/^tpksums 1/tpksums 2/' damaged/disk3/tpksums.3
a file that does not begin as a list is none, also in a set with lists|0|warning: damaged/disk3: disk 3: tpksums.3 does not begin as a checksum list|printf 'notes\r\n' >damaged/disk3/tpksums.3
EOF

# --- a set without checksums, as older tools made them --------------------------------------------------
expect 0 "the set without checksums" -- "${TPK[@]}" disks --no-checksums --capacity 16K --programs programs layout old
ls old/disk*/tpksums.* >/dev/null 2>&1 && fail "--no-checksums wrote a checksum list: $(ls old/disk*)"
expect 0 "test a package without checksums" -- "${TPK[@]}" test old/disk2/exe.tpk
contains out.txt "exe.tpk: ok, 2 members, 12000 bytes, no checksums to check" "test a package without checksums"
[ "$(size_of old/disk2/exe.tpk)" = $((package_size - 27)) ] || fail "--no-checksums: the package is not the one without its trailer"
expect 0 "verify the set without checksums" -- "${TPK[@]}" verify --capacity 16K old/disk1 old/disk2 old/disk3
[ -s err.txt ] && fail "the set without checksums has findings: $(cat err.txt)"
[ "$(tail -n 1 out.txt | tr -d '\r')" = "the set will install: 3 disks, 7 items" ] || fail "verify without checksums: $(tail -n 1 out.txt)"
# Its damage is what the structure shows, or nothing: a plain item's byte passes unseen.
rm -rf damaged
cp -a old damaged
flip damaged/disk1/readme.txt 4000
expect 0 "a set without checksums hides a damaged byte" -- "${TPK[@]}" verify --capacity 16K damaged/disk1 damaged/disk2 damaged/disk3

# --- usage -------------------------------------------------------------------------------------------
for cmd in create disks; do
  expect 0 "$cmd --help" -- "${TPK[@]}" "$cmd" --help
  contains out.txt "--no-checksums" "$cmd --help"
done
expect 2 "verify takes no --no-checksums" -- "${TPK[@]}" verify --no-checksums set/disk1

finish
