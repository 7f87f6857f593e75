// The pure pieces of installing files: which message a failure gets, how the C library's error
// numbers map onto the file system library's codes, how the copy trims its paths, which target
// is the editor, how an item's paths are made and which developer-kit files go where.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "current_directory.h"
#include "fslib/crc32.h"
#include "install_files/copy_file.h"
#include "install_files/disk_sums.h"
#include "install_files/failure_messages.h"
#include "install_files/install_item.h"
#include "test_folder.h"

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

TEST(InstallItem, PackagesAreKnownByTheirWholeExtension) {
  struct Case { const char* name; int want; };
  const Case cases[] = {
      {"tarn.tpk", 1}, {"DATA.TPK", 1}, {"sub\\x.Tpk", 1},
      {"data.tpk2", 0}, {"tpk", 0}, {"x.tpk.dat", 0}, {"tpk.d\\file", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(is_package_name(c.name), c.want) << c.name;
}

TEST(InstallItem, SourceKeepsTheNameTargetTakesItsFileNamePart) {
  struct Case { const char* name; const char* target_dir; const char* prefix; const char* source; const char* target; };
  const Case cases[] = {
      {"sub\\x.dat", "c:\\t\\", nullptr, "sub\\x.dat", "c:\\t\\x.dat"},
      {"makefile", "c:\\tarn\\samples\\simple\\", "c:\\tarn\\", "c:\\tarn\\makefile", "c:\\tarn\\samples\\simple\\makefile"},
      {"a:\\pkgs\\tarn.ini", "c:\\tarn\\win\\", nullptr, "a:\\pkgs\\tarn.ini", "c:\\tarn\\win\\tarn.ini"},
  };
  for (const Case& c : cases) {
    char source[ITEM_PATH_SIZE], target[ITEM_PATH_SIZE];
    EXPECT_EQ(compose_item_paths(c.name, c.target_dir, c.prefix, source, target), 0) << c.name;
    EXPECT_STREQ(source, c.source);
    EXPECT_STREQ(target, c.target);
  }
}

TEST(InstallItem, APathThatWouldBeCutIsRefused) {
  const std::string dir250 = std::string(249, 'd') + "\\"; // 250 characters
  struct Case { const char* what; std::string name, target_dir, prefix; bool has_prefix; int want; };
  const Case cases[] = {
      {"target exactly 255", "abcde", dir250, "", false, 0},
      {"target 256", "abcdef", dir250, "", false, 1},
      {"source 256 with prefix", "abcdef", "c:\\", dir250, true, 1},
      {"source exactly 255 with prefix", "abcde", "c:\\", dir250, true, 0},
  };
  for (const Case& c : cases) {
    char source[ITEM_PATH_SIZE], target[ITEM_PATH_SIZE];
    EXPECT_EQ(compose_item_paths(c.name.c_str(), c.target_dir.c_str(), c.has_prefix ? c.prefix.c_str() : nullptr,
                                 source, target), c.want) << c.what;
  }
}

// A step written out as text, so that a table of expected steps reads like the design's table.
std::vector<std::string> steps_of(char selector, int install_macro_source) {
  const KitStep* steps = nullptr;
  const std::size_t n = developer_kit_steps(selector, install_macro_source, &steps);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    const KitStep& s = steps[i];
    const std::string from = s.from == ItemTarget::macro_dir ? "macro_dir" : "config_dir";
    out.push_back(s.action == KitAction::move ? "move " + std::string(s.file) + " from " + from + " to " + s.subdir
                                               : "delete " + std::string(s.file) + " from " + from);
  }
  return out;
}

TEST(DeveloperKit, StepsForEachSelectorInTheirOrder) {
  const std::vector<std::string> macros = {
      "move twapi.h from macro_dir to h\\", "move rc.h from macro_dir to h\\",
      "move simple.c from macro_dir to samples\\simple\\", "move simple.def from macro_dir to samples\\simple\\"};
  const std::vector<std::string> misc2 = {
      "move dllmain.obj from config_dir to lib\\", "move twapi.lib from config_dir to lib\\",
      "move makefile from config_dir to samples\\simple\\"};
  const std::vector<std::string> unused = {
      "delete dllmain.obj from config_dir", "delete twapi.lib from config_dir", "delete makefile from config_dir"};
  EXPECT_EQ(steps_of('M', 1), macros);
  EXPECT_EQ(steps_of('M', 0), macros);
  EXPECT_EQ(steps_of('2', 1), misc2);
  EXPECT_EQ(steps_of('2', 0), unused);
  EXPECT_EQ(steps_of('m', 1), misc2) << "only 'M' selects the macro moves; every other selector acts as '2'";
  EXPECT_EQ(steps_of('x', 0), unused);
}

} // namespace

namespace {

// A list as tpk disks writes it: the lines given, then the end line with their CRC.
std::string sums_list(const std::string& lines) {
  char end[32];
  std::snprintf(end, sizeof end, "end %08x\r\n", static_cast<unsigned>(crc32_update(0, lines.data(), lines.size())));
  return lines + end;
}

struct Looked {
  DiskSumLookup result;
  std::uint32_t size;
  std::uint32_t crc;
};

Looked look_up(const std::string& list, const char* name) {
  std::FILE* f = std::tmpfile();
  std::fwrite(list.data(), 1, list.size(), f);
  std::rewind(f);
  Looked l{DiskSumLookup::not_listed, 0, 0};
  l.result = look_up_disk_sum(f, name, l.size, l.crc);
  std::fclose(f);
  return l;
}

} // namespace

TEST(DiskSums, ListsAreLookedUpAndTheirOwnDamageIsSeen) {
  const std::string lines = "tpksums 1\r\n0a1b2c3d 10 readme.txt\r\nffffffff 4294967295 Big File.dat\r\n";
  const std::string good = sums_list(lines);
  std::string flipped = good;
  flipped[12] = '2'; // a digit of the first CRC
  struct Case { const char* label; std::string list; const char* name; DiskSumLookup want; std::uint32_t size, crc; };
  const Case cases[] = {
      {"listed", good, "readme.txt", DiskSumLookup::listed, 10, 0x0a1b2c3d},
      {"without case, a blank in the name", good, "BIG FILE.DAT", DiskSumLookup::listed, 4294967295u, 0xffffffff},
      {"not listed", good, "other.txt", DiskSumLookup::not_listed, 0, 0},
      {"anything after the end line is not read", good + "junk", "readme.txt", DiskSumLookup::listed, 10, 0x0a1b2c3d},
      {"a digit changed", flipped, "readme.txt", DiskSumLookup::damaged, 0, 0},
      {"no end line", lines, "readme.txt", DiskSumLookup::damaged, 0, 0},
      {"cut inside a line", good.substr(0, 20), "readme.txt", DiskSumLookup::damaged, 0, 0},
      {"lines without CR", "tpksums 1\n" + sums_list("0a1b2c3d 10 readme.txt\n"), "readme.txt", DiskSumLookup::damaged, 0, 0},
      {"another signature", sums_list("tpksums 2\r\n0a1b2c3d 10 readme.txt\r\n"), "readme.txt", DiskSumLookup::damaged, 0, 0},
      {"upper-case hex", sums_list("tpksums 1\r\n0A1B2C3D 10 readme.txt\r\n"), "readme.txt", DiskSumLookup::damaged, 0, 0},
      {"a size too large", sums_list("tpksums 1\r\n0a1b2c3d 4294967296 readme.txt\r\n"), "readme.txt", DiskSumLookup::damaged, 0, 0},
      {"no name", sums_list("tpksums 1\r\n0a1b2c3d 10 \r\n"), "readme.txt", DiskSumLookup::damaged, 0, 0},
      // A file that does not begin with the signature's word is none: a set's own file of the name.
      {"empty", "", "readme.txt", DiskSumLookup::not_listed, 0, 0},
      {"a text of another kind", "0a1b2c3d 10 readme.txt\r\n", "readme.txt", DiskSumLookup::not_listed, 0, 0},
      {"the signature's word alone", "tpksums\r\n", "readme.txt", DiskSumLookup::not_listed, 0, 0},
      {"the signature cut after its word", "tpksums ", "readme.txt", DiskSumLookup::damaged, 0, 0},
  };
  for (const Case& c : cases) {
    const Looked l = look_up(c.list, c.name);
    EXPECT_EQ(l.result, c.want) << c.label;
    if (c.want == DiskSumLookup::listed) {
      EXPECT_EQ(l.size, c.size) << c.label;
      EXPECT_EQ(l.crc, c.crc) << c.label;
    }
  }
  // What write_disk_sums writes reads back.
  const DiskSumFile files[] = {{"readme.txt", 10, 0x0a1b2c3d}, {"Big File.dat", 4294967295u, 0xffffffff}};
  std::FILE* f = std::tmpfile();
  ASSERT_EQ(write_disk_sums(f, files, 2), 0);
  std::string written(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  ASSERT_EQ(std::fread(&written[0], 1, written.size(), f), written.size());
  std::fclose(f);
  EXPECT_EQ(written, good);
  const DiskSumFile bad[] = {{"two\r\nlines", 1, 1}};
  f = std::tmpfile();
  EXPECT_EQ(write_disk_sums(f, bad, 1), 1);
  std::fclose(f);

  char name[DISK_SUMS_NAME_SIZE];
  disk_sums_name(name, sizeof name, 12);
  EXPECT_STREQ(name, "tpksums.12");
}

namespace {

TEST(DamagedFile, TheBoxNamesTheFileTheDiskAndWhy) {
  struct Case { const char* file; int disk; const char* reason; const char* want; };
  const Case cases[] = {
      {"data.tpk", 2, "The package is damaged: member b.txt does not match the checksum recorded for it.",
       "The file data.tpk on disk 2 is damaged.\n\nThe package is damaged: member b.txt does not match the checksum "
       "recorded for it.\n\nInsert a good copy of disk 2 and choose Retry, or choose Cancel to end the installation."},
      {"tpksums.12", 12, MSG_DAMAGED_SUMS,
       "The file tpksums.12 on disk 12 is damaged.\n\nThe disk's list of checksums does not match the checksum recorded "
       "in it.\n\nInsert a good copy of disk 12 and choose Retry, or choose Cancel to end the installation."},
      {"readme.txt", 1, MSG_DAMAGED_COPY,
       "The file readme.txt on disk 1 is damaged.\n\nIts contents do not match the checksum recorded on the disk.\n\n"
       "Insert a good copy of disk 1 and choose Retry, or choose Cancel to end the installation."},
  };
  for (const Case& c : cases) {
    char text[DAMAGED_MESSAGE_SIZE];
    compose_damaged_message(text, sizeof text, c.file, c.disk, c.reason);
    EXPECT_STREQ(text, c.want) << c.file;
  }
}

TEST(DamagedFile, ALongestNameAndReasonAreNotCut) {
  const std::string name(255, 'n');
  const std::string reason(ITEM_MESSAGE_SIZE - 1, 'r');
  char text[DAMAGED_MESSAGE_SIZE];
  compose_damaged_message(text, sizeof text, name.c_str(), -2147483647 - 1, reason.c_str());
  EXPECT_EQ(std::string(text), "The file " + name + " on disk -2147483648 is damaged.\n\n" + reason +
                                   "\n\nInsert a good copy of disk -2147483648 and choose Retry, or choose Cancel to "
                                   "end the installation.");
}

// Lists of a disk set in the current directory, as the installer finds them on the disk in the drive.
class ItemSums : public ::testing::Test {
protected:
  void SetUp() override { std::filesystem::current_path(folder_.path()); }
  void write(const char* name, const std::string& bytes) {
    std::FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  TestFolder folder_{"sums"};
  KeepCurrentDirectory keep_; // made after the folder, so that the process has left it when it goes
};

TEST_F(ItemSums, TheListOfTheItemsDiskDecides) {
  write("tpksums.2", sums_list("tpksums 1\r\n0a1b2c3d 10 readme.txt\r\n00000005 5 Mark2\r\n"));
  std::string damaged = sums_list("tpksums 1\r\n0a1b2c3d 10 readme.txt\r\n");
  damaged[14] = 'f';
  write("tpksums.3", damaged);
  // The first disk's list has readme.txt too, with other sums: only disk 1's items read it.
  write("tpksums.1", sums_list("tpksums 1\r\n99999999 99 readme.txt\r\n"));
  // Named as a list, and none: a folder, and a file of the set's own.
  std::filesystem::create_directory("tpksums.5");
  write("tpksums.6", "Notes on the set\r\n");
  struct Case { int disk; const char* name; DiskSumLookup want; std::uint32_t size, crc; };
  const Case cases[] = {
      {2, "readme.txt", DiskSumLookup::listed, 10, 0x0a1b2c3d},
      {2, "MARK2", DiskSumLookup::listed, 5, 5},
      {2, "sub\\readme.txt", DiskSumLookup::listed, 10, 0x0a1b2c3d}, // the file-name part is looked up
      {2, "other.txt", DiskSumLookup::not_listed, 0, 0},
      {1, "readme.txt", DiskSumLookup::listed, 99, 0x99999999},
      {3, "readme.txt", DiskSumLookup::damaged, 0, 0},
      {3, "other.txt", DiskSumLookup::damaged, 0, 0}, // a damaged list vouches for nothing
      {4, "readme.txt", DiskSumLookup::not_listed, 0, 0}, // a disk without a list
      {5, "readme.txt", DiskSumLookup::not_listed, 0, 0},
      {6, "readme.txt", DiskSumLookup::not_listed, 0, 0},
  };
  for (const Case& c : cases) {
    CopyCheck check = {0, 0};
    EXPECT_EQ(look_up_item_sum(c.disk, c.name, check), c.want) << c.disk << " " << c.name;
    if (c.want != DiskSumLookup::listed) continue;
    EXPECT_EQ(check.size, c.size) << c.disk << " " << c.name;
    EXPECT_EQ(check.crc, c.crc) << c.disk << " " << c.name;
  }
}

} // namespace
