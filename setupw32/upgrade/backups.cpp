#include "backups.h"

#include <cstring>

#include "fslib/exists.h"
#include "fslib/file_ops.h"
#include "fslib/text.h"
#include "install_files/copy_file.h"
#include "install_files/failure_messages.h"
#include "install_files/install_item.h"
#include "install_files/item_rules.h"
#include "state/setup_state.h"

namespace {

// dir + name, as the copy takes it: a writable path of at most 255 characters. A path that does
// not fit is refused as the copy refuses one: the file may well be there, and skipping it would
// lose it without a word.
void join_or_fail(char* path, const char* dir, const char* name) {
  if (join_path(path, SETUP_PATH_SIZE, dir, name) != 0) report_file_error(FS_PATH_NOT_FOUND, dir, dir);
}

// Whether dir + name is there to be copied; a path that does not fit ends the run as above.
bool present(const char* dir, const char* name) {
  char path[SETUP_PATH_SIZE];
  join_or_fail(path, dir, name);
  return fs_exists(path) != 0;
}

} // namespace

int save_user_mods(const char* macro_dir) {
  char source[SETUP_PATH_SIZE], saved[SETUP_PATH_SIZE];
  // A file that cannot be named may still be there: it is not taken for missing.
  join_or_fail(source, macro_dir, USER_MODS_NAME);
  if (!fs_exists(source)) return 0;
  join_or_fail(saved, macro_dir, USER_MODS_SAVED_NAME);
  copy_file_with_times(source, saved);
  return 1;
}

int restore_user_mods(const char* macro_dir) {
  char saved[SETUP_PATH_SIZE], target[SETUP_PATH_SIZE];
  join_or_fail(saved, macro_dir, USER_MODS_SAVED_NAME);
  join_or_fail(target, macro_dir, USER_MODS_NAME);
  copy_file_with_times(saved, target);
  join_or_fail(saved, macro_dir, USER_MODS_SAVED_NAME); // the copy trims it in place
  (void)fs_delete(saved);
  return 0;
}

void backup_file_if_present(const char* name, const char* backup_dir, const char* source_dir) {
  if (present(source_dir, name)) install_item(name, backup_dir, source_dir);
}

int backup_previous_installation(const char* install_dir, const char* backup_spec, const char* macro_dir) {
  if (std::strcmp(backup_spec, NO_PREVIOUS_SPEC) == 0) return 0;
  const char* backup_dir = backup_spec + 1; // past the leading "."
  const char* config_dir = setup.config_dir;
  backup_file_if_present(EDITOR_PROGRAM, backup_dir, install_dir);
  backup_file_if_present("tarn.sta", backup_dir, config_dir);
  // The installation puts tarn.ini into the install directory, so that is the one it overwrites;
  // an older layout kept it with the configuration.
  backup_file_if_present("tarn.ini", backup_dir, present(install_dir, "tarn.ini") ? install_dir : config_dir);
  backup_file_if_present("tarn.tlx", backup_dir, config_dir);
  backup_file_if_present("tw32.dll", backup_dir, install_dir);
  backup_file_if_present("tw16.dll", backup_dir, install_dir);
  backup_file_if_present("twutil.dll", backup_dir, install_dir);
  // The key macros decide for all three: the other two are expected beside them.
  if (present(macro_dir, "tlstkeys.ex")) {
    install_item("tlstkeys.ex", backup_dir, macro_dir);
    install_item("tlstcfg.ex", backup_dir, macro_dir);
    install_item("tlstobjs.ex", backup_dir, macro_dir);
  }
  return 0;
}
