#include "search.h"

#include <cstring>

#include "text.h"

int fs_filter_admits(std::uint32_t attributes, std::uint32_t filter) {
  const std::uint32_t gated = FS_ATTR_DIRECTORY | FS_ATTR_HIDDEN | FS_ATTR_SYSTEM;
  return (attributes & gated & ~filter) == 0 ? 1 : 0;
}

int fs_search_status(long system_code) {
  switch (system_code) {
  case 2:  // file not found: nothing matches
  case 5:  // access denied: a directory that may not be read shows nothing
  case 18: // no more files
    return -FS_NO_MORE_FILES;
  case 4:
    return -FS_TOO_MANY_OPEN_FILES;
  case 1785: // unrecognized media
    return -FS_GENERAL_FAILURE;
  default:
    if (system_code >= 19 && system_code <= 31) return static_cast<int>(system_code);
    return -FS_FILE_NOT_FOUND; // a missing directory and an invalid name among them
  }
}

int fs_adjust_short_pattern(char* pattern) {
  char ext[10];
  get_extension(pattern, ext, sizeof ext);
  const int length = static_cast<int>(std::strlen(pattern));
  const int ext_length = static_cast<int>(std::strlen(ext));
  const int base_end = length - ext_length; // offset just past the base name
  const int base_length = base_end - static_cast<int>(name_offset(pattern));
  int changed = 0;
  if (base_length == 9 && pattern[base_end - 1] == '*') {
    delete_chars(pattern, base_end, 1); // 1-based position of that star
    changed = 1;
  }
  if (ext_length == 5 && ext[4] == '*') {
    pattern[std::strlen(pattern) - 1] = '\0';
    changed = 1;
  }
  return changed;
}
