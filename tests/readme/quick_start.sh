#!/usr/bin/env bash
# The README's quick start, as a newcomer follows it: its block of commands, taken out of README.md
# (the fenced block right under the marker line), runs word for word in a fresh git clone of this
# checkout, then what the README promises is checked: the first build's line, the set tpk disks
# made, verify's verdict, the files try installed and its verdict. The clone holds the committed
# state of HEAD: changes not committed are not tested. The block's `./run build` builds the clone
# from nothing, as a newcomer's first build does: that is most of the test's time.
#   tests/readme/quick_start.sh WORKDIR
# Exit code 0 when the quick start does what it says, 1 when it does not, 125 (skipped) outside a
# git checkout.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=${1:?usage: tests/readme/quick_start.sh WORKDIR}
MARKER='<!-- the quick start: tests/readme/quick_start.sh runs this block word for word in a fresh clone -->'

fail() { echo "FAILED: $*"; exit 1; }

head=$(git -C "$top" rev-parse --verify -q HEAD) || { echo "skipped: $top is no git checkout"; exit 125; }
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
clone=$work/clone
git clone -q --no-checkout "$top" "$clone" && git -C "$clone" checkout -q --detach "$head" ||
  fail "cannot clone $top"

# The block: the lines between the opening fence right after the marker and the closing fence.
awk -v marker="$MARKER" '
  found == 0 && $0 == marker { found = 1; next }
  found == 1 { if ($0 ~ /^```/) { found = 2; next } exit 1 }
  found == 2 { if ($0 ~ /^```/) { found = 3; exit } print }
  END { exit found == 3 ? 0 : 1 }' "$clone/README.md" > "$work/quick_start.sh" ||
  fail "README.md has no block of commands right under the line $MARKER"
[ -s "$work/quick_start.sh" ] || fail "the quick start's block in README.md is empty"

# A newcomer's shell: none of the test run's own settings (its Wine prefix, its display). The
# commands run niced: the clone's whole build beside the other tests must not starve those that
# time a signal (try.interrupted).
echo "== the quick start in $clone (HEAD $head)"
(cd "$clone" && nice -n 10 env -i HOME="$HOME" PATH="$PATH" LANG="${LANG:-C.UTF-8}" ${TMPDIR:+TMPDIR="$TMPDIR"} \
   bash -e -o pipefail "$work/quick_start.sh") > "$work/quick_start.log" 2>&1
code=$?
if [ $code -ne 0 ]; then
  tail -n 40 "$work/quick_start.log"
  fail "the quick start's commands ended with exit code $code (the whole output is in $work/quick_start.log)"
fi

# What the README says they do. The installer's player writes its lines with CR LF.
log=$work/quick_start.txt
tr -d '\r' < "$work/quick_start.log" > "$log"
problems=0
expect_line() {  # TEXT WHAT: a line of the output that must be there
  grep -qxF -- "$1" "$log" || { echo "FAILED: $2: no line '$1' in the output"; problems=1; }
}
expect_line "run: building the installer and tpk for the first time (build/host build/win32): a few minutes." \
  "the first build does not say that it takes minutes"
expect_line "the set will install: 1 disk, 4 items; 7 files match the disks' checksum lists" "tpk verify's verdict"
expect_line "verdict: the installation succeeded (setupw32.exe ended with exit code 0, no failure box)" "try's verdict"
# The DLL was routed by its package into the program directory, beside the editor.
installed=$(sed -n 's/^  [0-9-]* [0-9:]* *[0-9][0-9]*  \(.*\)$/\1/p' "$log")
for file in 'win\tw.exe' 'win\tw32.dll' 'win\tarn.ini' 'readme.txt'; do
  grep -qxF -- "$file" <<<"$installed" || { echo "FAILED: try installed no c:\\tarn\\$file"; problems=1; }
done
found=$(cd "$clone/out/disk1" 2>/dev/null && ls | sort | tr '\n' ' ')
[ "$found" = "disk1 exe.tpk install.exe readme.txt setupw32.exe tarn.ini tpksums.1 tw.exe " ] ||
  { echo "FAILED: out/disk1 holds '$found'"; problems=1; }
cmp -s "$clone/out/disk1/setupw32.exe" "$clone/build/win32/bin/setupw32.exe" ||
  { echo "FAILED: out/disk1/setupw32.exe is not the one built in build/win32/bin"; problems=1; }
# The image is the disk to write onto a floppy: it must hold the same set.
"$clone/build/host/bin/tpk" verify -q "$clone/out/disk1.img" > "$work/verify-image.log" 2>&1 ||
  { cat "$work/verify-image.log"; echo "FAILED: tpk verify refuses the image out/disk1.img"; problems=1; }
[ $problems -eq 0 ] || fail "the quick start does not do what the README says (its output is in $log)"

# Kept only when something failed: the clone's builds and prefixes take a few hundred megabytes.
rm -rf "$clone"
echo "PASSED: the README's quick start, word for word in a fresh clone"
