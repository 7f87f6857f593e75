#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "driver/startup.h"

namespace {

std::vector<std::string> split(const char* line) {
  std::int32_t count = -1;
  char** vector = nullptr;
  EXPECT_EQ(build_argument_vector(line, &count, &vector), 0);
  std::vector<std::string> words;
  for (std::int32_t i = 0; i < count; ++i) words.emplace_back(vector[i]);
  if (count > 0) {
    // One block, back to back: each word starts right after the previous one's terminator.
    for (std::int32_t i = 1; i < count; ++i) EXPECT_EQ(vector[i], vector[i - 1] + words[i - 1].size() + 1);
    std::free(vector[0]);
  }
  std::free(vector);
  return words;
}

TEST(ArgumentVector, FromCommandLines) {
  using Words = std::vector<std::string>;
  struct Case { const char* line; Words want; };
  const Case cases[] = {
      {"A:\\setupw32.exe", {"A:\\setupw32.exe"}},
      {"\"C:\\x y\\setupw32.exe\" one  two", {"C:\\x y\\setupw32.exe", "one", "two"}},
      {"setupw32.exe a \"\" b c", {"setupw32.exe", "a"}},
      {"  setupw32.exe   ", {"setupw32.exe"}},
      {"", {}},
      {"prog \"quoted arg\"tail", {"prog", "quoted arg", "tail"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.want) << c.line;
}

TEST(ArgumentVector, WordsAreCutAt255) {
  const std::string longword(300, 'w');
  const std::string line = "prog " + longword + " next";
  const std::vector<std::string> want = {"prog", std::string(255, 'w'), "next"};
  EXPECT_EQ(split(line.c_str()), want);
}

#ifdef __GLIBC__
// All the split takes hangs off the vector: given back, a thousand splits leave the heap about as it
// was (the allocator keeps a few freed blocks for reuse, far fewer than a thousand). A line without
// a word once left a block behind each time.
TEST(ArgumentVector, EverythingTakenHangsOffTheVector) {
  const char* lines[] = {"", "   ", "\"\" a", "a", "prog one \"two three\""};
  for (const char* line : lines) {
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) {
      std::int32_t count = -1;
      char** vector = nullptr;
      ASSERT_EQ(build_argument_vector(line, &count, &vector), 0);
      if (count > 0) std::free(vector[0]);
      std::free(vector);
    }
    EXPECT_LT(mallinfo2().uordblks, before + 1000 * 16) << "[" << line << "]";
  }
}
#endif

TEST(PlatformFlags, FromTheVersionValue) {
  struct Case { std::uint32_t version; int win32s; int windows4; const char* what; };
  const Case cases[] = {
      {0x0A280105u, 0, 0, "Windows XP (NT family)"},
      {0x23F00206u, 0, 0, "Windows 10 (NT family)"},
      {0x80000A03u, 1, 0, "Windows 3.1 with Win32s"},
      {0xC0000004u, 0, 1, "Windows 95"},
      {0x80000005u, 0, 1, "family bit with a later major version"},
      {0x00000004u, 0, 0, "NT 4"},
  };
  for (const Case& c : cases) {
    std::uint8_t win32s = 9, windows4 = 9;
    derive_platform_flags(c.version, &win32s, &windows4);
    EXPECT_EQ(win32s, c.win32s) << c.what;
    EXPECT_EQ(windows4, c.windows4) << c.what;
  }
}

TEST(ProgramDirectory, CutAfterTheLastSeparator) {
  struct Case { const char* path; const char* want; };
  const Case cases[] = {
      {"A:\\setupw32.exe", "A:\\"},
      {"A:setupw32.exe", "A:"},
      {"setupw32.exe", ""},
      {"C:\\x y\\setupw32.exe", "C:\\"},
      {"c:/disks/one/setupw32.exe", "c:/disks/one/"},
  };
  for (const Case& c : cases) {
    char dir[256] = "stale";
    program_directory(c.path, dir, sizeof dir);
    EXPECT_STREQ(dir, c.want) << c.path;
  }
}

} // namespace
