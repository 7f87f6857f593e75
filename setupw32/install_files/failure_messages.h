// The installer's failure messages: a failure to read, copy or write a file is turned into one of a
// fixed set of texts, shown, and the run ends with exit code 1. Nothing done so far is undone.
#pragma once

#include <cstddef>

#include "fslib/errors.h"

constexpr const char* MSG_FAILED_NOT_ENOUGH_MEMORY = "Installation failed.\n\nNot enough memory";
constexpr const char* MSG_FAILED_DISK_FULL = "Installation failed.\n\nInsufficient disk space";
constexpr const char* MSG_FAILED_ACCESS_DENIED = "Installation failed.\n\nAccess denied writing to '%s'";
constexpr const char* MSG_FAILED_ACCESS_DENIED_READING = "Installation failed.\n\nAccess denied reading '%s'";
constexpr const char* MSG_FAILED_PATH_NOT_FOUND = "Installation failed.\n\nPath not found";
constexpr const char* MSG_FAILED_FILE_NOT_FOUND = "Installation failed.\n\nFile '%s' not found";
constexpr const char* MSG_FAILED_OTHER = "Installation failed while processing %s\n\nerror code %d";

// Room for the longest message with a 255-character path and any code, so that nothing is cut.
constexpr std::size_t FAILURE_MESSAGE_SIZE = 320;

// Writes the message for code into text (size bytes): the first path goes into "File '%s' not
// found" and the last row, the second path into "Access denied writing to '%s'".
void compose_failure_message(FsError code, const char* path, const char* second_path, char* text, std::size_t size);

// The FsError that a standard library error number stands for (2, 12, 13, 20, 28); any other
// number comes back unchanged.
int map_clib_error(int error_number);

// Shows the message for code (caption "Tarnwell Installation", OK, exclamation icon) and ends the
// run with exit code 1.
[[noreturn]] void report_file_error(FsError code, const char* path, const char* second_path);

// The same for the standard library's last error number (errno), mapped by map_clib_error.
[[noreturn]] void report_clib_error(const char* path, const char* second_path);
