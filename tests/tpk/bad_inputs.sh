#!/usr/bin/env bash
# Bad input, one row a case: each fixture is made here from a line of description, each row runs one
# tpk command on one and gives its outcome: the exit code and what standard error says. Every row
# also checks that nothing appeared or changed outside the destination box/dest, and a failed create
# that it left neither its package nor a .partial file.
#   bad_inputs.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# codes VALUE/WIDTH|pad ...: a code stream, LSB first; "pad" fills the chunk (eight codes of the
# width) with zero bits, as the writer does where the width grows.
codes() {
  local acc=0 bits=0 chunk=0 width=9 out='' hex t
  for t; do
    if [ "$t" = pad ]; then
      [ $chunk -gt 0 ] && bits=$((bits + 8 * width - chunk))
      chunk=0
    else
      width=${t#*/}
      acc=$((acc | ${t%/*} << bits)) bits=$((bits + width)) chunk=$(((chunk + width) % (8 * width)))
    fi
    while [ $bits -ge 8 ]; do
      printf -v hex '\\x%02x' $((acc & 255))
      out+=$hex acc=$((acc >> 8)) bits=$((bits - 8))
    done
  done
  if [ $bits -gt 0 ]; then printf -v hex '\\x%02x' $((acc & 255)); out+=$hex; fi
  printf "$out"
}

# The codes of a run of A that asks for a string one byte longer than the decoder's stack (85001 -
# 65536 bytes): 'A', then 257, 258, ..., each the entry its own step defines, so code k stands for
# k - 255 bytes; the width grows at 511, 1023, ... with the chunk padded.
stack_overflow_codes() {
  local tokens=(65/9) code width=9
  for ((code = 257; code <= 257 + 19465 - 1; code++)); do
    if [ $code -gt $(((1 << width) - 1)) ]; then
      tokens+=(pad)
      width=$((width + 1))
    fi
    tokens+=("$code/$width")
  done
  codes "${tokens[@]}"
}

# package FILE FLAGS CODES SIZE:NAME...: a package of that code stream and those members, all
# stamped 2001-09-09.
package() {
  local file=$1 flags=$2 stream=$3 m
  shift 3
  {
    printf "\\x1f\\x9d\\x$(printf %02x "$flags")$(le16 $#)$(le32 $((9 + $(stat -c %s "$stream"))))"
    cat "$stream"
    for m; do
      printf "\\x01$(le32 "${m%%:*}")\\x00\\x00\\x00\\x00\\x00\\x00$(le32 1000000000)$(le32 1000000000)"
      printf '%s\0' "${m#*:}"
    done
  } >"$file"
}

# one_disk NAME PACKAGE: a set of one disk, sets/NAME/disk1, whose manifest names the editor and
# the package as data.tpk.
one_disk() {
  mkdir -p "sets/$1/disk1"
  make_program ne "sets/$1/disk1/install.exe"
  make_program pe "sets/$1/disk1/setupw32.exe"
  make_program pe "sets/$1/disk1/tw.exe"
  printf 'tw.exe\r\ndata.tpk\r\n' >"sets/$1/disk1/disk1"
  cp "$2" "sets/$1/disk1/data.tpk"
}

# --- the fixtures -------------------------------------------------------------------------------------
codes 120/9 >x.codes                                   # "x"
codes 97/9 98/9 >ab.codes                              # "ab"
codes 65/9 258/9 >beyond.codes                         # 'A', then 258 while the next entry is 257
stack_overflow_codes >stack.codes
package good.tpk 0x90 ab.codes 1:a 1:b
head -c 7 good.tpk >truncated-header.tpk               # ends inside the directory offset
head -c $(($(stat -c %s good.tpk) - 12)) good.tpk >truncated-directory.tpk # ends in entry 2's fixed bytes
package named.tpk 0x90 ab.codes 1:a 1:c.txt
head -c $(($(stat -c %s named.tpk) - 3)) named.tpk >cut-name.tpk    # ends inside the name c.txt, at "c.t"
printf 'PK\3\4 not ours' >wrong-magic.tpk
package width17.tpk 0x91 x.codes 1:m
package beyond.tpk 0x90 beyond.codes 10:m
package stack.tpk 0x90 stack.codes 10:m
package huge.tpk 0x90 x.codes 2147483647:huge
package huge3.tpk 0x90 x.codes 2147483647:h1 2147483647:h2 2147483647:h3
long300=$(printf 'n%.0s' $(seq 300))
package longname.tpk 0x90 x.codes "1:$long300"
package dotdot.tpk 0x90 x.codes '1:sub\..\..\outside.txt'
package device.tpk 0x90 ab.codes 1:a 1:Com1.bmp
package conin.tpk 0x90 x.codes '1:sub\conin$'
package usermods.tpk 0x90 x.codes '1:tusrmods.$$$'
package drive.tpk 0x90 x.codes '1:c:outside.txt'
package backslash.tpk 0x90 x.codes '1:\outside.txt'
: >empty.tpk
mkdir folder.tpk
printf 'x' >x.txt
package short.tpk 0x90 ab.codes 1:a 5:b 1:c            # the stream ends inside b
package short-next.tpk 0x90 x.codes 1:a 2:b            # the stream ends where b begins
package surplus.tpk 0x90 ab.codes 1:a                  # a byte beyond the last member
package folder-in-place.tpk 0x90 ab.codes 1:d/x 1:d    # under -T, d is a folder once d/x is written
i=0
for name in aux com1.bmp NUL 'CONOUT$' Lpt9.txt 'tusrmods.$$$'; do
  i=$((i + 1))
  package "device$i.tpk" 0x90 ab.codes 1:first "1:$name"
done
package device-tree.tpk 0x90 ab.codes 1:first '1:sub/prn.log'
# Files named as the installer never writes, and beside them names that only look alike.
mkdir sub
for f in aux Com1.bmp 'CONOUT$.log' conin\$ 'tusrmods.$$$' sub/nul.txt com10 console.txt 'tusrmods.e'; do printf 'x' >"$f"; done
# Packages as tpk create writes them, with a trailer, then changed: the last sector zeroed (the
# directory and the trailer with it: every member is named "" and empty), and the trailer's version
# set to 2 with the first member's first byte changed, which no check then finds.
make_noise 3000 noise.bin
make_text 100 a.txt
"${TPK[@]}" create zeroed-tail.tpk noise.bin a.txt >/dev/null 2>&1 || fail "create zeroed-tail.tpk"
dd if=/dev/zero of=zeroed-tail.tpk bs=1 seek=$(($(stat -c %s zeroed-tail.tpk) - 512)) count=512 conv=notrunc status=none
"${TPK[@]}" create later-sums.tpk a.txt >/dev/null 2>&1 || fail "create later-sums.tpk"
# One member: the trailer's 23 bytes end the file, its version the fifth.
printf '\x02' | dd of=later-sums.tpk bs=1 seek=$(($(stat -c %s later-sums.tpk) - 23 + 4)) conv=notrunc status=none
first=$(head -c 1 a.txt | od -An -tu1 | tr -d ' ')
printf "$(printf '\\%03o' $((first ^ 0x10)))" | dd of=later-sums.tpk bs=1 seek=9 conv=notrunc status=none
for f in truncated-header truncated-directory cut-name width17 beyond stack huge longname dotdot empty zeroed-tail later-sums; do
  one_disk "$f" "$f.tpk"
done

# --- the table ----------------------------------------------------------------------------------------
# Covered elsewhere, so not repeated here:
#   command_line.sh: wrong magic with list and test ("bad magic"), members that claim more than the
#     stream holds ("short stream"), a stream cut into by garbage ("corrupt stream"), create -b 17,
#     create with a folder as a FILE, and create -T refusing a FILE of "..", of a leading slash and
#     of a stored name over 255 characters ("stored name over 255 characters"), no package left
#   tests/unit/extractor: the extractor's own entry on these faults, with its messages
#     (ExtractPackage.HeaderFaults, NamesLeavingTheDestinationAreRefusedWithT,
#     OverlongNamesAndPathsAreRefused, AStreamThatEndsEarlyFailsAndKeepsNoShortMember,
#     DeviceNamesAndTheSavedUserModsAreRefusedBeforeTheyAreOpened), and the decoder on the stack overflow and on codes beyond
#     the dictionary, with and without its string cache (LzwDecoder.StringLongerThanTheStackIsRefused,
#     LzwDecoder.CorruptStreamsSayWhy)
#   verify.sh: wrong magic on a disk ("a plain file named .tpk"), a manifest of 1,001 lines ("more
#     than 1000 lines"; "1000 lines are read") and a line of 300 characters ("physical line over 254")
#   tests/unit/manifest_test.cpp: the same manifests through read_manifest_lines
#     (ManifestReading.AManifestLongerThanTheTableIsRefused: 1,000 lines read, 1,001 refused;
#     ManifestReading.EntriesAreReadsOfAtMost254CharactersKeptTo99: 300 characters are two entries
#     of 99 and 46); the installer's refusal under Wine: the e2e scenario manifest_of_1001_lines
#   tests/unit/executable_kind_test.cpp: a program file of 10 bytes is of no kind (ExecutableKind.Table,
#     "ten-bytes"), as is any under 64
#
# The destination is always box/dest and a package to create box/new.tpk; "then" is a further check.
# label | tpk arguments | exit code | standard error holds | then
table=$(cat <<'EOF'
truncated header: test|test truncated-header.tpk|1|truncated-header.tpk: Error reading file|
truncated header: extract|extract truncated-header.tpk box/dest|1|tpk extract: Error reading file|[ -z "$(ls box/dest)" ]
truncated header: verify|verify sets/truncated-header/disk1|1|data.tpk: the installer cannot unpack it: Error reading file|
truncated directory: test names the entry|test truncated-directory.tpk|1|Error reading file (entry 2 of 2)|
truncated directory: extract writes the members before it|extract truncated-directory.tpk box/dest|1|tpk extract: Error reading file|[ "$(cat box/dest/a)" = a ] && [ ! -e box/dest/b ]
truncated directory: verify says what the extractor says, at member 2|verify sets/truncated-directory/disk1|1|data.tpk: the installer cannot unpack it: Error reading file|
last name cut by the file's end: test|test cut-name.tpk|1|cut-name.tpk: Error reading file|
last name cut by the file's end: list|list cut-name.tpk|1|cut-name.tpk: Error reading file|
last name cut by the file's end: extract writes the members before it, none under the cut name|extract cut-name.tpk box/dest|1|tpk extract: Error reading file|[ "$(cat box/dest/a)" = a ] && [ "$(ls box/dest)" = a ]
last name cut by the file's end: extract of a named member|extract cut-name.tpk box/dest a|1|Error reading file|[ -z "$(ls box/dest)" ]
last name cut by the file's end: verify|verify sets/cut-name/disk1|1|data.tpk: the installer cannot unpack it: Error reading file|
wrong magic: extract|extract wrong-magic.tpk box/dest|1|tpk extract: wrong-magic.tpk: not a tpk package: it does not begin with a package's signature (1F 9D)|[ -z "$(ls box/dest)" ]
width 17: test|test width17.tpk|1|width17.tpk: Something is wrong with this file.  Too many bits.|
width 17: extract|extract width17.tpk box/dest|1|tpk extract: Something is wrong with this file.  Too many bits.|[ -z "$(ls box/dest)" ]
width 17: verify|verify sets/width17/disk1|1|the installer cannot unpack it: Something is wrong with this file.  Too many bits.|
code beyond the dictionary: test|test beyond.tpk|1|The compressed data is corrupt: it holds a code beyond the dictionary.|
code beyond the dictionary: extract keeps what came before|extract beyond.tpk box/dest|1|corrupt: it holds a code beyond the dictionary.|[ "$(cat box/dest/m)" = A ]
code beyond the dictionary: verify|verify sets/beyond/disk1|1|the installer cannot unpack it: Something is wrong with this file.  The compressed data is corrupt|
decode stack overflow: test|test stack.tpk|1|stack.tpk: Something is wrong with this file.  The compressed data is corrupt: it holds a string longer than the decoder's stack.|
decode stack overflow: extract|extract stack.tpk box/dest|1|corrupt: it holds a string longer than the decoder's stack.|[ "$(cat box/dest/m)" = AAAAAAAAAA ]
decode stack overflow: verify|verify sets/stack/disk1|1|the installer cannot unpack it: Something is wrong with this file.  The compressed data is corrupt: it holds a string longer than the decoder's stack.|
member of 2^31-1 bytes: test|test huge.tpk|1|huge.tpk: the code stream holds 1 bytes, the members 2147483647|
three members of 2^31-1 bytes: test sums them whole|test huge3.tpk|1|the code stream holds 1 bytes, the members 6442450941|
member of 2^31-1 bytes: extract fails and keeps no short member, as the installer does|extract huge.tpk box/dest|1|tpk extract: The package ends early: member huge is cut short.|[ ! -e box/dest/huge ]
member of 2^31-1 bytes: verify|verify sets/huge/disk1|1|data.tpk: the code stream ends early: it holds 1 bytes, the members 2,147,483,647; the installer fails on the package|
stream ends inside a member: extract removes it and creates no later one|extract short.tpk box/dest|1|tpk extract: The package ends early: member b is cut short.|[ "$(cat box/dest/a)" = a ] && [ ! -e box/dest/b ] && [ ! -e box/dest/c ]
stream ends where a member begins: extract names it|extract short-next.tpk box/dest|1|tpk extract: The package ends early: member b is cut short.|[ "$(cat box/dest/a)" = x ] && [ ! -e box/dest/b ]
stream ends inside a member: test|test short.tpk|1|short.tpk: the code stream holds 2 bytes, the members 7|
bytes beyond the last member: extract accepts them|extract surplus.tpk box/dest|0||[ "$(cat box/dest/a)" = a ]
bytes beyond the last member: test accepts them|test surplus.tpk|0||
member aux: extract refuses it before it is opened|extract device1.tpk box/dest|1|tpk extract: Member aux names a device, not a file.|[ "$(ls box/dest)" = first ]
member com1.bmp: extract refuses it|extract device2.tpk box/dest|1|tpk extract: Member com1.bmp names a device, not a file.|[ "$(ls box/dest)" = first ]
member NUL: extract refuses it|extract device3.tpk box/dest|1|tpk extract: Member NUL names a device, not a file.|[ "$(ls box/dest)" = first ]
member CONOUT$: extract refuses it|extract device4.tpk box/dest|1|tpk extract: Member CONOUT$ names a device, not a file.|[ "$(ls box/dest)" = first ]
member Lpt9.txt: extract refuses it|extract device5.tpk box/dest|1|tpk extract: Member Lpt9.txt names a device, not a file.|[ "$(ls box/dest)" = first ]
member tusrmods.$$$: extract refuses it|extract device6.tpk box/dest|1|tpk extract: Member tusrmods.$$$ is the name of the installation's own copy of the user's tusrmods.e.|[ "$(ls box/dest)" = first ]
member sub/prn.log: extract -T refuses it below a folder|extract -T device-tree.tpk box/dest|1|tpk extract: Member sub/prn.log names a device, not a file.|[ "$(ls box/dest)" = first ]
member sub/prn.log: extract refuses its name part|extract device-tree.tpk box/dest|1|tpk extract: Member prn.log names a device, not a file.|[ "$(ls box/dest)" = first ]
a folder where a member goes: extract -T says so|extract -T folder-in-place.tpk box/dest|1|tpk extract: Error writing to file box\dest\d.  It is a folder, not a file.|[ "$(cat box/dest/d/x)" = a ]
300-character name: test|test longname.tpk|1|longname.tpk: Error reading file.  A member name is longer than 255 characters.|
300-character name: extract|extract longname.tpk box/dest|1|tpk extract: Error reading file.  A member name is longer than 255 characters.|[ -z "$(ls box/dest)" ]
300-character name: verify|verify sets/longname/disk1|1|the installer cannot unpack it: Error reading file.  A member name is longer than 255 characters.|
name with "..": extract -T refuses it|extract -T dotdot.tpk box/dest|1|Member sub\..\..\outside.txt would be written outside the destination.|[ -z "$(ls box/dest)" ]
name with "..": extract keeps only its last part|extract dotdot.tpk box/dest|0||[ "$(cat box/dest/outside.txt)" = x ]
name with "..": verify warns of the dropped part|verify sets/dotdot/disk1|0|member 'sub\..\..\outside.txt' is unpacked as 'outside.txt': its directory part is dropped|
name with "..": create -T|create -T box/new.tpk ../outside.txt|1|../outside.txt: stored with -T, it would be written outside the destination|
drive under -T: extract -T refuses it|extract -T drive.tpk box/dest|1|Member c:outside.txt would be written outside the destination.|[ -z "$(ls box/dest)" ]
drive without -T: extract keeps only the name|extract drive.tpk box/dest|0||[ "$(cat box/dest/outside.txt)" = x ]
drive under -T: create -T|create -T box/new.tpk c:x.txt|1|c:x.txt: stored with -T, it would be written outside the destination|
leading backslash under -T: extract -T refuses it|extract -T backslash.tpk box/dest|1|Member \outside.txt would be written outside the destination.|[ -z "$(ls box/dest)" ]
leading backslash under -T: create -T|create -T box/new.tpk '\x.txt'|1|\x.txt: stored with -T, it would be written outside the destination|
empty package file: test|test empty.tpk|1|empty.tpk: not a tpk package: the file is empty|
empty package file: list|list empty.tpk|1|empty.tpk: not a tpk package: the file is empty|
empty package file: extract|extract empty.tpk box/dest|1|tpk extract: empty.tpk: not a tpk package: the file is empty|[ -z "$(ls box/dest)" ]
empty package file: verify|verify sets/empty/disk1|1|data.tpk: the installer cannot unpack it: Incorrect version|
member named as a device: test|test device.tpk|1|device.tpk: member 'Com1.bmp' names a device, not a file; the installer refuses it|
member named as the console's input below a directory: test|test conin.tpk|1|member 'sub\conin$' names a device, not a file|
member named as the installer's copy of the user's changes: test|test usermods.tpk|1|member 'tusrmods.$$$' is the name of the installation's own copy of the user's tusrmods.e; the installer refuses it|
last sector zeroed: test fails as the installer does, on a member that names no file|test zeroed-tail.tpk|1|tpk test: zeroed-tail.tpk: member '': no file name after its directory part; the installer cannot create the file and fails|
last sector zeroed: extract|extract zeroed-tail.tpk box/dest|1|tpk extract: Error writing to file box\dest\.  It is a folder, not a file.|[ ! -e box/dest ] || [ -z "$(ls box/dest)" ]
last sector zeroed: verify|verify sets/zeroed-tail/disk1|1|data.tpk: member '': no file name after its directory part; the installer cannot create the file and fails|
checksums of a later version: test cannot vouch for the package|test later-sums.tpk|1|tpk test: later-sums.tpk: the package carries checksums of version 2, which this tpk does not know: its members cannot be checked|
checksums of a later version: extract unpacks it unchecked, as the installer does|extract later-sums.tpk box/dest|0||! cmp -s box/dest/a.txt a.txt
checksums of a later version: verify warns, the installer installs it|verify sets/later-sums/disk1|0|tpk verify: warning: sets/later-sums/disk1{sep}data.tpk: the package carries checksums of version 2, which this tpk does not know: the installer reads it as a package without checksums and installs its members unchecked|
folder as the package: test|test folder.tpk|1|tpk test: folder.tpk: a folder, not a package|
folder as the package: list|list folder.tpk|1|tpk list: folder.tpk: a folder, not a package|
folder as the package: extract|extract folder.tpk box/dest|1|tpk extract: folder.tpk: a folder, not a package|[ ! -e box/dest ] || [ -z "$(ls box/dest)" ]
device name: create|create box/new.tpk aux|1|tpk create: aux: stored as 'aux', which names a device, not a file; the installer refuses such a member|
device name with an extension, in mixed case: create|create box/new.tpk x.txt Com1.bmp|1|Com1.bmp: stored as 'Com1.bmp', which names a device, not a file|
console output device: create|create box/new.tpk 'CONOUT$.log'|1|stored as 'CONOUT$.log', which names a device, not a file|
console input device: create|create box/new.tpk 'conin$'|1|stored as 'conin$', which names a device, not a file|
the installer's copy of the user's changes: create|create box/new.tpk 'tusrmods.$$$'|1|stored as 'tusrmods.$$$', which is the name of the installation's own copy of the user's tusrmods.e|
device name below a directory: create -T decides by the last part|create -T box/new.tpk sub/nul.txt|1|stored as 'sub\nul.txt', which names a device, not a file|
folder as the package: create leaves the folder and no .partial|create folder.tpk x.txt|1|folder.tpk: cannot be replaced|[ -d folder.tpk ] && [ -z "$(ls folder.tpk)" ]
EOF
)

# The path in the extractor's message is shown with the host's separators.
table=${table//'box\dest\d.'/box${SEP}dest${SEP}d.}
table=${table//'box\dest\.'/box${SEP}dest${SEP}.}
table=${table//'{sep}'/$SEP}

# Every file outside the destination with its size and time, every folder by name; the harness's
# own files aside.
mkdir check
outside() {
  find . \( -path ./box/dest -o -path ./check -o -path ./out.txt -o -path ./err.txt \) -prune -o \
    -type f -printf '%p %s %T@\n' -o -type d -printf '%p/\n' | sort
}

while IFS='|' read -r label arguments code message then; do
  [ -z "$label" ] && continue
  rm -rf box
  mkdir box
  outside >check/before
  eval "set -- $arguments"
  expect "$code" "$label" -- "${TPK[@]}" "$@"
  [ -n "$message" ] && contains err.txt "$message" "$label"
  outside >check/after
  diff check/before check/after >check/changes || fail "$label: outside the destination: $(grep '^[<>]' check/changes | head -5)"
  leftovers=$(find . -name '*.partial')
  [ -n "$leftovers" ] && fail "$label: left $leftovers"
  [ "$1" = create ] && [ "$code" != 0 ] && [ -e box/new.tpk ] && fail "$label: left box/new.tpk"
  if [ -n "$then" ] && ! eval "$then"; then
    fail "$label: then $then: box holds $(find box | tr '\n' ' ')"
  fi
done <<<"$table"

finish
