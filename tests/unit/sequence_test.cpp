// The new editor's command line and the spec fix-up before it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/sequence.h"
#include "state/setup_state.h"

namespace {

// Pins the exact text that compose_final_command builds from its directories, number and spec, and
// checks that end_spec_with_backslash leaves a spec ending in one backslash. Each test works in a
// local buffer sized by a constant from the headers and compares the whole string, so a changed
// order, blank or quote shows. The tests share no state.
TEST(FinalCommand, DefaultDirectoriesAndNothingCarriedOver) {
  char command[FINAL_COMMAND_SIZE];
  compose_final_command("c:\\tarn\\win\\", "c:\\tarn\\", "c:\\tarn\\macros\\", "c:\\tarn\\bitmaps\\", 0, ".\\", command,
                        sizeof command);
  EXPECT_STREQ(command, "c:\\tarn\\win\\tw.exe +new -xc:\\tarn\\tarn.sta -r c:\\tarn\\macros\\oinstmac 0 c:\\tarn\\ "
                        "c:\\tarn\\win\\ c:\\tarn\\macros\\ c:\\tarn\\bitmaps\\ .\\");
}

TEST(FinalCommand, OnlyTheProgramPathIsQuotedWhenItHoldsABlank) {
  char command[FINAL_COMMAND_SIZE];
  // The blank sits in both the install and the configuration directory, yet the -x path and the
  // directories at the end are expected without quotes.
  compose_final_command("c:\\my tarn\\win\\", "c:\\my tarn\\", "m:\\", "b:\\", 1, ".c:\\my tarn\\os2\\", command,
                        sizeof command);
  EXPECT_STREQ(command, "\"c:\\my tarn\\win\\tw.exe\" +new -xc:\\my tarn\\tarn.sta -r m:\\oinstmac 1 c:\\my tarn\\ "
                        "c:\\my tarn\\win\\ m:\\ b:\\ .c:\\my tarn\\os2\\");
}

TEST(FinalCommand, FourLongDirectoriesAreNotCut) {
  // Each directory has 3 + 251 + 1 = 255 characters and the spec 1 + 255 + 2 = 258. With 41 fixed
  // characters the line comes to 2084, which FINAL_COMMAND_SIZE must hold with its terminator.
  const std::string install = "c:\\" + std::string(251, 'i') + "\\";
  const std::string config = "c:\\" + std::string(251, 'c') + "\\";
  const std::string macro = "c:\\" + std::string(251, 'm') + "\\";
  const std::string bitmap = "c:\\" + std::string(251, 'b') + "\\";
  const std::string spec = "." + install + "o\\";
  char command[FINAL_COMMAND_SIZE];
  compose_final_command(install.c_str(), config.c_str(), macro.c_str(), bitmap.c_str(), 2, spec.c_str(), command,
                        sizeof command);
  EXPECT_EQ(std::string(command), install + "tw.exe +new -x" + config + "tarn.sta -r " + macro + "oinstmac 2 " + config +
                                      " " + install + " " + macro + " " + bitmap + " " + spec);
}

TEST(SpecFixUp, OneBackslashAtTheEnd) {
  struct Case { const char* spec; const char* want; };
  const Case cases[] = {{".", ".\\"}, {".\\", ".\\"}, {".c:\\old\\", ".c:\\old\\"}, {".c:\\old", ".c:\\old\\"}};
  for (const Case& c : cases) {
    char spec[SETUP_SPEC_SIZE];
    // The fix-up edits its argument in place, so the literal is first copied into a writable
    // buffer with room for one more character.
    std::strcpy(spec, c.spec);
    end_spec_with_backslash(spec);
    EXPECT_STREQ(spec, c.want) << c.spec;
  }
  // A spec of 255 characters before its backslash still gets it.
  const std::string longest = "." + std::string(255, 'd');
  // The dot and 255 letters make 256 characters; with the backslash and the terminator the buffer
  // needs at least 258 bytes.
  char spec[SETUP_SPEC_SIZE];
  std::strcpy(spec, longest.c_str());
  end_spec_with_backslash(spec);
  EXPECT_EQ(std::string(spec), longest + "\\");
}

} // namespace
