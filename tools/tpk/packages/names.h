// The names a disk set may give its files: every one ends up as a file on a floppy or in one of the
// installer's target directories on Windows, so it must be a plain name Windows creates as given.
#pragma once

#include <string>

// Null for a usable name, else why it is not, as a phrase to follow the name: empty, "." or "..", a
// directory part or a drive, a byte outside printable ASCII, a leading blank (the installer trims
// it from a manifest line), or what the names policy refuses (fslib/reserved_names.h): a name the
// installer never writes (a device's, with any extension, or tusrmods.$$$) or Windows does not
// create as named (a character it refuses, a trailing dot or blank).
const char* plain_name_problem(const std::string& name);

// The name in single quotes with control characters and bytes beyond ASCII as \xNN, for messages.
std::string quote_name(const std::string& name);

// A number with commas between its thousands, for messages.
std::string with_commas(unsigned long long n);

// "1 member", "2 members": the number and the noun that goes with it, for messages.
std::string counted(unsigned long long n, const char* one, const char* many);

// The name in lower case (ASCII letters only): FAT and Windows compare names this way.
std::string folded(const std::string& name);
