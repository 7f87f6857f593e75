// Cases that need what a plain test prefix cannot give: a nearly full disk, and permissions that
// hold for root too. tests/win32/confined.sh prepares both and names them in the environment:
//   TARN_SMALL_DRIVE           the root of a drive backed by a 64 KiB tmpfs, such as T:\ .
//   TARN_CONFINED_DIR          a folder holding work\ (writable), nowrite\ (may not be written)
//                              and noread\ (may not be read, holds a.txt).
//   TARN_PERMISSIONS_ENFORCED  1 when the system refuses what those permissions say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_helpers.h"
#include "fslib/file_attributes.h"
#include "fslib/file_ops.h"
#include "fslib/handles.h"
#include "fslib/search.h"

namespace {

std::string env(const char* name) {
  char value[1024];
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n == 0 || n >= sizeof value ? std::string() : std::string(value);
}

// The prepared folder when the system enforces its permissions, else empty.
std::string confined_dir() {
  return env("TARN_PERMISSIONS_ENFORCED") == "1" ? env("TARN_CONFINED_DIR") : std::string();
}

constexpr const char* NEEDS_PERMISSIONS =
    "needs enforced permissions: run through tests/win32/confined.sh, which drops root's override capabilities";

TEST(DiskFull, AShortWriteAndAFailedWriteBothGiveDiskFull) {
  const std::string drive = env("TARN_SMALL_DRIVE");
  if (drive.empty()) GTEST_SKIP() << "needs a small tmpfs drive: run through tests/win32/confined.sh as root";
  const std::string path = drive + "big.bin";
  const std::vector<char> block(40000, 'x');
  const int h = fs_open(path.c_str(), FS_CREATE_WRITE);
  ASSERT_GE(h, 3);
  EXPECT_EQ(fs_write_all(h, block.data(), 40000), FS_OK);
  EXPECT_EQ(fs_write_all(h, block.data(), 40000), FS_DISK_FULL); // fewer bytes written than asked
  EXPECT_EQ(fs_write(h, block.data(), 40000), FS_DISK_FULL);     // system code 112
  EXPECT_EQ(fs_close(h), FS_OK);
  const DWORD size = raw_entry(path).nFileSizeLow;
  EXPECT_GT(size, 40000u) << "the second write was a short one, not a refusal";
  EXPECT_LT(size, 80000u);
  EXPECT_EQ(fs_delete(path.c_str()), FS_OK);
}

TEST(Permissions, AReadOnlyFileRefusesWritingAndDeletion) {
  const std::string confined = confined_dir();
  if (confined.empty()) GTEST_SKIP() << NEEDS_PERMISSIONS;
  const std::string path = confined + "\\work\\readonly.txt";
  ASSERT_TRUE(write_text(path, "kept"));
  ASSERT_EQ(fs_set_attributes(path.c_str(), FS_ATTR_READONLY), FS_OK);
  const FsDateTime t = {0, 0, 12, 1, 6, 2001};
  EXPECT_EQ(fs_open(path.c_str(), FS_CREATE_WRITE), FS_ACCESS_DENIED);
  EXPECT_EQ(fs_open(path.c_str(), FS_OPEN_READ_WRITE), FS_ACCESS_DENIED);
  EXPECT_EQ(fs_set_file_time(path.c_str(), &t), FS_ACCESS_DENIED);
  EXPECT_EQ(fs_delete(path.c_str()), FS_ACCESS_DENIED);
  const int h = fs_open(path.c_str(), FS_OPEN_READ);
  EXPECT_GE(h, 3) << "reading stays allowed";
  fs_close(h);
  EXPECT_EQ(read_text(path), "kept");
  ASSERT_EQ(fs_set_attributes(path.c_str(), 0), FS_OK);
  EXPECT_EQ(fs_delete(path.c_str()), FS_OK);
}

TEST(Permissions, CreatingWhereWritingIsRefusedCannotCreate) {
  const std::string confined = confined_dir();
  if (confined.empty()) GTEST_SKIP() << NEEDS_PERMISSIONS;
  const std::string path = confined + "\\nowrite\\new.txt";
  EXPECT_EQ(fs_open(path.c_str(), FS_CREATE_WRITE), FS_CANNOT_CREATE);
  EXPECT_FALSE(exists(path));
}

TEST(Permissions, ADirectoryThatMayNotBeReadShowsNoMatch) {
  const std::string confined = confined_dir();
  if (confined.empty()) GTEST_SKIP() << NEEDS_PERMISSIONS;
  char path[FS_FIND_PATH_SIZE];
  const std::string pattern = confined + "\\noread\\*.*";
  lstrcpynA(path, pattern.c_str(), sizeof path);
  int handle = FS_FIND_SHARED_HANDLE;
  EXPECT_EQ(fs_find_first_path(&handle, path, 0x27), FS_NO_MORE_FILES);
  EXPECT_EQ(handle, FS_FIND_NEW_HANDLE);
}

} // namespace

// ctest takes one result from a run: a run that left a case unchecked exits with ctest's skip
// code (SKIP_RETURN_CODE), unless something failed, so that a skip never reads as a pass; a filter
// that chose no case fails.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (run.test_to_run_count() == 0) return 1;
  return result == 0 && run.skipped_test_count() > 0 ? 77 : result;
}
