#include "install_item.h"

#include "fslib/text.h"

int compose_item_paths(const char* name, const char* target_dir, const char* source_prefix, char* source, char* target) {
  copy_bounded(source, source_prefix != nullptr ? source_prefix : "", ITEM_PATH_SIZE);
  const bool source_cut = append_bounded(source, name, ITEM_PATH_SIZE) == ITEM_PATH_SIZE;
  copy_bounded(target, target_dir, ITEM_PATH_SIZE);
  const bool target_cut = append_bounded(target, name + name_offset(name), ITEM_PATH_SIZE) == ITEM_PATH_SIZE;
  return source_cut || target_cut ? 1 : 0;
}

