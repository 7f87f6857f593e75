#include "platform.h"

#include <cstdio>
#include <unistd.h>

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

int replace_file(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : 1; }
