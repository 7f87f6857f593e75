// The install sequence after start-up, in its fixed order, and the hand-off to the new editor.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* MSG_EDITOR_NOT_STARTED = "Installation failed\n\nUnable to execute tw.exe.  Could be out of memory.";

// Room for the longest final command: seven directories of 255 characters, a spec of 257, the
// fixed words and two quotes.
constexpr std::size_t FINAL_COMMAND_SIZE = 4096;

// The new editor's command line: install_dir + "tw.exe +new -x" + config_dir + "tarn.sta -r " +
// macro_dir + "oinstmac", then the macro's six arguments: upgrade_kind in decimal, the config,
// install, macro and bitmap directories and previous_editor_spec, separated by single blanks. The
// program path is put in double quotes when it holds a blank (the starter splits the line itself);
// nothing else is quoted. Nothing is cut: the buffer holds the longest.
void compose_final_command(const char* install_dir, const char* config_dir, const char* macro_dir,
                           const char* bitmap_dir, std::uint8_t upgrade_kind, const char* previous_editor_spec,
                           char* command, std::size_t size);

// Makes spec (a buffer of SETUP_SPEC_SIZE bytes) end in a backslash, so that "." reads ".\".
void end_spec_with_backslash(char* spec);

// Detection and dialogs, the progress window, the configuration transfer, the user's
// modifications saved, the backup, every item of the manifest, the new editor started, the
// modifications restored, the backup's note removed; then the run ends with 0.
[[noreturn]] void run_install_sequence();
