#include "platform.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

// rename() of the C library refuses an existing target; this replaces it in one step.
int replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
