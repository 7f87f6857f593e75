// The two file operations of the extractor whose C library calls differ between the platforms.
// Paths are in the installer's form (backslashes); each half hands them on through NativePath.
#pragma once

#include <cstdint>

// Creates the directory path; the result is ignored (it may exist already).
void create_directory(const char* path);

// Sets the last-write and last-access times of path, seconds since 1970 UTC, with no time-zone
// adjustment; the creation time is left alone. Returns 0, or 1 when the times cannot be set.
int set_file_times(const char* path, std::int32_t write_time, std::int32_t access_time);
