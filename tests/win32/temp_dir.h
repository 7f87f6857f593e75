// A fresh folder under the test prefix's temporary directory, removed again with its files.
#pragma once

#include <string>
#include <windows.h>

class TempDir {
public:
  explicit TempDir(const char* name) {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    path_ = std::string(base) + name + "-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempDir() { remove_tree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The folder with a trailing backslash, the way the installer writes directories.
  std::string dir() const { return path_ + "\\"; }

  // Removes dir with everything in it (read-only files too).
  static void remove_tree(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string full = dir + "\\" + name;
        SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(full);
        else DeleteFileA(full.c_str());
      } while (FindNextFileA(h, &found));
      FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
  }

private:
  std::string path_;
};

// The current directory, without a trailing backslash except at a drive root.
inline std::string current_dir() {
  char buffer[MAX_PATH];
  GetCurrentDirectoryA(sizeof buffer, buffer);
  return buffer;
}

inline std::string env_value(const char* name) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n == 0 || n >= sizeof buffer ? std::string("<unset>") : std::string(buffer);
}

// The folder of the running test program, with a trailing backslash: its helper programs lie there.
inline std::string own_directory() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, sizeof path);
  const std::string s = path;
  return s.substr(0, s.find_last_of("\\/") + 1);
}
