#include "errors.h"

FsError fs_map_error(long code, FsError fallback) {
  switch (code) {
  case 0:
    return FS_OK;
  case 2: case 3: case 4: case 5: case 7: case 8: case 15: case 18:
    return static_cast<FsError>(-code);
  case 32:   // sharing violation
  case 183:  // already exists
    return FS_ACCESS_DENIED;
  case 82:   // cannot make the directory entry
    return FS_CANNOT_CREATE;
  case 112:  // disk full
    return FS_DISK_FULL;
  case 191:  // invalid executable signature
  case 193:  // bad executable format
    return FS_BAD_EXE_FORMAT;
  case 1005: // unrecognized volume
  case 1785: // unrecognized media
    return FS_GENERAL_FAILURE;
  default:
    if (code >= 19 && code <= 31) return static_cast<FsError>(-code);
    return fallback;
  }
}
