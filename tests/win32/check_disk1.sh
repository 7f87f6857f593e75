#!/usr/bin/env bash
# Checks that the two programs disk 1 carries, install.exe and setupw32.exe as shipped, take at most
# 64 KiB together: every byte of theirs is one that no package on the disk can use.
set -u
install_exe=$1 setup_exe=$2
limit=65536
install_size=$(stat -c %s "$install_exe") || exit 1
setup_size=$(stat -c %s "$setup_exe") || exit 1
total=$((install_size + setup_size))
echo "install.exe $install_size bytes + setupw32.exe $setup_size bytes = $total bytes (at most $limit)"
[ "$total" -le "$limit" ] || { echo "disk 1's programs are $((total - limit)) bytes over"; exit 1; }
