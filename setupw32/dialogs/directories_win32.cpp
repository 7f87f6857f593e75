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
  if (is_drive_spec(path)) return 1;
  if (std::strcmp(path, "\\") == 0) return 1;
  if (path[0] == '\0') return 1;
  char pattern[PATH_SIZE];
  int handle = FS_FIND_SHARED_HANDLE;
  FsFindRecord entry;
  // Asked of the search's lower layer, which composes no path: the length of the names found plays
  // no part in the answer.
  const bool closed = last_char(path) == '\\';
  if (join_path(pattern, sizeof pattern, path, closed ? "*.*" : "\\*.*") == 0) {
    // Every directory but a root holds at least its "." entry, so finding anything inside will do.
    return fs_find_first(pattern, &handle, FS_ATTR_DIRECTORY, &entry) == 0 ? 1 : 0;
  }
  // No room for the pattern: the directory's own entry answers instead. A path that does not fit
  // even so names nothing the installer could use, and counts as missing.
  if (join_path(pattern, sizeof pattern, path, "") != 0) return 0;
  if (closed) pattern[std::strlen(pattern) - 1] = '\0';
  constexpr std::uint32_t ANY_DIRECTORY = FS_ATTR_DIRECTORY | FS_ATTR_HIDDEN | FS_ATTR_SYSTEM;
  return fs_find_first(pattern, &handle, ANY_DIRECTORY, &entry) == 0 && (entry.attributes & FS_ATTR_DIRECTORY) != 0 ? 1
                                                                                                                   : 0;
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
