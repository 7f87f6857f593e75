#include <gtest/gtest.h>

#include <cstdio>

#include "fslib/search.h"

namespace {

TEST(ShortPatternAdjustment, Table) {
  const struct {
    const char* pattern;
    const char* want;
    int changed;
  } cases[] = {
      {"ABCDEFGH*.TXT", "ABCDEFGH.TXT", 1},          // nine-character base ending in a star
      {"*.TXT*", "*.TXT", 1},                        // four-character extension ending in a star
      {"ABCDEFGH*.TXT*", "ABCDEFGH.TXT", 1},         // both
      {"c:\\dir.x\\ABCDEFGH*.TXT", "c:\\dir.x\\ABCDEFGH.TXT", 1}, // the directory plays no part
      {"ABCDEFGH*", "ABCDEFGH", 1},                  // no extension
      {"ABCDEFG*.TXT", "ABCDEFG*.TXT", 0},           // eight characters
      {"ABCDEFGHI*.TXT", "ABCDEFGHI*.TXT", 0},       // ten characters
      {"ABCDEFGHI.TXT", "ABCDEFGHI.TXT", 0},         // nine, but no star at the end
      {"*.TX*", "*.TX*", 0},                         // three-character extension
      {"*.TXTX", "*.TXTX", 0},                       // four, but no star at the end
      {"*.TXTXX*", "*.TXTXX*", 0},                   // five
      {"a:ABCDEFGH*.*", "a:ABCDEFGH.*", 1},          // a drive prefix ends the directory part
      {"", "", 0},
  };
  for (const auto& c : cases) {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s", c.pattern);
    EXPECT_EQ(fs_adjust_short_pattern(pattern), c.changed) << c.pattern;
    EXPECT_STREQ(pattern, c.want) << c.pattern;
  }
}

TEST(SearchFilter, HiddenSystemAndDirectoryNeedTheirBit) {
  const struct {
    std::uint32_t attributes;
    std::uint32_t filter;
    int admitted;
  } cases[] = {
      {0x00, 0x00, 1}, {0x01, 0x00, 1}, {0x20, 0x00, 1}, {0x80, 0x00, 1}, // ordinary files always
      {0x10, 0x00, 0}, {0x10, 0x10, 1}, {0x10, 0x27, 0},                  // directories
      {0x02, 0x00, 0}, {0x02, 0x27, 1}, {0x02, 0x10, 0},                  // hidden
      {0x04, 0x00, 0}, {0x04, 0x27, 1}, {0x04, 0x02, 0},                  // system
      {0x16, 0x16, 1}, {0x16, 0x12, 0}, {0x12, 0x27, 0},                  // every bit it has is needed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs_filter_admits(c.attributes, c.filter), c.admitted)
        << "attributes " << c.attributes << " filter " << c.filter;
  }
}

TEST(SearchStatus, SystemCodes) {
  const struct {
    long code;
    int status;
  } cases[] = {
      {2, 18}, {5, 18}, {18, 18},          // nothing to show
      {3, 2}, {123, 2}, {1, 2}, {8, 2},    // any other failure
      {4, 4}, {19, 19}, {21, 21}, {31, 31}, {32, 2}, {1785, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(fs_search_status(c.code), c.status) << "system code " << c.code;
}

} // namespace
