// A scratch folder for the running test below the system's temporary folder, for the native tests
// and the Wine tests alike. Its name holds the test's name and the run's id, so that a death
// test's child, which runs the test again, finds the folder its parent saw, and runs of other
// builds on the same machine never meet it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "remove_tree.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace test_folder_detail {

// Handed to the children through the environment: a death test's child has its own process id.
constexpr const char* RUN_VARIABLE = "TARN_TEST_RUN";

inline const std::string& run_id() {
  static const std::string id = [] {
    if (const char* inherited = std::getenv(RUN_VARIABLE)) return std::string(inherited);
#ifdef _WIN32
    const std::string own = std::to_string(_getpid());
    _putenv((std::string(RUN_VARIABLE) + "=" + own).c_str());
#else
    const std::string own = std::to_string(getpid());
    setenv(RUN_VARIABLE, own.c_str(), 1);
#endif
    return own;
  }();
  return id;
}

} // namespace test_folder_detail

class TestFolder {
public:
  // "tarn-LABEL-SUITE.TEST-RUN", made empty: a folder left by an earlier run of that id (Wine
  // hands out process ids again) is removed first.
  explicit TestFolder(const std::string& label) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "outside";
    path_ = (std::filesystem::temp_directory_path() / ("tarn-" + label + "-" + test + "-" + test_folder_detail::run_id()))
                .string();
    remove_tree(path_);
    std::error_code ignored;
    std::filesystem::create_directories(path_, ignored);
  }
  ~TestFolder() { remove_tree(path_); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // The folder, without a trailing separator.
  const std::string& path() const { return path_; }
  // The folder with a trailing separator, the way the installer writes directories.
  std::string dir() const { return path_ + static_cast<char>(std::filesystem::path::preferred_separator); }
  // A path below the folder.
  std::string file(const std::string& relative) const { return dir() + relative; }

private:
  std::string path_;
};
