#!/usr/bin/env bash
# ./run's usage is complete and the README lists the same: every command's own usage line (a bad
# argument shows it, before anything is installed or built) is a line of the usage that ./run
# prints without a command, and that usage is the README's block under its marker line, word for
# word.
#   tests/readme/run_usage.sh
# Exit code 0 when they agree, 1 when one is missing or differs.
set -uo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$top"
MARKER="<!-- ./run's usage: tests/readme/run_usage.sh holds it to what ./run prints -->"
problems=0
problem() { echo "FAILED: $*"; problems=1; }

usage=$(./run 2>&1)
code=$?
[ $code -eq 2 ] || problem "./run without a command ends with $code, not 2"
[ "$(head -n 1 <<<"$usage")" = "usage: ./run COMMAND" ] || problem "./run without a command prints: $usage"
# Asked for, the same usage goes to standard output and is no error.
help=$(./run --help 2>/dev/null)
code=$?
[ $code -eq 0 ] || problem "./run --help ends with $code, not 0"
[ "$help" = "$usage" ] || problem "./run --help prints other than ./run's usage: $help"

# Each command that checks its arguments, with an argument it refuses.
while read -r command; do
  own=$(./run $command 2>&1)
  line=$(sed -n 's/^usage: \.\/run //p' <<<"$own")
  [ -n "$line" ] || { problem "'./run $command' shows no usage line: $own"; continue; }
  grep -qxF -- "  $line" <<<"$usage" || problem "./run's usage lacks '$line' (from './run $command')"
done <<'CASES'
test --bogus
demo --bogus
fuzz bogus
verify-sweep bogus
stop-sweep bogus
CASES
# try's options are its script's: tools/try/try.sh without a disk shows them.
line=$(tools/try/try.sh 2>&1 | sed -n 's/^usage: \.\/run //p')
[ -n "$line" ] || problem "tools/try/try.sh shows no usage line"
[ -z "$line" ] || grep -qxF -- "  $line" <<<"$usage" || problem "./run's usage lacks '$line' (from tools/try/try.sh)"

listed=$(awk -v marker="$MARKER" '
  found == 0 && $0 == marker { found = 1; next }
  found == 1 { if ($0 ~ /^```/) { found = 2; next } exit 1 }
  found == 2 { if ($0 ~ /^```/) { found = 3; exit } print }
  END { exit found == 3 ? 0 : 1 }' README.md) || problem "README.md has no block right under the line $MARKER"
[ "$listed" = "$usage" ] || { problem "README.md lists another usage than ./run prints:"; diff <(echo "$listed") <(echo "$usage"); }

[ $problems -eq 0 ] && echo "PASSED: ./run's usage names every command's options, as README.md does"
exit $problems
