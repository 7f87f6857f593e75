#include "cwd.h"

#include <windows.h>

#include "text.h"

namespace {

constexpr std::size_t DIR_SIZE = 256;

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_bare_drive(const char* path) {
  const char c = upper_ascii(path[0]);
  return c >= 'A' && c <= 'Z' && path[1] == ':' && path[2] == '\0';
}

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
  if (!SetCurrentDirectoryA(target)) return fs_map_error(static_cast<long>(GetLastError()), FS_PATH_NOT_FOUND);

  char current[DIR_SIZE];
  const DWORD n = GetCurrentDirectoryA(sizeof current, current);
  if (n == 0 || n >= sizeof current) return fs_map_error(static_cast<long>(GetLastError()), FS_PATH_NOT_FOUND);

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
