// Keeps the process's current directory for the life of the object and goes back to it at the
// end, so that a test that moves the process leaves it where it found it. A member of a fixture
// restores after TearDown, a local at the end of its block.
#pragma once

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

// The current directory: on Windows without a trailing backslash except at a drive root.
inline std::string current_dir() {
#ifdef _WIN32
  char buffer[MAX_PATH];
  const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer) : std::string();
#else
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
#endif
}

class KeepCurrentDirectory {
public:
  KeepCurrentDirectory() : start_(current_dir()) {}
  // On Windows the system's own call, not the runtime library's: that one also records the
  // drive's directory in the environment ("=C:"), which the code under test reads.
  ~KeepCurrentDirectory() {
#ifdef _WIN32
    const bool back = SetCurrentDirectoryA(start_.c_str()) != 0;
#else
    const bool back = chdir(start_.c_str()) == 0;
#endif
    if (!back) ADD_FAILURE() << "cannot go back to " << start_;
  }
  KeepCurrentDirectory(const KeepCurrentDirectory&) = delete;
  KeepCurrentDirectory& operator=(const KeepCurrentDirectory&) = delete;

  // Where the process was when the object was made.
  const std::string& start() const { return start_; }

private:
  std::string start_;
};
