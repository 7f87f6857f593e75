#include "install_item.h"

#include <cstdio>

#include "dialogs/directories.h"
#include "dialogs/ui.h"
#include "extractor/extract_package.h"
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

[[noreturn]] void report_path_too_long(const char* path) { report_file_error(FS_PATH_NOT_FOUND, path, path); }

void install_package(const char* name, const char* target_dir) {
  // Handed over as a path, never through an argument vector: an item named "-t.tpk" is a package.
  char messages[ITEM_MESSAGE_SIZE] = "";
  if (extract_package_file(name, target_dir, false, false, set_status_text, messages) == 0) return;
  fail_setup(BOX_WARNING, MSG_FAILED_DECOMPRESSING, name, messages);
}

} // namespace

int install_item(const char* name, const char* target_dir, const char* source_prefix) {
  // Nothing is written to a device, nor over the saved copy of the user's changes.
  const char* refusal = refused_file_name(name);
  if (refusal != nullptr) fail_setup(BOX_WARNING, MSG_FAILED_REFUSED_ITEM, name + name_offset(name), refusal);
  if (is_package_name(name)) {
    install_package(name, target_dir);
    return 0;
  }
  char source[ITEM_PATH_SIZE];
  char target[ITEM_PATH_SIZE];
  if (compose_item_paths(name, target_dir, source_prefix, source, target) != 0)
    report_path_too_long(source_prefix != nullptr ? source_prefix : target_dir);
  char status[ITEM_MESSAGE_SIZE];
  format_text(status, sizeof status, MSG_COPYING, name, target);
  set_status_text(status);
  if (copy_file_with_times(source, target) != 0) report_clib_error(source, target);
  return 0;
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
