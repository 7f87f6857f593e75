#!/usr/bin/env bash
# tpk's command line as archive tools have it: exit code 2 for bad usage, options anywhere before
# "--", capacities as people write them, a set's folder read in the order of its disks' numbers,
# tab-separated output, named members, no write through a symbolic link, an interrupt that leaves
# no partial output; and tpk disks refusing every set that tpk verify refuses.
#   conventions.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
readme="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/README.md"
native=0
[ "$SEP" = / ] && native=1

# --- the fixture --------------------------------------------------------------------------------------
mkdir -p programs sub kit
make_program ne programs/install.exe
make_program pe programs/setupw32.exe
make_program ne tw.exe
printf 'first file\n' >a.txt
make_text 3000 sub/b.bin
touch -d @1000000000 a.txt
touch -d @1100000000 sub/b.bin
"${TPK[@]}" create p.tpk a.txt sub/b.bin >/dev/null 2>&1 || fail "the fixture's package"
"${TPK[@]}" create -T t.tpk a.txt sub/b.bin >/dev/null 2>&1 || fail "the fixture's -T package"
for f in twapi.h rc.h simple.c simple.def dllmain.obj twapi.lib makefile; do make_text 200 "kit/$f"; done
printf 'file a.txt\nfile tw.exe\n' >one-item

printf 'x' >sub/A.TXT

# --- exit codes: usage is 2 and says what was wrong ------------------------------------------------------
# label | tpk arguments | exit code | standard error holds
while IFS='|' read -r label arguments code message; do
  [ -z "$label" ] && continue
  rm -rf new
  eval "set -- $arguments"
  expect "$code" "$label" -- "${TPK[@]}" "$@"
  [ -n "$message" ] && contains err.txt "$message" "$label"
  [ "$code" = 2 ] && [ -e new ] && fail "$label: a usage error wrote new"
done <<'EOF'
list: unknown option|list -x p.tpk|2|list: unknown option -x
list: two packages|list p.tpk p.tpk|2|list takes one PACKAGE, not 2
list: a format nobody knows|list --format csv p.tpk|2|--format takes text or tsv, not csv
list: --format without a value|list p.tpk --format|2|--format needs a value
test: unknown long option|test --fast p.tpk|2|test: unknown option --fast
test: -q and -v together|test -q -v p.tpk|2|-q and -v exclude each other
extract: unknown option after the package|extract p.tpk new -X|2|extract: unknown option -X
extract: unknown letter among known ones|extract -NX p.tpk new|2|unknown option -X (in -NX)
extract: -m without a name|extract p.tpk new -m|2|-m needs a value
create: bits out of range, given anywhere|create new.tpk a.txt -b 17|2|create: bits must be 9 to 16, not 17
create: bits attached|create -b8 new.tpk a.txt|2|bits must be 9 to 16, not 8
create: a value for a flag|create --no-checksums=yes new.tpk a.txt|2|--no-checksums takes no value
create: one operand|create new.tpk|2|create takes a PACKAGE and at least one FILE
disks: three operands|disks one-item new extra|2|disks takes a LAYOUT and an OUTDIR, not 3 operands
disks: capacity in plain bytes that is surely K|disks --capacity 720 one-item new|2|720 bytes is surely a mistake; did you mean 720K?
disks: capacity 1440 without its unit|disks one-item new --capacity=1440|2|1440 bytes is surely a mistake; did you mean 1440K?
disks: a capacity of no unit known|disks --capacity 1.44GB one-item new|2|the capacity must be a number of bytes
disks: a fraction of a byte|disks --capacity 1.44MiB one-item new|2|the capacity must be a whole number of bytes
verify: capacity without a value|verify new --capacity|2|--capacity needs a value
verify: unknown option among the disks|verify set/disk1 --images|2|verify: unknown option --images
create: two files stored under one name in another case|create new.tpk a.txt sub/A.TXT|1|sub/A.TXT: stored as 'A.TXT', as a.txt is
create: with -T, the same path twice|create -T new.tpk ./a.txt a.txt|1|a.txt: stored as 'a.txt', as ./a.txt is
extract: a member the package does not hold|extract p.tpk new b.bin nothere.txt|1|'nothere.txt' is not a member of the package
EOF
rm -f sub/A.TXT
[ -e new.tpk ] || [ -e new.tpk.partial ] && fail "a refused create left new.tpk or its partial file"
[ -e new ] && fail "a refused extract made its destination"
if [ "$native" = 1 ]; then # a colon in a file's name is Wine's own business
  printf 'x' >'a:b.txt'
  expect 1 "create: a stored name with a colon" -- "${TPK[@]}" create new.tpk 'a:b.txt'
  contains err.txt "stored as 'a:b.txt', a name with a drive or a colon, which Windows cannot create" "create: a colon"
  rm -f 'a:b.txt'
fi

# --- options anywhere before "--" ------------------------------------------------------------------------
# label | arguments | the file whose bytes must equal the reference's, or a text on standard output
expect 0 "the reference listing" -- "${TPK[@]}" list -v p.tpk
cp out.txt list-ref.txt
for args in "p.tpk -v" "-v p.tpk" "--verbose p.tpk"; do
  # shellcheck disable=SC2086
  expect 0 "list $args" -- "${TPK[@]}" list $args
  cmp -s out.txt list-ref.txt || fail "list $args prints otherwise than list -v p.tpk: $(cat out.txt)"
done
expect 0 "the reference package" -- "${TPK[@]}" create -b 12 --no-checksums ref.tpk a.txt sub/b.bin
for args in "ref2.tpk a.txt sub/b.bin -b 12 --no-checksums" "--no-checksums ref2.tpk -b12 a.txt sub/b.bin" \
  "ref2.tpk --no-checksums a.txt --bits=12 sub/b.bin"; do
  rm -f ref2.tpk
  # shellcheck disable=SC2086
  expect 0 "create $args" -- "${TPK[@]}" create $args
  cmp -s ref.tpk ref2.tpk || fail "create $args makes another package than create -b 12 --no-checksums"
done
# Options after the destination, letters clustered and in either case.
for args in "p.tpk x1 -N" "-n p.tpk x1" "p.tpk -qN x1" "p.tpk x1 -Nq"; do
  rm -rf x1
  # shellcheck disable=SC2086
  expect 0 "extract $args" -- "${TPK[@]}" extract $args
  cmp -s x1/b.bin sub/b.bin || fail "extract $args: b.bin differs"
  [ "$(stat -c %Y x1/b.bin)" = 1100000000 ] && fail "extract $args set the time despite -N"
done
rm -rf x1
expect 0 "extract -T after the destination" -- "${TPK[@]}" extract t.tpk x1 -T
cmp -s x1/sub/b.bin sub/b.bin || fail "extract t.tpk x1 -T: sub/b.bin differs"
# After "--" a word with a dash is an operand.
cp p.tpk ./-p.tpk
expect 0 "list -- -p.tpk" -- "${TPK[@]}" list -- -p.tpk
contains out.txt "a.txt" "list -- -p.tpk"
expect 2 "list -p.tpk without --" -- "${TPK[@]}" list -p.tpk
rm -f ./-p.tpk

# -q: nothing but problems; -v: more.
expect 0 "test -q" -- "${TPK[@]}" test -q p.tpk
[ -s out.txt ] || [ -s err.txt ] && fail "test -q of a good package printed $(cat out.txt err.txt)"
printf 'not a package' >bad.tpk
expect 1 "test -q of a bad one" -- "${TPK[@]}" test -q p.tpk bad.tpk
contains err.txt "bad.tpk: not a tpk package: a text" "test -q of a bad one"
grep -q "p.tpk" out.txt && fail "test -q printed the good package: $(cat out.txt)"
expect 0 "test -v" -- "${TPK[@]}" test -v p.tpk
tr -d '\r' <out.txt | grep -qE '^ +3000  b\.bin$' || fail "test -v names no member b.bin: $(cat out.txt)"
rm -rf x2
expect 0 "extract -q" -- "${TPK[@]}" extract -q p.tpk x2
[ -s err.txt ] && fail "extract -q printed $(cat err.txt)"
cmp -s x2/a.txt a.txt || fail "extract -q: a.txt differs"
expect 0 "extract -v" -- "${TPK[@]}" extract -v p.tpk x2
contains err.txt "2 members written into x2" "extract -v"

# --- capacities: the same disks from every way of writing one size ---------------------------------------
make_text 300000 big1.bin
make_text 300000 big2.bin
make_text 300000 big3.bin
printf 'file big1.bin\nfile big2.bin\nfile big3.bin\nfile tw.exe\n' >three
expect 0 "disks --capacity 720K" -- "${TPK[@]}" disks --programs programs --capacity 720K three ref720
for size in 720KB 720kib 737280 730112 720k; do
  rm -rf c
  expect 0 "disks --capacity $size" -- "${TPK[@]}" disks three c --programs programs --capacity "$size"
  diff -r ref720 c >/dev/null || fail "--capacity $size lays the set out otherwise than 720K"
done
[ -e ref720/disk2 ] && [ ! -e ref720/disk3 ] || fail "720K should take two disks for three files of 300,000 bytes"
for size in 1.44M 1.44mb 1440KiB 1440k 1474560; do
  rm -rf c
  expect 0 "disks --capacity $size" -- "${TPK[@]}" disks --programs programs --capacity "$size" three c
  [ -e c/disk1/big3.bin ] && [ ! -e c/disk2 ] || fail "--capacity $size is no 1.44 MB floppy: $(ls c)"
done

# --- a set's folder: its disks in the order of their numbers -----------------------------------------------
# Eleven disks of 8 KB: disk10 and disk11 sort before disk2 by name. The editor fits beside the last part.
: >eleven
for i in $(seq 1 11); do
  make_noise 5000 "part$i.bin"
  printf 'file part%s.bin\n' "$i" >>eleven
done
printf 'file tw.exe\n' >>eleven
expect 0 "a set of eleven disks" -- "${TPK[@]}" disks --programs programs --capacity 8K eleven many
[ -d many/disk11 ] && [ ! -e many/disk12 ] || fail "the set should have eleven disks: $(ls many | tr '\n' ' ')"
expect 0 "verify OUTDIR" -- "${TPK[@]}" verify --capacity 8K many
contains out.txt "the set will install: 11 disks, 22 items" "verify OUTDIR"
# The disks in the order of their names are another set, and one that does not install.
# shellcheck disable=SC2046
expect 1 "the disks given in the order of their names" -- "${TPK[@]}" verify --capacity 8K $(printf 'many/%s ' $(ls many))
contains err.txt "marker 'disk2' is not on disk 2 (many/disk10)" "the disks in the order of their names"
mkdir gap
cp -a many/disk1 many/disk2 many/disk4 gap/
expect 1 "a set's folder with a disk missing" -- "${TPK[@]}" verify --capacity 8K gap
contains err.txt "gap: holds disk2 and disk4, but no disk3" "a set's folder with a disk missing"
# A disk's own folder holds its manifest disk1, a file: it is a disk, not a set.
"${TPK[@]}" disks --programs programs one-item single >/dev/null 2>&1 || fail "the one-disk set"
expect 0 "verify the one disk itself" -- "${TPK[@]}" verify single/disk1
expect 0 "verify the one disk's set folder" -- "${TPK[@]}" verify single
if [ "${TPK_IMAGES:-0}" = 1 ] && command -v mformat >/dev/null; then
  expect 0 "eleven images" -- "${TPK[@]}" disks --programs programs --capacity 8K --images eleven imgs
  for d in $(seq 1 11); do rm -r "imgs/disk$d"; done
  expect 0 "verify a set's folder of images" -- "${TPK[@]}" verify imgs
  contains out.txt "the set will install: 11 disks, 22 items" "verify a set's folder of images"
fi
# The same rule for the scripts that install a set: --list-disks prints the disks a check reads.
# Names that are no disk's by the rule (a leading zero, anything after the number) are no disks:
# sorted as versions they would come first.
cp -a many strays
mkdir strays/disk01 strays/disk02 strays/disk3x
numbered() { local n; for n in $(seq "$2" "$3"); do printf '%s%sdisk%s%s\n' "$1" "$SEP" "$n" "${4:-}"; done; } # SET FROM TO [TAIL]
# label | arguments | exit code | standard output (printf), or what standard error holds
while IFS='|' read -r label arguments code says; do
  [ -z "$label" ] && continue
  eval "set -- $arguments"
  expect "$code" "--list-disks: $label" -- "${TPK[@]}" verify --list-disks "$@"
  if [ "$code" = 0 ]; then
    printf "$says" | cmp -s - <(tr -d '\r' <out.txt) || fail "--list-disks: $label: printed $(cat out.txt)"
  else
    contains err.txt "$says" "--list-disks: $label"
    [ -s out.txt ] && fail "--list-disks: $label: a failure printed disks: $(cat out.txt)"
  fi
done <<EOF
a set's folder, disk10 after disk9|many|0|$(numbered many 1 11 | sed 's/$/\\n/' | tr -d '\n')
stray names beside the disks|strays|0|$(numbered strays 1 11 | sed 's/$/\\n/' | tr -d '\n')
a disk missing|gap|1|gap: holds disk2 and disk4, but no disk3
a set of one disk|single|0|single${SEP}disk1\n
a disk itself|single/disk1|0|single/disk1\n
disks as given, in their order|single/disk1 many/disk10|0|single/disk1\nmany/disk10\n
no disk|single/disk1 nothere|1|nothere: neither a disk folder nor a floppy image (.img)
EOF
expect 2 "--list-disks with another option" -- "${TPK[@]}" verify --list-disks -v many
contains err.txt "--list-disks takes no other option" "--list-disks with another option"
if [ "${TPK_IMAGES:-0}" = 1 ] && command -v mformat >/dev/null; then
  expect 0 "--list-disks: a set's folder of images" -- "${TPK[@]}" verify --list-disks imgs
  numbered imgs 1 11 .img | cmp -s - out.txt || fail "--list-disks of images: $(cat out.txt)"
fi

# --- machine-readable output ------------------------------------------------------------------------
expect 0 "list --format tsv" -- "${TPK[@]}" list --format tsv p.tpk
printf 'size\ttime\tname\n11\t2001-09-09T01:46:40Z\ta.txt\n3000\t2004-11-09T11:33:20Z\tb.bin\n' >want.txt
tr -d '\r' <out.txt | cmp -s - want.txt || fail "list --format tsv: $(cat out.txt)"
expect 0 "verify --format tsv" -- "${TPK[@]}" verify --format=tsv single
tr -d '\r' <out.txt >tsv.txt
[ "$(head -1 tsv.txt)" = "$(printf 'record\tdisk\titem\tkind\ttarget\twhere\ttext')" ] || fail "verify tsv header: $(head -1 tsv.txt)"
grep -qxF "$(printf 'route\t1\ta.txt\tfile\tconfig\t\t')" tsv.txt || fail "verify tsv: no row of a.txt: $(cat tsv.txt)"
[ -s err.txt ] && fail "verify --format tsv of a good set wrote to standard error: $(cat err.txt)"
cp -a single broken
rm broken/disk1/a.txt
expect 1 "verify --format tsv of a broken set" -- "${TPK[@]}" verify --format tsv broken
tr -d '\r' <out.txt | grep -qF "$(printf "problem\t1\ta.txt\t\t\tbroken%sdisk1%sdisk1:1\t'a.txt' is not on disk 1" "$SEP" "$SEP")" ||
  fail "verify tsv: no problem record: $(cat out.txt)"
contains err.txt "the set will not install" "verify tsv of a broken set"
[ "$(wc -l <err.txt)" = 1 ] || fail "verify --format tsv wrote more than its last line to standard error: $(cat err.txt)"

# --- named members ------------------------------------------------------------------------------------
# label | arguments | what the destination x3 then holds
while IFS='|' read -r label arguments holds; do
  [ -z "$label" ] && continue
  rm -rf x3
  eval "set -- $arguments"
  expect 0 "$label" -- "${TPK[@]}" extract "$@"
  [ "$(cd x3 2>/dev/null && find . -type f | sort | tr '\n' ' ')" = "$holds" ] ||
    fail "$label: x3 holds $(find x3 -type f 2>/dev/null | tr '\n' ' '), expected $holds"
done <<'EOF'
a member after the destination|p.tpk x3 b.bin|./b.bin 
two, in another case|p.tpk x3 B.BIN A.txt|./a.txt ./b.bin 
with -m|-m a.txt p.tpk x3|./a.txt 
by its stored path under -T|-T t.tpk x3 'sub\b.bin'|./sub/b.bin 
by its last part under -T|t.tpk x3 -T b.bin|./sub/b.bin 
EOF
rm -rf x3
expect 0 "a named member keeps bytes and time" -- "${TPK[@]}" extract p.tpk x3 b.bin
cmp -s x3/b.bin sub/b.bin || fail "the named member b.bin differs"
[ "$(stat -c %Y x3/b.bin)" = 1100000000 ] || fail "the named member lost its time"
contains err.txt "decompressing <x3${SEP}b.bin>" "the named member's line"
# The whole stream is decoded and checked: damage after the named member is still found, and the
# member it hits is not left.
cp p.tpk damaged.tpk
offset=$(od -An -tu4 -j5 -N4 damaged.tpk | tr -d ' ')
printf '\x55' | dd of=damaged.tpk bs=1 seek=$((offset - 8)) conv=notrunc status=none
rm -rf x3
expect 1 "a damaged member by name" -- "${TPK[@]}" extract damaged.tpk x3 b.bin
contains err.txt "damaged" "a damaged member by name"
[ -e x3/b.bin ] && fail "a damaged member named was left"
# Named members are written by the installer's own writer and dated by its one rule: by name and
# whole, the same exit code, words and times. The package has no checksums, so that its directory
# can be patched: a.txt's entry of 25 bytes at the directory's offset, then b.bin's; in an entry the
# stamp flag at 0, the write time at 11, the access time at 15.
"${TPK[@]}" create --no-checksums plain.tpk a.txt sub/b.bin >/dev/null 2>&1 || fail "the package to patch"
directory=$(od -An -tu4 -j5 -N4 plain.tpk | tr -d ' ')
# label | offset in the directory | bytes written there | exit code | standard error holds | then
while IFS='|' read -r label at bytes code says then; do
  [ -z "$label" ] && continue
  cp plain.tpk dated.tpk
  printf "$bytes" | dd of=dated.tpk bs=1 seek=$((directory + at)) conv=notrunc status=none
  for how in whole "by name"; do
    rm -rf xd
    if [ "$how" = whole ]; then set -- dated.tpk xd; else set -- dated.tpk xd a.txt b.bin; fi
    expect "$code" "$label ($how)" -- "${TPK[@]}" extract "$@"
    contains err.txt "${says//\{SEP\}/$SEP}" "$label ($how)"
    eval "$then" || fail "$label ($how): then $then: a.txt $(stat -c %Y xd/a.txt), b.bin $(stat -c %Y xd/b.bin)"
  done
done <<'EOF'
b.bin written before 1970|36|\xff\xff\xff\xff|1|Error setting date of file xd{SEP}b.bin|[ "$(stat -c %Y xd/a.txt)" = 1000000000 ]
b.bin read before 1970|40|\x9c\xff\xff\xff|1|Error setting date of file xd{SEP}b.bin|cmp -s xd/b.bin sub/b.bin
a.txt without a stamp: the warning, and no later member dated|0|\x00|0|Warning: time and date not set|[ "$(stat -c %Y xd/b.bin)" != 1100000000 ]
EOF

# --- symbolic links and devices (natively: Wine shows a link as its target) ------------------------------
if [ "$native" = 1 ]; then
  printf 'their bytes\n' >target.tpk
  ln -s target.tpk link.tpk
  expect 0 "create through a link" -- "${TPK[@]}" create link.tpk a.txt
  [ -L link.tpk ] || fail "create replaced the link with a file"
  expect 0 "the link's target is the package" -- "${TPK[@]}" list target.tpk
  contains out.txt "a.txt" "create through a link"
  ls | grep -q partial && fail "create through a link left a partial file"
  ln -s nowhere.tpk dangling.tpk
  expect 1 "create onto a link to nothing" -- "${TPK[@]}" create dangling.tpk a.txt
  contains err.txt "dangling.tpk: a symbolic link to nothing" "create onto a link to nothing"
  [ -e nowhere.tpk ] && fail "create wrote through a link to nothing"
  expect 1 "create onto a device" -- "${TPK[@]}" create /dev/null a.txt
  contains err.txt "/dev/null: not a regular file" "create onto a device"

  # extract never writes through a link: one in a member's place, or a folder on the way under -T.
  printf 'keep\n' >precious
  mkdir -p x4/elsewhere
  ln -s ../precious x4/a.txt
  expect 1 "extract onto a link" -- "${TPK[@]}" extract p.tpk x4
  contains err.txt "x4/a.txt: a symbolic link; tpk extract writes no member through a link" "extract onto a link"
  [ "$(cat precious)" = keep ] || fail "extract wrote through the link"
  [ -e x4/b.bin ] && fail "a refused extract wrote b.bin"
  mkdir x5
  ln -s ../x4/elsewhere x5/sub
  expect 1 "extract -T through a linked folder" -- "${TPK[@]}" extract -T t.tpk x5
  contains err.txt "x5/sub: a symbolic link" "extract -T through a linked folder"
  [ -z "$(ls x4/elsewhere)" ] || fail "extract -T wrote through the linked folder"
  mkdir x6
  ln -s /dev/null x6/b.bin
  expect 1 "extract onto a link to a device" -- "${TPK[@]}" extract p.tpk x6 b.bin
  contains err.txt "a symbolic link" "extract onto a link to a device"
  expect 0 "a named member beside the link" -- "${TPK[@]}" extract p.tpk x6 a.txt
  cmp -s x6/a.txt a.txt || fail "the member beside a link"

  # disks replaces its OUTDIR as a whole: a link there is refused, the folder it points to untouched.
  mkdir real-set
  ln -s real-set linked-set
  expect 1 "disks into a link" -- "${TPK[@]}" disks --programs programs one-item linked-set
  contains err.txt "linked-set: a symbolic link" "disks into a link"
  [ -L linked-set ] && [ -z "$(ls real-set)" ] || fail "disks replaced the link or wrote into its folder"
fi

# --- an interrupt leaves no partial output (natively: signals) ---------------------------------------------
if [ "$native" = 1 ]; then
  # A FIFO as a FILE holds create inside the package until the signal comes. A background job has
  # SIGINT ignored, and tpk leaves an ignored signal so: env gives it its default back.
  for sig in TERM INT; do
    rm -f slow.tpk slow.tpk.partial fifo
    mkfifo fifo
    cp p.tpk slow.tpk
    env --default-signal="$sig" "${TPK[@]}" create slow.tpk a.txt fifo 2>err.txt &
    pid=$!
    exec 3<>fifo # a writer that never blocks: create reads what comes and waits for more
    printf 'some bytes' >&3
    for _ in $(seq 100); do [ -s slow.tpk.partial ] && break; sleep 0.05; done
    [ -e slow.tpk.partial ] || fail "SIG$sig: create made no partial file to interrupt"
    kill -s "$sig" "$pid"
    wait "$pid"
    code=$?
    exec 3>&-
    [ "$code" = $((128 + $(kill -l "$sig"))) ] || fail "SIG$sig: create ended with $code, not as the signal ends it"
    [ -e slow.tpk.partial ] && fail "SIG$sig: create left slow.tpk.partial"
    cmp -s slow.tpk p.tpk || fail "SIG$sig: the interrupted create changed the package it would replace"
  done
  # What the FIFO gave is stored, when it ends.
  rm -f fifo piped.tpk
  mkfifo fifo
  printf 'piped bytes' >fifo &
  expect 0 "create from a FIFO" -- "${TPK[@]}" create piped.tpk fifo
  wait
  rm -rf x8
  "${TPK[@]}" extract -q piped.tpk x8 >/dev/null 2>&1
  [ "$(cat x8/fifo 2>/dev/null)" = "piped bytes" ] || fail "create from a FIFO stored $(cat x8/fifo 2>/dev/null)"

  # A member large enough to be mid-way when the signal comes: the members before it stay, it goes.
  head -c 200000000 /dev/zero >zeros.bin
  "${TPK[@]}" create large.tpk a.txt zeros.bin >/dev/null 2>&1 || fail "the large package"
  rm -f zeros.bin
  interrupted=0
  for try in 1 2 3; do
    rm -rf x7
    "${TPK[@]}" extract -q large.tpk x7 2>err.txt &
    pid=$!
    for _ in $(seq 2000); do [ -s x7/zeros.bin ] && break; sleep 0.001; done
    kill -s TERM "$pid" 2>/dev/null
    wait "$pid"
    code=$?
    [ "$code" = 143 ] || continue
    interrupted=1
    cmp -s x7/a.txt a.txt || fail "an interrupted extract removed the member it had finished"
    [ -e x7/zeros.bin ] && fail "an interrupted extract left the member it was writing ($(stat -c %s x7/zeros.bin) bytes)"
    break
  done
  [ "$interrupted" = 1 ] || fail "extract of 200 MB ended before a signal could interrupt it (exit code $code)"
  rm -f large.tpk
fi

# --- a set that tpk disks builds is a set that tpk verify accepts --------------------------------------------
# label | the layout (printf) | disks' exit code | what disks and verify say on standard error
while IFS='|' read -r label layout code finding; do
  [ -z "$label" ] && continue
  printf "$layout" >checked
  rm -rf built
  expect "$code" "disks: $label" -- "${TPK[@]}" disks --programs programs --capacity 16K checked built
  [ -n "$finding" ] && contains err.txt "$finding" "disks: $label"
  cp err.txt disks-err.txt
  if [ "$code" = 0 ]; then
    expect 0 "verify: $label" -- "${TPK[@]}" verify --capacity 16K built
    [ -n "$finding" ] && contains err.txt "$finding" "verify: $label"
  else
    [ -e built ] || [ -e built.partial ] && fail "disks: $label: a refused set was written"
    contains disks-err.txt "the set would not install; nothing was written" "disks: $label"
  fi
done <<'EOF'
macros.tpk with its kit|file tw.exe\npackage macros.tpk\n  kit/twapi.h\n  kit/rc.h\n  kit/simple.c\n  kit/simple.def\n|0|
macros.tpk without simple.def|file tw.exe\npackage macros.tpk\n  kit/twapi.h\n  kit/rc.h\n  kit/simple.c\n|1|after 'macros.tpk' the installer moves simple.def out of the macro directory, but no item before puts it there
misc2.tpk with its kit|file tw.exe\npackage misc2.tpk\n  kit/dllmain.obj\n  kit/twapi.lib\n  kit/makefile\n|0|
misc2.tpk without its makefile|file tw.exe\npackage misc2.tpk\n  kit/dllmain.obj\n  kit/twapi.lib\n|1|the installer moves makefile out of the config directory
two packages' members on one path|file tw.exe\npackage exe.tpk\n  a.txt as notes.txt\npackage tarn.tpk\n  sub/b.bin as NOTES.TXT\n|0|member 'notes.txt' of 'exe.tpk' and member 'NOTES.TXT' of 'tarn.tpk' are both installed as c:\tarn\win\NOTES.TXT: the later replaces the earlier
a plain file and a member on one path|file tw.exe\nfile a.txt as readme.txt\npackage other.tpk\n  sub/b.bin as readme.txt\n|0|'readme.txt' and member 'readme.txt' of 'other.tpk' are both installed as c:\tarn\readme.txt
one name for two directories is no clash|file tw.exe\nfile a.txt as tarn.ini\npackage other.tpk\n  sub/b.bin as tarn.ini\n|0|
EOF
# The last row: tarn.ini as a plain item goes to the program directory, as a member of other.tpk to
# the config directory.
grep -q "both installed" err.txt disks-err.txt && fail "tarn.ini in two directories was taken for a clash"

# Two members of one package are one name in the layout, which refuses them; a package made by
# hand may hold them below two directories, which the installer drops.
mkdir -p one two
printf '1' >one/x.txt
printf '2' >two/X.txt
cp -a single twice
"${TPK[@]}" create -T twice/disk1/other.tpk one/x.txt two/X.txt >/dev/null 2>&1 || fail "the package of two x.txt"
printf 'other.tpk\r\n' >>twice/disk1/disk1
rm twice/disk1/tpksums.1
expect 0 "verify: two members of one package on one path" -- "${TPK[@]}" verify twice
contains err.txt "member 'one\x.txt' of 'other.tpk' and member 'two\X.txt' of 'other.tpk' are both installed as c:\tarn\X.txt: the later replaces the earlier" "two members of one package on one path"

# --- the habits of archive tools: "-", words for what is no package, short usage errors ------------------
tpk() { "${TPK[@]}" "$@"; }
printf 'not a package' >text.tpk
: >empty.tpk
gzip -c a.txt >gzip.tpk
compress -c a.txt >compress.tpk
mkdir -p spool
# label ^ a shell line (tpk is the command under test) ^ exit code ^ standard output holds ^ standard error holds ^ then
while IFS='^' read -r label run code out err then; do
  [ -z "$label" ] && continue
  rm -rf xs ./-
  # Natively the temporary folder is TMPDIR, which must be left empty; tpk.exe's is Wine's own.
  spool=()
  [ "$native" = 1 ] && spool=(env TMPDIR="$work/spool")
  expect "$code" "$label" -- "${spool[@]}" bash -c "$(declare -f tpk); TPK=(${TPK[*]@Q}); $run"
  [ -n "$out" ] && contains out.txt "$out" "$label"
  [ -n "$err" ] && contains err.txt "$err" "$label"
  [ -e ./- ] && fail "$label: wrote a file named -"
  [ -n "$(ls spool)" ] && fail "$label: left $(ls spool) in the temporary folder"
  if [ -n "$then" ] && ! eval "$then"; then fail "$label: then $then"; fi
done <<'ROWS'
create - writes the package to standard output^tpk create - a.txt sub/b.bin >piped.tpk^0^^^[ "$(tpk list --format tsv piped.tpk)" = "$(tpk list --format tsv p.tpk)" ] && tpk test -q piped.tpk
list - reads a pipe^cat p.tpk | tpk list -^0^b.bin^^
test - reads a pipe^cat p.tpk | tpk test -^0^standard input: ok, 2 members, 3011 bytes, checksums match^^
extract - reads a pipe^cat t.tpk | tpk extract -T - xs^0^^^cmp -s xs/sub/b.bin sub/b.bin && [ "$(stat -c %Y xs/sub/b.bin)" = 1100000000 ]
create - into extract -^tpk create - a.txt | tpk extract - xs^0^^^cmp -s xs/a.txt a.txt
test - among packages^tpk test p.tpk - <t.tpk^0^standard input: ok^^
standard input twice^tpk test - - <p.tpk^2^^standard input can be read as one PACKAGE only^
list - of what is no package^tpk list - <text.tpk^1^^tpk list: standard input: not a tpk package: a text^
ROWS

# Each of them, to list, test and extract: "not a tpk package", not the installer's words.
# file | what tpk says it is
while IFS='|' read -r file what; do
  for command in list test extract; do
    rm -rf xs
    set -- "$command" "$file"
    [ "$command" = extract ] && set -- "$@" xs
    expect 1 "$command $file" -- "${TPK[@]}" "$@"
    contains err.txt "$file: not a tpk package: $what" "$command $file"
    grep -qE 'Incorrect version|Error reading file' err.txt && fail "$command $file: the installer's words: $(cat err.txt)"
    [ -e xs ] && fail "$command $file: made its destination"
  done
done <<'ROWS'
empty.tpk|the file is empty
text.tpk|a text
gzip.tpk|a gzip file
compress.tpk|the directory its header names at byte
ROWS

# A usage error is one line and where the help is, not the whole summary.
# label | tpk arguments | the line after the error
while IFS='|' read -r label arguments try; do
  [ -z "$label" ] && continue
  eval "set -- $arguments"
  expect 2 "$label" -- "${TPK[@]}" "$@"
  [ "$(tr -d '\r' <err.txt | tail -1)" = "$try" ] || fail "$label: ends $(tail -1 err.txt), not $try"
  [ "$(wc -l <err.txt)" = 2 ] || fail "$label: more than the error and the hint: $(cat err.txt)"
done <<'ROWS'
list without a package|list|Try 'tpk list --help'.
test without a package|test|Try 'tpk test --help'.
extract with an unknown option|extract -X p.tpk|Try 'tpk extract --help'.
create with a file only|create new.tpk|Try 'tpk create --help'.
disks with one operand|disks one-item|Try 'tpk disks --help'.
verify with a bad format|verify --format csv single|Try 'tpk verify --help'.
no command|""|Try 'tpk --help'.
an unknown command|pack p.tpk|Try 'tpk --help'.
ROWS
expect 2 "no command at all" -- "${TPK[@]}"
contains err.txt "Try 'tpk --help'." "no command at all"

printf 'keep' >dest-file
expect 1 "extract into a file" -- "${TPK[@]}" extract p.tpk dest-file
contains err.txt "dest-file: DEST is not a folder" "extract into a file"
[ "$(cat dest-file)" = keep ] || fail "extract into a file changed it"
grep -q decompressing err.txt && fail "extract into a file began a member: $(cat err.txt)"

# --- counts in words, tab-separated test, --strict, layout lines, advice ---------------------------------
"${TPK[@]}" create one.tpk a.txt >/dev/null 2>&1 || fail "the package of one member"
printf 'file tw.exe\npackage exe.tpk\n  a.txt\n' >one-member
"${TPK[@]}" disks --programs programs one-member onemember >/dev/null 2>&1 || fail "the set of a package of one member"
cp -a single short-set
printf 'a.txt\r\n*\r\ndisk2\r\nb.bin\r\n' >short-set/disk1/disk1
rm -f short-set/disk1/tpksums.1
# label | tpk arguments | exit code | a line of standard output or error matches (extended regex)
while IFS='|' read -r label arguments code says; do
  [ -z "$label" ] && continue
  eval "set -- $arguments"
  expect "$code" "$label" -- "${TPK[@]}" "$@"
  cat out.txt err.txt | tr -d '\r' | grep -qE -- "$says" || fail "$label: no line matches $says: $(cat out.txt err.txt)"
done <<'ROWS'
test of one member|test one.tpk|0|one\.tpk: ok, 1 member, 11 bytes, checksums match
verify of a package of one member|verify onemember|0|exe\.tpk +package +install +1 member$
one disk given where two are asked for|verify short-set|1|but only 1 disk was given
ROWS

expect 1 "test --format tsv" -- "${TPK[@]}" test --format tsv p.tpk empty.tpk
printf 'package\tresult\tmembers\tbytes\ttext\np.tpk\tok\t2\t3011\tchecksums match\nempty.tpk\tfaulty\t\t\tnot a tpk package: the file is empty\n' >want.txt
tr -d '\r' <out.txt | cmp -s - want.txt || fail "test --format tsv: $(cat out.txt)"
[ "$(tr -d '\r' <err.txt)" = "tpk test: 1 of 2 packages faulty or damaged" ] || fail "test --format tsv: stderr $(cat err.txt)"

# A warning fails a build with --strict, and nothing is written; its finding names the layout's line.
printf 'file tw.exe\nfile a.txt as readme.txt\npackage other.tpk\n  sub/b.bin as readme.txt\n' >clash
for strict in "" --strict; do
  rm -rf clashed
  # shellcheck disable=SC2086
  expect "$([ -n "$strict" ] && echo 1 || echo 0)" "disks $strict with a warning" -- \
    "${TPK[@]}" disks $strict --programs programs clash clashed
  contains err.txt "warning: clash:3: 'readme.txt' and member 'readme.txt' of 'other.tpk' are both installed as c:\tarn\readme.txt: the later replaces the earlier (clashed${SEP}disk1${SEP}other.tpk)" "disks $strict: the layout line"
  if [ -n "$strict" ]; then
    contains err.txt "1 warning and --strict: nothing was written" "disks --strict"
    [ -e clashed ] && fail "disks --strict wrote a set with a warning"
  fi
done
"${TPK[@]}" disks --programs programs clash clashed >/dev/null 2>&1 || fail "the set with a warning"
for strict in "" --strict; do
  expect "$([ -n "$strict" ] && echo 1 || echo 0)" "verify $strict of a set with a warning" -- "${TPK[@]}" verify $strict clashed
done
contains err.txt "1 warning and --strict: the set will install, but is not accepted" "verify --strict"
expect 0 "verify --strict of a set without warnings" -- "${TPK[@]}" verify --strict single
rm -rf clashed2
expect 0 "disks --format tsv" -- "${TPK[@]}" disks --format tsv --programs programs clash clashed2
tr -d '\r' <out.txt >tsv.txt
grep -qF "$(printf 'warning\t1\tother.tpk\t\t\tclash:3\t')" tsv.txt || fail "disks tsv: no warning of other.tpk at clash:3: $(cat tsv.txt)"
grep -qE "^disk$(printf '\t')1$(printf '\t')" tsv.txt || fail "disks tsv: no record of disk 1: $(cat tsv.txt)"
grep -qxF "$(printf 'route\t1\treadme.txt\tfile\tconfig\t\t')" tsv.txt || fail "disks tsv: no route of readme.txt: $(cat tsv.txt)"
[ -s err.txt ] && fail "disks --format tsv of a good set wrote to standard error: $(cat err.txt)"

# Messages that say what to do.
make_text 20000 big.bin
make_noise 50000 noise.bin
printf 'file tw.exe\nfile big.bin\n' >too-big
printf 'file tw.exe\npackage noise.tpk\n  noise.bin\n' >noisy
printf 'file tw.exe\n' >crowded
mkdir -p small
for i in $(seq 1 1001); do : >"small/f$i"; printf 'file small/f%s\n' "$i" >>crowded; done
# label | tpk arguments | exit code | standard error holds
while IFS='|' read -r label arguments code says; do
  [ -z "$label" ] && continue
  rm -rf adv adv.tpk
  eval "set -- $arguments"
  expect "$code" "$label" -- "${TPK[@]}" "$@"
  contains err.txt "$says" "$label"
done <<'ROWS'
a file too big for any disk: what to do|disks --programs programs --capacity 16K too-big adv|1|; put it into a package, or use larger disks
a manifest over 1,000 lines|disks --programs programs crowded adv|1|the installer reads at most 1000: put the small files into a package
a package larger than its files: create|create adv.tpk noise.bin|0|tpk create: warning: adv.tpk: the package takes
a package larger than its files: create says why|create adv.tpk noise.bin|0|more than its files' 50,000: they do not compress
a package larger than its files: disks names its line|disks --programs programs noisy adv|0|warning: noisy:2: 'noise.tpk': the package takes
ROWS
expect 0 "a package of text is no warning" -- "${TPK[@]}" create adv.tpk big.bin
grep -q warning err.txt && fail "create warned of a package smaller than its files: $(cat err.txt)"
if [ "$native" = 1 ]; then # tpk.exe takes a backslash for the separator it is on Windows
  printf 'file tw.exe\nfile sub\\b.bin\n' >backslash
  expect 1 "a backslash in a layout's path" -- "${TPK[@]}" disks --programs programs backslash adv
  contains err.txt "backslash:2: 'sub\\b.bin': a backslash separates no folders here; write the folder with / (sub/b.bin)" "a backslash"
fi

# --- the routing table: the same in tpk disks --help and the README ---------------------------------------
expect 0 "disks --help" -- "${TPK[@]}" disks --help
tr -d '\r' <out.txt | sed -n '/^Where the installer puts an item/,$p' >help-table.txt
sed -n '/^Where the installer puts an item/,/^  anything else/p' "$readme" >readme-table.txt
[ -s help-table.txt ] || fail "tpk disks --help has no routing table"
cmp -s help-table.txt readme-table.txt || fail "the README's routing table differs from tpk disks --help: $(diff help-table.txt readme-table.txt | head -8)"

finish
