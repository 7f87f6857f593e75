/*
 * Answers from the path's text where it can, else from stat.
 */
#include "exists.h"

#include <cstring>
#include <sys/stat.h>

#include "native_path.h"
#include "text.h"

int fs_exists(const char* path) {
  if (std::strpbrk(path, "*?") != nullptr) return 0;
  if (is_bare_drive(path)) return 0;
  NativePath native(path);
  struct stat st;
  // Any stat failure reads as absent.
  return stat(native.c_str(), &st) == 0 ? 1 : 0;
}
