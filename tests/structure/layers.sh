#!/usr/bin/env bash
# The installer's folders are layers: a file includes headers of its own folder and of the folders
# below it, never of one above or beside it. Prints every include that breaks this and fails.
#   layers.sh SETUPW32_DIR
set -euo pipefail

root=${1:?usage: layers.sh SETUPW32_DIR}

# Bottom up; folders of the same rank may not include each other.
declare -A rank=([fslib]=0 [extractor]=1 [state]=1 [dialogs]=2 [install_files]=3 [upgrade]=4 [driver]=5)

bad=0
for dir in "$root"/*/; do
  folder=$(basename "$dir")
  if [ -z "${rank[$folder]+set}" ]; then
    echo "layers: $folder is no layer of the installer" >&2
    bad=1
    continue
  fi
  while IFS=: read -r file line include; do
    used=${include#*\"}
    used=${used%%/*}
    [ "$used" != "$folder" ] || continue
    if [ -z "${rank[$used]+set}" ] || [ "${rank[$used]}" -ge "${rank[$folder]}" ]; then
      echo "layers: ${file#"$root"/}:$line includes a header of $used, which is not below $folder" >&2
      bad=1
    fi
  done < <(grep -Hn '^#include "[a-z_]*/' "$dir"* || true)
done
exit $bad
