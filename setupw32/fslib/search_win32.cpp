#include "search.h"

#include <cstdlib>
#include <cstring>
#include <windows.h>

#include "text.h"

FsFindRecord fs_find_result;

namespace {

constexpr std::size_t PATTERN_SIZE = 1024;
constexpr int NO_SLOT = -1;
// Statuses of the lower layer: the numbers of the FsErrors they stand for.
constexpr int FIND_FOUND = 0;
constexpr int FIND_FAILED = -FS_FILE_NOT_FOUND;
constexpr int FIND_NO_MEMORY = -FS_NOT_ENOUGH_MEMORY;

struct SearchSlot {
  HANDLE search;        // the open system search, or INVALID_HANDLE_VALUE while closed
  std::uint32_t filter; // the filter of that search
  int next_free;        // while free: the next free slot, or NO_SLOT
  bool free;            // a given-back slot is refused, so its number cannot reach another search
};

struct FsSearchTable {
  SearchSlot* slots = nullptr; // slot of handle h at index h-1; null until the first search
  int count = 0;
  int free_head = NO_SLOT;
};

FsSearchTable table;

SearchSlot* slot_of(int handle) {
  if (table.slots == nullptr || handle < 1 || handle > table.count) return nullptr;
  SearchSlot* slot = &table.slots[handle - 1];
  return slot->free ? nullptr : slot;
}

void end_search(SearchSlot* slot) {
  if (slot->search == INVALID_HANDLE_VALUE) return;
  FindClose(slot->search);
  slot->search = INVALID_HANDLE_VALUE;
}

// Adds one closed slot; false, with the table as it was, when memory runs out.
bool add_slot() {
  auto* slots = static_cast<SearchSlot*>(std::realloc(table.slots, (table.count + 1) * sizeof(SearchSlot)));
  if (slots == nullptr) return false;
  slots[table.count] = SearchSlot{INVALID_HANDLE_VALUE, 0, NO_SLOT, false};
  table.slots = slots;
  ++table.count;
  return true;
}

int continue_search(HANDLE search, std::uint32_t filter, WIN32_FIND_DATAA* found) {
  for (;;) {
    if (!FindNextFileA(search, found)) return fs_search_status(static_cast<long>(GetLastError()));
    if (fs_filter_admits(found->dwFileAttributes, filter)) return FIND_FOUND;
  }
}

// On success the open search is in *search; on failure none stays open.
int start_search(char* pattern, std::uint32_t filter, HANDLE* search, WIN32_FIND_DATAA* found) {
  HANDLE s = FindFirstFileA(pattern, found);
  // A file system of short names refuses a pattern longer than its names; one retry, shortened.
  if (s == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_NAME && fs_adjust_short_pattern(pattern)) {
    s = FindFirstFileA(pattern, found);
  }
  if (s == INVALID_HANDLE_VALUE) return fs_search_status(static_cast<long>(GetLastError()));
  const int status = fs_filter_admits(found->dwFileAttributes, filter) ? FIND_FOUND : continue_search(s, filter, found);
  if (status != FIND_FOUND) {
    FindClose(s);
    return status;
  }
  *search = s;
  return FIND_FOUND;
}

std::uint64_t file_time_value(const FILETIME& t) {
  return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

void fill_record(const WIN32_FIND_DATAA& found, FsFindRecord* record) {
  fs_date_time_from_file_time(file_time_value(found.ftCreationTime), &record->created);
  fs_date_time_from_file_time(file_time_value(found.ftLastAccessTime), &record->accessed);
  fs_date_time_from_file_time(file_time_value(found.ftLastWriteTime), &record->written);
  record->size = found.nFileSizeLow;
  record->attributes = found.dwFileAttributes;
  copy_bounded(record->name, found.cFileName, sizeof record->name);
}

// Length of the directory part of a path the upper layer gave. A directory match ends in the
// backslash put after its name; that name is not part of the directory, or every later match
// would be placed inside it.
std::size_t directory_length(const char* path) {
  char directory[FS_FIND_PATH_SIZE];
  copy_bounded(directory, path, sizeof directory);
  const std::size_t n = std::strlen(directory);
  if (n > 0 && directory[n - 1] == '\\') directory[n - 1] = '\0';
  return name_offset(directory);
}

// path keeps its first `keep` characters (its directory) and gets the name in fs_find_result,
// with a backslash after a directory. A match whose path does not fit leaves path as it was and
// gives FS_PATH_NOT_FOUND: cut, it would name another file.
FsError compose_path(char* path, std::size_t keep) {
  char joined[FS_FIND_PATH_SIZE];
  copy_bounded(joined, path, keep + 1);
  if (join_path(joined, sizeof joined, joined, fs_find_result.name) != 0) return FS_PATH_NOT_FOUND;
  if ((fs_find_result.attributes & FS_ATTR_DIRECTORY) && join_path(joined, sizeof joined, joined, "\\") != 0)
    return FS_PATH_NOT_FOUND;
  copy_bounded(path, joined, FS_FIND_PATH_SIZE);
  return FS_OK;
}

} // namespace

int fs_find_first(char* pattern, int* handle, std::uint32_t filter, FsFindRecord* record) {
  int h = *handle;
  if (h != FS_FIND_NEW_HANDLE) {
    if (table.slots != nullptr) {
      SearchSlot* old = slot_of(h);
      if (old == nullptr) return FIND_FAILED; // a number no request gave, or given back
      end_search(old);
    } else if (h != FS_FIND_SHARED_HANDLE) {
      return FIND_FAILED;
    }
  }

  WIN32_FIND_DATAA found;
  HANDLE search = INVALID_HANDLE_VALUE;
  const int status = start_search(pattern, filter, &search, &found);
  if (status != FIND_FOUND) return status;

  if (table.slots == nullptr && !add_slot()) { // slot 1, the shared one
    FindClose(search);
    return FIND_NO_MEMORY;
  }
  if (h == FS_FIND_NEW_HANDLE) {
    if (table.free_head != NO_SLOT) {
      h = table.free_head;
      SearchSlot& slot = table.slots[h - 1];
      table.free_head = slot.next_free;
      slot = SearchSlot{INVALID_HANDLE_VALUE, 0, NO_SLOT, false};
    } else if (add_slot()) {
      h = table.count;
    } else {
      FindClose(search);
      return FIND_NO_MEMORY;
    }
    *handle = h;
  }

  SearchSlot& slot = table.slots[h - 1];
  slot.search = search;
  slot.filter = filter;
  fill_record(found, record);
  return FIND_FOUND;
}

int fs_find_next(int handle, FsFindRecord* record) {
  SearchSlot* slot = slot_of(handle);
  if (slot == nullptr || slot->search == INVALID_HANDLE_VALUE) return FIND_FAILED;
  WIN32_FIND_DATAA found;
  const int status = continue_search(slot->search, slot->filter, &found);
  if (status == FIND_FOUND) fill_record(found, record);
  return status;
}

void fs_find_close(int handle) {
  if (handle == FS_FIND_NEW_HANDLE) return;
  SearchSlot* slot = slot_of(handle);
  if (slot == nullptr) return;
  end_search(slot);
  if (handle == FS_FIND_SHARED_HANDLE) return; // the shared slot is never given back
  *slot = SearchSlot{INVALID_HANDLE_VALUE, 0, table.free_head, true};
  table.free_head = handle;
}

FsError fs_find_first_path(int* handle, char* path, std::uint32_t filter) {
  char pattern[PATTERN_SIZE];
  copy_bounded(pattern, path, sizeof pattern);
  const int status = fs_find_first(pattern, handle, filter, &fs_find_result);
  if (status != FIND_FOUND) {
    *handle = FS_FIND_NEW_HANDLE;
    return fs_map_error(status, FS_NO_MORE_FILES);
  }
  const FsError composed = compose_path(path, name_offset(path));
  if (composed != FS_OK) {
    fs_find_close(*handle);
    *handle = FS_FIND_NEW_HANDLE;
  }
  return composed;
}

FsError fs_find_next_path(int handle, char* path) {
  const std::size_t directory = directory_length(path);
  const int status = fs_find_next(handle, &fs_find_result);
  if (status != FIND_FOUND) return fs_map_error(status, FS_NO_MORE_FILES);
  return compose_path(path, directory);
}
