// File times, attributes, deletion and moves. Times reach callers as FsDateTime, a broken-down
// local date and time, so that an installed file carries the date and time its source has.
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

// File attribute bits, with the system's values.
constexpr std::uint32_t FS_ATTR_READONLY = 0x01;
constexpr std::uint32_t FS_ATTR_HIDDEN = 0x02;
constexpr std::uint32_t FS_ATTR_SYSTEM = 0x04;
constexpr std::uint32_t FS_ATTR_DIRECTORY = 0x10;
constexpr std::uint32_t FS_ATTR_ARCHIVE = 0x20;

// Makes t the file's last-written time; its creation and last-access times stay. Opens the file
// for reading and writing, so a read-only file gives FS_ACCESS_DENIED; a missing one
// FS_FILE_NOT_FOUND. A record that holds no valid date gives FS_WRITE_FAILED and changes nothing.
// The file is closed again in every case. Returns 0 or an FsError.
FsError fs_set_file_time(const char* path, const FsDateTime* t);

// Sets the attribute word as given. Returns 0 or an FsError (FS_WRITE_FAILED by default).
FsError fs_set_attributes(const char* path, std::uint32_t attributes);

// Deletes the file. Returns 0 or an FsError (FS_FILE_NOT_FOUND by default; a read-only file gives
// FS_ACCESS_DENIED).
FsError fs_delete(const char* path);

// Moves or renames existing_path to new_path (the new name first). Returns 0 or an FsError
// (FS_WRITE_FAILED by default).
FsError fs_move(const char* new_path, const char* existing_path);

// Converts a system file time (universal time in 100-nanosecond steps since 1 January 1601) to
// local time and breaks it down into t.
void fs_date_time_from_file_time(std::uint64_t file_time, FsDateTime* t);
