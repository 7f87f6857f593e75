#include "setup_dialogs.h"

#include <cstdio>

#include "dialogs/dialog_texts.h"
#include "dialogs/directories.h"
#include "dialogs/resource.h"
#include "dialogs/ui.h"
#include "fslib/text.h"
#include "state/setup_state.h"

namespace {

void initialise(HWND window) {
  center_on_screen(window);
  give_focus(GetDlgItem(window, BACKUP_EDIT));
  char proposal[SETUP_PATH_SIZE];
  propose_backup_directory(proposal, sizeof proposal, setup.install_dir);
  SetDlgItemTextA(window, BACKUP_EDIT, proposal);
}

void warn(const char* text) { message_box(nullptr, text, SETUP_CAPTION, BOX_WARNING); }

// 1 when the directory is there to take the backup: confirmed by the user when it exists
// already, made without asking when not.
int directory_accepted(const char* dir) {
  if (directory_exists(dir)) {
    char question[SETUP_PATH_SIZE + 64];
    format_text(question, sizeof question, MSG_BACKUP_EXISTS, dir);
    return message_box(nullptr, question, SETUP_CAPTION, BOX_YES_NO_QUESTION) == IDYES ? 1 : 0;
  }
  return ensure_directory(dir) == 0 ? 1 : 0;
}

void on_ok(HWND window) {
  char dir[SETUP_PATH_SIZE];
  GetDlgItemTextA(window, BACKUP_EDIT, dir, sizeof dir);
  if (dir[0] == '\0') {
    warn(MSG_SPECIFY_DIRECTORY);
    return;
  }
  // Before anything is made: a directory that backup_spec cannot hold whole is of no use.
  if (!fits_with_backslash(dir, BACKUP_DIRECTORY_MAX_LENGTH)) {
    char text[SETUP_PATH_SIZE + 128];
    format_text(text, sizeof text, MSG_DIRECTORY_TOO_LONG, dir, static_cast<int>(BACKUP_DIRECTORY_MAX_LENGTH));
    warn(text);
    return;
  }
  if (!directory_accepted(dir)) return;
  end_with_backslash(dir, sizeof dir);
  // Compared only now, so that the install directory typed in brings the replace question first.
  if (equal_nocase(dir, setup.install_dir)) {
    warn(MSG_BACKUP_IS_INSTALL_DIR);
    return;
  }
  copy_bounded(setup.backup_spec, ".", sizeof setup.backup_spec);
  append_bounded(setup.backup_spec, dir, sizeof setup.backup_spec);
  EndDialog(window, 1);
}

} // namespace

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
