#!/usr/bin/env bash
# tpk's files against races and limits: the partial package is made anew, never through what is
# in its place; extract writes through no symbolic link planted while it runs; a member's 2 GiB
# limit holds for a FIFO that never ends; the file size limit (SIGXFSZ) and a full disk leave no
# cut member and no partial package; a name Windows cannot make is named as the cause.
#   files.sh TPK-COMMAND...
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
native=0
[ "$SEP" = / ] && native=1

printf 'first file\n' >a.txt
printf 'last file\n' >b.txt
printf 'inside\n' | compress -c >c.Z

# --- a folder Windows cannot make (-T) ------------------------------------------------------------------
# A POSIX host makes the name as it is; Windows drops the trailing dot or blank, and the member's
# open fails: the cause is named, not disk space. The folder's name, {blank} for a blank.
while IFS='|' read -r label folder; do
  [ -z "$label" ] && continue
  folder=${folder//\{blank\}/ }
  package_from_z c.Z dots.tpk "$folder\\c.txt" 7 1000000000
  rm -rf x
  if [ "$native" = 1 ]; then
    expect 0 "$label" -- "${TPK[@]}" extract -T dots.tpk x
    [ "$(cat "x/$folder/c.txt" 2>/dev/null)" = inside ] || fail "$label: the member is not in x/$folder"
  else
    expect 1 "$label" -- "${TPK[@]}" extract -T dots.tpk x
    contains err.txt "Error writing to file x\\$folder\\c.txt: '$folder' ends in a dot or a blank, which Windows drops, so Windows cannot make that name" "$label"
    grep -q "disk space" err.txt && fail "$label: blames disk space: $(cat err.txt)"
  fi
done <<'EOF'
three dots|...
two dots and a blank|..{blank}
a dot, a blank and a dot|. .
EOF

if [ "$native" = 0 ]; then
  finish
  exit
fi
# Natively only from here: links, signals, FIFOs and mounts are the host's.

# --- the partial package: made anew beside the package ---------------------------------------------------
# Whatever is at p.tpk.partial is someone else's and stays as it was; the package is a file.
# label | what is put at p.tpk.partial | the check that it stayed
while IFS='|' read -r label plant kept; do
  [ -z "$label" ] && continue
  rm -f p.tpk p.tpk.partial* nowhere
  printf 'keep\n' >victim
  eval "$plant"
  expect 0 "create beside $label" -- "${TPK[@]}" create p.tpk a.txt
  [ -f p.tpk ] && [ ! -L p.tpk ] || fail "create beside $label: p.tpk is no file of its own ($(ls -l p.tpk))"
  expect 0 "list after create beside $label" -- "${TPK[@]}" list p.tpk
  contains out.txt a.txt "create beside $label"
  [ "$(cat victim)" = keep ] || fail "create beside $label wrote into victim"
  [ -e nowhere ] && fail "create beside $label made the file a link points to"
  eval "$kept" || fail "create beside $label: what was at p.tpk.partial did not stay"
  ls p.tpk.partial?* >/dev/null 2>&1 && fail "create beside $label left its own partial file"
done <<'EOF'
a link to a file|ln -s victim p.tpk.partial|[ "$(readlink p.tpk.partial)" = victim ]
a link to nothing|ln -s nowhere p.tpk.partial|[ "$(readlink p.tpk.partial)" = nowhere ]
a file a killed run left|printf 'stale' >p.tpk.partial|[ "$(cat p.tpk.partial)" = stale ]
EOF

# --- extract: a link planted while it runs is refused at the open ----------------------------------------
# The first member is large: once its file is there, extract is stopped, the link put in place of
# a later member (or of a folder on its way, -T), and extract let go on. A try where the later
# member is written already is made again.
head -c 100000000 /dev/zero >big
mkdir -p sub
cp b.txt sub/b.txt
"${TPK[@]}" create race.tpk a.txt big b.txt >/dev/null 2>&1 || fail "the package for the race"
"${TPK[@]}" create -T race-tree.tpk a.txt big sub/b.txt >/dev/null 2>&1 || fail "the -T package for the race"
rm -f big
# label | extract's options and package | where the link goes in x | what it points to | the check
while IFS='|' read -r label arguments place target untouched; do
  [ -z "$label" ] && continue
  planted=0
  for try in 1 2 3; do
    rm -rf x elsewhere
    mkdir elsewhere
    printf 'keep\n' >victim
    # shellcheck disable=SC2086
    "${TPK[@]}" extract -q $arguments x 2>err.txt &
    pid=$!
    for _ in $(seq 5000); do [ -e x/big ] && break; sleep 0.001; done
    kill -STOP "$pid" 2>/dev/null
    if [ -e "x/$place" ] || [ ! -e x/big ]; then
      kill -CONT "$pid" 2>/dev/null
      wait "$pid"
      continue
    fi
    ln -s "$target" "x/$place"
    kill -CONT "$pid"
    wait "$pid"
    code=$?
    planted=1
    break
  done
  [ "$planted" = 1 ] || { fail "$label: extract was never caught inside the large member"; continue; }
  [ "$code" = 1 ] || fail "$label: exit code $code, expected 1; stderr: $(cat err.txt)"
  contains err.txt "x/$place: a symbolic link; tpk extract writes no member through a link" "$label"
  eval "$untouched" || fail "$label: written through the link"
  cmp -s x/a.txt a.txt || fail "$label: the member before it is not whole"
done <<'EOF'
a link in a member's place|race.tpk|b.txt|../victim|[ "$(cat victim)" = keep ]
a link for a folder on the way|-T race-tree.tpk|sub|../elsewhere|[ -z "$(ls elsewhere)" ]
EOF

# --- limits: a member over 2 GiB, the file size limit ----------------------------------------------------
# A FIFO that never ends is refused once it has given more than a member can hold (timeout only
# guards against a run that never ends).
rm -f fifo endless.tpk*
mkfifo fifo
cat /dev/zero >fifo 2>/dev/null &
writer=$!
expect 1 "create from a FIFO that never ends" -- timeout 300 "${TPK[@]}" create endless.tpk a.txt fifo
contains err.txt "fifo: larger than a member can be (2 GiB)" "create from a FIFO that never ends"
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
ls endless.tpk* >/dev/null 2>&1 && fail "create from a FIFO that never ends left $(ls endless.tpk*)"

# SIGXFSZ ends tpk as the other signals do, with its partial output removed. 150 kB of noise do not
# fit under the limit of 64 KiB, packed or unpacked.
make_noise 200000 noise
"${TPK[@]}" create noise.tpk a.txt noise b.txt >/dev/null 2>&1 || fail "the package of noise"
cp noise.tpk earlier.tpk
xfsz=$((128 + $(kill -l XFSZ)))
# label | tpk arguments | what must be gone | what must stay
while IFS='|' read -r label arguments gone kept; do
  [ -z "$label" ] && continue
  rm -rf x limited.tpk.partial*
  cp earlier.tpk limited.tpk
  # shellcheck disable=SC2086
  { (ulimit -f 64 && exec "${TPK[@]}" $arguments) >out.txt 2>err.txt; } 2>/dev/null
  code=$?
  [ "$code" = "$xfsz" ] || fail "$label: exit code $code, not as SIGXFSZ ends a process; stderr: $(cat err.txt)"
  # shellcheck disable=SC2086
  for left in $gone; do [ -e "$left" ] && fail "$label: left $left"; done
  eval "$kept" || fail "$label: $kept does not hold"
done <<'EOF'
create over the file size limit|create limited.tpk a.txt noise|limited.tpk.partial*|cmp -s limited.tpk earlier.tpk
extract over the file size limit|extract -q noise.tpk x|x/noise x/b.txt|cmp -s x/a.txt a.txt
EOF

# --- a full disk: a 64 KiB tmpfs in a mount namespace of the test's own ------------------------------------
# The member that does not fit is named and removed, as after an interrupt; the one before stays.
"${TPK[@]}" create full.tpk a.txt noise b.txt >/dev/null 2>&1 || fail "the package for the full disk"
mkdir small
namespace=(unshare -m)
[ "$(id -u)" -eq 0 ] || namespace=(unshare -Urm)
if "${namespace[@]}" true 2>/dev/null; then
  # shellcheck disable=SC2016
  "${namespace[@]}" sh -c 'mount -t tmpfs -o size=64k tarn-full small || exit 99
    "$@" extract -q full.tpk small >out.txt 2>err.txt
    echo $? >code.txt
    ls small >left.txt
    cmp -s small/a.txt a.txt && echo whole >a-whole.txt' sh "${TPK[@]}"
  if [ "$?" = 99 ]; then
    echo "files: no tmpfs could be mounted in a mount namespace; the full disk is not tried" >&2
  else
    [ "$(cat code.txt)" = 1 ] || fail "extract onto a full disk: exit code $(cat code.txt), expected 1"
    contains err.txt "Error writing to file small/noise.  Could be out of disk space." "extract onto a full disk"
    [ "$(cat left.txt)" = a.txt ] || fail "extract onto a full disk left $(tr '\n' ' ' <left.txt)"
    [ -e a-whole.txt ] || fail "extract onto a full disk: the member before is not whole"
  fi
else
  echo "files: no mount namespace can be made here; the full disk is not tried" >&2
fi
finish
