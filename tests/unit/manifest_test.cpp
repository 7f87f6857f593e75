// The disk manifest's pure parts: how the file is cut into entries, how an entry becomes an item,
// and where each item goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/manifest.h"
#include "install_files/item_rules.h"
#include "test_folder.h"

namespace {

struct Read {
  int result;
  std::vector<std::string> lines;
  std::vector<std::int32_t> line_of; // the file's line of each entry
  std::int32_t left_out_line = 0;     // too long: the line of the first entry left out
  std::int32_t long_line = 0;         // a line longer than an entry: its number
};

// Reads bytes as the manifest through a file of the test's own (binary on every C library, so the
// line ends are the reader's own work). Not tmpfile(): under Wine, test programs running side by
// side can be handed the same name.
Read read_bytes(const std::string& bytes, int max_lines) {
  const TestFolder folder("manifest");
  const std::string path = folder.file("disk1");
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  Read r{-1, {}, {}, 0};
  if (f == nullptr) {
    ADD_FAILURE() << "cannot make " << path;
    return r;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  static char lines[MANIFEST_MAX_LINES][MANIFEST_LINE_SIZE];
  std::memset(lines, 'x', sizeof lines);
  static std::int32_t numbers[MANIFEST_MAX_LINES + 1];
  std::int32_t count = -1;
  r.result = read_manifest_lines(f, lines, max_lines, &count, numbers, &r.long_line);
  std::fclose(f);
  for (std::int32_t i = 0; i < count; ++i) {
    r.lines.emplace_back(lines[i]);
    r.line_of.push_back(numbers[i]);
  }
  if (r.result == MANIFEST_TOO_LONG) r.left_out_line = numbers[count];
  return r;
}

TEST(ManifestReading, EntriesAreReadsOfAtMost254CharactersKeptTo99) {
  const std::string c300(300, 'c');
  const std::string d120(120, 'd');
  using Lines = std::vector<std::int32_t>;
  // The entries are read whole whatever the result: a line longer than an entry holds is refused
  // (ManifestReading.LinesLongerThanAnEntryAreRefused), after reading to the end.
  struct Case { const char* what; std::string bytes; std::vector<std::string> lines; Lines line_of; int result = MANIFEST_READ; };
  const Case cases[] = {
      {"empty file", "", {}, {}},
      {"line feeds", "tarn.tpk\n*\nmark2\n", {"tarn.tpk\n", "*\n", "mark2\n"}, {1, 2, 3}},
      {"CR before LF dropped", "a.ex\r\n*\r\n", {"a.ex\n", "*\n"}, {1, 2}},
      {"other CRs stay", "a\rb\n\r", {"a\rb\n", "\r"}, {1, 2}},
      {"no final line feed", "a\nb", {"a\n", "b"}, {1, 2}},
      {"blank lines are entries", "\n\n", {"\n", "\n"}, {1, 2}},
      {"98 characters keep their line feed", std::string(98, 'e') + "\n", {std::string(98, 'e') + "\n"}, {1}},
      {"120 characters keep 99", d120 + "\n", {std::string(99, 'd')}, {1}, MANIFEST_LINE_TOO_LONG},
      {"300 characters are two reads of one line", c300 + "\nz\n",
       {std::string(99, 'c'), std::string(46, 'c') + "\n", "z\n"}, {1, 1, 2}, MANIFEST_LINE_TOO_LONG},
      {"254 then CR LF", std::string(254, 'f') + "\r\n", {std::string(99, 'f'), "\n"}, {1, 1}, MANIFEST_LINE_TOO_LONG},
      {"a NUL byte ends what the table keeps, not the line", std::string("a\0b\nc\n", 6), {"a", "c\n"}, {1, 2}},
      {"253 and the line feed are one read", "x\n" + std::string(253, 'g') + "\ny", {"x\n", std::string(99, 'g'), "y"},
       {1, 2, 3}, MANIFEST_LINE_TOO_LONG},
  };
  for (const Case& c : cases) {
    const Read r = read_bytes(c.bytes, MANIFEST_MAX_LINES);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_EQ(r.lines, c.lines) << c.what;
    EXPECT_EQ(r.line_of, c.line_of) << c.what;
  }
}

TEST(ManifestReading, LinesLongerThanAnEntryAreRefused) {
  // A line is refused when the table would keep another item than it names, or when the rest of it
  // would be read as further items; blanks lose nothing, as normalising drops them. The number is
  // that of the first such line in the file.
  const std::string ok99 = std::string(95, 'a') + ".txt";
  const std::string blanks200(200, ' ');
  struct Case { const char* what; std::string bytes; int result; std::int32_t long_line; };
  const Case cases[] = {
      {"99 characters", "x\n" + ok99 + "\r\n", MANIFEST_READ, 0},
      {"99 characters without a line feed", ok99, MANIFEST_READ, 0},
      {"99 characters and blanks", ok99 + std::string(120, ' ') + "\r\n", MANIFEST_READ, 0},
      {"100 characters", "x\n" + ok99 + "b\n", MANIFEST_LINE_TOO_LONG, 2},
      {"100 characters, the last line without its line feed", "x\ny\n" + ok99 + "b", MANIFEST_LINE_TOO_LONG, 3},
      {"blanks in front push the name beyond 99", std::string(98, ' ') + "a.txt\n", MANIFEST_LINE_TOO_LONG, 1},
      {"a tab is no blank", ok99 + "\t\n", MANIFEST_LINE_TOO_LONG, 1},
      {"255 characters: a further read holds 't'", "x\n" + std::string(254, 'a') + "t\n", MANIFEST_LINE_TOO_LONG, 2},
      {"a name, then blanks over more than one read", "a.txt" + blanks200 + blanks200 + "\n*\n", MANIFEST_READ, 0},
      {"a separator hidden after 254 blanks", "a.txt" + std::string(249, ' ') + "*\nb\n", MANIFEST_LINE_TOO_LONG, 1},
      {"254 blanks and the line feed", std::string(254, ' ') + "\r\nz\n", MANIFEST_READ, 0},
      {"the first of two long lines", "a\n" + std::string(120, 'd') + "\n" + std::string(300, 'e') + "\n",
       MANIFEST_LINE_TOO_LONG, 2},
      {"a long line after a line over 254 blanks", blanks200 + blanks200 + "\n" + std::string(100, 'f') + "\n",
       MANIFEST_LINE_TOO_LONG, 2},
  };
  for (const Case& c : cases) {
    const Read r = read_bytes(c.bytes, MANIFEST_MAX_LINES);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_EQ(r.long_line, c.long_line) << c.what;
  }
  // More entries than the table holds says so first, whatever lines came before.
  std::string many = std::string(120, 'g') + "\n";
  for (int i = 0; i < MANIFEST_MAX_LINES; ++i) many += "h\n";
  EXPECT_EQ(read_bytes(many, MANIFEST_MAX_LINES).result, MANIFEST_TOO_LONG);
}

TEST(ManifestReading, AManifestLongerThanTheTableIsRefused) {
  std::string thousand, more;
  for (int i = 1; i <= 1000; ++i) thousand += "item" + std::to_string(i) + ".dat\n";
  more = thousand + "item1001.dat\n";
  EXPECT_EQ(MANIFEST_MAX_LINES, 1000);
  const Read full = read_bytes(thousand, MANIFEST_MAX_LINES);
  EXPECT_EQ(full.result, MANIFEST_READ);
  ASSERT_EQ(full.lines.size(), 1000u);
  EXPECT_EQ(full.lines[101], "item102.dat\n") << "beyond the former 100 entries";
  EXPECT_EQ(full.lines[999], "item1000.dat\n");
  EXPECT_EQ(read_bytes(more, MANIFEST_MAX_LINES).result, MANIFEST_TOO_LONG);
  EXPECT_EQ(read_bytes("a\nb\nc", 2).result, MANIFEST_TOO_LONG) << "a last line without its line feed counts too";
  EXPECT_EQ(read_bytes("a\nb\n", 2).result, MANIFEST_READ);
  // The first entry left out starts a line of its own, or goes on with the table's last one.
  EXPECT_EQ(read_bytes("a\nb\nc", 2).left_out_line, 3);
  EXPECT_EQ(read_bytes("a\n" + std::string(300, 'b') + "\n", 2).left_out_line, 2);
}

TEST(ManifestLine, NormalisedToTheBareItemName) {
  struct Case { const char* line; const char* item; };
  const Case cases[] = {
      {"  a:\\pkgs\\exe.tpk  \n", "exe.tpk"},
      {"a:\\pkgs\\tarn.tpk\n", "tarn.tpk"},
      {"pkgs/mark2\n\n", "mark2"},
      {"*\n", "*"},
      {"   \n", ""},
      {"a:\\pkgs\\\n", ""},
      {"\tx.dat\n", "\tx.dat"}, // tabs are not blanks
      {" install.exe \n", "install.exe"},
  };
  for (const Case& c : cases) {
    char line[MANIFEST_WORK_SIZE];
    std::strcpy(line, c.line);
    normalise_manifest_line(line);
    EXPECT_STREQ(line, c.item) << "[" << c.line << "]";
  }
}

const char* target_name(ItemTarget t) {
  switch (t) {
  case ItemTarget::none: return "none";
  case ItemTarget::install_dir: return "install_dir";
  case ItemTarget::config_dir: return "config_dir";
  case ItemTarget::macro_dir: return "macro_dir";
  case ItemTarget::bitmap_dir: return "bitmap_dir";
  }
  return "?";
}

TEST(Routing, TheFirstMatchingRuleDecides) {
  struct Case { const char* item; int macro_source; const char* target; char kit; };
  const Case cases[] = {
      {"", 1, "none", 0},
      {"INSTALL.EXE", 1, "none", 0},
      {"SetupW32.exe", 1, "none", 0},
      {"macros.tpk", 1, "macro_dir", 'M'},
      {"MACROS.TPK", 1, "macro_dir", 'M'},
      {"macros.tpk", 0, "none", 0},
      {"x.EX", 1, "macro_dir", 0},
      {"macrop.tpk", 1, "macro_dir", 0},
      {"bitmaps.tpk", 0, "bitmap_dir", 0},
      {"y.exe", 1, "install_dir", 0},
      {"Z.EXE", 1, "install_dir", 0},
      {"tarn.ini", 1, "install_dir", 0},
      {"exe.tpk", 1, "install_dir", 0},
      {"tarn.tpk", 1, "install_dir", 0},
      {"misc2.tpk", 1, "config_dir", '2'},
      {"misc2.tpk", 0, "config_dir", '2'},
      {"data.tpk", 1, "config_dir", 0},
      {"x.exe1", 1, "config_dir", 0},
      {"b.bmp", 1, "config_dir", 0},
      {"mark2", 1, "config_dir", 0},
      {"tarn.ini.bak", 1, "config_dir", 0},
      {"a.exextension", 1, "config_dir", 0}, // the extension is cut to 9 characters: ".exextens"
  };
  for (const Case& c : cases) {
    const ItemRoute r = route_item(c.item, c.macro_source);
    EXPECT_STREQ(target_name(r.target), c.target) << c.item << " with macro source " << c.macro_source;
    EXPECT_EQ(r.kit_selector, c.kit) << c.item;
  }
}

// Records the walk as "@INDEX prompt DISK marker", "@INDEX DISK item" and "@INDEX end" steps.
class RecordingWalk final : public ManifestWalk {
public:
  void disk_prompt(int disk, std::int32_t index, const char* marker) override {
    steps.push_back(at(index) + "prompt " + std::to_string(disk) + " " + marker);
  }
  void item(int disk, std::int32_t index, const char* item) override {
    steps.push_back(at(index) + std::to_string(disk) + " " + item);
  }
  void trailing_separator(std::int32_t index) override { steps.push_back(at(index) + "end"); }
  std::vector<std::string> steps;

private:
  static std::string at(std::int32_t index) { return "@" + std::to_string(index) + " "; }
};

TEST(ManifestWalk, SeparatorsPromptForTheNextDiskAndItsMarkerIsAnItem) {
  using Steps = std::vector<std::string>;
  struct Case { const char* what; std::vector<const char*> lines; Steps steps; };
  const Case cases[] = {
      {"one disk", {"tw.exe\n", "a:\\pkgs\\exe.tpk \n"}, {"@0 1 tw.exe", "@1 1 exe.tpk"}},
      {"three disks", {"a\n", "*\n", "disk2\n", "b\n", " * \n", "x/disk3\n", "c"},
       {"@0 1 a", "@2 prompt 2 disk2", "@2 2 disk2", "@3 2 b", "@5 prompt 3 disk3", "@5 3 disk3", "@6 3 c"}},
      {"empty lines are items too", {"\n", "a\n", "   \n"}, {"@0 1 ", "@1 1 a", "@2 1 "}},
      {"a separator on the last line asks for nothing", {"a\n", "*\n"}, {"@0 1 a", "@1 end"}},
      {"a separator right after one is the marker", {"*\n", "*\n", "b\n"}, {"@1 prompt 2 *", "@1 2 *", "@2 2 b"}},
      {"an empty marker is still asked for", {"*\n", "\n", "b\n"}, {"@1 prompt 2 ", "@1 2 ", "@2 2 b"}},
      {"a marker on the last line", {"a\n", "*\n", "disk2"}, {"@0 1 a", "@2 prompt 2 disk2", "@2 2 disk2"}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    char lines[8][MANIFEST_LINE_SIZE];
    for (std::size_t i = 0; i < c.lines.size(); ++i) std::strcpy(lines[i], c.lines[i]);
    RecordingWalk walk;
    walk_manifest(lines, static_cast<std::int32_t>(c.lines.size()), walk);
    EXPECT_EQ(walk.steps, c.steps) << c.what;
  }
}

} // namespace
