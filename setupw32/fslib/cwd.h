// The current directory and the process environment, with the per-drive current directories kept
// in the variables "=A:" to "=Z:" the way the command interpreter keeps them.
#pragma once

#include <cstddef>

#include "errors.h"

// Makes path the current directory. A bare drive ("a:") means the directory recorded in that
// drive's variable, or the drive's root when none is recorded. On success the variable of the new
// directory's drive is updated. Returns 0 or an FsError (FS_PATH_NOT_FOUND when the system gives
// no reason); on failure nothing changes.
FsError fs_change_dir(const char* path);

// Copies the value of the environment variable name into value (cut to size-1 characters).
// Returns 1 when the variable is set, else 0 with value empty.
int fs_getenv(const char* name, char* value, std::size_t size);

// Sets the variable for this process and the programs it starts; a null value removes it.
void fs_setenv(const char* name, const char* value);
