#include "cwd.h"

#include <windows.h>

#include "last_error_win32.h"
#include "text.h"

namespace {

constexpr std::size_t DIR_SIZE = 256;

} // namespace

FsError fs_change_dir(const char* path) {
  char target[DIR_SIZE];
  if (is_bare_drive(path)) {
    const char name[] = {'=', upper_ascii(path[0]), ':', '\0'};
    if (!fs_getenv(name, target, sizeof target)) {
      const char root[] = {path[0], ':', '\\', '\0'};
      copy_bounded(target, root, sizeof target);
    }
  } else {
    copy_bounded(target, path, sizeof target);
  }
  char previous[MAX_PATH + 1];
  const DWORD had = GetCurrentDirectoryA(sizeof previous, previous);
  if (!SetCurrentDirectoryA(target)) return fs_last_failure(FS_PATH_NOT_FOUND);

  char current[DIR_SIZE];
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetCurrentDirectoryA(sizeof current, current);
  if (n == 0 || n >= sizeof current) {
    // A directory too long for the buffer sets no error code: the default reason is given then,
    // and the process goes back to where it was.
    const FsError failure = fs_last_failure(FS_PATH_NOT_FOUND);
    if (had > 0 && had < sizeof previous) SetCurrentDirectoryA(previous);
    return failure;
  }

  const char name[] = {'=', upper_ascii(current[0]), ':', '\0'};
  fs_setenv(name, current);
  return FS_OK;
}

int fs_getenv(const char* name, char* value, std::size_t size) {
  value[0] = '\0';
  char buffer[32768]; // the largest value the system keeps
  SetLastError(ERROR_SUCCESS);
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return 0;
  if (n >= sizeof buffer) return 0;
  buffer[n] = '\0';
  copy_bounded(value, buffer, size);
  return 1;
}

void fs_setenv(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }
