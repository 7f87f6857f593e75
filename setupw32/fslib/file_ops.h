// Deleting and moving files.
#pragma once

#include "errors.h"

// Deletes the file. Returns 0 or an FsError (FS_FILE_NOT_FOUND by default; a read-only file gives
// FS_ACCESS_DENIED).
FsError fs_delete(const char* path);

// Moves or renames existing_path to new_path (the new name first). Returns 0 or an FsError
// (FS_WRITE_FAILED by default).
FsError fs_move(const char* new_path, const char* existing_path);
