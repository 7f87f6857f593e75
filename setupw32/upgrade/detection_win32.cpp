#include "detection.h"

#include <cstring>
#include <initializer_list>
#include <windows.h>

#include "dialogs/dialog_texts.h"
#include "dialogs/resource.h"
#include "dialogs/setup_dialogs.h"
#include "dialogs/ui.h"
#include "fslib/exists.h"
#include "fslib/handles.h"
#include "fslib/text.h"
#include "install_files/copy_file.h"
#include "install_files/failure_messages.h"
#include "install_files/item_rules.h"
#include "state/setup_state.h"
#include "upgrade/executable_kind.h"
#include "upgrade/path_search.h"
#include "upgrade/relocation.h"

namespace {

constexpr const char* STATE_FILE = "tarn.sta";
constexpr const char* STATE_COPY = "temp.sta";

// Whether dir + name (joined into path, a text of 256) is there. Only a presence test: a path that
// does not fit is emptied and counts as missing.
int exists_in(char* path, const char* dir, const char* name) {
  return join_path(path, SETUP_PATH_SIZE, dir, name) == 0 && fs_exists(path);
}

// The earlier editor's path: in the install directory, in the config directory, or on PATH;
// empty when there is none.
void find_previous_editor(char* candidate) {
  if (exists_in(candidate, setup.install_dir, EDITOR_PROGRAM)) return;
  if (exists_in(candidate, setup.config_dir, EDITOR_PROGRAM)) return;
  if (search_path_for_file(candidate, EDITOR_PROGRAM) == 0) return;
  candidate[0] = '\0';
}

} // namespace

std::uint16_t state_file_version(const char* path) {
  if (!fs_exists(path)) return 0;
  const int handle = fs_open(path, FS_OPEN_READ);
  if (handle < 0) return 0;
  unsigned char word[2];
  const std::int32_t got = fs_read(handle, word, sizeof word);
  fs_close(handle);
  if (got != static_cast<std::int32_t>(sizeof word)) return 0;
  return static_cast<std::uint16_t>(word[0] | (word[1] << 8));
}

void detect_existing_installation() {
  if (choose_directories() == 0) finish_setup(SETUP_EXIT_FAILED);
  // The dialog has refused every text that cannot take its backslash.
  for (char* dir : {setup.install_dir, setup.config_dir, setup.macro_dir, setup.bitmap_dir})
    end_with_backslash(dir, SETUP_PATH_SIZE);

  char state_file[SETUP_PATH_SIZE];
  char candidate[SETUP_PATH_SIZE];
  if (exists_in(state_file, setup.config_dir, STATE_FILE) || exists_in(candidate, setup.install_dir, EDITOR_PROGRAM)) {
    choose_backup_directory();
  } else {
    copy_bounded(setup.backup_spec, ".", sizeof setup.backup_spec);
  }

  find_previous_editor(candidate);
  // A state file that cannot be named has no version to read.
  const std::uint16_t version =
      join_path(state_file, sizeof state_file, setup.config_dir, STATE_FILE) == 0 ? state_file_version(state_file) : 0;
  if (candidate[0] != '\0') {
    if (executable_kind(candidate) != EXE_KIND_PE) {
      setup.upgrade_kind = UPGRADE_NON_WIN32_EDITOR;
      // Nothing to carry over from an editor of another kind with an older state file.
      if (version < MIN_TRANSFERABLE_STATE_VERSION) {
        setup.upgrade_kind = UPGRADE_NONE;
        candidate[0] = '\0';
      }
    }
    if (candidate[0] != '\0') candidate[std::strlen(candidate) - std::strlen(EDITOR_PROGRAM)] = '\0';
  } else if (version >= MIN_TRANSFERABLE_STATE_VERSION) {
    copy_bounded(candidate, setup.install_dir, SETUP_PATH_SIZE);
    setup.upgrade_kind = UPGRADE_STATE_ONLY;
  }

  if (candidate[0] != '\0' && ask_question(RunQuestion::transfer, MSG_TRANSFER_QUESTION, BOX_YES_NO_QUESTION) == IDNO)
    candidate[0] = '\0';
  copy_bounded(setup.previous_editor_spec, ".", sizeof setup.previous_editor_spec);
  append_bounded(setup.previous_editor_spec, candidate, sizeof setup.previous_editor_spec);
  if (setup.upgrade_kind == UPGRADE_NONE) return;

  // The new editor takes the earlier configuration from the copy, with its date and time.
  char copy[SETUP_PATH_SIZE];
  if (join_path(state_file, sizeof state_file, setup.config_dir, STATE_FILE) != 0 ||
      join_path(copy, sizeof copy, setup.config_dir, STATE_COPY) != 0)
    report_file_error(FS_PATH_NOT_FOUND, setup.config_dir, setup.config_dir);
  const FsError copied = copy_file_with_times(state_file, copy);
  // The one failure the copy leaves to its caller: without the copy nothing could be carried over.
  if (copied != FS_OK) report_file_error(copied, state_file, copy);
  if (setup.upgrade_kind == UPGRADE_NON_WIN32_EDITOR) relocate_os2_installation();
}
