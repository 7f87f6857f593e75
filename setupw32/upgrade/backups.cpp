#include "backups.h"

#include <cstdint>
#include <cstring>

#include "dialogs/backup_note.h"
#include "dialogs/directories.h"
#include "fslib/exists.h"
#include "fslib/file_attributes.h"
#include "fslib/file_ops.h"
#include "fslib/handles.h"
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

// Reads until count bytes are in or the file ends: the number read, or a negative FsError.
std::int32_t read_up_to(int handle, char* buffer, std::int32_t count) {
  std::int32_t total = 0;
  while (total < count) {
    const std::int32_t n = fs_read(handle, buffer + total, count - total);
    if (n < 0) return n;
    if (n == 0) break;
    total += n;
  }
  return total;
}

// Whether saved, a file that could be read, is one to keep: an earlier run's copy of the user's
// file. Not when its bytes are the beginning of source's, shorter: then it is a copy that was cut
// short (the run was ended while it was written), and source, the user's file still, is saved
// again. What cannot be read keeps it: it is never written over on a guess.
bool holds_earlier_save(const char* saved, const char* source) {
  const int kept = fs_open(saved, FS_OPEN_READ);
  // Missing, or a directory of that name, holds nothing saved; a file that is there but cannot be
  // read (held, refused) is kept, and its restore will say why it cannot be.
  if (kept < 0) return fs_exists(saved) != 0 && directory_exists(saved) == 0;
  const int user = fs_open(source, FS_OPEN_READ);
  bool keep = true;
  if (user >= 0) {
    constexpr std::int32_t BLOCK = 512;
    char a[BLOCK], b[BLOCK];
    for (;;) {
      const std::int32_t n = read_up_to(kept, a, BLOCK);
      const std::int32_t m = read_up_to(user, b, BLOCK);
      if (n < 0 || m < 0 || n > m || std::memcmp(a, b, static_cast<std::size_t>(n)) != 0) break;
      if (n < BLOCK) {
        keep = n == m; // the same bytes are kept; all of saved with source going on is cut short
        break;
      }
    }
    fs_close(user);
  }
  fs_close(kept);
  return keep;
}

// Writes the backup's note; one that cannot be written ends the run as a failed copy does.
void note_backup(const char* note, BackupNote state, const char* install_dir) {
  const FsError written = write_backup_note(note, state, install_dir);
  if (written != FS_OK) report_file_error(written, note, note);
}

} // namespace

int save_user_mods(const char* macro_dir) {
  char source[SETUP_PATH_SIZE], saved[SETUP_PATH_SIZE];
  // A file that cannot be named may still be there: it is not taken for missing.
  join_or_fail(source, macro_dir, USER_MODS_NAME);
  const bool source_there = fs_exists(source) != 0;
  if (join_path(saved, sizeof saved, macro_dir, USER_MODS_SAVED_NAME) != 0) {
    if (!source_there) return 0;
    report_file_error(FS_PATH_NOT_FOUND, macro_dir, macro_dir);
  }
  // A stopped run leaves the user's file here while tusrmods.e may be the packaged one already:
  // copying over it would lose the user's changes.
  if (holds_earlier_save(saved, source)) return 1;
  if (!source_there) return 0;
  const FsError copied = copy_file_with_times(source, saved);
  // Without the saved copy the packages would overwrite the only one.
  if (copied != FS_OK) report_file_error(copied, source, saved);
  return 1;
}

int restore_user_mods(const char* macro_dir) {
  char saved[SETUP_PATH_SIZE], target[SETUP_PATH_SIZE];
  join_or_fail(saved, macro_dir, USER_MODS_SAVED_NAME);
  join_or_fail(target, macro_dir, USER_MODS_NAME);
  const FsError copied = copy_file_with_times(saved, target);
  // The saved copy is the only one until tusrmods.e has its content back.
  if (copied != FS_OK) report_file_error(copied, saved, target);
  join_or_fail(saved, macro_dir, USER_MODS_SAVED_NAME); // the copy trims it in place
  // One left behind would be taken for a stopped run's by the next one, so a read-only copy
  // (of a read-only tusrmods.e) loses that attribute to be deleted.
  if (fs_delete(saved) == FS_ACCESS_DENIED && fs_set_attributes(saved, 0) == FS_OK) (void)fs_delete(saved);
  return 0;
}

void backup_file_if_present(const char* name, const char* backup_dir, const char* source_dir) {
  if (present(source_dir, name)) install_item(name, backup_dir, source_dir);
}

int backup_previous_installation(const char* install_dir, const char* backup_spec, const char* macro_dir) {
  if (std::strcmp(backup_spec, NO_PREVIOUS_SPEC) == 0) return 0;
  const char* backup_dir = backup_spec + 1; // past the leading "."
  const char* config_dir = setup.config_dir;
  char note[SETUP_PATH_SIZE];
  const bool noted = backup_note_path(note, backup_dir) == 0;
  // A stopped run of this installation made it all before it installed anything; what it installed
  // since must not replace the earlier files.
  if (noted && read_backup_note(note, install_dir) == BackupNote::complete) return 0;
  if (noted) note_backup(note, BackupNote::under_way, install_dir);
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
  if (noted) note_backup(note, BackupNote::complete, install_dir);
  return 0;
}

void end_backup(const char* backup_spec) {
  char note[SETUP_PATH_SIZE];
  if (std::strcmp(backup_spec, NO_PREVIOUS_SPEC) != 0 && backup_note_path(note, backup_spec + 1) == 0)
    remove_backup_note(note);
}
