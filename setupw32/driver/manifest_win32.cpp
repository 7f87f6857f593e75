#include "manifest.h"

#include <cstdio>
#include <cstring>
#include <windows.h>

#include "dialogs/ui.h"
#include "driver/failure_messages.h"
#include "driver/install_item.h"
#include "fslib/exists.h"
#include "fslib/text.h"

namespace {

void read_manifest() {
  std::FILE* file = std::fopen(MANIFEST_NAME, "r");
  if (file == nullptr) report_clib_error(MANIFEST_NAME, MANIFEST_NAME);
  const int result = read_manifest_lines(file, setup.manifest_lines, MANIFEST_MAX_LINES, &setup.manifest_count);
  if (result == MANIFEST_READ_FAILED) report_clib_error(MANIFEST_NAME, MANIFEST_NAME);
  std::fclose(file);
  if (result == MANIFEST_TOO_LONG) {
    char text[128];
    format_text(text, sizeof text, MSG_MANIFEST_TOO_LONG, MANIFEST_NAME, MANIFEST_MAX_LINES);
    message_box(nullptr, text, SETUP_CAPTION, BOX_WARNING);
    finish_setup(1);
  }
}

void take_line(std::int32_t index, char* line) {
  copy_bounded(line, setup.manifest_lines[index], MANIFEST_WORK_SIZE);
  normalise_manifest_line(line);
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
  const char* dir = nullptr;
  switch (route.target) {
  case ItemTarget::none: return;
  case ItemTarget::install_dir: dir = setup.install_dir; break;
  case ItemTarget::config_dir: dir = setup.config_dir; break;
  case ItemTarget::macro_dir: dir = setup.macro_dir; break;
  case ItemTarget::bitmap_dir: dir = setup.bitmap_dir; break;
  }
  install_item(item, dir, nullptr);
  if (route.kit_selector != 0) place_developer_kit(route.kit_selector);
}

} // namespace

void install_from_manifest() {
  // Read whole first, so that the first disk may leave the drive.
  read_manifest();
  int disk = 1;
  char line[MANIFEST_WORK_SIZE];
  for (std::int32_t j = 0; j < setup.manifest_count; ++j) {
    take_line(j, line);
    if (std::strcmp(line, DISK_SEPARATOR) == 0) {
      ++disk;
      // A separator on the last line asks for nothing.
      if (++j >= setup.manifest_count) return;
      // The marker names the new disk and is installed like any of its items.
      take_line(j, line);
      prompt_for_disk(disk, line);
    }
    install_routed(line);
  }
}
