// A fresh folder for one test of a Windows-side test program, named after the running test, under
// the temporary directory: the same name in a death test's child, which makes its files again.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include "win32_files.h"

class TestFolder {
public:
  // Makes TEMP\<prefix>-<test name>, emptied of whatever an earlier run left there.
  explicit TestFolder(const std::string& prefix) {
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    path_ = std::string(base) + prefix + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    remove_tree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  // Removes the folder with everything in it.
  ~TestFolder() { remove_tree(path_); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // Whether the folder was made.
  bool made() const {
    const DWORD a = GetFileAttributesA(path_.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }
  const std::string& path() const { return path_; }
  // The folder with a trailing backslash.
  std::string dir() const { return path_ + "\\"; }

private:
  std::string path_;
};
