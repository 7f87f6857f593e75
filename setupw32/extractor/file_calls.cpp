#include "file_calls.h"

#include <cstring>
#include <sys/stat.h>

#include "fslib/native_path.h"
#include "fslib/text.h"

namespace {

constexpr std::size_t DIRECTORY_PATH_SIZE = 256;

} // namespace

bool is_directory(const char* path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void make_directories(const char* path) {
  // Longer paths are refused by every caller before they get here; cut, one would name another.
  if (std::strlen(path) >= DIRECTORY_PATH_SIZE) return;
  char dir[DIRECTORY_PATH_SIZE];
  copy_bounded(dir, path, sizeof dir);
  // The text before the last separator, and so on down to a bare name or a drive: created
  // shortest first, without recursion. A path has fewer separators than characters.
  std::size_t cuts[DIRECTORY_PATH_SIZE];
  std::size_t count = 0;
  std::size_t length = std::strlen(dir);
  cuts[count++] = length;
  for (;;) {
    const char saved = dir[length];
    dir[length] = '\0';
    const std::size_t k = name_offset(dir);
    const bool go_up = k != 0 && !is_drive_spec(dir);
    dir[length] = saved;
    if (!go_up || k - 1 == 0) break;
    length = k - 1;
    cuts[count++] = length;
  }
  while (count > 0) {
    const std::size_t cut = cuts[--count];
    const char saved = dir[cut];
    dir[cut] = '\0';
    create_directory(dir);
    dir[cut] = saved;
  }
}
