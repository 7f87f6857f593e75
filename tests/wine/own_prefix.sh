# A Wine prefix of a run's own, for runs that need a server of their own (one started with the
# override capabilities dropped, or with drives the shared server must not see). It borrows the
# test prefix's registry and update stamp (so Wine sees nothing to update) and its drive_c, and has
# drives of its own. Sourced after tests/wine/env.sh, whose WINEPREFIX is the test prefix.

# own_prefix_require NAME: ends the caller with 125 unless the test prefix it borrows from is
# prepared; NAME says who asked.
own_prefix_require() {
  if [ ! -f "$WINEPREFIX/.tarn-ready" ]; then
    echo "$1: the prefix $WINEPREFIX is not prepared (./run test prepares it)" >&2
    exit 125
  fi
}

# own_prefix_needs NAME FILE...: ends the caller with 1 unless every file the build makes is there.
own_prefix_needs() {
  local name=$1 need
  shift
  for need in "$@"; do
    [ -e "$need" ] || { echo "$name: $need is missing (./run build makes it)" >&2; exit 1; }
  done
}

# own_prefix_serve DIR: the prefix made in DIR with a persistent server of its own, stopped when the
# caller ends.
own_prefix_serve() {
  own_prefix_make "$1"
  # shellcheck disable=SC2064 # the folder is fixed now
  trap "own_prefix_stop '$1'" EXIT
  WINEPREFIX=$1 wineserver -p || exit 1
}

# own_prefix_make DIR: the prefix in DIR, with c: and z:.
own_prefix_make() {
  local prefix=$1
  mkdir -p "$prefix/dosdevices"
  cp "$WINEPREFIX"/*.reg "$WINEPREFIX/.update-timestamp" "$prefix/"
  ln -s "$WINEPREFIX/drive_c" "$prefix/drive_c"
  ln -s ../drive_c "$prefix/dosdevices/c:"
  ln -s / "$prefix/dosdevices/z:"
}

# own_prefix_stop DIR: its server ended, if one runs.
own_prefix_stop() {
  WINEPREFIX=$1 wineserver -k >/dev/null 2>&1
  WINEPREFIX=$1 wineserver -w >/dev/null 2>&1
}

# own_prefix_run DIR PROGRAM [ARGUMENTS...]: the program under Wine in that prefix, with a server
# started for it, inside the caller's array `confine` (a command prefix, possibly empty): the
# server is started inside the confinement too, as it is the one that opens the files. Returns the
# program's exit code.
own_prefix_run() {
  local prefix=$1
  shift
  WINEPREFIX=$prefix "${confine[@]}" bash -c '
    wineserver -p || exit 1
    timeout -k 5 "${TARN_WINE_TIMEOUT:-120}" wine "$@"
    rc=$?
    wineserver -k
    exit $rc' confined "$@"
}
