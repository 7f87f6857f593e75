#include "directories.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

#include "dialogs/ui.h"
#include "fslib/file_attributes.h"
#include "fslib/search.h"
#include "fslib/text.h"

namespace {

constexpr std::size_t PATH_SIZE = 256;

} // namespace

int directory_exists(const char* path) {
  char pattern[PATH_SIZE];
  copy_bounded(pattern, path, sizeof pattern);
  if (is_drive_spec(pattern)) return 1;
  if (std::strcmp(path, "\\") == 0) return 1;
  if (path[0] == '\0') return 1;
  if (last_char(pattern) != '\\') append_bounded(pattern, "\\", sizeof pattern);
  append_bounded(pattern, "*.*", sizeof pattern);
  // Every directory but a root holds at least its "." entry, so finding anything inside will do.
  int handle = FS_FIND_SHARED_HANDLE;
  return fs_find_first_path(&handle, pattern, FS_ATTR_DIRECTORY) == 0 ? 1 : 0;
}

int ensure_directory(const char* path) {
  char dir[PATH_SIZE];
  copy_bounded(dir, path, sizeof dir);
  if (dir[0] == '\0') return 0;
  if (last_char(dir) == '\\') {
    if (std::strcmp(dir, "\\") == 0) return 0;
    dir[std::strlen(dir) - 1] = '\0';
  }
  if (directory_exists(path)) return 0;
  return make_directory_path(dir) != 0 ? 1 : 0;
}

int make_directory_path(const char* path) {
  char parent[PATH_SIZE];
  copy_bounded(parent, path, sizeof parent);
  const std::size_t n = name_offset(path);
  if (n > 0 && n <= sizeof parent && !is_drive_spec(path)) {
    parent[n - 1] = '\0';
    if (!directory_exists(parent) && make_directory_path(parent) != 0) return 1;
  }
  if (!CreateDirectoryA(path, nullptr)) {
    char text[PATH_SIZE + 64];
    format_text(text, sizeof text, MSG_CANNOT_CREATE_DIRECTORY, path);
    message_box(nullptr, text, SETUP_CAPTION, BOX_NOTICE);
    return 1;
  }
  return 0;
}
