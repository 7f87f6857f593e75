#include "install_item.h"

#include <cstdio>

#include "dialogs/directories.h"
#include "dialogs/ui.h"
#include "extractor/extract_package.h"
#include "extractor/package_trailer.h"
#include "fslib/file_ops.h"
#include "fslib/reserved_names.h"
#include "fslib/text.h"
#include "install_files/copy_file.h"
#include "install_files/failure_messages.h"
#include "state/setup_state.h"

namespace {

static_assert(ITEM_MESSAGE_SIZE >= EXTRACT_MESSAGES_SIZE, "the extractor's longest message must fit");
// A package name as long as a path and the extractor's longest message: nothing of either is cut.
static_assert(FAILURE_TEXT_SIZE >= ITEM_PATH_SIZE + ITEM_MESSAGE_SIZE + 64, "the decompression failure must fit");
// The reason for a damaged copy names its target.
static_assert(ITEM_MESSAGE_SIZE >= ITEM_PATH_SIZE + 128, "the reason for a damaged copy must fit");

[[noreturn]] void report_path_too_long(const char* path) { report_file_error(FS_PATH_NOT_FOUND, path, path); }

// What makes an item of a disk count as damaged: the file found so (the item, or the disk's list)
// and why.
struct Damage {
  char file[ITEM_PATH_SIZE];
  char reason[ITEM_MESSAGE_SIZE];
};

// Fills in *damage; returns 1, what an attempt at an item found damaged returns.
int found_damaged(Damage* damage, const char* file, const char* reason) {
  copy_bounded(damage->file, file, sizeof damage->file);
  copy_bounded(damage->reason, reason, sizeof damage->reason);
  return 1;
}

// What disk's checksum list records for name, into check, with checked pointing at it; checked
// stays null where the list records nothing. Returns 1 for a damaged list, with damage filled in.
int listed_sum(int disk, const char* name, CopyCheck& check, const CopyCheck*& checked, Damage* damage) {
  const DiskSumLookup found = look_up_item_sum(disk, name, check);
  switch (found) {
  case DiskSumLookup::damaged:
  case DiskSumLookup::unreadable: {
    char list_name[DISK_SUMS_NAME_SIZE];
    disk_sums_name(list_name, sizeof list_name, disk);
    return found_damaged(damage, list_name, found == DiskSumLookup::damaged ? MSG_DAMAGED_SUMS : MSG_UNREADABLE_SUMS);
  }
  case DiskSumLookup::listed: checked = &check; break;
  case DiskSumLookup::not_listed: break;
  }
  return 0;
}

// Checks name, a file of disk that is read where it is, against the disk's list. Returns 0, or 1
// for a damaged file or list, with damage filled in; a file that cannot be opened is left to its
// reader, which says why.
int check_read_file(const char* name, int disk, Damage* damage) {
  CopyCheck check = {};
  const CopyCheck* checked = nullptr;
  if (listed_sum(disk, name, check, checked, damage) != 0) return 1;
  if (checked == nullptr) return 0;
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return 0;
  const int bad = check_file_sum(file, *checked);
  std::fclose(file);
  return bad != 0 ? found_damaged(damage, name, MSG_DAMAGED_COPY) : 0;
}

// Repeats attempt (which returns 1 for damage found, with damage filled in) until it finds none:
// each damage is shown in the box with Retry and Cancel, and Cancel ends the run with exit code 1.
template <typename Attempt> void retry_while_damaged(int disk, Attempt attempt) {
  Damage damage;
  while (attempt(&damage) != 0) {
    char text[DAMAGED_MESSAGE_SIZE];
    compose_damaged_message(text, sizeof text, damage.file, disk, damage.reason);
    // Only Retry goes on: a box that cannot even be shown must not loop for ever.
    if (ask_question(RunQuestion::damaged_file, text, BOX_DAMAGED_FILE) != IDRETRY) finish_setup(SETUP_EXIT_FAILED);
  }
}

int install_package(const char* name, const char* target_dir, Damage* damage, const CopyCheck* listed) {
  // Handed over as a path, never through an argument vector: an item named "-t.tpk" is a package.
  char messages[ITEM_MESSAGE_SIZE] = "";
  static MemberChoice choice; // one package at a time; kept off the stack for its size in code
  choice.destination = target_dir;
  choice.status = set_status_text;
  choice.listed = listed;
  // A run stopped while a package writes tusrmods.e must not leave a cut one: the next run would
  // take it for the user's and save it.
  choice.through_name = USER_MODS_NAME;
  choice.partial_name = USER_MODS_PARTIAL_NAME;
  MemberReport report;
  const int result = extract_package_file(name, choice, messages, report);
  if (result == 0) return 0;
  if (result == EXTRACT_DAMAGED && damage != nullptr) return found_damaged(damage, name, messages);
  fail_setup(BOX_WARNING, MSG_FAILED_DECOMPRESSING, name, messages);
}

// Installs name as install_item describes; an item of disk (with damage given) is checked too, and
// 1 comes back for one found damaged.
int install_checked(const char* name, const char* target_dir, const char* source_prefix, int disk, Damage* damage) {
  // Nothing is written to a device, nor over the saved copy of the user's changes.
  const NameRefusal refusal = name_refusal(name, NAME_NEVER_WRITTEN);
  if (refusal != NameRefusal::none)
    fail_setup(BOX_WARNING, MSG_FAILED_REFUSED_ITEM, name + name_offset(name), name_refusal_text(refusal));
  // What the disk's list records: a plain file is checked against it, and so is a package that has
  // no trailer of its own.
  CopyCheck check = {};
  const CopyCheck* checked = nullptr;
  if (damage != nullptr && listed_sum(disk, name, check, checked, damage) != 0) return 1;
  if (is_package_name(name)) return install_package(name, target_dir, damage, checked);
  char source[ITEM_PATH_SIZE];
  char target[ITEM_PATH_SIZE];
  if (compose_item_paths(name, target_dir, source_prefix, source, target) != 0)
    report_path_too_long(source_prefix != nullptr ? source_prefix : target_dir);
  char status[ITEM_MESSAGE_SIZE];
  format_text(status, sizeof status, MSG_COPYING, name, target);
  set_status_text(status);
  const int copied = copy_file_with_times(source, target, checked);
  if (copied == COPY_DAMAGED) return found_damaged(damage, name, MSG_DAMAGED_COPY);
  if (copied == COPY_DAMAGED_LEFT) {
    char reason[ITEM_MESSAGE_SIZE];
    format_text(reason, sizeof reason, MSG_DAMAGED_COPY_LEFT, target);
    return found_damaged(damage, name, reason);
  }
  if (copied != 0) report_clib_error(source, target);
  return 0;
}

} // namespace

int install_item(const char* name, const char* target_dir, const char* source_prefix) {
  install_checked(name, target_dir, source_prefix, 0, nullptr);
  return 0;
}

void install_disk_item(const char* name, const char* target_dir, int disk) {
  retry_while_damaged(disk, [&](Damage* damage) { return install_checked(name, target_dir, nullptr, disk, damage); });
}

void check_disk_file(const char* name, int disk) {
  retry_while_damaged(disk, [&](Damage* damage) { return check_read_file(name, disk, damage); });
}

void move_kit_file(const char* source_dir, const char* file_name, const char* base_dir, const char* subdir) {
  char dir[ITEM_PATH_SIZE];
  if (join_path(dir, sizeof dir, base_dir, subdir) != 0) report_path_too_long(base_dir);
  if (ensure_directory(dir) != 0) fail_setup(BOX_NOTICE, MSG_FAILED_CREATING_DIRECTORY, dir);
  install_item(file_name, dir, source_dir);
  delete_from_dir(source_dir, file_name);
}

void place_developer_kit(char selector) {
  const KitStep* steps = nullptr;
  const std::size_t count = developer_kit_steps(selector, setup.install_macro_source, &steps);
  for (std::size_t i = 0; i < count; ++i) {
    const KitStep& s = steps[i];
    const char* from = item_directory(s.from);
    if (s.action == KitAction::move) move_kit_file(from, s.file, setup.config_dir, s.subdir);
    else delete_from_dir(from, s.file);
  }
}

FsError delete_from_dir(const char* dir, const char* file_name) {
  char path[ITEM_PATH_SIZE];
  // Deleted only as it is named: a path that does not fit counts as a file that is not there.
  if (join_path(path, sizeof path, dir, file_name) != 0) return FS_PATH_NOT_FOUND;
  return fs_delete(path);
}
