// Dialogs 300 and 200 as they open, looked at from a second thread of this process: the texts they
// show, the macro-source box, and the ways out that keep nothing (Cancel, Escape).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "dialogs/resource.h"
#include "dialogs/setup_dialogs.h"
#include "dialogs/ui.h"
#include "driver/startup.h"
#include "installer_windows.h"
#include "state/setup_state.h"

namespace {

// Runs look on the dialog of the given kind once it is up, from a thread of its own, while the
// test's thread runs the dialog.
class DialogProbe {
public:
  DialogProbe(InstallerWindowKind kind, std::function<void(HWND)> look)
      : worker_([this, kind, look] {
          // The thread may start before the dialog exists, so it looks up to 1000 times with 10 ms
          // between, at least ten seconds in all, and then gives up with found_ still false.
          for (int i = 0; i < 1000 && !found_; ++i) {
            for (HWND w : find_windows_with_caption(INSTALLER_CAPTION, GetCurrentProcessId())) {
              if (classify_window(w) != kind) continue;
              // Set before look runs, because look makes the dialog close and the test's thread
              // may ask found() as soon as it has.
              found_ = true;
              look(w);
              break;
            }
            Sleep(10);
          }
        }) {}
  // Waits for look to return, so what it wrote into the test's variables is complete once the
  // probe's block ends.
  ~DialogProbe() { worker_.join(); }
  bool found() const { return found_; }

private:
  // Declared before worker_ and so initialised first: the thread reads it as soon as it starts.
  std::atomic<bool> found_{false};
  std::thread worker_;
};

void prepare() {
  setup.instance_handle = GetModuleHandleA(nullptr);
  measure_display();
}

TEST(DirectoriesDialog, ShowsTheRecordTicksTheBoxEveryTimeAndCancelKeepsNothing) {
  prepare();
  snprintf(setup.config_dir, sizeof setup.config_dir, "%s", "d:\\cfg");
  snprintf(setup.install_dir, sizeof setup.install_dir, "%s", "d:\\cfg\\win");
  snprintf(setup.macro_dir, sizeof setup.macro_dir, "%s", "d:\\cfg\\macros");
  snprintf(setup.bitmap_dir, sizeof setup.bitmap_dir, "%s", "d:\\cfg\\bitmaps");
  // With 0 here a ticked box cannot come from the record, and a 1 after Cancel would mean the tick
  // had been stored.
  setup.install_macro_source = 0;
  std::string fields;
  bool ticked = false;
  INT_PTR end = -1;
  {
    DialogProbe probe(InstallerWindowKind::directories, [&](HWND dialog) {
      for (int id : {DIRS_CONFIG_EDIT, DIRS_INSTALL_EDIT, DIRS_MACRO_EDIT, DIRS_BITMAP_EDIT})
        fields += window_text_of(GetDlgItem(dialog, id)) + "|";
      ticked = SendMessageA(GetDlgItem(dialog, DIRS_MACRO_SOURCE_CHECK), BM_GETCHECK, 0, 0) == BST_CHECKED;
      // An edit that Cancel must drop: config_dir has to be d:\cfg afterwards, not d:\other.
      SetWindowTextA(GetDlgItem(dialog, DIRS_CONFIG_EDIT), "d:\\other");
      // Posted, not sent, so the probe's thread does not wait for the click to be handled.
      PostMessageA(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    });
    end = run_modal_dialog(DIALOG_DIRECTORIES, directories_dialog_proc);
    EXPECT_TRUE(probe.found());
  }
  EXPECT_EQ(end, 0);
  EXPECT_EQ(fields, "d:\\cfg|d:\\cfg\\win|d:\\cfg\\macros|d:\\cfg\\bitmaps|");
  EXPECT_TRUE(ticked) << "the box is ticked whatever install_macro_source holds";
  EXPECT_STREQ(setup.config_dir, "d:\\cfg");
  EXPECT_EQ(setup.install_macro_source, 0);
}

TEST(BackupDialog, ProposesOldInTheInstallDirAndEscapeMeansNoBackup) {
  prepare();
  // This directory ends in a backslash, and the proposal must still have just one before "old".
  snprintf(setup.install_dir, sizeof setup.install_dir, "%s", "d:\\cfg\\win\\");
  // A spec from before, so that the lone "." expected at the end shows that Escape replaced it.
  snprintf(setup.backup_spec, sizeof setup.backup_spec, "%s", ".d:\\earlier\\");
  std::string proposal;
  INT_PTR end = -1;
  {
    DialogProbe probe(InstallerWindowKind::backup, [&](HWND dialog) {
      proposal = window_text_of(GetDlgItem(dialog, BACKUP_EDIT));
      // The key goes to the edit field, as if typed there; the dialog's keyboard handling turns
      // Escape into Cancel.
      PostMessageA(GetDlgItem(dialog, BACKUP_EDIT), WM_KEYDOWN, VK_ESCAPE, 0);
    });
    end = run_modal_dialog(DIALOG_BACKUP, backup_dialog_proc);
    EXPECT_TRUE(probe.found());
  }
  EXPECT_EQ(end, 0);
  EXPECT_EQ(proposal, "d:\\cfg\\win\\old");
  EXPECT_STREQ(setup.backup_spec, ".");
}

} // namespace
