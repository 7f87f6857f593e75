#include "install_item.h"

#include <cerrno>
#include <cstdio>

#include "extractor/file_calls.h"
#include "fslib/text.h"

int compose_item_paths(const char* name, const char* target_dir, const char* source_prefix, char* source, char* target) {
  const int source_too_long = join_path(source, ITEM_PATH_SIZE, source_prefix != nullptr ? source_prefix : "", name);
  const int target_too_long = join_path(target, ITEM_PATH_SIZE, target_dir, name + name_offset(name));
  return source_too_long || target_too_long ? 1 : 0;
}

void compose_damaged_message(char* text, std::size_t size, const char* file, int disk, const char* reason) {
  format_text(text, size, MSG_DAMAGED_FILE, file, disk, reason, disk);
}

DiskSumLookup look_up_item_sum(int disk, const char* name, CopyCheck& check) {
  char list_name[DISK_SUMS_NAME_SIZE];
  disk_sums_name(list_name, sizeof list_name, disk);
  std::FILE* list = std::fopen(list_name, "rb");
  // Only a list that is not there, or a folder of its name, lists nothing.
  if (list == nullptr)
    return errno == ENOENT || is_directory(list_name) ? DiskSumLookup::not_listed : DiskSumLookup::unreadable;
  const DiskSumLookup found = look_up_disk_sum(list, name + name_offset(name), check.size, check.crc);
  std::fclose(list);
  return found;
}
