// The pure pieces of installing files: which message a failure gets, how the C library's error
// numbers map onto the file system library's codes, how the copy trims its paths and which target
// is the editor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/copy_file.h"
#include "driver/failure_messages.h"

namespace {

TEST(FailureMessage, EachCodeHasItsTextAndItsPath) {
  struct Case { int code; const char* want; };
  const Case cases[] = {
      {-8, "Installation failed.\n\nNot enough memory"},
      {-36, "Installation failed.\n\nInsufficient disk space"},
      {-5, "Installation failed.\n\nAccess denied writing to 'b'"},
      {-3, "Installation failed.\n\nPath not found"},
      {-2, "Installation failed.\n\nFile 'a' not found"},
      {-32, "Installation failed while processing a\n\nerror code -32"},
      {-18, "Installation failed while processing a\n\nerror code -18"},
      {9, "Installation failed while processing a\n\nerror code 9"},
  };
  for (const Case& c : cases) {
    char text[FAILURE_MESSAGE_SIZE];
    compose_failure_message(c.code, "a", "b", text, sizeof text);
    EXPECT_STREQ(text, c.want) << "code " << c.code;
  }
}

TEST(FailureMessage, ALongestPathIsNotCut) {
  const std::string path(255, 'p');
  char text[FAILURE_MESSAGE_SIZE];
  compose_failure_message(-2147483647 - 1, path.c_str(), path.c_str(), text, sizeof text);
  EXPECT_EQ(std::string(text), "Installation failed while processing " + path + "\n\nerror code -2147483648");
  compose_failure_message(-5, "a", path.c_str(), text, sizeof text);
  EXPECT_EQ(std::string(text), "Installation failed.\n\nAccess denied writing to '" + path + "'");
}

TEST(FailureMessage, ClibErrorNumbersMapOntoCodes) {
  struct Case { int error_number; int want; };
  const Case cases[] = {
      {2, -2}, {12, -8}, {13, -5}, {20, -3}, {28, -36},
      {9, 9}, {0, 0}, {17, 17}, // passed on unchanged, so the last row shows the number itself
  };
  for (const Case& c : cases) EXPECT_EQ(map_clib_error(c.error_number), c.want) << "errno " << c.error_number;
}

TEST(CopyPath, BlanksThenQuotesAreTrimmed) {
  struct Case { const char* path; const char* want; };
  const Case cases[] = {
      {"  \"c:\\my files\\a.txt\"  ", "c:\\my files\\a.txt"}, // blanks inside the quotes stay
      {"\"c:\\a.txt", "c:\\a.txt"},                           // a quote at one end only goes too
      {"c:\\a.txt\"\"", "c:\\a.txt"},
      {"\" c:\\a.txt \"", " c:\\a.txt "},                     // blanks within the quotes are kept
      {"plain", "plain"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    char path[256];
    std::strcpy(path, c.path);
    trim_copy_path(path);
    EXPECT_STREQ(path, c.want) << "[" << c.path << "]";
  }
}

TEST(CopyPath, OnlyALowerCaseEditorNameIsRetried) {
  struct Case { const char* target; int want; };
  const Case cases[] = {
      {"c:\\tarn\\win\\tw.exe", 1},
      {"c:\\x\\newtw.exe", 1},
      {"C:\\TARN\\WIN\\TW.EXE", 0},
      {"c:\\tarn\\win\\tw.ex", 0},
      {"c:\\tarn\\win\\Tw.exe", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(is_editor_target(c.target), c.want) << c.target;
}

} // namespace
