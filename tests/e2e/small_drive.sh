#!/usr/bin/env bash
# Runs a scenario that needs small-drive, a nearly full disk: mounts a 64 KiB tmpfs in the
# current directory, names it in TARN_E2E_SMALL_DRIVE (the runner maps the scenario's drive letter
# to it), runs the command and takes the mount down again whatever the command did.
#   tests/e2e/small_drive.sh COMMAND...
# Exit code: the command's; 77 (skipped) when no tmpfs can be mounted here (that needs root).
set -u
if [ "$(id -u)" -ne 0 ]; then
  echo "small_drive: mounting a tmpfs needs root; the scenario is skipped" >&2
  exit 77
fi
disk=$(mktemp -d "$PWD/small-drive.XXXXXX") || exit 1
cleanup() {
  if mountpoint -q "$disk" 2>/dev/null; then
    umount "$disk" 2>/dev/null || umount -l "$disk"
  fi
  rmdir "$disk" 2>/dev/null
}
trap cleanup EXIT
if ! mount -t tmpfs -o size=64k,mode=0755 tarn-small-drive "$disk" 2>/dev/null; then
  echo "small_drive: no tmpfs could be mounted; the scenario is skipped" >&2
  exit 77
fi
TARN_E2E_SMALL_DRIVE=$disk "$@"
