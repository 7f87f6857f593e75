#include "failure_messages.h"

#include <cerrno>
#include <cstdio>

#include "fslib/text.h"

namespace {

// The C library's numbers as the installer's table names them; both C libraries agree on them.
constexpr int CLIB_NO_SUCH_FILE = 2;
constexpr int CLIB_NOT_ENOUGH_MEMORY = 12;
constexpr int CLIB_PERMISSION_DENIED = 13;
constexpr int CLIB_NOT_A_DIRECTORY = 20;
constexpr int CLIB_NO_SPACE = 28;
static_assert(CLIB_NO_SUCH_FILE == ENOENT && CLIB_NOT_ENOUGH_MEMORY == ENOMEM && CLIB_PERMISSION_DENIED == EACCES &&
              CLIB_NOT_A_DIRECTORY == ENOTDIR && CLIB_NO_SPACE == ENOSPC, "error numbers differ from the table");

} // namespace

void compose_failure_message(FsError code, const char* path, const char* second_path, char* text, std::size_t size) {
  switch (code) {
  case FS_NOT_ENOUGH_MEMORY: format_text(text, size, "%s", MSG_FAILED_NOT_ENOUGH_MEMORY); break;
  case FS_DISK_FULL: format_text(text, size, "%s", MSG_FAILED_DISK_FULL); break;
  case FS_ACCESS_DENIED: format_text(text, size, MSG_FAILED_ACCESS_DENIED, second_path); break;
  case FS_PATH_NOT_FOUND: format_text(text, size, "%s", MSG_FAILED_PATH_NOT_FOUND); break;
  case FS_FILE_NOT_FOUND: format_text(text, size, MSG_FAILED_FILE_NOT_FOUND, path); break;
  default: format_text(text, size, MSG_FAILED_OTHER, path, code); break;
  }
}

int map_clib_error(int error_number) {
  switch (error_number) {
  case CLIB_NO_SUCH_FILE: return FS_FILE_NOT_FOUND;
  case CLIB_NOT_ENOUGH_MEMORY: return FS_NOT_ENOUGH_MEMORY;
  case CLIB_PERMISSION_DENIED: return FS_ACCESS_DENIED;
  case CLIB_NOT_A_DIRECTORY: return FS_PATH_NOT_FOUND;
  case CLIB_NO_SPACE: return FS_DISK_FULL;
  default: return error_number;
  }
}
