#!/usr/bin/env bash
# The demo end to end as `./run demo` plays it without a display, in the test run's prefix: the
# disk set written and verified, a first installation from three disks with the scripted user's
# defaults, then an upgrade over it. Checks what the installation left in C:\tarn against the
# staged files of the layout, and what the demo said. C:\tarn is removed before and after.
#   tests/demo/demo_test.sh WORKDIR
# Exit code 0 when everything holds, 1 when something does not.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=${1:?usage: tests/demo/demo_test.sh WORKDIR}
source "$top/tests/wine/env.sh"
tarn=$WINEPREFIX/drive_c/tarn
failed=0

fail() {
  echo "FAILED: $*"
  failed=1
}

at() { local p=${1//\//\\}; echo "C:\\tarn\\$p"; } # a path below C:\tarn as Windows writes it

cleanup() { rm -rf "$tarn" "$WINEPREFIX/drive_c/tarn-demo-test"; }
trap cleanup EXIT

mkdir -p "$work"
if ! "$top/demo/make_disks.sh" "$work" > "$work/make_disks.log" 2>&1; then
  cat "$work/make_disks.log"
  echo "FAILED: the demo disks could not be made"
  exit 1
fi
src=$work/src

# The layout needs three disks: disk1 to disk3 and no more.
found=$(cd "$work/disks" && echo disk*/)
[ "$found" = "disk1/ disk2/ disk3/" ] || fail "the disk folders are $found, expected disk1/ disk2/ disk3/"

# The editor, started for the configuration transfer, leaves its marker and shows no window.
mkdir -p "$WINEPREFIX/drive_c/tarn-demo-test"
timeout 60 "$top/tests/wine/wine-run" "$top/build/win32/demo/tw.exe" +new -p install-update 'C:\tarn-demo-test\' ||
  fail "tw.exe +new -p install-update ended with $?"
[ -d "$WINEPREFIX/drive_c/tarn-demo-test/semaphor" ] || fail "tw.exe made no semaphor directory for the transfer"

# play LOG: one run of the demo; its exit code is checked by the caller.
play() { "$top/demo/play.sh" "$work/disks" > "$work/$1" 2>&1; }

said() { # LOG TEXT: the demo printed a line holding TEXT
  grep -qF -- "$2" "$work/$1" || fail "$1 has no line with: $2"
}

same() { # INSTALLED SOURCE: the installed file has the staged file's bytes
  if [ ! -f "$tarn/$1" ]; then fail "$(at "$1") is missing"
  elif ! cmp -s "$tarn/$1" "$src/$2"; then fail "$(at "$1") differs from $2"
  fi
}

cleanup
play first.log
code=$?
[ $code -eq 0 ] || { cat "$work/first.log"; fail "the first installation ended with $code"; }
said first.log 'No earlier installation in C:\tarn: this run is a first installation.'
said first.log '  | Insert disk 2'
said first.log '  | Insert disk 3'
said first.log 'disks used: 3 of 3'
said first.log 'the new editor was started as: c:\tarn\win\tw.exe +new -xc:\tarn\tarn.sta -r c:\tarn\macros\oinstmac 0 c:\tarn\ c:\tarn\win\ c:\tarn\macros\ c:\tarn\bitmaps\ .\'
grep -q '^dialog 200' "$work/first.log" && fail "the first installation showed dialog 200"

# Every item where its name routes it, with the bytes of its source; the developer kit moved out
# of the macro and config directories.
while read -r installed source; do
  same "$installed" "$source"
done <<'TABLE'
win/tw.exe                gen/tw.exe
win/tarn.ini              tarn.ini
win/tw32.dll              gen/tw32.dll
win/twutil.dll            gen/twutil.dll
macros/tarn.e             macros/tarn.e
macros/oinstmac.e         macros/oinstmac.e
macros/tusrmods.e         macros/tusrmods.e
macros/keys.ex            gen/keys.ex
macros/tarn.ex            gen/tarn.ex
bitmaps/splash.bmp        gen/splash.bmp
bitmaps/toolbar.bmp       gen/toolbar.bmp
manual.txt                gen/manual.txt
tarn.hlp                  gen/tarn.hlp
tarn.tlx                  gen/tarn.tlx
readme.txt                readme.txt
h/twapi.h                 kit/twapi.h
h/rc.h                    kit/rc.h
samples/simple/simple.c   kit/simple.c
samples/simple/simple.def kit/simple.def
samples/simple/makefile   kit/makefile
lib/dllmain.obj           gen/dllmain.obj
lib/twapi.lib             gen/twapi.lib
TABLE
for moved in macros/twapi.h macros/rc.h macros/simple.c macros/simple.def dllmain.obj twapi.lib makefile; do
  [ -e "$tarn/$moved" ] && fail "$(at "$moved") is still there after the kit's move"
done
[ -e "$tarn/disk2" ] && [ -e "$tarn/disk3" ] || fail "the markers of disks 2 and 3 were not installed"
# Plain copies and package members alike keep the release's time.
for dated in win/tw.exe tarn.tlx macros/tusrmods.e bitmaps/logo.bmp; do
  [ "$(stat -c %Y "$tarn/$dated" 2>/dev/null)" = 831204000 ] || fail "$(at "$dated") does not carry the release's time"
done

# The user's own change survives the upgrade; the earlier files go to win\old.
printf '; a change of my own\r\n' >> "$tarn/macros/tusrmods.e"
cp "$tarn/macros/tusrmods.e" "$work/tusrmods.mine"
play upgrade.log
code=$?
[ $code -eq 0 ] || { cat "$work/upgrade.log"; fail "the upgrade ended with $code"; }
said upgrade.log 'An earlier installation was found in C:\tarn: this run is an upgrade'
said upgrade.log 'dialog 200'
said upgrade.log '  field 112 "c:\tarn\win\old"'
said upgrade.log 'status "Executing existing editor to list macro source for configuration."'
said upgrade.log 'status "Copying tw.exe to c:\tarn\win\old\tw.exe"'
said upgrade.log 'disks used: 3 of 3'
said upgrade.log 'c:\tarn\bitmaps\ .c:\tarn\win\'
said upgrade.log 'The upgrade is done'
for kept in tw.exe tw32.dll twutil.dll; do same "win/old/$kept" "gen/$kept"; done
same win/old/tarn.tlx gen/tarn.tlx
cmp -s "$tarn/macros/tusrmods.e" "$work/tusrmods.mine" || fail "the upgrade did not keep the user's tusrmods.e"
[ -e "$tarn/macros/semaphor" ] && fail "the transfer's marker was left in C:\\tarn\\macros"
same win/tw.exe gen/tw.exe

if [ $failed -ne 0 ]; then
  echo "(the demo's output: $work/first.log, $work/upgrade.log)"
  exit 1
fi
echo "demo: a first installation from three disks and an upgrade over it, as expected"
exit 0
