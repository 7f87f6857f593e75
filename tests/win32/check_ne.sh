#!/usr/bin/env bash
# Checks the shape of install.exe: an NE executable for Windows 3.x that expects Windows 3.10,
# imports only from KERNEL and USER, and stays under 4 KiB.
set -u
exe=$1
fail=0
desc=$(file -b "$exe")
case "$desc" in
  *"NE for MS Windows 3.x (3.10)"*) ;;
  *) echo "not an NE program for Windows 3.10: $desc"; fail=1 ;;
esac
size=$(stat -c %s "$exe")
[ "$size" -lt 4096 ] || { echo "install.exe is $size bytes, 4 KiB or more"; fail=1; }

# The imported-names table lists the modules: a length byte and the name each.
ne=$(od -An -t u4 -j 60 -N 4 "$exe" | tr -d ' ')
word() { od -An -t u2 -j $((ne + $1)) -N 2 "$exe" | tr -d ' '; }
count=$(word 30) refs=$(word 40) names=$(word 42)
modules=""
for ((i = 0; i < count; i++)); do
  off=$(od -An -t u2 -j $((ne + refs + 2 * i)) -N 2 "$exe" | tr -d ' ')
  len=$(od -An -t u1 -j $((ne + names + off)) -N 1 "$exe" | tr -d ' ')
  modules+="$(dd if="$exe" bs=1 skip=$((ne + names + off + 1)) count="$len" status=none) "
done
[ "$modules" = "KERNEL USER " ] || { echo "imports from: $modules"; fail=1; }
echo "$desc; $size bytes; imports from $modules"
exit $fail
