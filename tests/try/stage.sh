# Lays out the distributor's set of tests/try/set: stage_set WORK [TW_EXE] writes WORK/src (the
# layout's files, the built editor as tw.exe, the atlas), WORK/programs (the stripped programs of
# disk 1) and WORK/set (disk1, disk2 and their images). With TW_EXE, the file TW_EXE takes the
# editor's place on the disk after tpk disks has laid the set out (which refuses an editor that is
# no program), in a set without checksum lists (which would find the change) and without images.
# Sourced by the tests of try; needs $top. fail TEXT reports a failed check and sets failed.
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

stage_set() {
  local work=$1 tw=${2:-}
  rm -rf "$work/src" "$work/programs" "$work/set"
  mkdir -p "$work/src/gen" "$work/programs"
  cp -R "$top/tests/try/set/." "$work/src/"
  i686-w64-mingw32-strip -o "$work/src/tw.exe" "$top/build/win32/demo/tw.exe"
  # Lines of an atlas, over 300 KB: more than disk 1 has left beside the programs and the editor.
  awk 'BEGIN { for (i = 1; i <= 6000; i++) printf "region %05d  lies %3d leagues north of the quill\\r\\n", i, i % 997 }' \
    > "$work/src/gen/atlas.dat"
  cp "$top/build/win32/bin/install.exe" "$work/programs/"
  i686-w64-mingw32-strip -o "$work/programs/setupw32.exe" "$top/build/win32/bin/setupw32.exe"
  if [ -z "$tw" ]; then
    "$top/build/host/bin/tpk" disks "$work/src/layout" "$work/set" --programs "$work/programs" --capacity 360K --images
    return
  fi
  "$top/build/host/bin/tpk" disks "$work/src/layout" "$work/set" --programs "$work/programs" --capacity 360K --no-checksums &&
    cp "$tw" "$work/set/disk1/tw.exe"
}
