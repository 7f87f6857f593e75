// Start-up of setupw32: the argument vector, the screen size, the platform flags and the program's
// own directory as the current directory.
#pragma once

#include <cstddef>
#include <cstdint>

// A log that can no longer be written, its full path named; the run ends with 1 after it.
constexpr const char* MSG_LOG_NOT_WRITTEN =
    "Installation failed.\n\nUnable to write to the log file %s.  Could be out of disk space.";

// Splits command_line into words with next_word (each cut to 255 characters) until the first empty
// word. The words go into one heap block that starts at (*vector)[0] (none without a word) and
// *vector into an array of exactly *count pointers; the installer never gives them back. Returns 0,
// or -8 (not enough memory) with *count 0 and *vector null.
int build_argument_vector(const char* command_line, std::int32_t* count, char*** vector);

// The platform flags from a GetVersion value: bit 31 is the family bit of Win32s and Windows 95,
// the low byte the major version. on_win32s ends up 1 only on Windows 3.x with Win32s.
void derive_platform_flags(std::uint32_t version, std::uint8_t* on_win32s, std::uint8_t* on_windows4);

// The directory the program's own file is in, separator included, from the command line's first
// word ("A:\" for "A:\setupw32.exe", "A:" for "A:setupw32.exe", empty for a bare name), blanks and
// all. That word is the program's path only when it names the program: an unquoted path with a
// blank ("C:\tarn disks\setupw32.exe" typed as it is) gives only its front ("C:\tarn"). So the
// real path (module_path, empty when unknown) gives the directory instead when it holds a blank
// or when the word's name is not the program's, with or without its ".exe". Empty, and so
// unknown, without a word (argument_count 0) and when the directory does not fit size: a cut one
// would be another directory.
void program_directory(std::int32_t argument_count, char* const* argument_vector, const char* module_path, char* dir,
                       std::size_t size);

// Reads the process command line into setup.argument_count and setup.argument_vector.
void split_command_line();

// Measures the display once into setup.screen_width and setup.screen_height.
void measure_display();

// The first steps of the run: removes RADADIRADE from the environment, derives the platform flags
// and makes the program's own directory (program_directory) the current directory; when that is
// unknown, or the change fails, the run goes on where it was started.
void begin_install(std::int32_t argument_count, char* const* argument_vector, const char* module_path);

// With fail_without_disk 1 (unattended, where nobody would answer), a drive without a disk makes
// its call fail instead of bringing up the system's own box, which would wait for a person; with 0
// the box stays, as it always appeared. restore_error_mode gives back the mode the process started
// with, so that the editor started at the end, which inherits it, asks as usual.
void set_run_error_mode(std::uint8_t fail_without_disk);
void restore_error_mode();

// The installer's whole run: the options of the command line (driver/options.h) first, then only
// the first word of the vector is used, with the program's path as the system gives it. Never
// returns.
[[noreturn]] void install_main(std::int32_t argument_count, char** argument_vector);
