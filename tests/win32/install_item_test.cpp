// Installing one item and placing the developer kit, against files on the test prefix's disk, with
// the status line read from a real progress window. Failures end the process and run as death
// tests whose children log their message boxes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "answered_boxes.h"
#include "box_answerer.h"
#include "current_directory.h"
#include "dialogs/ui.h"
#include "driver/startup.h"
#include "file_helpers.h"
#include "fslib/crc32.h"
#include "fslib/text.h"
#include "install_files/disk_sums.h"
#include "install_files/install_item.h"
#include "process_helpers.h"
#include "state/setup_state.h"
#include "test_folder.h"

// copy_file_test.cpp: deletions refused while set.
extern bool refusing_delete;

namespace {

std::string status_line() {
  char text[1024] = "";
  GetWindowTextA(static_cast<HWND>(setup.progress_text), text, sizeof text);
  return text;
}

// A folder named for the test (the same in a death test's child), the current directory during
// the test, with the installer's directories below it.
class Items : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setup.instance_handle = GetModuleHandleA(nullptr);
    measure_display();
    show_progress_window();
  }
  void SetUp() override {
    ASSERT_TRUE(is_dir(folder_.path())) << folder_.path();
    ASSERT_TRUE(SetCurrentDirectoryA(folder_.path().c_str())) << folder_.path();
    for (const char* d : {"config", "macros", "win"}) CreateDirectoryA((dir() + d).c_str(), nullptr);
    copy_bounded(setup.config_dir, (dir() + "config\\").c_str(), sizeof setup.config_dir);
    copy_bounded(setup.macro_dir, (dir() + "macros\\").c_str(), sizeof setup.macro_dir);
    setup.install_macro_source = 1;
  }
  std::string dir() const { return folder_.dir(); }
  std::string config() const { return dir() + "config\\"; }
  std::string macros() const { return dir() + "macros\\"; }
  std::string box_log() const { return dir() + "boxes.log"; }

  // A package made by the build's tpk from files written here (name, content pairs).
  void make_package(const std::string& package, const std::vector<std::pair<std::string, std::string>>& members) {
    CreateDirectoryA((dir() + "stage").c_str(), nullptr);
    std::string command = "\"" + own_directory() + "tpk.exe\" create \"" + dir() + package + "\"";
    for (const auto& m : members) {
      ASSERT_TRUE(write_text(dir() + "stage\\" + m.first, m.second));
      command += " \"" + dir() + "stage\\" + m.first + "\"";
    }
    ASSERT_EQ(run_program(command), 0) << command;
  }

  // Writes disk's checksum list into the current directory (the disk in the drive), listing each
  // file with the size and CRC-32 of the bytes given for it.
  void write_list(int disk, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<DiskSumFile> sums;
    for (const auto& f : files)
      sums.push_back({f.first.c_str(), static_cast<std::uint32_t>(f.second.size()),
                      crc32_update(0, f.second.data(), f.second.size())});
    char name[DISK_SUMS_NAME_SIZE];
    disk_sums_name(name, sizeof name, disk);
    std::FILE* out = std::fopen((dir() + name).c_str(), "wb");
    ASSERT_NE(out, nullptr) << name;
    EXPECT_EQ(write_disk_sums(out, sums.data(), sums.size()), 0);
    std::fclose(out);
  }

  // Flips every bit of the byte at offset (from the end for a negative one) of the file at path.
  static void flip_byte(const std::string& path, long offset) {
    std::string bytes = read_text(path);
    ASSERT_LT(offset >= 0 ? offset : -offset - 1, static_cast<long>(bytes.size())) << path;
    const std::size_t at = offset >= 0 ? static_cast<std::size_t>(offset) : bytes.size() - static_cast<std::size_t>(-offset);
    bytes[at] = static_cast<char>(~bytes[at]);
    ASSERT_TRUE(write_text(path, bytes)) << path;
  }

  // In this order, so that the process has left the folder when the folder goes. A death test's
  // child empties the folder its parent stands in, which stays.
  TestFolder folder_{"items"};
  KeepCurrentDirectory keep_;
};

TEST_F(Items, APackageIsDecompressedAnyOtherFileCopied) {
  make_package("DATA.TPK", {{"one.txt", "first"}, {"two.txt", "second"}});
  ASSERT_TRUE(write_text(dir() + "data.tpk2", "not a package"));
  CreateDirectoryA((dir() + "sub").c_str(), nullptr);
  ASSERT_TRUE(write_text(dir() + "sub\\x.dat", "in sub"));

  EXPECT_EQ(install_item("DATA.TPK", config().c_str(), nullptr), 0);
  EXPECT_EQ(read_text(config() + "one.txt"), "first");
  EXPECT_EQ(read_text(config() + "two.txt"), "second");
  EXPECT_EQ(status_line(), "decompressing <" + config() + "two.txt>");

  EXPECT_EQ(install_item("data.tpk2", config().c_str(), nullptr), 0);
  EXPECT_EQ(read_text(config() + "data.tpk2"), "not a package");
  EXPECT_EQ(status_line(), "Copying data.tpk2 to " + config() + "data.tpk2");

  // Relative to the current directory; only the file-name part reaches the target.
  EXPECT_EQ(install_item("sub\\x.dat", config().c_str(), nullptr), 0);
  EXPECT_EQ(read_text(config() + "x.dat"), "in sub");
  EXPECT_EQ(status_line(), "Copying sub\\x.dat to " + config() + "x.dat");

  // From a source directory, which the status line does not name.
  EXPECT_EQ(install_item("x.dat", macros().c_str(), config().c_str()), 0);
  EXPECT_EQ(read_text(macros() + "x.dat"), "in sub");
  EXPECT_EQ(status_line(), "Copying x.dat to " + macros() + "x.dat");
}

TEST_F(Items, TheKitLeavesItsPackagesDirectoryForSubdirectoriesOfConfig) {
  for (const char* f : {"twapi.h", "rc.h", "simple.c", "simple.def", "other.ex"})
    ASSERT_TRUE(write_text(macros() + f, std::string("macro ") + f));
  for (const char* f : {"dllmain.obj", "twapi.lib", "makefile", "tarn.cfg"})
    ASSERT_TRUE(write_text(config() + f, std::string("config ") + f));

  place_developer_kit('M');
  for (const char* f : {"twapi.h", "rc.h"}) EXPECT_EQ(read_text(config() + "h\\" + f), std::string("macro ") + f);
  for (const char* f : {"simple.c", "simple.def"})
    EXPECT_EQ(read_text(config() + "samples\\simple\\" + f), std::string("macro ") + f);
  for (const char* f : {"twapi.h", "rc.h", "simple.c", "simple.def"}) EXPECT_FALSE(exists(macros() + f)) << f;
  EXPECT_TRUE(exists(macros() + "other.ex"));

  place_developer_kit('2');
  for (const char* f : {"dllmain.obj", "twapi.lib"}) EXPECT_EQ(read_text(config() + "lib\\" + f), std::string("config ") + f);
  EXPECT_EQ(read_text(config() + "samples\\simple\\makefile"), "config makefile");
  for (const char* f : {"dllmain.obj", "twapi.lib", "makefile"}) EXPECT_FALSE(exists(config() + f)) << f;
  EXPECT_TRUE(exists(config() + "tarn.cfg"));
}

TEST_F(Items, WithoutMacroSourceTheKitLibrariesAreDeletedAndNoDirectoryMade) {
  setup.install_macro_source = 0;
  for (const char* f : {"dllmain.obj", "twapi.lib"}) ASSERT_TRUE(write_text(config() + f, "kit"));
  BoxAnswerer none({});
  place_developer_kit('2'); // "makefile" is missing: no failure
  for (const char* f : {"dllmain.obj", "twapi.lib", "makefile"}) EXPECT_FALSE(exists(config() + f)) << f;
  EXPECT_FALSE(is_dir(config() + "lib"));
  EXPECT_FALSE(is_dir(config() + "samples"));
  EXPECT_TRUE(none.boxes().empty());
  EXPECT_EQ(delete_from_dir(config().c_str(), "makefile"), FS_FILE_NOT_FOUND);
}

// A death test's child runs the test from its start again, loop included, up to its own case.
TEST_F(Items, EachFailureShowsItsMessagesAndEndsTheRun) {
  ASSERT_TRUE(write_text(dir() + "bad.tpk", "no package at all"));
  ASSERT_TRUE(write_text(config() + "h", "a file where the kit wants a directory"));
  struct Case {
    const char* what;
    void (*run)();
    std::vector<std::string> messages;
  };
  static std::string config_dir, macro_dir;
  config_dir = config();
  macro_dir = macros();
  const Case cases[] = {
      {"corrupt package", [] { install_item("bad.tpk", config_dir.c_str(), nullptr); },
       {"Installation failed while decompressing bad.tpk.\n\nIncorrect version"}},
      {"missing package", [] { install_item("gone.tpk", config_dir.c_str(), nullptr); },
       {"Installation failed while decompressing gone.tpk.\n\nThe package gone.tpk is not there."}},
      {"item named like a device", [] { install_item("Com1.txt", config_dir.c_str(), nullptr); },
       {"Installation failed.\n\nThe item 'Com1.txt' names a device, not a file."}},
      {"package named like a device", [] { install_item("aux.tpk", config_dir.c_str(), nullptr); },
       {"Installation failed.\n\nThe item 'aux.tpk' names a device, not a file."}},
      {"item named like the saved user mods", [] { install_item("sub\\tusrmods.$$$", macro_dir.c_str(), nullptr); },
       {"Installation failed.\n\nThe item 'tusrmods.$$$' is the name of the installation's own copy of the user's "
        "tusrmods.e."}},
      {"missing kit file", [] { move_kit_file(macro_dir.c_str(), "simple.c", config_dir.c_str(), "samples\\simple\\"); },
       {"Installation failed.\n\nFile '" + macros() + "simple.c' not found"}},
      {"kit directory cannot be made", [] { place_developer_kit('M'); },
       {"Unable to create directory " + config() + "h", "Installation failed\n\nUnable to create directory " + config() + "h\\"}},
  };
  for (const Case& c : cases) {
    DeleteFileA(box_log().c_str());
    const auto install = [&] {
      BoxAnswerer answerer({IDOK, IDOK}, box_log());
      c.run();
      std::exit(4); // must not be reached
    };
    EXPECT_EXIT(install(), ::testing::ExitedWithCode(1), "") << c.what;
    EXPECT_EQ(answered_box_texts(box_log()), c.messages) << c.what;
  }
}

// The box of a damaged file, written out here as the user reads it.
std::string damaged_box(const std::string& file, int disk, const std::string& reason) {
  const std::string d = std::to_string(disk);
  return "The file " + file + " on disk " + d + " is damaged.\n\n" + reason + "\n\nInsert a good copy of disk " + d +
         " and choose Retry, or choose Cancel to end the installation.";
}

const std::string COPY_UNLIKE_LIST = "Its contents do not match the checksum recorded on the disk.";
const std::string LIST_DAMAGED = "The disk's list of checksums does not match the checksum recorded in it.";
// A flipped byte in a package's recorded member sums, which its directory's sum covers.
const std::string PACKAGE_DIRECTORY_DAMAGED =
    "The package is damaged: its directory does not match the checksum recorded with it.";
constexpr long IN_THE_MEMBER_SUMS = -9;

// A disk's list vouches for the items of its own disk only, for those it names, and only for the
// manifest's items: an item it does not name, or one installed by any other caller, is copied as
// it is, with no box.
TEST_F(Items, OnlyTheListOfTheItemsDiskChecksItAndOnlyWhereItNamesIt) {
  struct Case {
    const char* what;
    int list_disk;                 // 0: no list
    const char* listed_name;
    const char* listed_bytes;      // what the list records for it
    bool from_disk;                // installed as an item of disk 2, else through install_item
    const char* want;              // what arrives in config
  };
  const Case cases[] = {
      {"no list", 0, nullptr, nullptr, true, "on the disk"},
      {"the list of another disk", 1, "readme.txt", "recorded", true, "on the disk"},
      {"a list without the item", 2, "other.txt", "recorded", true, "on the disk"},
      {"a list that names it as it is, without case", 2, "README.TXT", "on the disk", true, "on the disk"},
      {"not from a disk", 2, "readme.txt", "recorded", false, "on the disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* old : {"tpksums.1", "tpksums.2", "config\\readme.txt"}) DeleteFileA((dir() + old).c_str());
    ASSERT_TRUE(write_text(dir() + "readme.txt", "on the disk"));
    if (c.list_disk != 0) write_list(c.list_disk, {{c.listed_name, c.listed_bytes}});
    BoxAnswerer none({});
    if (c.from_disk) install_disk_item("readme.txt", config().c_str(), 2);
    else install_item("readme.txt", config().c_str(), nullptr);
    EXPECT_EQ(read_text(config() + "readme.txt"), c.want);
    EXPECT_EQ(status_line(), "Copying readme.txt to " + config() + "readme.txt");
    EXPECT_TRUE(none.boxes().empty());
  }
}

// Retry installs the item again from the drive, as often as the user asks: here the first Retry
// meets the same damaged disk, the second a good copy, which installs.
TEST_F(Items, RetryReadsTheItemAgainUntilAGoodCopyIsIn) {
  CreateDirectoryA((dir() + "good").c_str(), nullptr);
  make_package("good\\data.tpk", {{"one.txt", "first"}, {"two.txt", "second"}});
  struct Case {
    const char* what;
    const char* item;
    std::vector<const char*> good_files; // from the good copy into the drive at the second box; the first damaged
    long flip_at;                        // the damaged byte of the first
    std::string box;
    std::vector<std::pair<std::string, std::string>> want; // in config afterwards
  };
  const Case cases[] = {
      {"an item unlike the list", "notes.txt", {"notes.txt"}, 0, damaged_box("notes.txt", 2, COPY_UNLIKE_LIST),
       {{"notes.txt", "good notes"}}},
      {"a damaged list", "notes.txt", {"tpksums.2"}, 12, damaged_box("tpksums.2", 2, LIST_DAMAGED),
       {{"notes.txt", "good notes"}}},
      {"a damaged package", "data.tpk", {"data.tpk"}, IN_THE_MEMBER_SUMS, damaged_box("data.tpk", 2, PACKAGE_DIRECTORY_DAMAGED),
       {{"one.txt", "first"}, {"two.txt", "second"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The good disk, then the drive's bad copy of it.
    ASSERT_TRUE(write_text(dir() + "good\\notes.txt", "good notes"));
    ASSERT_TRUE(CopyFileA((dir() + "good\\notes.txt").c_str(), (dir() + "notes.txt").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((dir() + "good\\data.tpk").c_str(), (dir() + "data.tpk").c_str(), FALSE));
    write_list(2, {{"notes.txt", "good notes"}});
    ASSERT_TRUE(CopyFileA((dir() + "tpksums.2").c_str(), (dir() + "good\\tpksums.2").c_str(), FALSE));
    flip_byte(dir() + c.good_files.front(), c.flip_at);
    for (const auto& w : c.want) DeleteFileA((config() + w.first).c_str());

    int seen = 0;
    BoxAnswerer answerer({IDRETRY, IDRETRY, IDCANCEL}, std::string(), [&](const MessageBoxInfo&) {
      if (++seen != 2) return;
      for (const char* f : c.good_files) CopyFileA((dir() + "good\\" + f).c_str(), (dir() + f).c_str(), FALSE);
    });
    install_disk_item(c.item, config().c_str(), 2);
    const std::vector<MessageBoxInfo> boxes = answerer.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const MessageBoxInfo& b : boxes) {
      EXPECT_EQ(b.text, c.box);
      EXPECT_EQ(b.buttons, (std::vector<int>{IDCANCEL, IDRETRY}));
      EXPECT_TRUE(b.has_icon);
    }
    for (const auto& w : c.want) EXPECT_EQ(read_text(config() + w.first), w.second) << w.first;
  }
}

// Cancel in the box ends the run with exit code 1, and nothing damaged is left looking installed.
// A damaged package installed by any other caller than the manifest's walk fails as every package
// fault does. A death test's child runs the test from its start again, loop included.
TEST_F(Items, CancelInTheDamagedBoxEndsTheRunWithNothingDamagedLeft) {
  ASSERT_TRUE(write_text(dir() + "notes.txt", "bad notes"));
  ASSERT_TRUE(SetFileAttributesA((dir() + "notes.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(write_text(dir() + "list.txt", "listed"));
  make_package("data.tpk", {{"one.txt", "first"}});
  flip_byte(dir() + "data.tpk", IN_THE_MEMBER_SUMS);
  write_list(2, {{"notes.txt", "good notes"}, {"list.txt", "listed"}});
  ASSERT_TRUE(write_text(dir() + "tpksums.3", read_text(dir() + "tpksums.2")));
  flip_byte(dir() + "tpksums.3", 12);
  struct Case {
    const char* what;
    const char* item;
    int disk; // 0: through install_item
    bool refuse_delete;
    std::string message;
    std::string absent; // in config afterwards
  };
  const Case cases[] = {
      {"an item unlike the list", "notes.txt", 2, false, damaged_box("notes.txt", 2, COPY_UNLIKE_LIST), "notes.txt"},
      {"a damaged copy that cannot be deleted", "notes.txt", 2, true,
       damaged_box("notes.txt", 2, "Its contents do not match the checksum recorded on the disk, and the damaged copy " +
                                       config() + "notes.txt could not be removed."),
       ""},
      {"a damaged list", "list.txt", 3, false, damaged_box("tpksums.3", 3, LIST_DAMAGED), "list.txt"},
      {"a damaged package", "data.tpk", 2, false, damaged_box("data.tpk", 2, PACKAGE_DIRECTORY_DAMAGED), "one.txt"},
      {"a damaged package not from a disk", "data.tpk", 0, false,
       "Installation failed while decompressing data.tpk.\n\n" + PACKAGE_DIRECTORY_DAMAGED, "one.txt"},
  };
  for (const Case& c : cases) {
    DeleteFileA(box_log().c_str());
    SetFileAttributesA((config() + "notes.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA((config() + "notes.txt").c_str());
    const auto install = [&] {
      BoxAnswerer answerer({IDCANCEL, IDOK}, box_log());
      refusing_delete = c.refuse_delete;
      if (c.disk != 0) install_disk_item(c.item, config().c_str(), c.disk);
      else install_item(c.item, config().c_str(), nullptr);
      std::exit(4); // must not be reached
    };
    EXPECT_EXIT(install(), ::testing::ExitedWithCode(1), "") << c.what;
    EXPECT_EQ(answered_box_texts(box_log()), std::vector<std::string>{c.message}) << c.what;
    if (!c.absent.empty()) {
      EXPECT_FALSE(exists(config() + c.absent)) << c.what;
    }
  }
}

} // namespace
