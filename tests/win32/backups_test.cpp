// Where the backup takes the earlier settings file tarn.ini from, and what its directory's note
// makes of a backup that a stopped run left. The installation puts the new
// tarn.ini into the install directory, so the earlier one there is the one it overwrites and the
// one to keep; only where an older layout kept it in the config directory alone is that one taken.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "dialogs/backup_note.h"
#include "file_helpers.h"
#include "fslib/text.h"
#include "state/setup_state.h"
#include "test_folder.h"
#include "upgrade/backups.h"

namespace {

TEST(Backup, TakesTarnIniFromWhereTheInstallationOverwritesIt) {
  struct Case {
    const char* what;
    const char* in_install; // the earlier tarn.ini's text there; null: none
    const char* in_config;
    const char* backed_up;  // what old\tarn.ini holds afterwards; null: none
  };
  const Case cases[] = {
      {"install directory only", "[win]", nullptr, "[win]"},
      {"config directory only, an older layout", nullptr, "[config]", "[config]"},
      {"both: the one the installation overwrites", "[win]", "[config]", "[win]"},
      {"neither", nullptr, nullptr, nullptr},
  };
  TestFolder folder("backup");
  int n = 0;
  for (const Case& c : cases) {
    const std::string top = folder.dir() + std::to_string(++n) + "\\";
    const std::string install = top + "win\\", config = top, macros = top + "macros\\", old = top + "old\\";
    for (const std::string& dir : {top, install, macros, old})
      ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    if (c.in_install != nullptr) {
      ASSERT_TRUE(write_text(install + "tarn.ini", c.in_install));
    }
    if (c.in_config != nullptr) {
      ASSERT_TRUE(write_text(config + "tarn.ini", c.in_config));
    }
    copy_bounded(setup.config_dir, config.c_str(), sizeof setup.config_dir);

    EXPECT_EQ(backup_previous_installation(install.c_str(), ("." + old).c_str(), macros.c_str()), 0) << c.what;

    // The note stays until the run is complete.
    if (c.backed_up == nullptr) {
      EXPECT_EQ(names_in(old), std::set<std::string>{BACKUP_NOTE_NAME}) << c.what;
    } else {
      EXPECT_EQ(names_in(old), (std::set<std::string>{"tarn.ini", BACKUP_NOTE_NAME})) << c.what;
      EXPECT_EQ(read_text(old + "tarn.ini"), c.backed_up) << c.what;
    }
    // A backup copies; the earlier files stay where they were.
    if (c.in_install != nullptr) {
      EXPECT_EQ(read_text(install + "tarn.ini"), c.in_install) << c.what;
    }
    if (c.in_config != nullptr) {
      EXPECT_EQ(read_text(config + "tarn.ini"), c.in_config) << c.what;
    }
  }
}

// A backup directory as a stopped run left it: its note decides whether the backup is made again.
TEST(Backup, TheNoteOfAStoppedRunDecidesWhetherItIsMadeAgain) {
  struct Case {
    const char* what;
    const char* note;      // the note's text before the run; null: none
    const char* backed_up; // old\tw.exe afterwards
  };
  const Case cases[] = {
      {"no note: made, as always", nullptr, "earlier"},
      {"complete, this installation: kept", "complete\r\n%s\r\n", "new"},
      {"under way, this installation: made again", "under way\r\n%s\r\n", "earlier"},
      {"complete, another installation: made", "complete\r\nd:\\other\\\r\n", "earlier"},
      {"not a note: made", "complete", "earlier"},
  };
  TestFolder folder("backupnote");
  int n = 0;
  for (const Case& c : cases) {
    const std::string top = folder.dir() + std::to_string(++n) + "\\";
    const std::string install = top + "win\\", old = top + "old\\";
    for (const std::string& dir : {top, install, old})
      ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    // The stopped run made the backup of the earlier tw.exe, then installed the new one.
    ASSERT_TRUE(write_text(old + "tw.exe", "new"));
    ASSERT_TRUE(write_text(install + "tw.exe", "earlier"));
    if (c.note != nullptr) {
      char text[512];
      std::snprintf(text, sizeof text, c.note, install.c_str());
      ASSERT_TRUE(write_text(old + BACKUP_NOTE_NAME, text));
    }
    copy_bounded(setup.config_dir, top.c_str(), sizeof setup.config_dir);
    const std::string chosen = "." + old;

    EXPECT_EQ(backup_previous_installation(install.c_str(), chosen.c_str(), top.c_str()), 0) << c.what;
    EXPECT_EQ(read_text(old + "tw.exe"), c.backed_up) << c.what;
    char note[SETUP_PATH_SIZE];
    ASSERT_EQ(backup_note_path(note, old.c_str()), 0);
    EXPECT_EQ(read_backup_note(note, install.c_str()), BackupNote::complete) << c.what;
    end_backup(chosen.c_str());
    EXPECT_EQ(names_in(old), std::set<std::string>{"tw.exe"}) << c.what;
  }
}

} // namespace
