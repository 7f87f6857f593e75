# The test run's Wine environment: its own 32-bit prefix under build/, headless, quiet, no
# Mono/Gecko, an explicit time zone. Sourced by wine-run and by ./run.
tarn_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX="${TARN_WINEPREFIX:-$tarn_top/build/wine/prefix}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
# Each Wine process converts local time by its own TZ; a zone with daylight saving shows more.
export TZ="${TARN_TZ:-Europe/Berlin}"
# Headless unless a screenshot run hands over its own X server (TARN_DISPLAY, e.g. ":91").
if [ -n "${TARN_DISPLAY:-}" ]; then
  export DISPLAY="$TARN_DISPLAY"
else
  unset DISPLAY
fi
unset WAYLAND_DISPLAY
