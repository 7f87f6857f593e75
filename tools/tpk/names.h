// The names a disk set may give its files: every one ends up as a file on a floppy or in one of the
// installer's target directories on Windows, so it must be a plain name Windows creates as given.
#pragma once

#include <string>

// The texts plain_name_problem gives for the names the installer refuses to write.
constexpr const char* MSG_NAME_IS_DEVICE = "a device name on Windows: its bytes would not reach a file";
constexpr const char* MSG_NAME_IS_USER_MODS_COPY =
    "the name of the installer's own copy of the user's tusrmods.e (tusrmods.$$$), which it refuses to write";

// Null for a usable name, else why it is not: empty, "." or "..", a directory part, a character
// outside printable ASCII or one Windows refuses (< > : " / \ | ? *), a trailing dot or blank
// (Windows drops them), a leading blank, or a name the installer refuses to write (refused_file_name:
// a device name such as NUL, COM1 or CONIN$ with any extension, whose bytes would never reach a
// file, and tusrmods.$$$, its own copy of the user's changes).
const char* plain_name_problem(const std::string& name);

// The name in single quotes with control characters and bytes beyond ASCII as \xNN, for messages.
std::string quote_name(const std::string& name);

// A number with commas between its thousands, for messages.
std::string with_commas(unsigned long long n);

// The name in lower case (ASCII letters only): FAT and Windows compare names this way.
std::string folded(const std::string& name);
