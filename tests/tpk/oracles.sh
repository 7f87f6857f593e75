#!/usr/bin/env bash
# The format against programs that are not ours: streams of Debian's compress (10 to 15 bits) moved
# into packages extract to the original bytes, and the code stream of every package tpk writes
# (9 to 16 bits) decodes with gzip -dc and, from 10 bits, with compress -d. The data passes every
# width change and, through noise after text, a CLEAR.
#   oracles.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

make_text 700000 text
make_noise 200000 noise
cat text noise text >mixed
size=$(stat -c %s mixed)

for bits in 10 11 12 13 14 15; do
  compress -b "$bits" -c mixed >mixed.Z
  package_from_z mixed.Z from-compress.tpk "dir\\mixed" "$size" 1000000000
  rm -rf out && mkdir out
  expect 0 "extract a compress -b $bits stream" -- "${TPK[@]}" extract from-compress.tpk out
  cmp -s out/mixed mixed || fail "compress -b $bits: extracted bytes differ"
  [ "$(stat -c %Y out/mixed)" = 1000000000 ] || fail "compress -b $bits: time not set"
done

head -c 1 mixed >one
head -c 300001 mixed | tail -c 300000 >part1
tail -c +300002 mixed >part2
cat one part1 part2 >all
for bits in 9 10 11 12 13 14 15 16; do
  expect 0 "create -b $bits" -- "${TPK[@]}" create -b "$bits" c.tpk one part1 part2
  z_from_package c.tpk c.Z
  gzip -dc <c.Z 2>gzip.err | cmp -s - all || fail "gzip -dc of a $bits-bit package: $(cat gzip.err)"
  if [ "$bits" -ge 10 ]; then
    compress -d -c <c.Z 2>compress.err | cmp -s - all || fail "compress -d of a $bits-bit package: $(cat compress.err)"
  fi
  expect 0 "test -b $bits" -- "${TPK[@]}" test c.tpk
  rm -rf out && mkdir out
  expect 0 "extract -b $bits" -- "${TPK[@]}" extract c.tpk out
  for f in one part1 part2; do
    cmp -s "out/$f" "$f" || fail "$bits bits: $f differs after the round trip"
  done
done

# The smallest streams: one code, and one chunk of a few.
for input in x abc; do
  printf '%s' "$input" >small
  expect 0 "create '$input'" -- "${TPK[@]}" create small.tpk small
  z_from_package small.tpk small.Z
  [ "$(gzip -dc <small.Z)" = "$input" ] || fail "gzip -dc of the package of '$input'"
done

finish
