#include "manifest.h"

#include <cerrno>
#include <cstdio>
#include <windows.h>

#include "dialogs/directories.h"
#include "dialogs/ui.h"
#include "fslib/exists.h"
#include "fslib/text.h"
#include "install_files/failure_messages.h"
#include "install_files/install_item.h"
#include "install_files/item_rules.h"
#include "state/setup_state.h"

namespace {

// The manifest is only read: a refusal is no matter of writing, and a folder of its name is named
// as one. Any other cause keeps the file message of its error number.
[[noreturn]] void report_manifest_error() {
  const int error_number = errno;
  if (directory_exists(MANIFEST_NAME) == 1) fail_setup(BOX_WARNING, MSG_MANIFEST_IS_FOLDER, MANIFEST_NAME);
  if (error_number == EACCES) fail_setup(BOX_WARNING, MSG_FAILED_ACCESS_DENIED_READING, MANIFEST_NAME);
  errno = error_number;
  report_clib_error(MANIFEST_NAME, MANIFEST_NAME);
}

void read_manifest() {
  // The manifest decides what is installed: where disk 1's list records it, a damaged one is not read.
  check_disk_file(MANIFEST_NAME, 1);
  std::FILE* file = std::fopen(MANIFEST_NAME, "r");
  if (file == nullptr) report_manifest_error();
  std::int32_t long_line = 0;
  const int result =
      read_manifest_lines(file, setup.manifest_lines, MANIFEST_MAX_LINES, &setup.manifest_count, nullptr, &long_line);
  if (result == MANIFEST_READ_FAILED) report_manifest_error();
  std::fclose(file);
  if (result == MANIFEST_TOO_LONG) fail_setup(BOX_WARNING, MSG_MANIFEST_TOO_LONG, MANIFEST_NAME, MANIFEST_MAX_LINES);
  if (result == MANIFEST_LINE_TOO_LONG)
    fail_setup(BOX_WARNING, MSG_MANIFEST_LINE_TOO_LONG, static_cast<int>(long_line), MANIFEST_NAME,
               static_cast<int>(MANIFEST_LINE_SIZE) - 1);
}

// Asks for the disk until its marker is there; always at least once. Where nobody is there to
// change it, the disk is looked for once: in the drive, or in the folder that holds every disk.
void prompt_for_disk(int disk, const char* marker) {
  char prompt[32];
  format_text(prompt, sizeof prompt, MSG_INSERT_DISK, disk);
  const RunDecision decision = run_decision(RunQuestion::disk_prompt);
  for (;;) {
    if (decision.asks) MessageBeep(0xFFFFFFFF);
    // Only OK goes on: a prompt that cannot even be shown must not loop for ever.
    if (ask_question(RunQuestion::disk_prompt, prompt, BOX_DISK_PROMPT) != IDOK) finish_setup(SETUP_EXIT_FAILED);
    if (fs_exists(marker) == 1) return;
    if (!decision.asks) {
      log_event(LogEvent::failure, MSG_DISK_MISSING, disk, marker);
      finish_setup(SETUP_EXIT_FAILED);
    }
  }
}

// Installs an item of disk where its route sends it, checked against the disk's checksums.
void install_routed(int disk, const char* item) {
  const ItemRoute route = route_item(item, setup.install_macro_source);
  const char* dir = item_directory(route.target);
  if (dir == nullptr) return;
  install_disk_item(item, dir, disk);
  if (route.kit_selector != 0) place_developer_kit(route.kit_selector);
}

// The walk as the installer takes it: each prompt shown, each item installed where it goes.
class InstallingWalk final : public ManifestWalk {
public:
  void disk_prompt(int disk, std::int32_t, const char* marker) override { prompt_for_disk(disk, marker); }
  void item(int disk, std::int32_t, const char* item) override { install_routed(disk, item); }
};

} // namespace

void install_from_manifest() {
  // Read whole first, so that the first disk may leave the drive.
  read_manifest();
  InstallingWalk walk;
  walk_manifest(setup.manifest_lines, setup.manifest_count, walk);
}
