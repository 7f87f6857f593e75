// Directory tests and creation, with the failure message answered by a box answerer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "box_answerer.h"
#include "dialogs/directories.h"
#include "file_helpers.h"
#include "test_folder.h"

namespace {

// Returns void because ASSERT_NE needs it; a failed open ends only this helper, so the calling
// test is marked failed but still runs on.
void make_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fputs("plain", f);
  std::fclose(f);
}

// A fresh top-level folder on the scratch drive Q:, so that paths start at a real drive root.
class DriveQ : public ::testing::Test {
protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Named after the running test, so NestedPathIsMadeOutermostFirst works under
    // Q:\NestedPathIsMadeOutermostFirst and no two tests of this fixture share a folder.
    top_ = std::string("Q:\\") + info->name();
    ASSERT_NE(GetFileAttributesA("Q:\\"), INVALID_FILE_ATTRIBUTES) << "the test prefix has no scratch drive Q:";
    // Clears what an interrupted earlier run may have left, since the tests count on top_ being
    // absent at the start.
    TearDown();
  }
  void TearDown() override {
    // top_ may be a plain file or a folder. DeleteFileA fails on a folder, which is then left to
    // remove_tree.
    DeleteFileA(top_.c_str());
    remove_tree(top_);
  }
  std::string top_;
};

TEST(DirectoryExists, FixedTextsNeedNoDisk) {
  // R: is mapped nowhere: these answers cannot have come from the disk.
  for (const char* text : {"r:", "r:\\", "r:x", "\\", ""}) EXPECT_EQ(directory_exists(text), 1) << text;
  // The results run opposite ways: ensure_directory gives 0 for success and 1 for failure, while
  // directory_exists gives 1 for present.
  EXPECT_EQ(ensure_directory("r:\\"), 0);
  EXPECT_EQ(ensure_directory(""), 0);
  EXPECT_EQ(ensure_directory("\\"), 0);
}

TEST(DirectoryExists, TrailingBackslashMakesNoDifference) {
  TestFolder temp("dir-exists");
  make_file(temp.dir() + "plain.txt");
  struct Case { std::string path; int want; };
  const Case cases[] = {
      {temp.path(), 1},
      {temp.dir() + "missing", 0},
      {temp.dir() + "plain.txt", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directory_exists(c.path.c_str()), c.want) << c.path;
    EXPECT_EQ(directory_exists((c.path + "\\").c_str()), c.want) << c.path << "\\";
  }
  BoxAnswerer none({});
  EXPECT_EQ(ensure_directory(temp.path().c_str()), 0);
  EXPECT_EQ(ensure_directory(temp.dir().c_str()), 0);
  EXPECT_TRUE(none.boxes().empty());
}

TEST_F(DriveQ, NestedPathIsMadeOutermostFirst) {
  BoxAnswerer none({});
  // Not even top_ exists yet, so this one call has to make three levels: top_, then b, then c.
  EXPECT_EQ(ensure_directory((top_ + "\\b\\c\\").c_str()), 0);
  EXPECT_TRUE(is_dir(top_ + "\\b\\c"));
  EXPECT_TRUE(none.boxes().empty());
  // Already there: nothing to do, with or without the backslash.
  EXPECT_EQ(ensure_directory((top_ + "\\b\\c").c_str()), 0);
}

TEST_F(DriveQ, FailureIsReportedOnceForTheOutermostDirectory) {
  // A plain file takes the name of the outermost directory, so neither it nor b and c below it can
  // be made.
  make_file(top_);
  BoxAnswerer answerer({IDOK});
  EXPECT_EQ(ensure_directory((top_ + "\\b\\c").c_str()), 1);
  const std::vector<MessageBoxInfo> boxes = answerer.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unable to create directory " + top_);
  EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
  EXPECT_FALSE(boxes[0].has_icon);
}

TEST(EnsureDirectory, PlainFileCannotBecomeADirectory) {
  TestFolder temp("dir-file");
  const std::string file = temp.dir() + "plain.txt";
  make_file(file);
  BoxAnswerer answerer({IDOK});
  EXPECT_EQ(ensure_directory((file + "\\").c_str()), 1);
  const std::vector<MessageBoxInfo> boxes = answerer.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The path went in with a trailing backslash, but the message names it without one.
  EXPECT_EQ(boxes[0].text, "Unable to create directory " + file);
}

} // namespace
