// The earlier editor's command line, composed from its directory and the macro directory.
#include <gtest/gtest.h>

#include <string>

#include "upgrade/transfer.h"

namespace {

TEST(TransferCommand, FixedWordsBetweenTheTwoDirectories) {
  struct Case { const char* editor_dir; const char* macro_dir; bool quote; const char* want; };
  const Case cases[] = {
      {"c:\\old\\win\\", "c:\\tarn\\macros\\", false, "c:\\old\\win\\tw.exe +new -p install-update c:\\tarn\\macros\\"},
      {"c:\\old\\win\\", "c:\\tarn\\macros\\", true, "c:\\old\\win\\tw.exe +new -p install-update c:\\tarn\\macros\\"},
      // Quotes only where the starter splits the line itself and the program path has a blank;
      // the macro directory stays as it is.
      {"c:\\my old\\", "c:\\my macros\\", true, "\"c:\\my old\\tw.exe\" +new -p install-update c:\\my macros\\"},
      {"c:\\my old\\", "c:\\my macros\\", false, "c:\\my old\\tw.exe +new -p install-update c:\\my macros\\"},
  };
  for (const Case& c : cases) {
    char command[TRANSFER_COMMAND_SIZE];
    compose_transfer_command(c.editor_dir, c.macro_dir, c.quote, command, sizeof command);
    EXPECT_STREQ(command, c.want) << c.editor_dir << " quote " << c.quote;
  }
}

TEST(TransferCommand, TheLongestDirectoriesAreNotCut) {
  const std::string editor_dir = "c:\\" + std::string(252, 'e') + "\\"; // 256 characters, as a spec allows
  const std::string macro_dir = "d:\\" + std::string(251, 'm') + "\\";  // 255 characters
  char command[TRANSFER_COMMAND_SIZE];
  compose_transfer_command(editor_dir.c_str(), macro_dir.c_str(), false, command, sizeof command);
  EXPECT_EQ(std::string(command), editor_dir + "tw.exe +new -p install-update " + macro_dir);
}

} // namespace
