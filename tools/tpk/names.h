// The names a disk set may give its files: every one ends up as a file on a floppy or in one of the
// installer's target directories on Windows, so it must be a plain name Windows creates as given.
#pragma once

#include <string>

// Null for a usable name, else why it is not: empty, "." or "..", a directory part, a character
// outside printable ASCII or one Windows refuses (< > : " / \ | ? *), a trailing dot or blank
// (Windows drops them), or a device name such as NUL or COM1 (with any extension), whose bytes
// would never reach a file.
const char* plain_name_problem(const std::string& name);

// The name in single quotes with control characters and bytes beyond ASCII as \xNN, for messages.
std::string quote_name(const std::string& name);

// A number with commas between its thousands, for messages.
std::string with_commas(unsigned long long n);

// The name in lower case (ASCII letters only): FAT and Windows compare names this way.
std::string folded(const std::string& name);
