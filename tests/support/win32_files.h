// Files as the Windows-side test programs handle them: the folder a test program runs from (the
// build's other programs lie beside it), a whole file read into memory, and a file or folder
// removed with everything below it.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

#include "remove_tree.h"

// The folder of the running program, without a trailing backslash.
inline std::string own_folder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  const std::string s(path, n < sizeof path ? n : 0);
  const std::size_t cut = s.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : s.substr(0, cut);
}

// Reads the whole file into *bytes; the file may be open for writing elsewhere (a log still being
// written). False when it cannot be opened.
inline bool read_whole_file(const std::string& path, std::string* bytes) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bytes->clear();
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes->append(buffer, got);
  CloseHandle(h);
  return true;
}
