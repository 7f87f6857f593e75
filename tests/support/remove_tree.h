// Removing a test's files and folders, on the host and under Windows alike.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace remove_tree_detail {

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

} // namespace remove_tree_detail

// Removes a file, or a folder with everything below it, read-only, hidden and system ones too;
// a missing path is no error. True when nothing is left at the path.
inline bool remove_tree(const std::filesystem::path& tree) {
  namespace fs = std::filesystem;
  std::error_code ignored;
#ifdef _WIN32
  std::wstring path = fs::absolute(tree, ignored).native();
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\'; // the long-path form takes backslashes only
  }
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  remove_tree_detail::remove_win32(path.compare(0, 4, L"\\\\?\\") == 0 ? path : L"\\\\?\\" + path);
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
  return !fs::exists(fs::symlink_status(tree, ignored));
}
