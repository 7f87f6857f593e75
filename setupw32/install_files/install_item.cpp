#include "install_item.h"

#include "fslib/text.h"

int compose_item_paths(const char* name, const char* target_dir, const char* source_prefix, char* source, char* target) {
  const int source_too_long = join_path(source, ITEM_PATH_SIZE, source_prefix != nullptr ? source_prefix : "", name);
  const int target_too_long = join_path(target, ITEM_PATH_SIZE, target_dir, name + name_offset(name));
  return source_too_long || target_too_long ? 1 : 0;
}
