#include "handles.h"

#include <cstdlib>
#include <windows.h>

#include "last_error_win32.h"

namespace {

constexpr int TABLE_STEP = 100; // first size and growth, so that many opens reallocate rarely
constexpr int NO_SLOT = -1;

struct HandleSlot {
  HANDLE system; // the open file; INVALID_HANDLE_VALUE while the slot is free
  int next_free; // while free: the next free slot, or NO_SLOT
  bool free;     // a freed slot is refused rather than used, so a stale handle reaches no file
};

struct FsHandleTable {
  HandleSlot* slots = nullptr; // null until first use
  int capacity = 0;            // slots allocated
  int count = 0;               // slots ever handed out, the standard ones included
  int free_head = NO_SLOT;     // the most recently freed slot
};

FsHandleTable table;

bool ensure_table() {
  if (table.slots != nullptr) return true;
  // malloc, and realloc for growth only: a test stands in for realloc to make growth fail.
  auto* slots = static_cast<HandleSlot*>(std::malloc(TABLE_STEP * sizeof(HandleSlot)));
  if (slots == nullptr) return false;
  for (int i = 0; i < 3; ++i) slots[i] = HandleSlot{INVALID_HANDLE_VALUE, NO_SLOT, false};
  table.slots = slots;
  table.capacity = TABLE_STEP;
  table.count = 3;
  return true;
}

bool is_open(int handle) {
  return table.slots != nullptr && handle >= 0 && handle < table.count && !table.slots[handle].free;
}


// A slot for a newly opened file, or NO_SLOT when the table cannot grow (it is left as it was).
int take_slot() {
  if (table.free_head != NO_SLOT) {
    const int slot = table.free_head;
    table.free_head = table.slots[slot].next_free;
    return slot;
  }
  if (table.count == table.capacity) {
    const int capacity = table.capacity + TABLE_STEP;
    auto* slots = static_cast<HandleSlot*>(std::realloc(table.slots, capacity * sizeof(HandleSlot)));
    if (slots == nullptr) return NO_SLOT;
    table.slots = slots;
    table.capacity = capacity;
  }
  return table.count++;
}

// 1 when the system knows a directory entry of that name (FindFirstFileA accepts a plain name).
bool entry_exists(const char* path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

struct OpenMode {
  DWORD access;
  DWORD share;
  DWORD disposition;
};

constexpr OpenMode OPEN_MODES[] = {
    {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING},                             // FS_OPEN_READ
    {GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS},                            // FS_CREATE_WRITE
    {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS},             // FS_CREATE_READ_WRITE
    {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING},             // FS_OPEN_READ_WRITE
    {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING},          // FS_OPEN_READ_SHARED
};

} // namespace

void* fs_system_handle(int handle) {
  if (!ensure_table()) return INVALID_HANDLE_VALUE;
  if (handle <= 2) {
    // Read again on every lookup, so the slots follow any change of the standard handles.
    table.slots[0].system = GetStdHandle(STD_INPUT_HANDLE);
    table.slots[1].system = GetStdHandle(STD_OUTPUT_HANDLE);
    table.slots[2].system = GetStdHandle(STD_ERROR_HANDLE);
  }
  if (!is_open(handle)) return INVALID_HANDLE_VALUE;
  return table.slots[handle].system;
}

int fs_open(const char* path, int mode) {
  fs_system_handle(0);
  if (mode < FS_OPEN_READ || mode > FS_OPEN_READ_SHARED) return FS_OPEN_FAILED;

  const OpenMode& m = OPEN_MODES[mode];
  // Windows refuses to create anew, with normal attributes, a file that is there hidden or
  // system; asked with the file's own two it empties it as it does any other.
  DWORD attributes = 0;
  if (m.disposition == CREATE_ALWAYS) {
    const DWORD existing = GetFileAttributesA(path);
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) == 0)
      attributes = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  }
  const HANDLE file = CreateFileA(path, m.access, m.share, nullptr, m.disposition, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == 0) return FS_TOO_MANY_OPEN_FILES;
    if (code == ERROR_FILE_NOT_FOUND) return FS_FILE_NOT_FOUND;
    // Access denied on a name that does not exist is a place that may not be written, which
    // the caller reports differently from a file that is there and refused.
    if (code == ERROR_ACCESS_DENIED && !entry_exists(path)) return FS_CANNOT_CREATE;
    return fs_map_error(static_cast<long>(code), FS_OPEN_FAILED);
  }

  const int slot = table.slots != nullptr ? take_slot() : NO_SLOT;
  if (slot == NO_SLOT) {
    CloseHandle(file);
    return FS_NOT_ENOUGH_MEMORY;
  }
  table.slots[slot] = HandleSlot{file, NO_SLOT, false};
  return slot;
}

FsError fs_close(int handle) {
  const HANDLE system = static_cast<HANDLE>(fs_system_handle(handle));
  if (!is_open(handle)) return FS_CLOSE_FAILED;
  const bool closed = CloseHandle(system) != 0;
  const FsError result = closed ? FS_OK : fs_last_failure(FS_CLOSE_FAILED);
  // The standard slots are never handed out to files, so they are not freed.
  if (handle > 2) {
    table.slots[handle] = HandleSlot{INVALID_HANDLE_VALUE, table.free_head, true};
    table.free_head = handle;
  }
  return result;
}

std::int32_t fs_read(int handle, void* buffer, std::int32_t count) {
  const HANDLE system = static_cast<HANDLE>(fs_system_handle(handle));
  if (!is_open(handle) || count < 0) return FS_READ_FAILED;
  DWORD done = 0;
  if (!ReadFile(system, buffer, static_cast<DWORD>(count), &done, nullptr)) return fs_last_failure(FS_READ_FAILED);
  return static_cast<std::int32_t>(done);
}

std::int32_t fs_write(int handle, const void* buffer, std::int32_t count) {
  const HANDLE system = static_cast<HANDLE>(fs_system_handle(handle));
  if (!is_open(handle) || count < 0) return FS_WRITE_FAILED;
  DWORD done = 0;
  if (!WriteFile(system, buffer, static_cast<DWORD>(count), &done, nullptr)) return fs_last_failure(FS_WRITE_FAILED);
  return static_cast<std::int32_t>(done);
}

FsError fs_write_all(int handle, const void* buffer, std::int32_t count) {
  const std::int32_t written = fs_write(handle, buffer, count);
  if (written < 0) return written;
  return written == count ? FS_OK : FS_DISK_FULL;
}
