#include "backups.h"

#include <cstdint>
#include <cstring>

#include "dialogs/backup_note.h"
#include "dialogs/directories.h"
#include "fslib/exists.h"
#include "fslib/file_attributes.h"
#include "fslib/file_ops.h"
#include "fslib/handles.h"
#include "fslib/search.h"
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

// Deletes path, a read-only file too; a file that is not there is no failure.
void discard(const char* path) {
  if (fs_delete(path) == FS_ACCESS_DENIED && fs_set_attributes(path, 0) == FS_OK) (void)fs_delete(path);
}

// The file's last-written time into t; false when it cannot be found.
bool written_at(const char* path, FsDateTime* t) {
  char found[FS_FIND_PATH_SIZE];
  copy_bounded(found, path, sizeof found);
  int search = FS_FIND_SHARED_HANDLE;
  if (fs_find_first_path(&search, found, COPY_SOURCE_FILTER) != FS_OK) return false;
  *t = fs_find_result.written;
  return true;
}

// Whether the files a and b have the same last-written time and the same bytes; false when
// either cannot be read, since nothing then says they are alike.
bool same_file(const char* a, const char* b) {
  FsDateTime ta, tb;
  static_assert(sizeof ta == 8, "compared as a whole");
  if (!written_at(a, &ta) || !written_at(b, &tb) || std::memcmp(&ta, &tb, sizeof ta) != 0) return false;
  const int fa = fs_open(a, FS_OPEN_READ);
  const int fb = fa < 0 ? -1 : fs_open(b, FS_OPEN_READ);
  bool same = fb >= 0;
  while (same) {
    constexpr std::int32_t BLOCK = 512;
    char x[BLOCK], y[BLOCK];
    const std::int32_t n = read_up_to(fa, x, BLOCK);
    const std::int32_t m = read_up_to(fb, y, BLOCK);
    same = n >= 0 && n == m && std::memcmp(x, y, static_cast<std::size_t>(n)) == 0;
    if (n < BLOCK) break;
  }
  if (fb >= 0) fs_close(fb);
  if (fa >= 0) fs_close(fa);
  return same;
}

// Copies source to target through a name of its own beside target (USER_MODS_PARTIAL_NAME in
// dir), renamed once whole, with its time: a run ended during the copy leaves no cut file under
// target's name. A target that is there is deleted just before the rename. Any failure ends the
// run with its message.
void copy_whole(char* source, char* target, const char* dir) {
  char partial[SETUP_PATH_SIZE];
  join_or_fail(partial, dir, USER_MODS_PARTIAL_NAME);
  discard(partial);
  const FsError copied = copy_file_with_times(source, partial);
  if (copied != FS_OK) report_file_error(copied, source, target);
  const FsError deleted = fs_delete(target);
  if (deleted != FS_OK && deleted != FS_FILE_NOT_FOUND) report_file_error(deleted, target, target);
  const FsError moved = fs_move(target, partial);
  if (moved != FS_OK) report_file_error(moved, partial, target);
}

// The name tusrmods.e was moved to beside a saved copy it differed from ("" when none), for the
// end of the run.
char kept_user_mods[SETUP_PATH_SIZE];

// Moves source (tusrmods.e, unlike the saved copy) to the first free USER_MODS_KEPT_NAME in dir,
// its time kept: it may be the user's later change, and is never written over.
void keep_beside(const char* source, const char* dir) {
  char name[16];
  for (int n = 1; n <= USER_MODS_KEPT_LAST; ++n) {
    format_text(name, sizeof name, USER_MODS_KEPT_NAME, n);
    join_or_fail(kept_user_mods, dir, name);
    if (fs_exists(kept_user_mods)) continue;
    const FsError moved = fs_move(kept_user_mods, source);
    if (moved != FS_OK) report_file_error(moved, source, kept_user_mods);
    return;
  }
  // Every name taken: going on would lose the file when the saved copy is put back.
  report_file_error(FS_CANNOT_CREATE, kept_user_mods, kept_user_mods);
}

// Writes the backup's note; one that cannot be written ends the run as a failed copy does.
void note_backup(const char* note, BackupNote state, const char* install_dir) {
  const FsError written = write_backup_note(note, state, install_dir);
  if (written != FS_OK) report_file_error(written, note, note);
}

} // namespace

int save_user_mods(const char* macro_dir) {
  char source[SETUP_PATH_SIZE], saved[SETUP_PATH_SIZE], partial[SETUP_PATH_SIZE];
  kept_user_mods[0] = '\0';
  // A file that cannot be named may still be there: it is not taken for missing.
  join_or_fail(source, macro_dir, USER_MODS_NAME);
  const bool source_there = fs_exists(source) != 0;
  if (join_path(saved, sizeof saved, macro_dir, USER_MODS_SAVED_NAME) != 0) {
    if (!source_there) return 0;
    report_file_error(FS_PATH_NOT_FOUND, macro_dir, macro_dir);
  }
  // A copy cut short by a run that was ended: the file it was made from is still there.
  join_or_fail(partial, macro_dir, USER_MODS_PARTIAL_NAME);
  discard(partial);
  // Missing, or a directory of that name, holds nothing saved.
  if (directory_exists(saved)) {
    if (!source_there) return 0;
    report_file_error(FS_ACCESS_DENIED, saved, saved);
  }
  if (fs_exists(saved)) {
    // A copy is only ever whole under this name: what an earlier run saved of the user's file, which
    // comes back at the end. tusrmods.e unlike it may be the packaged file a stopped run installed,
    // or the user's change since a run that could not delete the copy: nothing tells which.
    if (source_there && !same_file(saved, source)) keep_beside(source, macro_dir);
    return 1;
  }
  if (!source_there) return 0;
  // Without the saved copy the packages would overwrite the only one.
  copy_whole(source, saved, macro_dir);
  return 1;
}

int restore_user_mods(const char* macro_dir) {
  char saved[SETUP_PATH_SIZE], target[SETUP_PATH_SIZE];
  join_or_fail(saved, macro_dir, USER_MODS_SAVED_NAME);
  join_or_fail(target, macro_dir, USER_MODS_NAME);
  // The same file as the packages have just installed was the packaged one, not the user's.
  const bool kept_was_packaged = kept_user_mods[0] != '\0' && same_file(kept_user_mods, target);
  // The saved copy is the only one until tusrmods.e has its content back.
  copy_whole(saved, target, macro_dir);
  join_or_fail(saved, macro_dir, USER_MODS_SAVED_NAME); // the copy trims it in place
  // One left behind would be taken for a stopped run's by the next one, so a read-only copy
  // (of a read-only tusrmods.e) loses that attribute to be deleted.
  discard(saved);
  if (kept_was_packaged) discard(kept_user_mods);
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
