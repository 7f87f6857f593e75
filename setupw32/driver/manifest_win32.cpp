#include "manifest.h"

#include <cstdio>
#include <windows.h>

#include "dialogs/ui.h"
#include "fslib/exists.h"
#include "fslib/text.h"
#include "install_files/failure_messages.h"
#include "install_files/install_item.h"
#include "install_files/item_rules.h"

namespace {

void read_manifest() {
  std::FILE* file = std::fopen(MANIFEST_NAME, "r");
  if (file == nullptr) report_clib_error(MANIFEST_NAME, MANIFEST_NAME);
  const int result = read_manifest_lines(file, setup.manifest_lines, MANIFEST_MAX_LINES, &setup.manifest_count);
  if (result == MANIFEST_READ_FAILED) report_clib_error(MANIFEST_NAME, MANIFEST_NAME);
  std::fclose(file);
  if (result == MANIFEST_TOO_LONG) fail_setup(BOX_WARNING, MSG_MANIFEST_TOO_LONG, MANIFEST_NAME, MANIFEST_MAX_LINES);
}

// Asks for the disk until its marker is there; always at least once.
void prompt_for_disk(int disk, const char* marker) {
  char prompt[32];
  format_text(prompt, sizeof prompt, MSG_INSERT_DISK, disk);
  do {
    MessageBeep(0xFFFFFFFF);
    // Only OK goes on: a prompt that cannot even be shown must not loop for ever.
    if (message_box(nullptr, prompt, SETUP_CAPTION, BOX_DISK_PROMPT) != IDOK) finish_setup(1);
  } while (fs_exists(marker) != 1);
}

void install_routed(const char* item) {
  const ItemRoute route = route_item(item, setup.install_macro_source);
  const char* dir = item_directory(route.target);
  if (dir == nullptr) return;
  install_item(item, dir, nullptr);
  if (route.kit_selector != 0) place_developer_kit(route.kit_selector);
}

// The walk as the installer takes it: each prompt shown, each item installed where it goes.
class InstallingWalk final : public ManifestWalk {
public:
  void disk_prompt(int disk, std::int32_t, const char* marker) override { prompt_for_disk(disk, marker); }
  void item(int, std::int32_t, const char* item) override { install_routed(item); }
};

} // namespace

void install_from_manifest() {
  // Read whole first, so that the first disk may leave the drive.
  read_manifest();
  InstallingWalk walk;
  walk_manifest(setup.manifest_lines, setup.manifest_count, walk);
}
