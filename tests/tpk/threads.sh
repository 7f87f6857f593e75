#!/usr/bin/env bash
# tpk's threads. A long input is encoded in 4 MiB segments on several threads: the code stream must
# not depend on the number of threads (the packages are compared without their directories, whose
# access times each reading of the files may change), must extract to the files' bytes across
# members that straddle the cuts, an empty one among them, and must stay a stream that gzip reads.
# tpk extract writes large members behind the decoder: a write that fails is still reported.
#   threads.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seq 1 700000 >numbers      # 4.6 MB: the first cut falls inside it
: >empty
make_text 3000000 text     # the second cut falls inside it
seq 700000 -3 1 >tail      # and a last segment of its own
files=(numbers empty text tail)
cat "${files[@]}" >all
[ "$(stat -c %s all)" -gt $((8 << 20)) ] || fail "the input must reach a third segment"

for bits in 9 12 16; do
  for threads in 1 3 8; do
    expect 0 "create -b $bits -j $threads" -- "${TPK[@]}" create -b "$bits" -j "$threads" "t$threads.tpk" "${files[@]}"
  done
  expect 0 "create -b $bits" -- "${TPK[@]}" create -b "$bits" default.tpk "${files[@]}"
  for made in t1 t3 t8 default; do z_from_package "$made.tpk" "$made.Z"; done
  for other in t3 t8 default; do
    cmp -s t1.Z "$other.Z" || fail "$bits bits: $other.tpk has other codes than the package of one thread"
  done
  expect 0 "test, $bits bits" -- "${TPK[@]}" test t1.tpk
  contains out.txt "ok, 4 members" "test, $bits bits"
  rm -rf x && mkdir x
  expect 0 "extract, $bits bits" -- "${TPK[@]}" extract t1.tpk x
  for f in "${files[@]}"; do
    cmp -s "$f" "x/$f" || fail "$bits bits: $f comes back different"
  done
  gzip -dc <t1.Z | cmp -s - all || fail "$bits bits: gzip -dc does not read the segments as one stream"
done

# One segment or less is the stream of one encoder, whatever -j says.
head -c $((4 << 20)) all >one
expect 0 "create, one segment" -- "${TPK[@]}" create -j 1 one1.tpk one
expect 0 "create, one segment, 8 threads" -- "${TPK[@]}" create -j 8 one8.tpk one
z_from_package one1.tpk one1.Z
z_from_package one8.tpk one8.Z
cmp -s one1.Z one8.Z || fail "one segment: the thread count changed the codes"

# A member that cannot be written whole (the file size limit stands in for a full disk; natively
# only) fails the extraction as a plain write would, with the installer's words and the file
# named, and the cut file is removed.
if [ "$SEP" = / ]; then
  make_text 3000000 big
  printf 'after\n' >after
  expect 0 "create, for the failing write" -- "${TPK[@]}" create full.tpk big after
  rm -rf y && mkdir y
  (ulimit -f 1024 && trap '' XFSZ && exec "${TPK[@]}" extract full.tpk y) >out.txt 2>err.txt
  [ $? -eq 1 ] || fail "extract with a failing write: exit code is not 1"
  contains err.txt "Error writing to file y/big.  Could be out of disk space." "extract with a failing write"
  [ -e y/big ] && fail "extract with a failing write left the cut member"
  [ -e y/after ] && fail "extract with a failing write went on to the next member"
fi

for bad in 0 65 x; do
  expect 2 "create -j $bad" -- "${TPK[@]}" create -j "$bad" bad.tpk one
  contains err.txt "threads must be 1 to 64, not $bad" "create -j $bad"
done
finish
