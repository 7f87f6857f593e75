// Small file helpers for the file system library's tests, on the system's own calls so that they
// do not depend on the code under test.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <windows.h>

inline bool write_text(const std::string& path, const std::string& text) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) && done == text.size();
  CloseHandle(h);
  return ok;
}

inline std::string read_text(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text;
  char buffer[4096];
  DWORD done = 0;
  while (ReadFile(h, buffer, sizeof buffer, &done, nullptr) && done > 0) text.append(buffer, done);
  CloseHandle(h);
  return text;
}

inline bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline bool is_dir(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Nine o'clock local time on the first of January of year.
inline FILETIME time_of(int year) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(year), st.wMonth = 1, st.wDay = 1, st.wHour = 9;
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

// Sets the last-written time of an existing file; false when it cannot be opened or set.
inline bool set_write_time(const std::string& path, const FILETIME& t) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = SetFileTime(h, nullptr, nullptr, &t) != 0;
  CloseHandle(h);
  return ok;
}

// The names in dir (ending in a backslash), "." and ".." left out.
inline std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE h = FindFirstFileA((dir + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.insert(name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

// The system's own directory entry for path (zeroed when there is none).
inline WIN32_FIND_DATAA raw_entry(const std::string& path) {
  WIN32_FIND_DATAA found = {};
  const HANDLE h = FindFirstFileA(path.c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  else found = WIN32_FIND_DATAA{};
  return found;
}

inline std::uint64_t file_time_value(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Where Wine cannot show what Windows does, the tests state both.
inline bool under_wine() {
  return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Whether the file system under dir keeps a hidden attribute (Wine stores the DOS attributes in a
// user extended attribute, which not every Linux file system takes). Asked with a probe file of
// its own, so that it never answers for the code under test.
inline bool keeps_dos_attributes(const std::string& dir) {
  const std::string probe = dir + "attribute-probe.tmp";
  if (!write_text(probe, "")) return false;
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_HIDDEN);
  const DWORD a = GetFileAttributesA(probe.c_str());
  SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(probe.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN) != 0;
}
