#include "path_search.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/dialog_texts.h"
#include "fslib/exists.h"
#include "fslib/text.h"
#include "state/setup_state.h"

int search_path_for_file(char* result, const char* name) {
  const char* rest = std::getenv("PATH");
  if (rest == nullptr) return 1;
  while (*rest != '\0') {
    while (*rest == ' ') ++rest;
    const char* end = std::strchr(rest, ';');
    if (end == nullptr) end = rest + std::strlen(rest);
    const std::size_t length = static_cast<std::size_t>(end - rest);
    const char* entry = rest;
    rest = *end == ';' ? end + 1 : end;
    // An empty entry is no directory of its own, so the current directory is not searched.
    if (length == 0 || length > SETUP_PATH_SIZE - 1) continue;
    // The entry as a directory of the installer, closing backslash included.
    char dir[SETUP_PATH_SIZE];
    std::memcpy(dir, entry, length);
    dir[length] = '\0';
    if (end_with_backslash(dir, sizeof dir) != 0) continue;
    // Only a presence test: an entry that cannot hold the whole name is one where it is not.
    if (join_path(result, SETUP_PATH_SIZE, dir, name) == 0 && fs_exists(result)) return 0;
  }
  return 1;
}
