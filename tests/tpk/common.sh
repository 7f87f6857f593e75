# Shared by the tpk scripts: a scratch folder, the tpk command under test ("$@" of the script, so
# that the Windows build runs through Wine), checks that report what went wrong, and test data.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/package_layout.sh"

TPK=("$@")
# The command as given, made absolute: the checks run inside the scratch folder.
for i in "${!TPK[@]}"; do
  case "${TPK[$i]}" in
    /*) ;;
    */*) TPK[$i]="$PWD/${TPK[$i]}" ;;
  esac
done
# The separator of the paths tpk's own messages show: Windows's under Wine, else the host's.
case "${TPK[0]}" in
  *wine-run) SEP='\' ;;
  *) SEP=/ ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/tarn-tpk.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect CODE LABEL -- command...: runs the command, keeps its output in out.txt and err.txt.
expect() {
  local want=$1 label=$2
  shift 3
  "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" -ne "$want" ]; then
    fail "$label: exit code $got, expected $want; stderr: $(head -c 400 err.txt)"
  fi
}

# contains FILE TEXT LABEL
contains() {
  grep -qF -- "$2" "$1" || fail "$3: '$2' not in $1: $(head -c 400 "$1")"
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# Test data made from files every Debian system has: text, and text turned to noise by gzip.
make_text() { # SIZE FILE
  local i
  for i in 1 2 3 4 5 6 7 8; do
    cat /usr/share/common-licenses/*
    nl -ba -v "$i" /usr/share/common-licenses/GPL-3
  done | head -c "$1" >"$2"
}
make_noise() { # SIZE FILE
  { cat /usr/share/common-licenses/*; nl /usr/share/common-licenses/*; } | gzip -n -9 | head -c "$1" >"$2"
}

# The programs of the sets, as small as Windows starts them, assembled from tests/tpk/programs
# (TPK_PROGRAMS names the folder in the build): a 16-bit (ne) or a 32-bit (pe) Windows program,
# grown to SIZE bytes, when given, by noise after its end, as a program carries data behind it.
make_program() { # ne|pe FILE [SIZE]
  local program=${TPK_PROGRAMS:?TPK_PROGRAMS names the folder of the assembled test programs}/$1.exe
  local size=${3:-$(stat -c %s "$program")}
  [ "$size" -ge "$(stat -c %s "$program")" ] || { fail "make_program: $program holds more than $size bytes"; return; }
  make_noise "$size" "$2.noise"
  { cat "$program" "$2.noise"; } | head -c "$size" >"$2"
  rm -f "$2.noise"
}
