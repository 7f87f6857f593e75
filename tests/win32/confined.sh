#!/usr/bin/env bash
# Runs the file system library's cases that a plain test prefix cannot host: a nearly full disk
# (a 64 KiB tmpfs mapped to drive T:) and permissions that hold for root too (the override
# capabilities dropped for the test and for a Wine server of its own). The run gets a prefix of
# its own that borrows drive_c from the test prefix, so it never meets the shared server.
# Everything it makes lives in one folder under the current directory and goes at the end.
#   tests/win32/confined.sh TEST_EXE [gtest arguments...]
# Exit code: the test program's; 77 when neither case could be set up.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../wine/env.sh"
source "$here/../wine/own_prefix.sh"
base=$WINEPREFIX
exe=$1
shift
if [ ! -f "$base/.tarn-ready" ]; then
  echo "confined: the prefix $base is not prepared (./run test prepares it)" >&2
  exit 125
fi

work=$(mktemp -d "$PWD/confined.XXXXXX") || exit 1
prefix=$work/prefix
fixture=$work/fixture
disk=$work/disk

cleanup() {
  own_prefix_stop "$prefix"
  if mountpoint -q "$disk" 2>/dev/null; then
    umount "$disk" 2>/dev/null || umount -l "$disk"
  fi
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

own_prefix_make "$prefix"

mkdir -p "$fixture/work" "$fixture/nowrite" "$fixture/noread"
echo a > "$fixture/noread/a.txt"
chmod 0555 "$fixture/nowrite"
chmod 0000 "$fixture/noread"
export TARN_CONFINED_DIR="Z:$(printf '%s' "$fixture" | tr / '\\')"

set_up=0
mkdir "$disk"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k,mode=0755 tarn-small-disk "$disk" 2>/dev/null; then
  ln -s "$disk" "$prefix/dosdevices/t:"
  export TARN_SMALL_DRIVE='T:\'
  set_up=1
else
  echo "confined: no tmpfs could be mounted (needs root); the disk-full case is skipped" >&2
fi

confine=()
if [ "$(id -u)" -ne 0 ]; then
  export TARN_PERMISSIONS_ENFORCED=1 # an ordinary user has no override to drop
  set_up=1
elif setpriv --bounding-set -dac_override,-dac_read_search true 2>/dev/null; then
  confine=(setpriv --bounding-set -dac_override,-dac_read_search --)
  export TARN_PERMISSIONS_ENFORCED=1
  set_up=1
else
  echo "confined: the override capabilities cannot be dropped here; the permission cases are skipped" >&2
fi

[ "$set_up" -eq 1 ] || exit 77

own_prefix_run "$prefix" "$exe" "$@"
