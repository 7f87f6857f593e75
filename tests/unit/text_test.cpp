// The text and path helpers, case by case. In the tables _ stands for a blank and Q for a double
// quote where that keeps a case readable.
#include <gtest/gtest.h>

#include <climits>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fslib/crc32.h"
#include "fslib/exists.h"
#include "fslib/reserved_names.h"
#include "fslib/text.h"
#include "test_folder.h"

namespace {

// Writes a case in its readable form: _ is a blank, Q a double quote.
std::string t(const char* readable) {
  std::string s(readable);
  for (char& c : s) {
    if (c == '_') c = ' ';
    else if (c == 'Q') c = '"';
  }
  return s;
}

TEST(CopyBounded, CutsAtSizeMinusOne) {
  struct Case { const char* src; std::size_t size; const char* want; };
  const Case cases[] = {
      {"abc", 1, ""},
      {"abc", 4, "abc"},
      {"abcd", 4, "abc"},
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    char dest[8];
    std::memset(dest, 'x', sizeof dest);
    copy_bounded(dest, c.src, c.size);
    EXPECT_STREQ(dest, c.want) << c.src << " size " << c.size;
    EXPECT_EQ(dest[c.size], 'x') << "wrote past the buffer for " << c.src;
  }
}

TEST(FormatText, CutsAtSizeMinusOneAndTerminates) {
  // Filled first, so that a missing terminator shows as the fill running on.
  struct Case { std::size_t size; const char* want; };
  const Case cases[] = {
      {1, ""}, {2, "a"}, {11, "ab 12 -3 4"}, {12, "ab 12 -3 4!"}, {13, "ab 12 -3 4!"}, {40, "ab 12 -3 4!"},
  };
  for (const Case& c : cases) {
    char text[41];
    std::memset(text, 'x', sizeof text);
    format_text(text, c.size, "%s %d %d %u!", "ab", 12, -3, 4u);
    EXPECT_STREQ(text, c.want) << "size " << c.size;
    EXPECT_EQ(text[c.size], 'x') << "size " << c.size; // nothing written past the buffer
  }
}

TEST(FormatText, ExtremeNumbersAndLongTexts) {
  char text[600];
  format_text(text, sizeof text, "%d %d %u", INT_MIN, INT_MAX, UINT_MAX);
  EXPECT_STREQ(text, "-2147483648 2147483647 4294967295");
  const std::string path(511, 'p');
  format_text(text, sizeof text, "[%s]", path.c_str());
  EXPECT_EQ(std::string(text), "[" + path + "]");
  format_text(text, 300, "[%s]", path.c_str());
  EXPECT_EQ(std::string(text), "[" + path.substr(0, 298));
  format_text(text, sizeof text, "100%% %s", "");
  EXPECT_STREQ(text, "100% ");
}

TEST(CopyBounded, OverlappingCopyToFront) {
  char text[16] = "  moved";
  copy_bounded(text, text + 2, sizeof text);
  EXPECT_STREQ(text, "moved");
}

TEST(AppendBounded, ResultIsLengthOrSizeWhenCut) {
  struct Case { const char* start; const char* src; std::size_t size; const char* want; std::size_t result; };
  const Case cases[] = {
      {"ab", "cd", 8, "abcd", 4},
      {"ab", "cdefgh", 8, "abcdefg", 8},   // cut: result is size
      {"ab", "cdefg", 8, "abcdefg", 7},    // exactly fits
      {"abcdefg", "x", 8, "abcdefg", 8},   // full buffer, non-empty source
      {"abcdefg", "", 8, "abcdefg", 7},    // full buffer, empty source
      {"", "", 1, "", 0},
      {"", "x", 1, "", 1},
  };
  for (const Case& c : cases) {
    char dest[16];
    std::memset(dest, 'x', sizeof dest);
    std::strcpy(dest, c.start);
    EXPECT_EQ(append_bounded(dest, c.src, c.size), c.result) << c.start << "+" << c.src;
    EXPECT_STREQ(dest, c.want) << c.start << "+" << c.src;
    EXPECT_EQ(dest[c.size], 'x') << "wrote past the buffer for " << c.start << "+" << c.src;
  }
}

// The installer's paths: 255 characters and the terminator.
constexpr std::size_t PATH_BUFFER = 256;

TEST(JoinPath, FitsUpTo255CharactersOrIsEmptiedAndRefused) {
  const std::string dir250 = std::string(249, 'd') + "\\";
  struct Case { const char* what; std::string dir, name; std::size_t size; int result; std::string want; };
  const Case cases[] = {
      {"directory and name", "c:\\tarn\\", "tw.exe", PATH_BUFFER, 0, "c:\\tarn\\tw.exe"},
      {"nothing put between", "c:\\tarn", "x", PATH_BUFFER, 0, "c:\\tarnx"},
      {"exactly 255", dir250, "abcde", PATH_BUFFER, 0, dir250 + "abcde"},
      {"one over", dir250, "abcdef", PATH_BUFFER, 1, ""},
      {"far over", dir250, std::string(300, 'n'), PATH_BUFFER, 1, ""},
      {"empty directory: the name alone", "", "sub\\x.dat", PATH_BUFFER, 0, "sub\\x.dat"},
      {"empty directory, name of 255", "", std::string(255, 'n'), PATH_BUFFER, 0, std::string(255, 'n')},
      {"empty directory, name of 256", "", std::string(256, 'n'), PATH_BUFFER, 1, ""},
      {"empty name, directory of 255", std::string(255, 'd'), "", PATH_BUFFER, 0, std::string(255, 'd')},
      {"empty name, directory of 256", std::string(256, 'd'), "", PATH_BUFFER, 1, ""},
      {"both empty", "", "", PATH_BUFFER, 0, ""},
      {"size 1 holds the empty text", "", "", 1, 0, ""},
      {"size 1, one character", "a", "", 1, 1, ""},
      {"small buffer, exactly", "ab", "cd", 5, 0, "abcd"},
      {"small buffer, one over", "ab", "cde", 5, 1, ""},
  };
  for (const Case& c : cases) {
    // Filled first, so that writing past the buffer or a missing terminator shows.
    char path[600];
    std::memset(path, 'x', sizeof path);
    EXPECT_EQ(join_path(path, c.size, c.dir.c_str(), c.name.c_str()), c.result) << c.what;
    EXPECT_EQ(std::string(path), c.want) << c.what;
    EXPECT_EQ(path[c.size], 'x') << "wrote past the buffer: " << c.what;
  }
}

TEST(JoinPath, TheDirectoryMayBeThePathItself) {
  char path[PATH_BUFFER] = "c:\\tarn\\";
  EXPECT_EQ(join_path(path, sizeof path, path, "tw.exe"), 0);
  EXPECT_STREQ(path, "c:\\tarn\\tw.exe");
  const std::string dir250 = std::string(249, 'd') + "\\";
  std::strcpy(path, dir250.c_str());
  EXPECT_EQ(join_path(path, sizeof path, path, "abcdef"), 1);
  EXPECT_STREQ(path, "") << "a directory that cannot take the name is not left to pass for the path";
}

TEST(EqualNocase, OnlyAsciiLettersFold) {
  struct Case { const char* a; const char* b; int want; };
  const Case cases[] = {
      {"ABC", "abc", 1}, {"abc", "abcd", 0}, {"abcd", "abc", 0}, {"", "", 1},
      {"disk1", "DISK1", 1}, {"\xe4", "\xc4", 0}, {"\xe4", "\xe4", 1}, {"[", "{", 0}, {"@", "`", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(equal_nocase(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(NameOffset, LastSeparatorOfAnyKind) {
  struct Case { const char* path; std::size_t want; };
  const Case cases[] = {
      {"name.txt", 0}, {"c:name.txt", 2}, {"a/b\\c", 4}, {"a\\b/c", 4}, {"A:\\", 3}, {"", 0}, {"d:\\x\\", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(name_offset(c.path), c.want) << c.path;
}

TEST(GetExtension, LastDotOfTheNamePart) {
  struct Case { const char* path; std::size_t size; const char* want; };
  const Case cases[] = {
      {"a.b.c", 10, ".c"},
      {".profile", 10, ".profile"},
      {"name.", 10, "."},
      {"dir.d\\name", 10, ""},
      {"dir.d/name", 10, ""},
      {"c:name", 10, ""},
      {"x.abcdefghijk", 10, ".abcdefgh"},
      {"macros.TPK", 10, ".TPK"},
      {"plain", 10, ""},
  };
  for (const Case& c : cases) {
    char ext[32];
    std::strcpy(ext, "stale");
    get_extension(c.path, ext, c.size);
    EXPECT_STREQ(ext, c.want) << c.path;
  }
}

TEST(StripPathParts, ModesKeepTheirParts) {
  struct Case { const char* path; char mode; const char* want; };
  const Case cases[] = {
      {"a:\\dir\\tw.exe", 'P', "tw.exe"},
      {"a:\\dir\\tw.exe", 'E', "a:\\dir\\tw"},
      {"a:\\dir\\tw.exe", 'X', "tw"},
      {"tw.exe", 'P', "tw.exe"},
      {"dir.d\\name", 'E', "dir.d\\name"},
      {"a/b.c/d.e", 'B', "d"},
      // Only the last 19 characters of an overlong extension go.
      {"n.abcdefghijklmnopqrstuvwxyz", 'X', "n.abcdefg"},
  };
  for (const Case& c : cases) {
    char path[64];
    std::strcpy(path, c.path);
    strip_path_parts(path, c.mode);
    EXPECT_STREQ(path, c.want) << c.path << " mode " << c.mode;
  }
}

TEST(TrimChar, ModesAndRuns) {
  struct Case { const char* text; char mode; char ch; const char* want; };
  const Case cases[] = {
      {"___", 'B', ' ', ""},
      {"__a_b__", 'L', ' ', "a_b__"},
      {"__a_b__", 'T', ' ', "__a_b"},
      {"__a_b__", 'B', ' ', "a_b"},
      {"QQa_bQ", 'B', '"', "a_b"},
      {"item.tpk\n", 'T', '\n', "item.tpk"},
      {"", 'B', ' ', ""},
      {"abc", 'B', ' ', "abc"},
  };
  for (const Case& c : cases) {
    std::string text = t(c.text);
    char buffer[64];
    std::strcpy(buffer, text.c_str());
    trim_char(buffer, c.mode, c.ch);
    EXPECT_EQ(std::string(buffer), t(c.want)) << c.text << " mode " << c.mode;
  }
}

TEST(NextWord, QuotesBlanksAndRest) {
  struct Case { const char* text; const char* word; const char* rest; };
  const Case cases[] = {
      {"__QMy_DirQ_rest", "My_Dir", "rest"},
      {"aQb_cQ", "aQb", "cQ"},
      {"QabQcd", "ab", "cd"},
      {"Qab_cd", "ab_cd", ""},
      {"QQ_x", "", "x"},
      {"___", "", ""},
      {"", "", ""},
      {"Q", "", ""},
      {"a\tb_c", "a\tb", "c"},
      {"one__two", "one", "two"},
  };
  for (const Case& c : cases) {
    char text[64];
    std::strcpy(text, t(c.text).c_str());
    char word[64];
    next_word(text, word, sizeof word);
    EXPECT_EQ(std::string(word), t(c.word)) << c.text;
    EXPECT_EQ(std::string(text), t(c.rest)) << c.text;
  }
}

TEST(NextWord, OverlongWordIsCutAndItsRestDropped) {
  char text[64] = "abcdefgh next";
  char word[4];
  next_word(text, word, sizeof word);
  EXPECT_STREQ(word, "abc");
  EXPECT_STREQ(text, "next");
}

TEST(IsDriveSpec, TwoOrThreeCharactersWithAColon) {
  struct Case { const char* text; int want; };
  const Case cases[] = {{"c:", 1}, {"c:\\", 1}, {"c:x", 1}, {"c", 0}, {"", 0}, {"c:\\x", 0}, {"cc:", 0}, {"\\\\", 0}};
  for (const Case& c : cases) EXPECT_EQ(is_drive_spec(c.text), c.want) << c.text;
}

TEST(IsBareDrive, ALetterAndAColonOnly) {
  struct Case { const char* text; int want; };
  const Case cases[] = {{"a:", 1}, {"Z:", 1}, {"c:\\", 0}, {"1:", 0}, {":", 0}, {"", 0}, {"ab:", 0}, {"[:", 0}};
  for (const Case& c : cases) EXPECT_EQ(is_bare_drive(c.text), c.want) << c.text;
}

TEST(UpperAscii, OnlyTheLettersAToZ) {
  EXPECT_EQ(upper_ascii('a'), 'A');
  EXPECT_EQ(upper_ascii('z'), 'Z');
  EXPECT_EQ(upper_ascii('A'), 'A');
  EXPECT_EQ(upper_ascii('{'), '{');
  EXPECT_EQ(upper_ascii('`'), '`');
  EXPECT_EQ(upper_ascii(static_cast<char>(0xE4)), static_cast<char>(0xE4));
}

TEST(LastChar, BlankForEmpty) {
  EXPECT_EQ(last_char(""), ' ');
  EXPECT_EQ(last_char("c:\\tarn\\"), '\\');
  EXPECT_EQ(last_char("x"), 'x');
}

TEST(DeleteChars, OneBasedPositions) {
  struct Case { const char* text; int pos; int count; const char* want; };
  const Case cases[] = {
      {"ABCDEFGH*.TXT", 9, 1, "ABCDEFGH.TXT"},
      {"ABCDEFGH*.TXT", 12, 5, "ABCDEFGH*.T"},
      {"ABCDEFGH*.TXT", 0, 1, "ABCDEFGH*.TXT"},
      {"ABCDEFGH*.TXT", 14, 1, "ABCDEFGH*.TXT"},
      {"ABCDEFGH*.TXT", 3, -1, "ABCDEFGH*.TXT"},
      {"ABC", 1, 3, ""},
      {"ABC", 2, 0, "ABC"},
      {"ABC", 3, 1, "AB"},
      // A count near the largest int once overflowed the end test.
      {"ABCDEF", 3, INT_MAX, "AB"},
      {"ABCDEF", 6, INT_MAX - 4, "ABCDE"},
  };
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.text);
    delete_chars(text, c.pos, c.count);
    EXPECT_STREQ(text, c.want) << c.text << " at " << c.pos << " count " << c.count;
  }
}

// A small tree in the test's own folder: file.txt and sub.
class FsExists : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::create_directory(root_.file("sub")));
    std::FILE* f = std::fopen(root_.file("file.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  TestFolder root_{"exists"};
};

TEST_F(FsExists, FilesDirectoriesAndWildcards) {
  // Paths written the installer's way, with backslashes, must work on every host.
  std::string win = root_.path();
  for (char& c : win) {
    if (c == '/') c = '\\';
  }
  struct Case { std::string path; int want; };
  const Case cases[] = {
      {win + "\\file.txt", 1},
      {win + "\\sub", 1},
      {win, 1},
      {win + "\\missing.txt", 0},
      {win + "\\file.txt\\x", 0},
      {win + "\\*.txt", 0},
      {win + "\\file.tx?", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(fs_exists(c.path.c_str()), c.want) << c.path;
}

#ifdef _WIN32
TEST(FsExistsDrive, RootCountsButBareDriveDoesNot) {
  EXPECT_EQ(fs_exists("C:\\"), 1);
  EXPECT_EQ(fs_exists("C:"), 0);
}
#endif

TEST(NameRefusal, DevicesAndTheSavedCopyOfTheUsersChanges) {
  constexpr NameRefusal DEVICE = NameRefusal::device;
  constexpr NameRefusal COPY = NameRefusal::user_mods_copy;
  constexpr NameRefusal NONE = NameRefusal::none;
  struct Case { const char* name; NameRefusal refusal; };
  const Case cases[] = {
      {"aux", DEVICE},
      {"com1.bmp", DEVICE},
      {"Nul.txt", DEVICE},
      {"CON", DEVICE},
      {"prn.a.b", DEVICE},
      {"lpt9", DEVICE},
      {"conin$", DEVICE},
      {"CONOUT$.x", DEVICE},
      {"sub\\aux.dat", DEVICE}, // the file-name part decides
      {"a:com3", DEVICE},
      {"aux ", DEVICE},
      {"com1 .bmp", DEVICE},
      {"nul  .txt", DEVICE},
      {"clock$", DEVICE},
      {"a ux", NONE},
      {"tusrmods.$$$", COPY},
      {"TUSRMODS.$$$", COPY},
      {"macros/tusrmods.$$$", COPY},
      {"tusrmods.$$$ ", COPY}, // Windows drops trailing blanks and dots: the same file
      {"tusrmods.$$$.", COPY},
      {"tusrmods.$$$. .", COPY},
      {"tusrmods.$$$x", NONE},
      {"com0", NONE},
      {"com10", NONE},
      {"lpt", NONE},
      {"auxx.txt", NONE},
      {"conin", NONE},
      {"conout$$", NONE},
      {"xaux", NONE},
      {".aux", NONE},
      {"tusrmods.e", NONE},
      {"tusrmods.$$", NONE},
      {"", NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(name_refusal(c.name, NAME_NEVER_WRITTEN), c.refusal) << c.name;
}

// Each check on its own and with the others: the caller's flags choose, the first refusal in the
// order of the checks wins.
TEST(NameRefusal, EveryCheckAndTheFlagsThatChooseThem) {
  constexpr unsigned ALL = NAME_LEAVES_DESTINATION | NAME_NEVER_WRITTEN | NAME_WINDOWS | NAME_SET_PROGRAM | NAME_DISK_SUMS;
  struct Case { const char* name; unsigned checks; NameRefusal refusal; };
  const Case cases[] = {
      // Leaving the destination, by the whole name.
      {"../x.txt", NAME_LEAVES_DESTINATION, NameRefusal::leaves_destination},
      {"a/../../x.txt", NAME_LEAVES_DESTINATION, NameRefusal::leaves_destination},
      {"..\\x.txt", NAME_LEAVES_DESTINATION, NameRefusal::leaves_destination},
      {"/x.txt", NAME_LEAVES_DESTINATION, NameRefusal::leaves_destination},
      {"\\x.txt", NAME_LEAVES_DESTINATION, NameRefusal::leaves_destination},
      {"c:x.txt", NAME_LEAVES_DESTINATION, NameRefusal::leaves_destination},
      {"ok/..", NAME_LEAVES_DESTINATION, NameRefusal::leaves_destination},
      {"..", NAME_LEAVES_DESTINATION, NameRefusal::leaves_destination},
      {"a..b/..c/x.txt", NAME_LEAVES_DESTINATION, NameRefusal::none},
      {"sub/x.txt", NAME_LEAVES_DESTINATION, NameRefusal::none},
      {"../x.txt", ALL & ~NAME_LEAVES_DESTINATION, NameRefusal::none},
      // Windows' characters, in the file-name part: the control characters and nine others.
      {"a?b", NAME_FORBIDDEN_CHARACTER, NameRefusal::forbidden_character},
      {"a<b", NAME_FORBIDDEN_CHARACTER, NameRefusal::forbidden_character},
      {"a>b", NAME_FORBIDDEN_CHARACTER, NameRefusal::forbidden_character},
      {"a\"b", NAME_FORBIDDEN_CHARACTER, NameRefusal::forbidden_character},
      {"a|b", NAME_FORBIDDEN_CHARACTER, NameRefusal::forbidden_character},
      {"a*b", NAME_FORBIDDEN_CHARACTER, NameRefusal::forbidden_character},
      {"a\tb", NAME_FORBIDDEN_CHARACTER, NameRefusal::forbidden_character},
      {"a\x1f", NAME_FORBIDDEN_CHARACTER, NameRefusal::forbidden_character},
      {"sub\\a?b", NAME_FORBIDDEN_CHARACTER, NameRefusal::forbidden_character},
      {"a?b\\c.txt", NAME_FORBIDDEN_CHARACTER, NameRefusal::none},
      // Bytes from 0x7F up are characters of the machine's code page, which Windows creates.
      {"a\x7f", NAME_FORBIDDEN_CHARACTER, NameRefusal::none},
      {"\xe4rger.txt", NAME_FORBIDDEN_CHARACTER, NameRefusal::none},
      {"a~b$c{d}.txt", NAME_FORBIDDEN_CHARACTER, NameRefusal::none},
      {"readme.", NAME_TRAILING_DOT_OR_BLANK, NameRefusal::trailing_dot_or_blank},
      {"readme ", NAME_TRAILING_DOT_OR_BLANK, NameRefusal::trailing_dot_or_blank},
      {"sub.\\readme", NAME_TRAILING_DOT_OR_BLANK, NameRefusal::none},
      {"sub\\", NAME_TRAILING_DOT_OR_BLANK, NameRefusal::none},
      // The set's own programs and its lists' names.
      {"install.exe", NAME_SET_PROGRAM, NameRefusal::set_program},
      {"SetupW32.EXE", NAME_SET_PROGRAM, NameRefusal::set_program},
      {"a:\\setupw32.exe", NAME_SET_PROGRAM, NameRefusal::set_program},
      {"setup.exe", NAME_SET_PROGRAM, NameRefusal::none},
      {"install.ex", NAME_SET_PROGRAM, NameRefusal::none},
      {"tpksums.1", NAME_DISK_SUMS, NameRefusal::disk_sums_name},
      {"TPKSUMS.12", NAME_DISK_SUMS, NameRefusal::disk_sums_name},
      {"tpksums.txt", NAME_DISK_SUMS, NameRefusal::disk_sums_name},
      {"tpksums", NAME_DISK_SUMS, NameRefusal::none},
      {"tpksums1", NAME_DISK_SUMS, NameRefusal::none},
      {"xtpksums.1", NAME_DISK_SUMS, NameRefusal::none},
      {"install.exe", ALL & ~NAME_SET_PROGRAM, NameRefusal::none},
      {"tpksums.1", ALL & ~NAME_DISK_SUMS, NameRefusal::none},
      {"a?b", NAME_NEVER_WRITTEN | NAME_TRAILING_DOT_OR_BLANK, NameRefusal::none},
      {"aux", NAME_WINDOWS, NameRefusal::none},
      // The first refusal in the order of the checks.
      {"../aux", ALL, NameRefusal::leaves_destination},
      {"aux.", ALL, NameRefusal::device},
      {"tusrmods.$$$ ", NAME_NEVER_WRITTEN | NAME_WINDOWS, NameRefusal::user_mods_copy},
      {"tusrmods.e ", NAME_NEVER_WRITTEN | NAME_WINDOWS, NameRefusal::trailing_dot_or_blank},
      {"a?.", ALL, NameRefusal::forbidden_character},
      {"tpksums.1.", ALL, NameRefusal::trailing_dot_or_blank},
      {"readme.txt", ALL, NameRefusal::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_refusal(c.name, c.checks), c.refusal) << c.name << " with checks " << c.checks;
  }
}

} // namespace

namespace {

// The bit-at-a-time definition the tables must agree with.
std::uint32_t crc32_bitwise(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

} // namespace

TEST(Crc32, KnownValuesAndSplitsAgreeWithTheDefinition) {
  EXPECT_EQ(crc32_update(0, "", 0), 0u);
  EXPECT_EQ(crc32_update(0, "a", 1), 0xE8B7BE43u);
  EXPECT_EQ(crc32_update(0, "123456789", 9), 0xCBF43926u);
  // Every length across the eight-byte steps, at an odd start, whole and split in two anywhere.
  std::uint8_t bytes[70];
  for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t n = 0; n + 1 <= sizeof bytes - 1; ++n) {
    const std::uint32_t want = crc32_bitwise(bytes + 1, n);
    ASSERT_EQ(crc32_update(0, bytes + 1, n), want) << n;
    for (std::size_t cut = 0; cut <= n; ++cut)
      ASSERT_EQ(crc32_update(crc32_update(0, bytes + 1, cut), bytes + 1 + cut, n - cut), want) << n << " " << cut;
  }
  // Long blocks go in lanes that are joined at the end: lengths about where that starts, and one
  // whose lanes leave a rest, whole and continued from an earlier value.
  std::vector<std::uint8_t> block(100003);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  for (const std::size_t n : {4095, 4096, 4097, 4103, 4160, 65536, 100002}) {
    ASSERT_EQ(crc32_update(0, block.data() + 1, n), crc32_bitwise(block.data() + 1, n)) << n;
    ASSERT_EQ(crc32_update(crc32_update(0, block.data(), 1), block.data() + 1, n), crc32_bitwise(block.data(), n + 1))
        << n;
  }
}

TEST(Crc32, TwoCrcsCombineIntoTheCrcOfBoth) {
  std::vector<std::uint8_t> block(70001);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 29 + (i >> 7));
  // (length of a, length of b): empty sides, lengths off the powers of two, and a long b.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {0, 9}, {9, 0}, {1, 1}, {9, 1000},
                                                       {17, 4097}, {3, 65536}, {1000, 69001}};
  for (const auto& [a, b] : cases) {
    const std::uint32_t crc_a = crc32_update(0, block.data(), a);
    const std::uint32_t crc_b = crc32_update(0, block.data() + a, b);
    EXPECT_EQ(crc32_combine(crc_a, crc_b, static_cast<std::uint32_t>(b)), crc32_bitwise(block.data(), a + b))
        << a << " " << b;
  }
}
