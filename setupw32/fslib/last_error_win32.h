// The FsError of the Win32 call that has just failed, shared by the library's Win32 halves.
#pragma once

#include <windows.h>

#include "errors.h"

// Maps GetLastError() with fallback; a failure that left no code is still reported as fallback,
// never as success.
inline FsError fs_last_failure(FsError fallback) {
  const FsError e = fs_map_error(static_cast<long>(GetLastError()), fallback);
  return e == FS_OK ? fallback : e;
}
