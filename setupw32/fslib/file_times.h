// File times. Times reach callers as FsDateTime, a broken-down local date and time, so that an
// installed file carries the date and time its source has.
#pragma once

#include <cstdint>

#include "errors.h"

// A local date and time (the machine's time zone); no day of the week.
struct FsDateTime {
  std::uint16_t millisecond_of_minute; // second * 1000 + millisecond, 0 to 59999
  std::uint8_t minute;                 // 0 to 59
  std::uint8_t hour;                   // 0 to 23
  std::uint8_t day;                    // day of the month, 1 to 31
  std::uint8_t month;                  // 1 to 12
  std::uint16_t year;                  // full year, such as 1994
};

// Makes t the file's last-written time; its creation and last-access times stay. Opens the file
// for reading and writing, so a read-only file gives FS_ACCESS_DENIED; a missing one
// FS_FILE_NOT_FOUND. A record that holds no valid date gives FS_WRITE_FAILED and changes nothing.
// The file is closed again in every case. Returns 0 or an FsError.
FsError fs_set_file_time(const char* path, const FsDateTime* t);

// Converts a system file time (universal time in 100-nanosecond steps since 1 January 1601) to
// local time and breaks it down into t.
void fs_date_time_from_file_time(std::uint64_t file_time, FsDateTime* t);
