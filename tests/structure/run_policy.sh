#!/usr/bin/env bash
# The run's policy is one table in state/run_policy: no other file of the installer decides by the
# options that answer questions (/unattended, /transfer, /backup=none), and every exit code is one
# of the policy's names. Prints every place that breaks this and fails.
#   run_policy.sh SETUPW32_DIR
set -euo pipefail

root=${1:?usage: run_policy.sh SETUPW32_DIR}

mapfile -t others < <(find "$root" \( -name '*.cpp' -o -name '*.h' \) ! -path '*/state/run_policy*' | sort)

bad=0
check() {
  local pattern=$1 what=$2 hit
  while IFS= read -r hit; do
    echo "run policy: ${hit#"$root"/}: $what" >&2
    bad=1
  done < <(grep -Hn "$pattern" "${others[@]}" || true)
}

check 'options\.\(unattended\|transfer\|backup_none\)' "decides by an option that the run's policy answers"
check 'finish_setup([0-9]\|exit_code = [0-9]' "an exit code as a number, not one of the policy's"
exit $bad
