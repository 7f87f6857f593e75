#include "file_times.h"

#include <windows.h>

#include "handles.h"
#include "last_error_win32.h"

namespace {

// Local calendar time to universal file time, in the system's order: calendar to local file time,
// then local to universal with the zone's present bias. False for a record that is no date.
bool to_universal(const FsDateTime& t, FILETIME* utc) {
  SYSTEMTIME calendar = {};
  calendar.wYear = t.year;
  calendar.wMonth = t.month;
  calendar.wDay = t.day;
  calendar.wHour = t.hour;
  calendar.wMinute = t.minute;
  calendar.wSecond = static_cast<WORD>(t.millisecond_of_minute / 1000u);
  calendar.wMilliseconds = static_cast<WORD>(t.millisecond_of_minute % 1000u);
  FILETIME local;
  return SystemTimeToFileTime(&calendar, &local) && LocalFileTimeToFileTime(&local, utc);
}

} // namespace

void fs_date_time_from_file_time(std::uint64_t file_time, FsDateTime* t) {
  FILETIME utc;
  utc.dwLowDateTime = static_cast<DWORD>(file_time);
  utc.dwHighDateTime = static_cast<DWORD>(file_time >> 32);
  FILETIME local = {};
  SYSTEMTIME calendar = {}; // stays all zero for a time the system cannot break down
  if (FileTimeToLocalFileTime(&utc, &local)) FileTimeToSystemTime(&local, &calendar);
  t->millisecond_of_minute = static_cast<std::uint16_t>(calendar.wSecond * 1000u + calendar.wMilliseconds);
  t->minute = static_cast<std::uint8_t>(calendar.wMinute);
  t->hour = static_cast<std::uint8_t>(calendar.wHour);
  t->day = static_cast<std::uint8_t>(calendar.wDay);
  t->month = static_cast<std::uint8_t>(calendar.wMonth);
  t->year = calendar.wYear;
}

FsError fs_set_file_time(const char* path, const FsDateTime* t) {
  const int file = fs_open(path, FS_OPEN_READ_WRITE);
  if (file < 0) return file;
  FsError result = FS_OK;
  FILETIME utc;
  // Null creation and access times leave those two as they are.
  if (!to_universal(*t, &utc) ||
      !SetFileTime(static_cast<HANDLE>(fs_system_handle(file)), nullptr, nullptr, &utc)) {
    result = fs_last_failure(FS_WRITE_FAILED);
  }
  fs_close(file);
  return result;
}
