#include "setup_dialogs.h"

#include <cstdio>

#include "dialogs/backup_note.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/directories.h"
#include "dialogs/resource.h"
#include "dialogs/ui.h"
#include "fslib/text.h"
#include "state/setup_state.h"

namespace {

// The command line's backup directory, or install_dir + "old".
void propose(char* proposal) {
  if (setup.options.backup_dir[0] != '\0') copy_bounded(proposal, setup.options.backup_dir, SETUP_PATH_SIZE);
  else propose_backup_directory(proposal, SETUP_PATH_SIZE, setup.install_dir);
}

void initialise(HWND window) {
  center_on_screen(window);
  give_focus(GetDlgItem(window, BACKUP_EDIT));
  char proposal[SETUP_PATH_SIZE];
  propose(proposal);
  SetDlgItemTextA(window, BACKUP_EDIT, proposal);
}

void warn(const char* text) { message_box(nullptr, text, SETUP_CAPTION, BOX_WARNING); }

// 1 when the directory is there to take the backup: confirmed by the user when it exists
// already, made without asking when not. A stopped run of this installation left its note there:
// the backup is kept, or made again when the run stopped while making it, and nothing is replaced
// that the user could be asked about.
int directory_accepted(const char* dir) {
  if (directory_exists(dir)) {
    char note[SETUP_PATH_SIZE];
    if (backup_note_path(note, dir) == 0 && read_backup_note(note, setup.install_dir) != BackupNote::none) return 1;
    char question[SETUP_PATH_SIZE + 64];
    format_text(question, sizeof question, MSG_BACKUP_EXISTS, dir);
    return message_box(nullptr, question, SETUP_CAPTION, BOX_YES_NO_QUESTION) == IDYES ? 1 : 0;
  }
  return ensure_directory(dir) == 0 ? 1 : 0;
}

// OK's processing of dir (a text of SETUP_PATH_SIZE), the dialog's or, without it, the proposal: 1
// once backup_spec holds it; 0 when it is refused, and the user has been told why.
int backup_accepted(char* dir) {
  if (dir[0] == '\0') {
    warn(MSG_SPECIFY_DIRECTORY);
    return 0;
  }
  // Before anything is made: a directory that backup_spec cannot hold whole is of no use.
  if (!fits_with_backslash(dir, BACKUP_DIRECTORY_MAX_LENGTH)) {
    char text[SETUP_PATH_SIZE + 128];
    format_text(text, sizeof text, MSG_DIRECTORY_TOO_LONG, dir, static_cast<int>(BACKUP_DIRECTORY_MAX_LENGTH));
    warn(text);
    return 0;
  }
  if (!directory_accepted(dir)) return 0;
  end_with_backslash(dir, SETUP_PATH_SIZE);
  // Compared only now, so that the install directory typed in brings the replace question first.
  if (equal_nocase(dir, setup.install_dir)) {
    warn(MSG_BACKUP_IS_INSTALL_DIR);
    return 0;
  }
  copy_bounded(setup.backup_spec, ".", sizeof setup.backup_spec);
  append_bounded(setup.backup_spec, dir, sizeof setup.backup_spec);
  return 1;
}

void on_ok(HWND window) {
  char dir[SETUP_PATH_SIZE];
  GetDlgItemTextA(window, BACKUP_EDIT, dir, sizeof dir);
  if (backup_accepted(dir)) EndDialog(window, 1);
}

} // namespace

void choose_backup_directory() {
  const RunDecision decision = run_decision(RunQuestion::backup_directory);
  int chosen = 0;
  if (decision.asks) {
    chosen = run_modal_dialog(DIALOG_BACKUP, backup_dialog_proc) != 0;
  } else if (decision.answer == RUN_ANSWER_OK) {
    char dir[SETUP_PATH_SIZE];
    propose(dir);
    // Nobody to type another: a refused directory ends the run.
    if (!backup_accepted(dir)) finish_setup(SETUP_EXIT_FAILED);
    chosen = 1;
  }
  if (!chosen) copy_bounded(setup.backup_spec, ".", sizeof setup.backup_spec);
  log_event(LogEvent::backup, "%s", chosen ? setup.backup_spec + 1 : "none");
}

INT_PTR CALLBACK backup_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  switch (message) {
  case WM_INITDIALOG:
    initialise(window);
    return TRUE;
  case WM_COMMAND:
    if (wparam == IDOK) {
      on_ok(window);
      return TRUE;
    }
    if (wparam == IDCANCEL) {
      copy_bounded(setup.backup_spec, ".", sizeof setup.backup_spec);
      EndDialog(window, 0);
      return TRUE;
    }
    return FALSE;
  default:
    return FALSE;
  }
}
