#!/usr/bin/env bash
# The installer's folders are layers, and so are tpk's, above all of the installer's: a file
# includes headers of its own folder and of the folders below it, never of one above or beside it.
# A header of another folder is named by its folder; a bare name must be one of the file's own
# folder, as the include path would otherwise find it in a folder above. Prints every include that
# breaks this and fails.
#   layers.sh SETUPW32_DIR TPK_DIR
set -euo pipefail

setupw32=${1:?usage: layers.sh SETUPW32_DIR TPK_DIR}
tpk=${2:?usage: layers.sh SETUPW32_DIR TPK_DIR}

# Bottom up; folders of the same rank may not include each other.
declare -A rank=([fslib]=0 [extractor]=1 [state]=1 [dialogs]=2 [install_files]=3 [upgrade]=4 [driver]=5
                 [packages]=6 [disk_sets]=7 [command_line]=8)

bad=0
for root in "$setupw32" "$tpk"; do
  for file in "$root"/*; do
    if [ -f "$file" ] && [ "$(basename "$file")" != CMakeLists.txt ]; then
      echo "layers: ${file#"$(dirname "$root")"/} lies in no layer" >&2
      bad=1
    fi
  done
  for dir in "$root"/*/; do
    folder=$(basename "$dir")
    if [ -z "${rank[$folder]+set}" ]; then
      echo "layers: $folder is no layer of $(basename "$root")" >&2
      bad=1
      continue
    fi
    while IFS=: read -r file line include; do
      used=${include#*\"}
      used=${used%%/*}
      [ "$used" != "$folder" ] || continue
      if [ -z "${rank[$used]+set}" ] || [ "${rank[$used]}" -ge "${rank[$folder]}" ]; then
        echo "layers: ${file#"$(dirname "$root")"/}:$line includes a header of $used, which is not below $folder" >&2
        bad=1
      fi
    done < <(grep -Hn '^#include "[a-z_]*/' "$dir"* || true)
    while IFS=: read -r file line include; do
      used=${include#*\"}
      used=${used%\"*}
      if [ ! -f "$dir$used" ]; then
        echo "layers: ${file#"$(dirname "$root")"/}:$line includes $used, which is no header of $folder" >&2
        bad=1
      fi
    done < <(grep -Hn '^#include "[^/"]*"' "$dir"* || true)
  done
done
exit $bad
