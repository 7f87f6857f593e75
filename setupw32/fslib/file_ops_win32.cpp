/*
 * Wraps Win32 delete and move, turning failures into FsError values.
 */
#include "file_ops.h"

#include <windows.h>

#include "last_error_win32.h"

FsError fs_delete(const char* path) {
  if (!DeleteFileA(path)) return fs_last_failure(FS_FILE_NOT_FOUND);
  return FS_OK;
}

FsError fs_move(const char* new_path, const char* existing_path) {
  // MoveFileA takes the old name first and refuses an existing target.
  if (!MoveFileA(existing_path, new_path)) return fs_last_failure(FS_WRITE_FAILED);
  return FS_OK;
}
