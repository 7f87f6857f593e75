// Paths at the installer's limit of 255 characters, on directories made to a chosen length below
// the test prefix's temporary folder: a directory and a name that fit are used, and where they do
// not the run ends with the copy's own refusal, never with a cut path that names another file or a
// file passed over without a word. Refusals run as death tests whose children log their boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../e2e/e2e_protocol.h"
#include "answered_boxes.h"
#include "box_answerer.h"
#include "dialogs/backup_note.h"
#include "dialogs/directories.h"
#include "dialogs/ui.h"
#include "driver/startup.h"
#include "file_helpers.h"
#include "fslib/search.h"
#include "state/setup_state.h"
#include "process_helpers.h"
#include "test_folder.h"
#include "upgrade/backups.h"
#include "upgrade/relocation.h"
#include "upgrade/transfer.h"

namespace {

constexpr const char* PATH_NOT_FOUND = "Installation failed.\n\nPath not found";

// The test's own folder (the same in a death test's child, which makes it afresh).
class LongPaths : public ::testing::Test {
protected:
  void SetUp() override {
    top_ = folder_.dir();
    setup.instance_handle = GetModuleHandleA(nullptr);
    measure_display();
  }

  // A short directory of the test folder, made, with its closing backslash.
  std::string short_dir(const char* name) {
    const std::string dir = top_ + name;
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    return dir + "\\";
  }
  // A directory of exactly length characters, its closing backslash included, made on the disk.
  std::string dir_of_length(std::size_t length, char fill) {
    const std::size_t pad = length - top_.size() - 1;
    const std::string dir = top_ + std::string(pad, fill);
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir.size() << " characters: " << GetLastError();
    return dir + "\\";
  }
  std::string box_log() const { return top_ + "boxes.log"; }

  // Runs step in a death test's child, which answers every box with OK and logs it: the run must
  // end with exit code 1 after showing exactly the messages.
  void expect_run_ended(const std::function<void()>& step, const std::vector<std::string>& messages,
                        const std::string& what) {
    DeleteFileA(box_log().c_str());
    const auto run = [&] {
      BoxAnswerer answerer({}, box_log());
      step();
      std::exit(4); // must not be reached
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "") << what;
    EXPECT_EQ(answered_box_texts(box_log()), messages) << what;
  }

  TestFolder folder_{"long"};
  std::string top_;
};

TEST_F(LongPaths, UserModsAreSavedWhileTheSavedNameFits) {
  // "tusrmods.$$$" has 12 characters: beside it in a macro directory of 243 it makes 255.
  const std::string macros = dir_of_length(243, 'm');
  ASSERT_EQ((macros + USER_MODS_SAVED_NAME).size(), 255u);
  ASSERT_TRUE(write_text(macros + USER_MODS_NAME, "my changes"));
  ASSERT_TRUE(set_write_time(macros + USER_MODS_NAME, time_of(1995)));

  EXPECT_EQ(save_user_mods(macros.c_str()), 1);
  EXPECT_EQ(read_text(macros + USER_MODS_SAVED_NAME), "my changes");
  EXPECT_EQ(file_time_value(raw_entry(macros + USER_MODS_SAVED_NAME).ftLastWriteTime), file_time_value(time_of(1995)));

  // The packages put their own there; the saved one goes back over it and is deleted.
  ASSERT_TRUE(write_text(macros + USER_MODS_NAME, "packaged"));
  EXPECT_EQ(restore_user_mods(macros.c_str()), 0);
  EXPECT_EQ(read_text(macros + USER_MODS_NAME), "my changes");
  EXPECT_EQ(names_in(macros), std::set<std::string>{USER_MODS_NAME});
}

// A death test's child runs the test from its start again, loop included, up to its own case.
TEST_F(LongPaths, UserModsThatCannotBeSavedEndTheRun) {
  const struct {
    const char* what;
    std::size_t macro_dir_length;
    bool user_mods_there;
  } cases[] = {
      {"the saved name one over: 256", 244, true},
      {"a macro directory of 246 holding tusrmods.e: its own path 256", 246, true},
      {"tusrmods.e itself one over: 256", 246, false}, // whether it is there cannot be told
      {"tusrmods.e itself over: 257", 247, true},
  };
  char fill = 'a'; // a directory of its own for each case
  for (const auto& c : cases) {
    const std::string macros = dir_of_length(c.macro_dir_length, fill++);
    if (c.user_mods_there) {
      ASSERT_TRUE(write_text(macros + USER_MODS_NAME, "my changes")) << c.what;
    }
    expect_run_ended([&] { save_user_mods(macros.c_str()); }, {PATH_NOT_FOUND}, c.what);
    const std::set<std::string> left = c.user_mods_there ? std::set<std::string>{USER_MODS_NAME} : std::set<std::string>{};
    EXPECT_EQ(names_in(macros), left) << c.what;
    if (c.user_mods_there) {
      EXPECT_EQ(read_text(macros + USER_MODS_NAME), "my changes") << c.what;
    }
  }
}

TEST_F(LongPaths, NothingToSaveWhereOnlyTheSavedNameWouldNotFit) {
  const std::string macros = dir_of_length(244, 'n'); // "tusrmods.e" makes 254, "tusrmods.$$$" 256
  BoxAnswerer none({});
  EXPECT_EQ(save_user_mods(macros.c_str()), 0);
  EXPECT_TRUE(none.boxes().empty());
  EXPECT_EQ(names_in(macros), std::set<std::string>{});
}

TEST_F(LongPaths, ABackupSourceThatCannotBeNamedEndsTheRun) {
  const std::string install = short_dir("win");
  const std::string old = short_dir("old");
  const std::string macros = short_dir("macros");
  const std::string config = dir_of_length(248, 'c'); // "tarn.sta" makes 256
  ASSERT_TRUE(write_text(install + "tw.exe", "program"));
  ASSERT_TRUE(write_text(config + "tarn.sta", "state")) << "the file is there, only its path is too long";
  copy_bounded(setup.config_dir, config.c_str(), sizeof setup.config_dir);
  const std::string backup = "." + old;
  expect_run_ended([&] { backup_previous_installation(install.c_str(), backup.c_str(), macros.c_str()); },
                   {PATH_NOT_FOUND}, "tarn.sta");
  // The program before it is in the backup, and the note that it is under way; nothing after the
  // refusal was tried.
  EXPECT_EQ(names_in(old), (std::set<std::string>{"tw.exe", BACKUP_NOTE_NAME}));
}

TEST_F(LongPaths, TheOs2RelocationRefusesWhatItCannotName) {
  const struct {
    const char* what;
    std::size_t config_length;
    std::string long_dll; // a file of the config directory besides "a.dll", empty for none
    std::set<std::string> config_after;
  } cases[] = {
      {"os2\\ one over: 256", 252, "", {"a.dll"}},
      {"os2\\ fits, *.dll one over", 251, "", {"a.dll", "os2"}},
      {"a match one over", 200, std::string(52, 'x') + ".dll", {"a.dll", "os2", std::string(52, 'x') + ".dll"}},
  };
  for (const auto& c : cases) {
    const std::string config = dir_of_length(c.config_length, static_cast<char>('a' + c.config_length % 26));
    ASSERT_TRUE(write_text(config + "a.dll", "library")) << c.what;
    if (!c.long_dll.empty()) {
      ASSERT_EQ((config + c.long_dll).size(), 256u);
      ASSERT_TRUE(write_text(config + c.long_dll, "library")) << c.what;
    }
    copy_bounded(setup.config_dir, config.c_str(), sizeof setup.config_dir);
    expect_run_ended([] { relocate_os2_installation(); }, {PATH_NOT_FOUND}, c.what);
    // Refused before anything was moved: the names are collected first.
    EXPECT_EQ(names_in(config), c.config_after) << c.what;
    if (c.config_after.count("os2") != 0) {
      EXPECT_EQ(names_in(config + "os2\\"), std::set<std::string>{}) << c.what;
    }
  }
}

TEST_F(LongPaths, ASearchMatchIsNamedWholeOrNotAtAll) {
  const std::string dir = dir_of_length(200, 's');
  const struct {
    const char* what;
    std::string name;
    bool directory;
    FsError result;
    std::string path; // after the search; the pattern when refused
  } cases[] = {
      // The patterns start with the name's letter, so that "." and ".." do not match.
      {"file, exactly 255", std::string(55, 'f'), false, FS_OK, dir + std::string(55, 'f')},
      {"file, one over", std::string(56, 'f'), false, FS_PATH_NOT_FOUND, dir + "f*"},
      {"directory and its backslash, exactly 255", std::string(54, 'd'), true, FS_OK, dir + std::string(54, 'd') + "\\"},
      {"directory and its backslash, one over", std::string(55, 'd'), true, FS_PATH_NOT_FOUND, dir + "d*"},
  };
  for (const auto& c : cases) {
    const std::string full = dir + c.name;
    ASSERT_TRUE(c.directory ? CreateDirectoryA(full.c_str(), nullptr) != 0 : write_text(full, "x")) << c.what;
    char path[FS_FIND_PATH_SIZE];
    lstrcpynA(path, (dir + c.name.substr(0, 1) + "*").c_str(), sizeof path);
    int handle = FS_FIND_SHARED_HANDLE;
    EXPECT_EQ(fs_find_first_path(&handle, path, FS_ATTR_DIRECTORY), c.result) << c.what;
    EXPECT_EQ(std::string(path), c.path) << c.what;
    if (c.result != FS_OK) {
      EXPECT_EQ(handle, FS_FIND_NEW_HANDLE) << c.what;
    }
    fs_find_close(FS_FIND_SHARED_HANDLE);
    if (c.directory) RemoveDirectoryA(full.c_str());
    else DeleteFileA(full.c_str());
  }
}

// Under Win32s only the marker ends the wait for the earlier editor (here the build's stand-in);
// one that cannot be named could never be seen, so the transfer is given up before the editor starts.
TEST_F(LongPaths, UnderWin32sAMarkerThatCannotBeNamedGivesTheTransferUp) {
  const std::string log = top_ + "tw.log";
  ASSERT_TRUE(SetEnvironmentVariableA(TW_LOG_VARIABLE, log.c_str()));
  setup.on_win32s = 1;
  setup.upgrade_kind = UPGRADE_NONE;
  show_progress_window();
  const struct {
    const char* what;
    std::size_t macro_dir_length;
    bool started;
  } cases[] = {
      {"the marker fits: 255", 247, true},
      {"the marker one over: 256", 248, false},
  };
  char fill = 'a';
  for (const auto& c : cases) {
    const std::string macros = dir_of_length(c.macro_dir_length, fill++);
    const std::string previous = "." + own_directory();
    copy_bounded(setup.previous_editor_spec, previous.c_str(), sizeof setup.previous_editor_spec);
    DeleteFileA(log.c_str());
    BoxAnswerer answerer({});
    transfer_configuration(setup.previous_editor_spec, macros.c_str());
    const auto boxes = answerer.boxes();
    if (c.started) {
      EXPECT_TRUE(boxes.empty()) << c.what;
      EXPECT_EQ(std::string(setup.previous_editor_spec), previous) << c.what;
      EXPECT_NE(read_text(log).find("install-update " + macros), std::string::npos) << c.what << ": " << read_text(log);
      EXPECT_EQ(names_in(macros), std::set<std::string>{}) << c.what << ": the marker is removed";
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.what;
      EXPECT_EQ(boxes[0].text, MSG_TRANSFER_FAILED) << c.what;
      EXPECT_EQ(std::string(setup.previous_editor_spec), NO_PREVIOUS_SPEC) << c.what;
      EXPECT_EQ(read_text(log), "<missing>") << c.what << ": the editor was not started";
    }
  }
  SetEnvironmentVariableA(TW_LOG_VARIABLE, nullptr);
  setup.on_win32s = 0;
  DestroyWindow(static_cast<HWND>(setup.progress_window));
  setup.progress_window = nullptr;
}

TEST_F(LongPaths, ADirectoryIsFoundAtEveryLengthThatFits) {
  // The pattern "\*.*" no longer fits from 252 characters on: the directory's own entry answers.
  for (std::size_t length = 249; length <= 255; ++length) {
    const std::string dir = dir_of_length(length + 1, static_cast<char>('a' + length % 26));
    const std::string bare = dir.substr(0, dir.size() - 1);
    EXPECT_EQ(directory_exists(bare.c_str()), 1) << length;
    if (dir.size() <= 255) {
      EXPECT_EQ(directory_exists(dir.c_str()), 1) << length << " with its backslash";
    }
    const std::string file = bare.substr(0, bare.size() - 1) + "~";
    ASSERT_TRUE(write_text(file, "plain")) << length;
    EXPECT_EQ(directory_exists(file.c_str()), 0) << length << ": a plain file";
    EXPECT_EQ(directory_exists((bare.substr(0, bare.size() - 1) + "-").c_str()), 0) << length << ": missing";
  }
}

} // namespace
