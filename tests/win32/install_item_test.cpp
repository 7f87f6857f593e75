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
#include "fslib/text.h"
#include "install_files/install_item.h"
#include "process_helpers.h"
#include "state/setup_state.h"
#include "test_folder.h"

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

} // namespace
