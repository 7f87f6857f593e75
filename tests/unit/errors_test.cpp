/*
 * Checks how fs_map_error turns a system error code and the caller's fallback into an FsError,
 * with one table run through one loop. Codes with a meaning of their own override the fallback,
 * the rest, negative ones included, return it, and 0 stays 0 even when a fallback is given.
 */
#include <gtest/gtest.h>

#include "fslib/errors.h"

namespace {

TEST(FsMapError, Table) {
  struct Case { long code; FsError fallback; FsError want; };
  // Several codes may share a result: 5, 32 and 183 all give FS_ACCESS_DENIED. Rows expecting the
  // fallback use different ones, so a fixed default could not pass.
  const Case cases[] = {
      {0, FS_WRITE_FAILED, 0},
      {1, FS_WRITE_FAILED, FS_WRITE_FAILED},
      {2, FS_OPEN_FAILED, FS_FILE_NOT_FOUND},
      {3, FS_OPEN_FAILED, FS_PATH_NOT_FOUND},
      {4, FS_OPEN_FAILED, FS_TOO_MANY_OPEN_FILES},
      {5, FS_OPEN_FAILED, FS_ACCESS_DENIED},
      {6, FS_READ_FAILED, FS_READ_FAILED},
      {7, FS_OPEN_FAILED, FS_ARENA_TRASHED},
      {8, FS_OPEN_FAILED, FS_NOT_ENOUGH_MEMORY},
      {9, FS_OPEN_FAILED, FS_OPEN_FAILED},
      {14, FS_OPEN_FAILED, FS_OPEN_FAILED},
      {15, FS_OPEN_FAILED, FS_INVALID_DRIVE},
      {16, FS_OPEN_FAILED, FS_OPEN_FAILED},
      {17, FS_OPEN_FAILED, FS_OPEN_FAILED},
      {18, FS_OPEN_FAILED, FS_NO_MORE_FILES},
      {19, FS_OPEN_FAILED, FS_WRITE_PROTECT},
      {21, FS_OPEN_FAILED, FS_NOT_READY},
      {31, FS_OPEN_FAILED, FS_GENERAL_FAILURE},
      {32, FS_OPEN_FAILED, FS_ACCESS_DENIED},
      {33, FS_OPEN_FAILED, FS_OPEN_FAILED},
      {82, FS_OPEN_FAILED, FS_CANNOT_CREATE},
      {112, FS_WRITE_FAILED, FS_DISK_FULL},
      {183, FS_OPEN_FAILED, FS_ACCESS_DENIED},
      {191, FS_OPEN_FAILED, FS_BAD_EXE_FORMAT},
      {193, FS_OPEN_FAILED, FS_BAD_EXE_FORMAT},
      {1005, FS_OPEN_FAILED, FS_GENERAL_FAILURE},
      {1785, FS_OPEN_FAILED, FS_GENERAL_FAILURE},
      {-3, FS_PATH_NOT_FOUND, FS_PATH_NOT_FOUND},
      {-1, FS_CLOSE_FAILED, FS_CLOSE_FAILED},
  };
  // Rows have no label, so the code is printed to identify a failing one.
  for (const Case& c : cases) EXPECT_EQ(fs_map_error(c.code, c.fallback), c.want) << "system code " << c.code;
}

} // namespace
