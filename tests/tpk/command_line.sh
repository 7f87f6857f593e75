#!/usr/bin/env bash
# tpk's command line: usage and exit codes, create/list/test/extract with times and -T trees, bad
# input that must leave no package behind, faulty packages, and the progress line.
#   command_line.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# --- usage -------------------------------------------------------------------------------------
expect 2 "no command" -- "${TPK[@]}"
expect 2 "unknown command" -- "${TPK[@]}" frobnicate
expect 0 "--help" -- "${TPK[@]}" --help
contains out.txt "tpk create" "--help"
expect 0 "--version" -- "${TPK[@]}" --version
contains out.txt "tpk 1." "--version"
for cmd in list test extract create disks verify; do
  expect 0 "$cmd --help" -- "${TPK[@]}" "$cmd" --help
  contains out.txt "usage: tpk $cmd" "$cmd --help"
  expect 0 "$cmd --version" -- "${TPK[@]}" "$cmd" --version
done
expect 2 "list without package" -- "${TPK[@]}" list
expect 2 "test without package" -- "${TPK[@]}" test
expect 2 "extract without package" -- "${TPK[@]}" extract
expect 2 "create without files" -- "${TPK[@]}" create p.tpk
expect 2 "create with an unknown option" -- "${TPK[@]}" create -q p.tpk a
expect 2 "create -b without a value" -- "${TPK[@]}" create -b

# --- create, list, test, extract ------------------------------------------------------------------
mkdir -p sub
printf 'first file\n' >a.txt
make_text 3000 sub/b.bin
: >e
touch -d @1000000000 a.txt
touch -d @1100000000 sub/b.bin
touch -d @1200000000 e
expect 0 "create" -- "${TPK[@]}" create p.tpk a.txt sub/b.bin e
[ -s err.txt ] && fail "create wrote to a standard error that is no terminal: $(cat err.txt)"
expect 0 "list" -- "${TPK[@]}" list p.tpk
printf '%10d  %s  %s\n' 11 "2001-09-09 01:46:40" a.txt 3000 "2004-11-09 11:33:20" b.bin 0 "2008-01-10 21:20:00" e >want.txt
# Windows ends lines with CR LF.
tr -d '\r' <out.txt | cmp -s - want.txt || fail "list: got $(cat out.txt)"
expect 0 "test" -- "${TPK[@]}" test p.tpk
contains out.txt "p.tpk: ok, 3 members, 3011 bytes" "test"
mkdir out
expect 0 "extract" -- "${TPK[@]}" extract p.tpk out
contains err.txt "decompressing <out${SEP}a.txt>" "extract status"
cmp -s out/a.txt a.txt || fail "extract: a.txt differs"
cmp -s out/b.bin sub/b.bin || fail "extract: b.bin differs"
[ -f out/e ] && [ ! -s out/e ] || fail "extract: the trailing empty member is missing"
for f in a.txt:1000000000 b.bin:1100000000 e:1200000000; do
  [ "$(stat -c %Y "out/${f%%:*}")" = "${f##*:}" ] || fail "extract: time of ${f%%:*} is $(stat -c %Y "out/${f%%:*}")"
done
expect 0 "extract into a destination that is not there yet" -- "${TPK[@]}" extract p.tpk new/deeper
cmp -s new/deeper/b.bin sub/b.bin || fail "extract into new/deeper: b.bin differs"
expect 0 "extract -N" -- "${TPK[@]}" extract -N p.tpk out
[ "$(stat -c %Y out/a.txt)" = 1000000000 ] && fail "extract -N set the time"

# -T: relative paths with backslashes, directories created below the destination.
expect 0 "create -T" -- "${TPK[@]}" create -T t.tpk ./sub//b.bin a.txt
expect 0 "list -T" -- "${TPK[@]}" list t.tpk
contains out.txt '  sub\b.bin' "list -T"
mkdir tree
expect 0 "extract -T" -- "${TPK[@]}" extract -T t.tpk tree
cmp -s tree/sub/b.bin sub/b.bin || fail "extract -T: sub/b.bin differs"

# --- bad input leaves no package ------------------------------------------------------------------
cp p.tpk keep.tpk
expect 1 "missing file" -- "${TPK[@]}" create p.tpk a.txt missing.txt
contains err.txt "missing.txt" "missing file"
cmp -s p.tpk keep.tpk || fail "a failed create changed the existing package"
expect 1 "missing file, new package" -- "${TPK[@]}" create new.tpk a.txt missing.txt
[ -e new.tpk ] && fail "a failed create left new.tpk"
ls | grep -q partial && fail "a failed create left a partial file"
for bits in 8 17 x; do
  expect 2 "-b $bits" -- "${TPK[@]}" create -b "$bits" new.tpk a.txt
  contains err.txt "bits must be 9 to 16" "-b $bits"
done
expect 1 "a directory as a file" -- "${TPK[@]}" create new.tpk sub
long=$(printf 'd%.0s' $(seq 200))/$(printf 'f%.0s' $(seq 60))
mkdir -p "${long%/*}" && : >"$long"
expect 1 "stored name over 255 characters" -- "${TPK[@]}" create -T new.tpk "$long"
contains err.txt "longer than 255 characters" "long name"
expect 1 "-T with .." -- "${TPK[@]}" create -T new.tpk ../escape
expect 1 "-T with an absolute path" -- "${TPK[@]}" create -T new.tpk /etc/hostname
[ -e new.tpk ] && fail "a refused create left new.tpk"
# Names only like those the installer never writes are files (the refusals: bad_inputs.sh).
for f in com10 console.txt tusrmods.e 'tusrmods.$$.txt' conin.txt; do printf 'x' >"$f"; done
expect 0 "names like a device's" -- "${TPK[@]}" create like.tpk com10 console.txt tusrmods.e 'tusrmods.$$.txt' conin.txt
expect 0 "names like a device's: list" -- "${TPK[@]}" list like.tpk
[ "$(tr -d '\r' <out.txt | awk '{print $NF}' | tr '\n' ' ')" = 'com10 console.txt tusrmods.e tusrmods.$$.txt conin.txt ' ] ||
  fail "names like a device's: stored as $(tr '\n' ' ' <out.txt)"

# --- faulty packages ----------------------------------------------------------------------------
expect 1 "extract a missing package" -- "${TPK[@]}" extract missing.tpk out
contains err.txt "tpk extract: The package missing.tpk is not there." "extract missing"
expect 2 "extract -X" -- "${TPK[@]}" extract -X p.tpk out
contains err.txt "extract: unknown option -X" "extract -X"
printf 'not a package' >bad.tpk
for cmd in list test; do
  expect 1 "$cmd bad magic" -- "${TPK[@]}" "$cmd" bad.tpk
  contains err.txt "bad.tpk: not a tpk package: a text" "$cmd bad magic"
done
expect 1 "test one good, one bad" -- "${TPK[@]}" test p.tpk bad.tpk
contains out.txt "p.tpk: ok" "test good and bad"
# The structure's own checks, on a package without the checksums that would call these damage
# (checksums.sh): members that claim more than its stream holds.
expect 0 "create --no-checksums" -- "${TPK[@]}" create --no-checksums plain.tpk a.txt sub/b.bin e
offset=$(od -An -tu4 -j5 -N4 plain.tpk | tr -d ' ')
{ head -c "$offset" plain.tpk; printf "\\x01$(le32 99999)"; tail -c +$((offset + 6)) plain.tpk; } >short.tpk
expect 1 "test short stream" -- "${TPK[@]}" test short.tpk
contains err.txt "the code stream holds 3012 bytes, the members 102999" "test short stream"
# A package whose stream is cut into by garbage.
{ head -c 40 plain.tpk; printf '\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff'; tail -c +51 plain.tpk; } >corrupt.tpk
expect 1 "test corrupt stream" -- "${TPK[@]}" test corrupt.tpk
contains err.txt "corrupt" "test corrupt stream"

# --- the progress line appears on a terminal only (the host build; Wine hides the terminal) -------
if [ "${TPK_TERMINAL_CHECK:-0}" = 1 ]; then
  make_text 3000000 big.txt
  script -qec "$(printf '%q ' "${TPK[@]}") create big.tpk big.txt" /dev/null >tty.txt
  contains tty.txt "tpk create: 1 of 2 MiB" "progress on a terminal"
fi

finish
