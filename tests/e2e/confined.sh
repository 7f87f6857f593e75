#!/usr/bin/env bash
# Runs a scenario that needs confined, file permissions that hold for root too: a Unix
# file without write permission (what Wine makes of the read-only attribute) is then refused to
# the installer as it would be on Windows. The run gets a prefix of its own that borrows drive_c
# from the test prefix, and a Wine server of its own, both started with the override capabilities
# dropped (dac_override, dac_read_search); server and prefix go again at the end.
#   tests/e2e/confined.sh WINDOWS_PROGRAM [arguments...]
# Exit code: the program's; 77 (skipped) when the capabilities cannot be dropped here.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../wine/env.sh"
source "$here/../wine/own_prefix.sh"
own_prefix_require confined

confine=()
if [ "$(id -u)" -eq 0 ]; then
  if ! setpriv --bounding-set -dac_override,-dac_read_search true 2>/dev/null; then
    echo "confined: the override capabilities cannot be dropped here; the scenario is skipped" >&2
    exit 77
  fi
  confine=(setpriv --bounding-set -dac_override,-dac_read_search --)
fi # an ordinary user has no override to drop

work=$(mktemp -d "$PWD/confined.XXXXXX") || exit 1
prefix=$work/prefix
cleanup() {
  own_prefix_stop "$prefix"
  rm -rf "$work"
}
trap cleanup EXIT

# The runner points a: (and any other drive it maps) in this prefix only.
own_prefix_make "$prefix"

TARN_E2E_CONFINED=1 own_prefix_run "$prefix" "$@"
