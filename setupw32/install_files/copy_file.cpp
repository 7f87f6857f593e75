#include "copy_file.h"

#include <cstring>

#include "fslib/text.h"
#include "install_files/item_rules.h"

void trim_copy_path(char* path) {
  // Blanks outside the quotes first, so that the quotes are then at the ends.
  trim_char(path, TEXT_MODE_BOTH, ' ');
  trim_char(path, TEXT_MODE_BOTH, '"');
}

int is_editor_target(const char* target) { return std::strstr(target, EDITOR_PROGRAM) != nullptr ? 1 : 0; }
