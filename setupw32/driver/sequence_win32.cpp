#include "sequence.h"

#include <windows.h>

#include "dialogs/ui.h"
#include "driver/manifest.h"
#include "driver/startup.h"
#include "state/setup_state.h"
#include "upgrade/backups.h"
#include "upgrade/detection.h"
#include "upgrade/transfer.h"

namespace {

// Shows the window in its current size and position.
constexpr UINT EDITOR_SHOW_COMMAND = 5;

} // namespace

void run_install_sequence() {
  detect_existing_installation();
  end_spec_with_backslash(setup.backup_spec);
  end_spec_with_backslash(setup.previous_editor_spec);
  show_progress_window();
  transfer_configuration(setup.previous_editor_spec, setup.macro_dir);
  // From here on the only way to stop is the Cancel of a disk prompt.
  ShowWindow(static_cast<HWND>(setup.cancel_button), SW_HIDE);
  const int saved = save_user_mods(setup.macro_dir);
  backup_previous_installation(setup.install_dir, setup.backup_spec, setup.macro_dir);
  install_from_manifest();

  static char command[FINAL_COMMAND_SIZE];
  compose_final_command(setup.install_dir, setup.config_dir, setup.macro_dir, setup.bitmap_dir, setup.upgrade_kind,
                        setup.previous_editor_spec, command, sizeof command);
  // The installer does not wait for the editor, and a failed start still ends a complete run; the
  // run's policy says whether the exit code shows it (unattended: a failure that shows a box must).
  int exit_code = SETUP_EXIT_OK;
  restore_error_mode();
  if (WinExec(command, EDITOR_SHOW_COMMAND) <= 31) {
    message_box(nullptr, MSG_EDITOR_NOT_STARTED, SETUP_CAPTION, BOX_NOTICE);
    if (run_decision(RunQuestion::after_failure).answer != RUN_ANSWER_OK) exit_code = SETUP_EXIT_FAILED;
  }
  if (saved != 0) restore_user_mods(setup.macro_dir);
  end_backup(setup.backup_spec);
  finish_setup(exit_code);
}
