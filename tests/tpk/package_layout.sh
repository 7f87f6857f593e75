# The package layout for shell scripts: packages made from compress streams, and the code stream
# of a package behind a compress header. Sourced by the tpk tests and the benchmark.

# Little-endian numbers as printf escapes: printf "$(le32 N)" writes the four bytes.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

# package_from_z Z PACKAGE NAME SIZE TIME: the .Z stream's codes as a one-member package.
package_from_z() {
  local z=$1 package=$2 name=$3 size=$4 time=$5
  local flags codes
  flags=$(od -An -tu1 -j2 -N1 "$z" | tr -d ' ')
  codes=$(($(stat -c %s "$z") - 3))
  {
    printf '\x1f\x9d'
    printf "$(printf '\\x%02x' "$flags")"
    printf "$(le16 1)$(le32 $((9 + codes)))"
    tail -c +4 "$z"
    printf "\\x01$(le32 "$size")\\x00\\x00\\x00\\x00\\x00\\x00$(le32 "$time")$(le32 "$time")"
    printf '%s\0' "$name"
  } >"$package"
}

# z_from_package PACKAGE Z: the package's code stream behind a compress header.
z_from_package() {
  local package=$1 z=$2 offset
  offset=$(od -An -tu4 -j5 -N4 "$package" | tr -d ' ')
  {
    printf '\x1f\x9d'
    head -c 3 "$package" | tail -c 1
    head -c "$offset" "$package" | tail -c +10
  } >"$z"
}
