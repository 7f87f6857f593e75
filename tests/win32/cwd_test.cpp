#include <gtest/gtest.h>

#include "fslib/cwd.h"
#include "current_directory.h"
#include "process_helpers.h"
#include "test_folder.h"

namespace {

// Every test leaves the process where it found it, before its folder goes.
class ChangeDir : public ::testing::Test {
protected:
  TestFolder temp_{"cwd"};
  KeepCurrentDirectory keep_;
};

TEST_F(ChangeDir, DirectoryWithBackslashIsEnteredAndRecorded) {
  SetEnvironmentVariableA("=C:", nullptr);
  ASSERT_EQ(fs_change_dir(temp_.dir().c_str()), FS_OK);
  EXPECT_STREQ(current_dir().c_str(), temp_.path().c_str());
  EXPECT_EQ(env_value("=C:"), temp_.path());
}

TEST_F(ChangeDir, BareDriveGoesToTheRecordedDirectory) {
  SetEnvironmentVariableA("=C:", temp_.path().c_str());
  ASSERT_EQ(fs_change_dir("c:"), FS_OK);
  EXPECT_STREQ(current_dir().c_str(), temp_.path().c_str());
  EXPECT_EQ(env_value("=C:"), temp_.path());
}

TEST_F(ChangeDir, BareDriveWithoutRecordGoesToTheRoot) {
  SetEnvironmentVariableA("=C:", nullptr);
  ASSERT_EQ(fs_change_dir("C:"), FS_OK);
  EXPECT_STREQ(current_dir().c_str(), "C:\\");
  EXPECT_EQ(env_value("=C:"), "C:\\");
}

TEST_F(ChangeDir, MissingDirectoryChangesNothing) {
  ASSERT_EQ(fs_change_dir(temp_.dir().c_str()), FS_OK);
  const std::string recorded = env_value("=C:");

  const FsError missing = fs_change_dir((temp_.dir() + "nowhere\\").c_str());
  EXPECT_TRUE(missing == FS_FILE_NOT_FOUND || missing == FS_PATH_NOT_FOUND) << missing;
  EXPECT_EQ(fs_change_dir((temp_.dir() + "no\\such\\path\\").c_str()), FS_PATH_NOT_FOUND);
  EXPECT_STREQ(current_dir().c_str(), temp_.path().c_str());
  EXPECT_EQ(env_value("=C:"), recorded);
}

// A relative change can reach a directory longer than the 255 characters the library records; the
// system sets no error code for that, and once this read as success.
TEST_F(ChangeDir, DirectoryTooLongToRecordIsRefusedAndLeft) {
  std::string deep = temp_.path();
  const std::string part(40, 'd');
  // Long names are made through the system's long-path form, which the short form cannot reach.
  auto make = [](const std::string& dir) {
    const std::string long_form = "\\\\?\\" + dir;
    const std::wstring wide(long_form.begin(), long_form.end());
    return CreateDirectoryW(wide.c_str(), nullptr) != 0;
  };
  while (deep.size() < 215) {
    deep += "\\" + part;
    ASSERT_TRUE(make(deep)) << deep;
  }
  ASSERT_TRUE(make(deep + "\\" + part)) << deep.size();
  ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));
  SetEnvironmentVariableA("=C:", deep.c_str());

  EXPECT_EQ(fs_change_dir((part + "\\").c_str()), FS_PATH_NOT_FOUND);
  EXPECT_STREQ(current_dir().c_str(), deep.c_str());
  EXPECT_EQ(env_value("=C:"), deep);
}

TEST(Environment, GetSetAndRemove) {
  char value[8];
  fs_setenv("TARN_TEST_VARIABLE", "abcdefghij");
  EXPECT_EQ(fs_getenv("TARN_TEST_VARIABLE", value, sizeof value), 1);
  EXPECT_STREQ(value, "abcdefg");
  fs_setenv("TARN_TEST_VARIABLE", "");
  EXPECT_EQ(fs_getenv("TARN_TEST_VARIABLE", value, sizeof value), 1);
  EXPECT_STREQ(value, "");
  fs_setenv("TARN_TEST_VARIABLE", nullptr);
  EXPECT_EQ(fs_getenv("TARN_TEST_VARIABLE", value, sizeof value), 0);
  EXPECT_STREQ(value, "");
}

} // namespace
