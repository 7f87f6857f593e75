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

// Fills relocation_names from entry kept on with the full paths of the plain files matching
// pattern, passing over the first kept entries, which hold files already moved that stay where
// they were. Sets *count to the entries in use; returns 1 when more matches wait than fit.
int collect_names(const char* pattern, int kept, int* count) {
  *count = kept;
  char path[FS_FIND_PATH_SIZE];
  copy_bounded(path, pattern, sizeof path);
  int handle = FS_FIND_SHARED_HANDLE;
  FsError found = fs_find_first_path(&handle, path, 0);
  for (; found == FS_OK; found = fs_find_next_path(handle, path)) {
    int seen = 0;
    for (int i = 0; i < kept && !seen; ++i) seen = equal_nocase(setup.relocation_names[i], path);
    if (seen) continue;
    if (*count == RELOCATION_MAX_NAMES) return 1;
    copy_bounded(setup.relocation_names[(*count)++], path, SETUP_PATH_SIZE);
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

// Moves every plain file matching pattern into os2_dir. The copy searches on the one shared search
// slot, so the names are collected before any is moved, a table of them at a time; each further
// pass searches afresh and finds what the earlier ones have not moved yet.
void move_matching(const char* pattern, const char* os2_dir, bool* progress_shown) {
  int kept = 0; // files moved but not deleted: at the front of the table, passed over from now on
  for (;;) {
    int count = 0;
    const int more = collect_names(pattern, kept, &count);
    show_progress_without_cancel(progress_shown);
    const int first = kept;
    for (int i = first; i < count; ++i) {
      install_item(setup.relocation_names[i], os2_dir, nullptr);
      if (fs_delete(setup.relocation_names[i]) != FS_OK) {
        // Copied once is enough: a read-only copy could not even be written over again.
        if (i != kept) copy_bounded(setup.relocation_names[kept], setup.relocation_names[i], SETUP_PATH_SIZE);
        ++kept;
      }
    }
    if (!more || kept == RELOCATION_MAX_NAMES) return;
  }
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
