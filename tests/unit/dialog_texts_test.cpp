// The texts of the directories and backup dialogs: the "Directories" question, the backup
// proposal, and the closing-backslash rule with its length limits.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/dialog_texts.h"

namespace {

// Composes into a buffer of exactly DIRECTORIES_QUESTION_SIZE bytes and hands the count out
// through missing. The reference to an array of four makes the compiler reject any other length,
// which keeps the literal 4 in the call true.
std::string question_for(const DirectoryCheck (&checks)[4], int* missing) {
  char question[DIRECTORIES_QUESTION_SIZE];
  *missing = compose_directories_question(question, sizeof question, checks, 4);
  // The conversion to std::string reads up to the terminating zero, and the copy outlives the
  // local buffer.
  return question;
}

TEST(DirectoriesQuestion, ListsOnlyTheMissingInTheFixedOrder) {
  const struct {
    // Flag i belongs to checks[i]: {1, 0, 1, 0} lists win and bitmaps and counts 2. With all four
    // present the heading still stands in the buffer, so only the count of 0 tells that there is
    // nothing to ask.
    int exists[4];
    const char* want;
    int missing;
  } cases[] = {
      {{0, 0, 0, 0},
       "Directories\n\nc:\\tarn\nc:\\tarn\\win\nc:\\tarn\\macros\nc:\\tarn\\bitmaps\n\nDon't exist.  Create?", 4},
      {{1, 1, 1, 0}, "Directories\n\nc:\\tarn\\bitmaps\n\nDon't exist.  Create?", 1},
      {{1, 0, 1, 0}, "Directories\n\nc:\\tarn\\win\nc:\\tarn\\bitmaps\n\nDon't exist.  Create?", 2},
      {{1, 1, 1, 1}, "Directories\n\n", 0},
  };
  for (const auto& c : cases) {
    const DirectoryCheck checks[4] = {{"c:\\tarn", c.exists[0]},
                                      {"c:\\tarn\\win", c.exists[1]},
                                      {"c:\\tarn\\macros", c.exists[2]},
                                      {"c:\\tarn\\bitmaps", c.exists[3]}};
    // No count can be -1, so a call that left it unset would fail even the case that expects 0.
    int missing = -1;
    EXPECT_EQ(question_for(checks, &missing), c.want);
    EXPECT_EQ(missing, c.missing);
  }
}

TEST(DirectoriesQuestion, FourLongestDirectoriesKeepTheQuestion) {
  const std::string a(255, 'a'), b(255, 'b'), c(255, 'c'), d(255, 'd');
  const DirectoryCheck checks[4] = {{a.c_str(), 0}, {b.c_str(), 0}, {c.c_str(), 0}, {d.c_str(), 0}};
  int missing = 0;
  EXPECT_EQ(question_for(checks, &missing),
            "Directories\n\n" + a + "\n" + b + "\n" + c + "\n" + d + "\n" + "\nDon't exist.  Create?");
  EXPECT_EQ(missing, 4);
}

TEST(BackupProposal, InstallDirWithOldCutToFit) {
  char text[256];
  propose_backup_directory(text, sizeof text, "c:\\tarn\\win\\");
  EXPECT_STREQ(text, "c:\\tarn\\win\\old");
  // 253 characters leave room for two of the three letters.
  const std::string install = std::string(252, 'x') + "\\";
  // 253 characters, "ol" and the terminating zero fill the 256 bytes exactly.
  propose_backup_directory(text, sizeof text, install.c_str());
  EXPECT_EQ(std::string(text), install + "ol");
}

// The limit counts characters with the closing backslash included but not the terminating zero.
TEST(ClosingBackslash, FitsWithinTheLimitOrIsRefused) {
  const struct {
    std::string text;
    std::size_t limit;
    int fits;
  } cases[] = {
      {"c:\\tarn", 255, 1},
      {std::string(254, 'x'), 255, 1},          // the backslash makes 255
      {std::string(255, 'x'), 255, 0},          // no room for it
      {std::string(254, 'x') + "\\", 255, 1},   // has it already
      {std::string(253, 'x'), 254, 1},          // a backup directory leaves room for the dot
      {std::string(254, 'x'), 254, 0},
      {std::string(253, 'x') + "\\", 254, 1},
      {std::string(254, 'x') + "\\", 254, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fits_with_backslash(c.text.c_str(), c.limit), c.fits) << c.text.size() << " characters, limit " << c.limit;
}

TEST(ClosingBackslash, AppendedOnceAndNeverCut) {
  const struct {
    std::string text;
    int result;
    std::string want;
  } cases[] = {
      {"c:\\tarn", 0, "c:\\tarn\\"},
      {"c:\\tarn\\", 0, "c:\\tarn\\"},
      {"c:\\tarn\\\\", 0, "c:\\tarn\\\\"},  // as typed: one at the end is all that is asked
      {std::string(254, 'x'), 0, std::string(254, 'x') + "\\"},
      {std::string(255, 'x'), 1, std::string(255, 'x')},
  };
  for (const auto& c : cases) {
    char text[256];
    // The function edits its buffer in place, so each case gets a fresh copy. The longest text,
    // 255 characters, just fits with its zero; a backslash more would need 257 bytes, hence result
    // 1 and the text unchanged.
    std::snprintf(text, sizeof text, "%s", c.text.c_str());
    EXPECT_EQ(end_with_backslash(text, sizeof text), c.result) << c.text;
    EXPECT_EQ(std::string(text), c.want) << c.text;
  }
}

} // namespace
