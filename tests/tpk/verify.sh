#!/usr/bin/env bash
# tpk verify: a good set of three disks, then that set broken in one way at a time, each with the
# exit code and the finding it must give.
#   verify.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# --- a good set, written by tpk disks onto three disks of 16 KB ----------------------------------------
# Without checksums, as older tools made sets: the changes below are not damage but what a set may
# be (checksums.sh checks the damage that the checksums find).
mkdir programs kit
make_program ne programs/install.exe
make_program pe programs/setupw32.exe
make_program pe tw.exe 8000
printf '[tarn]\r\n' >tarn.ini
make_noise 6000 editor.dll
for f in twapi.h rc.h simple.c simple.def dllmain.obj twapi.lib makefile; do make_text 200 "kit/$f"; done
make_noise 7000 logo.bmp
cat >layout <<'EOF'
file tw.exe
file tarn.ini
package exe.tpk
  editor.dll
package macros.tpk
  kit/twapi.h
  kit/rc.h
  kit/simple.c
  kit/simple.def
file logo.bmp
package misc2.tpk
  kit/dllmain.obj
  kit/twapi.lib
  kit/makefile
EOF
expect 0 "the base set" -- "${TPK[@]}" disks --no-checksums --capacity 16K --programs programs layout base
[ "$(tr -d '\r' <base/disk1/disk1 | tr '\n' ' ')" = "tw.exe tarn.ini * disk2 exe.tpk macros.tpk * disk3 logo.bmp misc2.tpk " ] ||
  fail "the base set is laid out otherwise: $(tr -d '\r' <base/disk1/disk1 | tr '\n' ' ')"

expect 0 "verify the base set" -- "${TPK[@]}" verify --capacity 16K base/disk1 base/disk2 base/disk3
tr -d '\r' <out.txt >table.txt
printf '%s\n' "1 tw.exe file install" "1 tarn.ini file install" "2 disk2 marker config" "2 exe.tpk package install" \
  "2 macros.tpk package macro" "3 disk3 marker config" "3 logo.bmp file config" "3 misc2.tpk package config" >want.txt
sed -n '2,9p' table.txt | awk '{print $1, $2, $3, $4}' | cmp -s - want.txt || fail "the routing table: $(cat table.txt)"
contains table.txt "only when the macro-source box is ticked; then developer kit 'M'" "the note on macros.tpk"
[ -s err.txt ] && fail "the base set has findings: $(cat err.txt)"

# --- broken sets ------------------------------------------------------------------------------------
# Helpers for the changes: a manifest line appended, a line replaced, a package made onto a disk.
add_line() { printf '%s\r\n' "$1" >>set/disk1/disk1; }
replace_line() { sed -i "s/^$1\r\$/$2\r/" set/disk1/disk1; }
package_onto() { # DISK PACKAGE FILE...: as the tool writes it, silently
  local disk=$1 name=$2
  shift 2
  "${TPK[@]}" create "set/disk$disk/$name" "$@" >/dev/null 2>&1 || fail "create $name"
}
# DISK PACKAGE MEMBER: a package of one byte under a stored name no file system needs to hold.
printf 'x' | compress -c -f >one.Z
stored_onto() { package_from_z one.Z "set/disk$1/$2" "$3" 1 1000000000; }
printf 'xy' | compress -c -f >two.Z
# put_byte FILE OFFSET OCTAL: one byte of a package changed in place.
put_byte() { printf "\\$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# A package of one byte whose directory names a second member of 0 bytes, the file ending inside
# that entry: the extractor reads the directory to its end, and a cut entry fails the package.
cut_after_last_byte() { stored_onto 3 data.tpk x.txt; put_byte set/disk3/data.tpk 3 002; printf '\x01\x00\x00' >>set/disk3/data.tpk; }
# A package of no members whose code stream is no valid one.
no_members() { printf '\x1f\x9d\x90\x00\x00\x0d\x00\x00\x00\xff\xff\xff\xff' >set/disk3/data.tpk; }
make_text 20000 bulky.txt
mkdir small text
make_program ne small/tw.exe
printf 'not a program\r\n' >text/tw.exe
# A DOS program: its relocation table where a new header would be.
{ printf 'MZ'; head -c 62 /dev/zero; } >dos.exe
# The PE program without its signature MZ: the installer's kind test still reads it as PE, Windows
# does not start it.
{ printf 'XX'; tail -c +3 programs/setupw32.exe; } >unsigned.exe
# The NE program with its target system OS/2 (offset 54 of the NE header).
cp small/tw.exe os2.exe
put_byte os2.exe $(($(od -An -tu2 -j60 -N2 os2.exe) + 54)) 001
no_editor() { sed -i '/^tw\.exe\r$/d' set/disk1/disk1; rm set/disk1/tw.exe; }
long=$(printf 'x%.0s' $(seq 120))
longer=$(printf 'y%.0s' $(seq 300))

# name | exit code | what standard error holds | the disks given (default: the three) | the change
while IFS='|' read -r name code finding disks change; do
  [ -z "$name" ] && continue
  rm -rf set
  cp -a base set
  eval "$change"
  # shellcheck disable=SC2086
  expect "$code" "$name" -- "${TPK[@]}" verify --capacity 16K ${disks:-set/disk1 set/disk2 set/disk3}
  finding=${finding//'{sep}'/$SEP} # the separator of tpk's paths below a disk
  [ -n "$finding" ] && contains err.txt "$finding" "$name"
  if [ "$code" = 0 ]; then
    contains out.txt "the set will install" "$name"
    grep -v ': warning: ' err.txt | grep -q . && fail "$name: a problem besides the warnings: $(cat err.txt)"
  else
    contains err.txt "the set will not install" "$name"
  fi
done <<'EOF'
missing manifest|1|the manifest disk1 is not on disk 1||rm set/disk1/disk1
missing marker|1|marker 'disk2' is not on disk 2 (set/disk2): the installer would ask for disk 2 until Cancel||rm set/disk2/disk2
missing item|1|'tarn.ini' is not on disk 1||rm set/disk1/tarn.ini
item on another disk than the walk's|1|'logo.bmp' is not on disk 3||mv set/disk3/logo.bmp set/disk2/
item that is a folder|1|'tarn.ini' on disk 1 is a folder, not a file||rm set/disk1/tarn.ini; mkdir set/disk1/tarn.ini
names that differ only in case|1|differ only in case||cp set/disk1/tarn.ini set/disk1/TARN.INI
a name Windows opens as a device|1|'aux.txt' names a device, not a file||add_line aux.txt; : >set/disk3/aux.txt
entry over 99 characters|1|disk1:11: has 120 characters, more than the 99 an entry holds: the installer refuses the manifest before it installs anything (it would read 'xxx||add_line "$long"
blanks beyond 99 characters are harmless|0|||add_line "extra.txt$(printf ' %.0s' $(seq 120))"; : >set/disk3/extra.txt
physical line over 254|1|disk1:11: has 300 characters, more than the 99 an entry holds: the installer refuses the manifest before it installs anything (it would read 2 lines: 'yyy||add_line "$longer"
1000 lines are read|0|||for i in $(seq 11 1000); do printf '\r\n'; done >>set/disk1/disk1
more than 1000 lines|1|has 1001 lines (a line over 254 characters counts as several); the installer refuses a manifest of more than 1000||for i in $(seq 11 1001); do printf '\r\n'; done >>set/disk1/disk1
a line that is only a directory|0|disk1:11: is ignored: 'pkgs\' names no file||add_line 'pkgs\'
a directory part is dropped|0|the installer drops the directory part and looks for 'logo.bmp' on the disk itself||replace_line logo.bmp 'a:\\pkgs\\logo.bmp'
Ctrl-Z inside the manifest|1|disk1:8: a Ctrl-Z byte ends the manifest||sed -i 's/^disk3\r$/\x1adisk3\r/' set/disk1/disk1
a Ctrl-Z at its end is harmless|0|||printf '\x1a' >>set/disk1/disk1
empty marker|1|the marker of disk 3 is empty: the installer would ask for disk 3 again and again||replace_line disk3 ''
a '*' on the last line|0|a '*' on the last line asks for no disk||add_line '*'
a disk asked for, not given|1|the manifest asks for disk 3, but only 2 disks were given|set/disk1 set/disk2|
a disk given, never asked for|0|warning: set/disk4: given as disk 4, but the manifest never asks for it|set/disk1 set/disk2 set/disk3 set/disk4|mkdir set/disk4
a file the manifest does not name|0|stray.txt: on disk 2, but not in the manifest||printf 'x' >set/disk2/stray.txt
a file of the set's own named tpksums.1 is no checksum list|0|warning: set/disk1: disk 1: tpksums.1 does not begin as a checksum list ("tpksums 1"): the installer takes it for none||printf 'Notes on the sums\r\n' >set/disk1/tpksums.1
an empty file named tpksums.2 is no checksum list|0|disk 2: tpksums.2 does not begin as a checksum list||: >set/disk2/TPKSUMS.2
a folder named tpksums.3 is no checksum list|0|warning: set/disk3: disk 3: tpksums.3 is a folder, not a checksum list: the installer takes it for none||mkdir set/disk3/tpksums.3
no setupw32.exe on disk 1|1|setupw32.exe is not on disk 1||rm set/disk1/setupw32.exe
corrupt package|1|exe.tpk: the installer cannot unpack it: Something is wrong with this file.||{ head -c 40 base/disk2/exe.tpk; printf '\xff%.0s' $(seq 20); tail -c +61 base/disk2/exe.tpk; } >set/disk2/exe.tpk
a plain file named .tpk|1|tarn.tpk: the installer cannot unpack it: Incorrect version||cp tarn.ini set/disk1/tarn.tpk; add_line tarn.tpk; mv set/disk1/tarn.tpk set/disk3/
member with a device name|1|member 'nul.txt' names a device, not a file||stored_onto 3 data.tpk nul.txt; add_line data.tpk
member with no file name|1|member 'sub\': no file name after its directory part; the installer cannot create the file and fails||stored_onto 3 data.tpk 'sub\'; add_line data.tpk
member whose path gets too long|1|data.tpk: the installer cannot unpack it: The path of member mmmmmmmmmm||stored_onto 3 data.tpk "$(printf 'm%.0s' $(seq 248))"; add_line data.tpk
member whose path just fits|0|||stored_onto 3 data.tpk "$(printf 'm%.0s' $(seq 247))"; add_line data.tpk
member with a directory part|0|member 'kit\twapi.h' is unpacked as 'twapi.h': its directory part is dropped||"${TPK[@]}" create -T set/disk2/macros.tpk kit/twapi.h kit/rc.h kit/simple.c kit/simple.def >/dev/null 2>&1
tw.exe inside a package|0|exe.tpk: holds tw.exe: the installer retries only a plain file's copy||package_onto 2 exe.tpk editor.dll small/tw.exe
a kit file the placement would not find|1|after 'macros.tpk' the installer moves simple.def out of the macro directory, but no item before puts it there||package_onto 2 macros.tpk kit/twapi.h kit/rc.h kit/simple.c
an item named as the installer's copy of the user's changes|1|'tusrmods.$$$' is the name of the installation's own copy of the user's tusrmods.e||add_line 'tusrmods.$$$'; : >'set/disk3/tusrmods.$$$'
an item named as the console's input|1|'CONIN$' names a device, not a file||add_line 'CONIN$'; : >'set/disk3/CONIN$'
a member named as the console's output|1|member 'conout$.txt' names a device, not a file; the installer refuses the package||stored_onto 3 data.tpk 'conout$.txt'; add_line data.tpk
a member named as the installer's copy of the user's changes|1|member 'Tusrmods.$$$' is the name of the installation's own copy of the user's tusrmods.e; the installer refuses the package||stored_onto 3 data.tpk 'Tusrmods.$$$'; add_line data.tpk
a member named as the install directory|1|data.tpk: member 'Win' would be written as c:\tarn\Win, which is the install directory: the installer cannot create the file and fails||stored_onto 3 data.tpk Win; add_line data.tpk
a plain item named as the macro directory|1|'macros' would be written as c:\tarn\macros, which is the macro directory||add_line macros; : >set/disk3/macros
items named with a leading '-' are items|0|||add_line '-t.txt'; : >'set/disk3/-t.txt'; stored_onto 3 -p.tpk p.txt; add_line -p.tpk
a manifest with no item|1|disk1: names no item to install: the installer copies nothing and ends with "Unable to execute tw.exe"|set/disk1|: >set/disk1/disk1
a directory cut short after the last member's bytes: the installer fails on it|1|the installer cannot unpack it: Error reading file||cut_after_last_byte; add_line data.tpk
no members, whatever the stream holds: the installer unpacks nothing|0|||no_members; add_line data.tpk
bytes beyond the last member are ignored|0|||package_from_z two.Z set/disk3/data.tpk x.txt 1 1000000000; add_line data.tpk
a member named with a character Windows refuses|1|member 'a<b' holds a character Windows refuses in a file name; the installer cannot create the file and fails||stored_onto 3 data.tpk 'a<b'; add_line data.tpk
a member named with a byte beyond ASCII is written under it, as Windows' code page reads it|0|||stored_onto 3 data.tpk "$(printf 'b\xe4r.txt')"; add_line data.tpk
a member named with a trailing dot is unpacked without it|0|member 'readme.' ends in a dot or a blank, which Windows drops: the file is written under the name without it||stored_onto 3 data.tpk readme.; add_line data.tpk
a member dated before 1970|1|data.tpk: the installer cannot unpack it: Error setting date of file c:\tarn\x.txt||package_from_z one.Z set/disk3/data.tpk x.txt 1 -1; add_line data.tpk
a member without a time stamp|0|data.tpk: a member has no valid time stamp: the installer says "Warning: time and date not set" and dates no later member||stored_onto 3 data.tpk x.txt; put_byte set/disk3/data.tpk "$(od -An -tu4 -j5 -N4 set/disk3/data.tpk)" 000; add_line data.tpk
a code stream that ends before its members are filled|1|data.tpk: the code stream ends early: it holds 1 bytes, the members 5; the installer fails on the package||package_from_z one.Z set/disk3/data.tpk x.txt 5 1000000000; add_line data.tpk
disk over capacity|1|clusters of 512 bytes, 24 more than the disk's 32||cp bulky.txt set/disk3/; add_line bulky.txt
no tw.exe|1|set/disk1{sep}disk1: installs no tw.exe into the program directory: the installer copies everything, then cannot start the editor and shows "Installation failed / Unable to execute tw.exe.  Could be out of memory."||no_editor
tw.exe only in the config directory|1|installs no tw.exe into the program directory||no_editor; package_onto 3 misc2.tpk kit/dllmain.obj kit/twapi.lib kit/makefile small/tw.exe
tw.exe that is a text file|1|set/disk1{sep}tw.exe: a file without a program's signature MZ, not a Windows program (NE or PE): the installer copies everything, then cannot start the editor and shows "Installation failed / Unable to execute tw.exe.  Could be out of memory."||cp text/tw.exe set/disk1/
tw.exe that is a DOS program|1|set/disk1{sep}tw.exe: a DOS program, not a Windows program (NE or PE)||cp dos.exe set/disk1/tw.exe
tw.exe without the signature MZ|1|set/disk1{sep}tw.exe: a file without a program's signature MZ, not a Windows program||cp unsigned.exe set/disk1/tw.exe
tw.exe for OS/2|1|set/disk1{sep}tw.exe: a 16-bit OS/2 program (NE), not a Windows program (NE or PE)||cp os2.exe set/disk1/tw.exe
a 16-bit tw.exe is started too|0|||cp small/tw.exe set/disk1/
tw.exe in a package that is a text file|1|set/disk2{sep}exe.tpk: member 'tw.exe': a file without a program's signature MZ, not a Windows program (NE or PE): the installer copies everything||package_onto 2 exe.tpk editor.dll text/tw.exe
tw.exe in a package, replaced by a later plain one|0|||package_onto 2 exe.tpk editor.dll text/tw.exe; add_line tw.exe; cp small/tw.exe set/disk3/
install.exe that is a text file|1|set/disk1{sep}install.exe: a file without a program's signature MZ, not a 16-bit Windows program (NE): Windows does not start it, and the user who starts it from disk 1 gets nothing installed||printf 'not a program\r\n' >set/disk1/install.exe
install.exe that is a 32-bit program|1|set/disk1{sep}install.exe: a 32-bit Windows program (PE), not a 16-bit Windows program (NE): Windows 3.1 does not start it||cp programs/setupw32.exe set/disk1/install.exe
setupw32.exe that is a text file|1|set/disk1{sep}setupw32.exe: a file without a program's signature MZ, not a 32-bit Windows program (PE): the launcher starts it and does not look whether it started: the installer does not run, nothing is installed and no message says why||printf 'not a program\r\n' >set/disk1/setupw32.exe
setupw32.exe that is a 16-bit program|1|set/disk1{sep}setupw32.exe: a 16-bit Windows program (NE), not a 32-bit Windows program (PE)||cp programs/install.exe set/disk1/setupw32.exe
EOF

# A checksum list that cannot be read: the installer takes it for a damaged list, not for none.
# Root reads any file, so the run drops the override capabilities; natively only, as tpk.exe would
# need a Wine server without them too (the installer's side is the e2e scenario
# damaged_list_unreadable).
confine=()
[ "$(id -u)" -eq 0 ] && confine=(setpriv --bounding-set -dac_override,-dac_read_search --)
if [ "$SEP" != / ]; then
  :
elif ! "${confine[@]}" true 2>/dev/null; then
  echo "verify.sh: the override capabilities cannot be dropped here: the unreadable list is not tried" >&2
else
  rm -rf set
  cp -a base set
  printf 'tpksums 1\r\n' >set/disk2/tpksums.2
  chmod 000 set/disk2/tpksums.2
  expect 1 "an unreadable list" -- "${confine[@]}" "${TPK[@]}" verify --capacity 16K set/disk1 set/disk2 set/disk3
  contains err.txt "tpk verify: set/disk2: disk 2: the checksum list tpksums.2 cannot be read (Permission denied): the installer takes it for a damaged list" "an unreadable list"
  contains err.txt "tpk verify: 1 problem: the set will not install" "an unreadable list"
fi

# An image that is no floppy.
printf 'not a floppy' >bad.img
expect 1 "an image without a boot sector" -- "${TPK[@]}" verify bad.img
contains err.txt "bad.img: no FAT floppy image" "an image without a boot sector"

# --- usage ---------------------------------------------------------------------------------------------
expect 0 "verify --help" -- "${TPK[@]}" verify --help
contains out.txt "usage: tpk verify" "verify --help"
expect 2 "verify without disks" -- "${TPK[@]}" verify
expect 2 "verify with an unknown option" -- "${TPK[@]}" verify --images base/disk1
expect 1 "verify of a folder that is not there" -- "${TPK[@]}" verify nothere
contains err.txt "nothere: neither a disk folder nor a floppy image" "verify nothere"

finish
