/*
 * Passes the whole word to Windows: leaving out FS_ATTR_READONLY clears it.
 */
#include "file_attributes.h"

#include <windows.h>

#include "last_error_win32.h"

FsError fs_set_attributes(const char* path, std::uint32_t attributes) {
  if (!SetFileAttributesA(path, attributes)) return fs_last_failure(FS_WRITE_FAILED);
  return FS_OK;
}
