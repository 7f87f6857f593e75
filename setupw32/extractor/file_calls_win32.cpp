#include "file_calls.h"

#include <cerrno>
#include <direct.h>
#include <windows.h>

void create_directory(const char* path) { (void)_mkdir(path); }

namespace {

constexpr DWORD HIDDEN_OR_SYSTEM = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD SETTABLE = FILE_ATTRIBUTE_READONLY | HIDDEN_OR_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

} // namespace

std::FILE* open_member_output(const char* path) {
  // The C library opens with normal attributes, which Windows refuses for an existing hidden or
  // system file: those two are taken off for the open and given back, as an open with the file's
  // own attributes would leave it.
  const DWORD existing = GetFileAttributesA(path);
  const bool clear = existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                     (existing & HIDDEN_OR_SYSTEM) != 0;
  if (clear) {
    const DWORD rest = existing & SETTABLE & ~HIDDEN_OR_SYSTEM;
    (void)SetFileAttributesA(path, rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL);
  }
  std::FILE* output = std::fopen(path, "wb");
  const int error = errno;
  if (clear) (void)SetFileAttributesA(path, existing & SETTABLE);
  errno = error;
  return output;
}

namespace {

// Seconds since 1970 as the system's universal file time (100 ns steps since 1601).
FILETIME file_time_of(std::int32_t seconds) {
  constexpr std::uint64_t SECONDS_1601_TO_1970 = 11644473600ull;
  const std::uint64_t t = (static_cast<std::uint64_t>(seconds) + SECONDS_1601_TO_1970) * 10000000ull;
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(t);
  f.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return f;
}

} // namespace

int set_file_times(const char* path, std::int32_t write_time, std::int32_t access_time) {
  // Not the C library's _utime: msvcrt converts through the daylight-saving offset in force now,
  // which puts a member stamped in summer an hour off when it is unpacked in winter. The stored
  // universal time goes to the system unchanged.
  if (write_time < 0 || access_time < 0) return 1;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const FILETIME written = file_time_of(write_time);
  const FILETIME accessed = file_time_of(access_time);
  const BOOL done = SetFileTime(file, nullptr, &accessed, &written);
  CloseHandle(file);
  return done ? 0 : 1;
}
