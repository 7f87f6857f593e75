#include "setup_dialogs.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dialog_texts.h"
#include "dialogs/directories.h"
#include "dialogs/resource.h"
#include "dialogs/ui.h"
#include "fslib/text.h"
#include "state/setup_state.h"

namespace {

// The fields in the one order used for reading, validating, listing and creating.
struct DirectoryField {
  int control;
  char* text;
  const char* option; // the command line's choice; empty keeps the proposal
};

const DirectoryField directory_fields[DIRECTORY_FIELD_COUNT] = {
    {DIRS_CONFIG_EDIT, setup.config_dir, setup.options.config_dir},
    {DIRS_INSTALL_EDIT, setup.install_dir, setup.options.install_dir},
    {DIRS_MACRO_EDIT, setup.macro_dir, setup.options.macro_dir},
    {DIRS_BITMAP_EDIT, setup.bitmap_dir, setup.options.bitmap_dir},
};

// Ticked unless the command line says no.
bool macro_source_proposed() { return setup.options.macro_source != OPTION_NO; }

void initialise(HWND window) {
  center_on_screen(window);
  for (const DirectoryField& f : directory_fields) SetDlgItemTextA(window, f.control, f.text);
  give_focus(GetDlgItem(window, DIRS_CONFIG_EDIT));
  // Ticked every time the dialog opens, whatever the record holds, unless the command line says no.
  CheckDlgButton(window, DIRS_MACRO_SOURCE_CHECK, macro_source_proposed() ? BST_CHECKED : BST_UNCHECKED);
}

void warn(const char* text) { message_box(nullptr, text, SETUP_CAPTION, BOX_WARNING); }

// 1 when every field holds a usable directory; otherwise the user has been told why not. A field
// longer than the record can hold (typed: the lengths as entered) has been cut on reading and
// counts as too long as well.
int directories_are_valid(const int* typed) {
  for (const DirectoryField& f : directory_fields) {
    if (f.text[0] == '\0') {
      warn(MSG_SPECIFY_ALL_DIRECTORIES);
      return 0;
    }
  }
  for (const DirectoryField& f : directory_fields) {
    if (*typed++ > static_cast<int>(DIRECTORY_MAX_LENGTH) || !fits_with_backslash(f.text, DIRECTORY_MAX_LENGTH)) {
      char text[SETUP_PATH_SIZE + 128];
      format_text(text, sizeof text, MSG_DIRECTORY_TOO_LONG, f.text, static_cast<int>(DIRECTORY_MAX_LENGTH));
      warn(text);
      return 0;
    }
  }
  return 1;
}

// 1 when all four directories exist afterwards: none was missing, or the user agreed and every
// one could be made. Creation stops at the first failure; what was made stays.
int missing_directories_made() {
  DirectoryCheck checks[DIRECTORY_FIELD_COUNT];
  for (int i = 0; i < DIRECTORY_FIELD_COUNT; ++i) {
    checks[i].text = directory_fields[i].text;
    checks[i].exists = directory_exists(directory_fields[i].text);
  }
  char question[DIRECTORIES_QUESTION_SIZE];
  if (compose_directories_question(question, sizeof question, checks, DIRECTORY_FIELD_COUNT) == 0) return 1;
  if (message_box(nullptr, question, SETUP_CAPTION, BOX_OK_CANCEL_QUESTION) != IDOK) return 0;
  for (const DirectoryField& f : directory_fields) {
    if (ensure_directory(f.text) != 0) return 0;
  }
  return 1;
}

// OK's processing of the texts in the record, the dialog's or, without it, the command line's.
int directories_accepted(const int* typed) { return directories_are_valid(typed) && missing_directories_made(); }

void on_ok(HWND window) {
  // Straight into the record: the texts stay there even when the dialog stays open.
  int typed[DIRECTORY_FIELD_COUNT];
  int* length = typed;
  for (const DirectoryField& f : directory_fields) {
    GetDlgItemTextA(window, f.control, f.text, SETUP_PATH_SIZE);
    *length++ = GetWindowTextLengthA(GetDlgItem(window, f.control));
  }
  if (!directories_accepted(typed)) return;
  setup.install_macro_source = IsDlgButtonChecked(window, DIRS_MACRO_SOURCE_CHECK) == BST_CHECKED ? 1 : 0;
  EndDialog(window, 1);
}

} // namespace

int choose_directories() {
  int typed[DIRECTORY_FIELD_COUNT];
  int* length = typed;
  for (const DirectoryField& f : directory_fields) {
    if (f.option[0] != '\0') copy_bounded(f.text, f.option, SETUP_PATH_SIZE);
    *length++ = static_cast<int>(std::strlen(f.text));
  }
  int chosen;
  if (run_decision(RunQuestion::directories).asks) {
    chosen = run_modal_dialog(DIALOG_DIRECTORIES, directories_dialog_proc) != 0;
  } else {
    chosen = directories_accepted(typed);
    setup.install_macro_source = macro_source_proposed() ? 1 : 0;
  }
  if (chosen)
    log_event(LogEvent::directories, "config=%s programs=%s macros=%s bitmaps=%s macrosource=%s", setup.config_dir,
              setup.install_dir, setup.macro_dir, setup.bitmap_dir, setup.install_macro_source ? "yes" : "no");
  return chosen;
}

INT_PTR CALLBACK directories_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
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
      EndDialog(window, 0);
      return TRUE;
    }
    return FALSE;
  default:
    return FALSE;
  }
}
