#!/usr/bin/env bash
# A run of one byte long enough to make strings longer than the decoder's stack: the encoder must
# stop its strings there, so that its own package extracts, and gzip still reads the stream.
#   long_run.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

head -c 200000000 /dev/zero >zeros
expect 0 "create" -- "${TPK[@]}" create zeros.tpk zeros
expect 0 "test" -- "${TPK[@]}" test zeros.tpk
contains out.txt "ok, 1 member, 200000000 bytes" "test"
z_from_package zeros.tpk zeros.Z
gzip -dc <zeros.Z | cmp -s - zeros || fail "gzip -dc of the long run"
finish
