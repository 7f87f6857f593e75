#include "relocation.h"

#include <cstdio>
#include <initializer_list>
#include <windows.h>

#include "dialogs/directories.h"
#include "dialogs/ui.h"
#include "fslib/exists.h"
#include "fslib/file_ops.h"
#include "fslib/search.h"
#include "fslib/text.h"
#include "install_files/failure_messages.h"
#include "install_files/install_item.h"
#include "state/setup_state.h"

namespace {

// A path below the config directory that does not fit is refused as the copy refuses one: a cut
// one would name another file, and a file passed over would stay behind without a word.
[[noreturn]] void refuse_path(const char* dir) { report_file_error(FS_PATH_NOT_FOUND, dir, dir); }

// Fills relocation_names with the full paths of the next plain files the search of pattern gives,
// at most a table of them; the search starts on the first call (*handle FS_FIND_NEW_HANDLE) and
// then goes on where it stopped. Sets *count to the entries in use; returns 1 when more may wait.
int collect_names(const char* pattern, int* handle, char* path, int* count) {
  *count = 0;
  FsError found;
  if (*handle == FS_FIND_NEW_HANDLE) {
    copy_bounded(path, pattern, FS_FIND_PATH_SIZE);
    found = fs_find_first_path(handle, path, 0);
  } else {
    found = fs_find_next_path(*handle, path);
  }
  for (; found == FS_OK; found = fs_find_next_path(*handle, path)) {
    copy_bounded(setup.relocation_names[(*count)++], path, SETUP_PATH_SIZE);
    if (*count == RELOCATION_MAX_NAMES) return 1;
  }
  // A match whose path does not fit ends the search; it must not end the relocation unnoticed.
  if (found == FS_PATH_NOT_FOUND) refuse_path(setup.config_dir);
  return 0;
}

// Once, after the first collection: from then on the window shows each move.
void show_progress_without_cancel(bool* shown) {
  if (*shown) return;
  *shown = true;
  show_progress_window();
  ShowWindow(static_cast<HWND>(setup.cancel_button), SW_HIDE);
  UpdateWindow(static_cast<HWND>(setup.progress_window));
}

// Moves every plain file matching pattern into os2_dir, a table of names at a time. The search is
// one of its own, not the shared slot that the copy searches on, so it stays open across the
// moves and meets each file once: a file that cannot be deleted after its copy is passed, never
// met again, however many there are.
void move_matching(const char* pattern, const char* os2_dir, bool* progress_shown) {
  int handle = FS_FIND_NEW_HANDLE;
  char path[FS_FIND_PATH_SIZE];
  for (;;) {
    int count = 0;
    const int more = collect_names(pattern, &handle, path, &count);
    show_progress_without_cancel(progress_shown);
    for (int i = 0; i < count; ++i) {
      install_item(setup.relocation_names[i], os2_dir, nullptr);
      fs_delete(setup.relocation_names[i]);
    }
    if (!more) break;
  }
  fs_find_close(handle);
}

void move_if_present(const char* name, const char* os2_dir) {
  char path[SETUP_PATH_SIZE];
  if (join_path(path, sizeof path, setup.config_dir, name) != 0) refuse_path(setup.config_dir);
  if (!fs_exists(path)) return;
  install_item(path, os2_dir, nullptr);
  fs_delete(path);
}

} // namespace

void relocate_os2_installation() {
  char os2_dir[SETUP_PATH_SIZE];
  if (join_path(os2_dir, sizeof os2_dir, setup.config_dir, OS2_SUBDIRECTORY) != 0) refuse_path(setup.config_dir);
  // Whatever detection chose: the new editor finds the old configuration in the moved files.
  // SETUP_SPEC_SIZE holds the dot and any directory that fits.
  copy_bounded(setup.previous_editor_spec, ".", sizeof setup.previous_editor_spec);
  append_bounded(setup.previous_editor_spec, os2_dir, sizeof setup.previous_editor_spec);

  if (ensure_directory(os2_dir) != 0) fail_setup(BOX_NOTICE, MSG_FAILED_CREATING_DIRECTORY, os2_dir);
  bool progress_shown = false;
  for (const char* files : {"*.dll", "*.exe"}) {
    char pattern[SETUP_PATH_SIZE];
    if (join_path(pattern, sizeof pattern, setup.config_dir, files) != 0) refuse_path(setup.config_dir);
    move_matching(pattern, os2_dir, &progress_shown);
  }
  move_if_present("tarn.ini", os2_dir);
  move_if_present("tarn.hlp", os2_dir);
  char text[SETUP_PATH_SIZE + 160];
  format_text(text, sizeof text, MSG_OS2_MOVED, os2_dir);
  message_box(nullptr, text, SETUP_CAPTION, BOX_NOTICE);
}
