#include "path_search.h"

#include <cstdlib>
#include <cstring>

#include "fslib/exists.h"
#include "fslib/text.h"
#include "state/setup_state.h"

int search_path_for_file(char* result, const char* name) {
  const char* rest = std::getenv("PATH");
  if (rest == nullptr) return 1;
  const std::size_t name_length = std::strlen(name);
  while (*rest != '\0') {
    while (*rest == ' ') ++rest;
    const char* end = std::strchr(rest, ';');
    if (end == nullptr) end = rest + std::strlen(rest);
    const std::size_t length = static_cast<std::size_t>(end - rest);
    const char* entry = rest;
    rest = *end == ';' ? end + 1 : end;
    const std::size_t separator = length > 0 && entry[length - 1] != '\\' ? 1 : 0;
    // An entry that cannot hold the whole name would only give a cut path that names another file.
    if (length + separator + name_length > SETUP_PATH_SIZE - 1) continue;
    std::memcpy(result, entry, length);
    result[length] = '\0';
    if (separator) append_bounded(result, "\\", SETUP_PATH_SIZE);
    append_bounded(result, name, SETUP_PATH_SIZE);
    // A bare name means an empty entry: not a directory of its own, so not searched.
    if (name_offset(result) > 0 && fs_exists(result)) return 0;
  }
  return 1;
}
