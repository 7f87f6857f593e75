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

#ifdef _WIN32
// The system's own walk, on the long-path form: the runtime library's stops at MAX_PATH, which
// the deepest test trees pass.
inline void remove_win32(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); // a read-only file cannot be deleted
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(path.c_str());
    return;
  }
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") remove_win32(path + L"\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}
#endif

} // namespace test_folder_detail

// Removes path with everything below it, read-only files too; a missing path is no error.
inline void remove_tree(const std::filesystem::path& tree) {
  namespace fs = std::filesystem;
  std::error_code ignored;
#ifdef _WIN32
  std::wstring path = fs::absolute(tree, ignored).native();
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\'; // the long-path form takes backslashes only
  }
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  test_folder_detail::remove_win32(path.compare(0, 4, L"\\\\?\\") == 0 ? path : L"\\\\?\\" + path);
#else
  // A folder without write permission keeps its entries: give it back first.
  if (fs::is_directory(fs::symlink_status(tree, ignored))) {
    for (fs::recursive_directory_iterator it(tree, ignored), end; it != end; it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
  }
  fs::remove_all(tree, ignored);
#endif
}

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
