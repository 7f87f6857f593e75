// The configuration transfer: the earlier editor is run once, before anything is installed, to list
// the macro source of its configuration; the installer waits for it with Cancel available.
#pragma once

#include <cstddef>

constexpr const char* MSG_TRANSFER_STATUS = "Executing existing editor to list macro source for configuration.";
constexpr const char* MSG_TRANSFER_FAILED =
    "Failed to transfer previous configuration changes.  See manual for information on transferring your "
    "configuration changes.";
constexpr const char* TRANSFER_MARKER_NAME = "semaphor";

// Room for the longest command: an editor directory of 256 characters, the fixed words, a macro
// directory of 255 characters and two quotes.
constexpr std::size_t TRANSFER_COMMAND_SIZE = 1024;
// Room for the program path: a directory of 256 characters and the program's name.
constexpr std::size_t TRANSFER_PATH_SIZE = 512;

// The earlier editor's command: editor_dir (ending in a backslash) + "tw.exe +new -p install-update "
// + macro_dir. With quote_program the program path is put in double quotes when it holds a blank,
// for starters that split the command line themselves. Nothing is cut: the buffer holds the longest.
void compose_transfer_command(const char* editor_dir, const char* macro_dir, bool quote_program, char* command,
                              std::size_t size);

// Runs the earlier editor from previous_editor_spec ("." + its directory) when there is one and
// setup.upgrade_kind is 0, and waits until it has ended (under Win32s: until it has made the marker
// directory "semaphor" in macro_dir, the only sign of its end there) or the user presses Cancel;
// where nobody can, the run's policy limits the wait (transfer_wait) and counts its end as a Cancel.
// A failed start (under Win32s WinExec's result of 31 or less, elsewhere CreateProcess failing)
// or a Cancel shows MSG_TRANSFER_FAILED and sets previous_editor_spec (a buffer of SETUP_SPEC_SIZE
// bytes) to NO_PREVIOUS_SPEC; otherwise it is left as it is. So does, under Win32s, a marker path
// beyond 255 characters, before the editor is started: it could never be seen. Elsewhere such a
// marker is neither looked for nor removed, and the editor's end alone ends the wait. Ends the run
// (SETUP_EXIT_FAILED) only where the policy gives up after a failure (after_failure: unattended).
void transfer_configuration(char* previous_editor_spec, const char* macro_dir);
