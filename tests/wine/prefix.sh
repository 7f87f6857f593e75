# Preparing, starting and stopping the test run's Wine prefix. Sourced by ./run.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# Bumped whenever the settings below change, so that an existing prefix is brought up to date.
TARN_PREFIX_VERSION=2

# TARN_PREFIX_DISPLAY=desktop prepares a prefix for screenshots instead: the X11 driver with a
# virtual desktop, so that windows get title bars (give it a prefix of its own).
tarn_prefix_flavour() {
  if [ "${TARN_PREFIX_DISPLAY:-null}" = desktop ]; then echo "$TARN_PREFIX_VERSION-desktop"; else echo "$TARN_PREFIX_VERSION"; fi
}

tarn_prefix_settings() {
  local reg="$WINEPREFIX/tarn-settings.reg" graphics='"Graphics"="null"'
  if [ "${TARN_PREFIX_DISPLAY:-null}" = desktop ]; then
    graphics='"Graphics"="x11"

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"'
  fi
  cat > "$reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Drivers]
$graphics

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\DllOverrides]
"winemenubuilder.exe"=""
REG
  wine regedit /S "$reg"
  # Title-bar buttons draw their glyphs from Marlett (fonts-wine), which Wine takes from the
  # prefix's font folder only.
  if [ "${TARN_PREFIX_DISPLAY:-null}" = desktop ] && [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
}

# Creates the prefix on first use; afterwards only checks that it is current.
tarn_prefix_ensure() {
  if [ -f "$WINEPREFIX/.tarn-ready" ] && [ "$(cat "$WINEPREFIX/.tarn-ready")" = "$(tarn_prefix_flavour)" ]; then
    return 0
  fi
  echo "wine: preparing the prefix $WINEPREFIX" >&2
  mkdir -p "$WINEPREFIX"
  timeout -k 5 300 wineboot -i >/dev/null 2>&1 || { echo "wine: wineboot failed" >&2; return 1; }
  tarn_prefix_settings
  wineserver -w
  tarn_prefix_flavour > "$WINEPREFIX/.tarn-ready"
}

# Drive Q: is a scratch drive of the tests' own, so that paths can start at a real drive root.
tarn_scratch_drive() {
  mkdir -p "$WINEPREFIX/drive_q"
  ln -sfn ../drive_q "$WINEPREFIX/dosdevices/q:"
}

# A persistent server for the run, and one warm-up start so that tests do not pay for it.
tarn_server_start() {
  tarn_scratch_drive
  wineserver -p
  timeout -k 5 120 wine cmd /c exit 0 >/dev/null 2>&1 || true
}

tarn_server_stop() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}
