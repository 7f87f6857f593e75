#include <gtest/gtest.h>

#include <string>

#include "driver/options.h"

namespace {

// What a parse left, in one comparable text: each option that was given, in a fixed order.
std::string taken(const SetupOptions& o) {
  std::string s;
  auto answer = [](std::uint8_t a) { return a == OPTION_YES ? "yes" : a == OPTION_NO ? "no" : "?"; };
  if (o.unattended) s += " unattended";
  if (o.help) s += " help";
  if (o.macro_source) s += std::string(" macrosource=") + answer(o.macro_source);
  if (o.transfer) s += std::string(" transfer=") + answer(o.transfer);
  if (o.backup_none) s += " backup=none";
  if (o.backup_dir[0]) s += std::string(" backup=") + o.backup_dir;
  if (o.log[0]) s += std::string(" log=") + o.log;
  if (o.config_dir[0]) s += std::string(" config=") + o.config_dir;
  if (o.install_dir[0]) s += std::string(" programs=") + o.install_dir;
  if (o.macro_dir[0]) s += std::string(" macros=") + o.macro_dir;
  if (o.bitmap_dir[0]) s += std::string(" bitmaps=") + o.bitmap_dir;
  return s;
}

struct Parse {
  int result;
  std::string taken;
  std::string error;
};

Parse parse(const std::string& text) {
  SetupOptions o{};
  char error[USAGE_TEXT_SIZE] = "";
  const int result = parse_setup_options(text.c_str(), &o, error);
  return {result, taken(o), error};
}

} // namespace

TEST(SetupOptions, GoodCommandLines) {
  struct Case {
    const char* text;
    const char* taken;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"/unattended", " unattended"},
      {"-UNATTENDED", " unattended"},
      {"/Config=d:\\ed /programs=d:\\ed\\bin /MACROS=d:\\m /bitmaps=d:\\b",
       " config=d:\\ed programs=d:\\ed\\bin macros=d:\\m bitmaps=d:\\b"},
      {"/macrosource=NO /transfer=yes", " macrosource=no transfer=yes"},
      {"/macrosource=yes -transfer=No", " macrosource=yes transfer=no"},
      {"/backup=none", " backup=none"},
      {"/backup=NONE", " backup=none"},
      {"/backup=d:\\old", " backup=d:\\old"},
      // Quotes keep the blanks wherever they stand, and are dropped.
      {"/config=\"c:\\my dir\" \"/programs=c:\\my dir\\win\"", " config=c:\\my dir programs=c:\\my dir\\win"},
      {"/log=\"c:\\a  b\\setup.log\"", " log=c:\\a  b\\setup.log"},
      {"\t/unattended\t/log=x.log ", " unattended log=x.log"},
      // Plain words before the first option are ignored, as they always were.
      {"disks\\setupw32.exe /unattended", " unattended"},
      {"one", ""},
      // Both names of the help, in any case, also together and beside other options.
      {"/?", " help"},
      {"-HELP", " help"},
      {"/? /help", " help"},
      {"setup /unattended -? /log=x.log", " unattended help log=x.log"},
  };
  for (const Case& c : cases) {
    const Parse p = parse(c.text);
    EXPECT_EQ(p.result, 0) << c.text << ": " << p.error;
    EXPECT_EQ(p.taken, c.taken) << c.text;
  }
}

TEST(SetupOptions, UsageErrors) {
  struct Case {
    const char* text;
    const char* first_line; // the usage text's first line: what was wrong
  } cases[] = {
      {"/quiet", "Unknown option: /quiet"},
      {"/", "Unknown option: /"},
      {"/=c:\\x", "Unknown option: /=c:\\x"},
      {"/unattendedly", "Unknown option: /unattendedly"},
      {"/unattended=yes", "Bad value: /unattended=yes"},
      {"/config", "Bad value: /config"},
      {"/config=", "Bad value: /config="},
      {"/transfer=maybe", "Bad value: /transfer=maybe"},
      {"/macrosource=", "Bad value: /macrosource="},
      {"/backup", "Bad value: /backup"},
      {"/unattended /unattended", "Given twice: /unattended"},
      {"/config=c:\\a /CONFIG=c:\\b", "Given twice: /CONFIG=c:\\b"},
      // Taken after the run has changed to the program's own directory, a relative directory
      // would land on the floppy.
      {"/config=tarn", "Not a full path (such as C:\\tarn): /config=tarn"},
      {"/programs=c:tarn\\win", "Not a full path (such as C:\\tarn): /programs=c:tarn\\win"},
      {"/backup=..\\old", "Not a full path (such as C:\\tarn): /backup=..\\old"},
      {"/bitmaps=\\bitmaps", "Not a full path (such as C:\\tarn): /bitmaps=\\bitmaps"},
      // An unquoted blank in a value leaves its rest as a plain word after an option.
      {"/config=c:\\my dir", "Not an option: dir (a value with blanks goes in double quotes)"},
      // The first bad word is the one reported.
      {"/x /y", "Unknown option: /x"},
      {"/help=yes", "Bad value: /help=yes"},
      {"/??", "Unknown option: /??"},
      // Asking for the help does not hide what is wrong beside it.
      {"/? /quiet", "Unknown option: /quiet"},
  };
  for (const Case& c : cases) {
    const Parse p = parse(c.text);
    EXPECT_EQ(p.result, SETUP_EXIT_USAGE) << c.text;
    EXPECT_EQ(p.error.substr(0, p.error.find('\n')), c.first_line) << c.text;
    EXPECT_NE(p.error.find("/backup=DIR|none"), std::string::npos) << "the usage text lists the options";
  }
}

TEST(SetupOptions, ALogAfterABadWordIsStillKnown) {
  const Parse p = parse("/bogus /unattended /log=c:\\setup.log");
  EXPECT_EQ(p.result, SETUP_EXIT_USAGE);
  EXPECT_EQ(p.taken, " unattended log=c:\\setup.log");
  // Unattended with a value it must not have: still no person to answer a box.
  EXPECT_EQ(parse("/unattended=yes /log=x.log").taken, " unattended log=x.log");
}

// A value is never cut to fit its field: a cut path names another directory.
TEST(SetupOptions, AValueLongerThanItsFieldIsRefused) {
  const std::string fits = "c:\\" + std::string(OPTION_TEXT_SIZE - 4, 'd');
  Parse p = parse("/config=" + fits);
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.taken, " config=" + fits);
  for (const std::size_t n : {OPTION_TEXT_SIZE, OPTION_TEXT_SIZE + 100, OPTION_TEXT_SIZE * 4}) {
    p = parse("/log=" + std::string(n, 'l'));
    EXPECT_EQ(p.result, SETUP_EXIT_USAGE) << n;
    EXPECT_EQ(p.taken, "") << n;
  }
}

TEST(SetupOptions, TheTextAfterTheProgramPath) {
  struct Case {
    const char* line;
    const char* rest;
  } cases[] = {
      {"A:\\setupw32.exe", ""},
      {"A:\\setupw32.exe /unattended /log=x", "/unattended /log=x"},
      {"  A:\\setupw32.exe   /unattended", "/unattended"},
      {"A:\\setupw32.exe\t/unattended", "/unattended"},
      {"\"c:\\my disks\\setupw32.exe\" /unattended", "/unattended"},
      {"\"c:\\my disks\\setupw32.exe\"/unattended", "/unattended"},
      {"c:\\my disks\\setupw32.exe", "disks\\setupw32.exe"},
      {"\"c:\\unclosed", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(after_first_word(c.line), c.rest) << c.line;
}
