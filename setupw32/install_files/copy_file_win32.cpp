#include "copy_file.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include "dialogs/ui.h"
#include "fslib/crc32.h"
#include "fslib/file_attributes.h"
#include "fslib/file_ops.h"
#include "fslib/file_times.h"
#include "fslib/handles.h"
#include "fslib/search.h"
#include "fslib/text.h"
#include "install_files/failure_messages.h"

namespace {

// Only one copy runs at a time, so one block serves every copy that finds the heap full.
char copy_fallback_buffer[COPY_FALLBACK_SIZE];

// Opens the target; a target that is the editor gets more attempts, since the editor that the
// configuration transfer ran may still be closing and hold its program file.
int open_target(const char* target) {
  int handle = fs_open(target, FS_CREATE_WRITE);
  if (handle >= 0 || !is_editor_target(target)) return handle;
  for (int attempt = 0; attempt < EDITOR_OPEN_RETRIES && handle < 0; ++attempt) {
    drain_message_queue();
    Sleep(EDITOR_OPEN_RETRY_DELAY_MS);
    handle = fs_open(target, FS_CREATE_WRITE);
  }
  return handle;
}

} // namespace

int copy_file_with_times(char* source, char* target, const CopyCheck* check) {
  trim_copy_path(target);
  trim_copy_path(source);

  const int from = fs_open(source, FS_OPEN_READ);
  if (from < 0) report_file_error(from, source, source);

  int search = FS_FIND_SHARED_HANDLE;
  const FsError found = fs_find_first_path(&search, source, COPY_SOURCE_FILTER);
  if (found != 0) {
    fs_close(from);
    return found;
  }
  const FsDateTime written = fs_find_result.written;
  const std::uint32_t attributes = fs_find_result.attributes;

  const int to = open_target(target);
  if (to < 0) report_file_error(to, target, target);

  char* heap_block = static_cast<char*>(std::malloc(COPY_BUFFER_SIZE));
  char* buffer = heap_block != nullptr ? heap_block : copy_fallback_buffer;
  const std::int32_t size = static_cast<std::int32_t>(heap_block != nullptr ? COPY_BUFFER_SIZE : COPY_FALLBACK_SIZE);
  std::uint64_t copied = 0;
  std::uint32_t crc = 0;
  for (;;) {
    const std::int32_t n = fs_read(from, buffer, size);
    if (n == 0) break;
    if (n < 0) report_file_error(n, source, source);
    // Measured as they pass: the bytes that reach the target are the ones checked.
    if (check != nullptr) {
      copied += static_cast<std::uint32_t>(n);
      crc = crc32_update(crc, buffer, static_cast<std::size_t>(n));
    }
    const FsError w = fs_write_all(to, buffer, n);
    if (w != 0) report_file_error(w, target, target);
  }
  std::free(heap_block);
  fs_close(from);
  fs_close(to);

  // Before the attributes: a read-only copy could no longer be deleted.
  if (check != nullptr && (copied != check->size || crc != check->crc))
    return fs_delete(target) == FS_OK ? COPY_DAMAGED : COPY_DAMAGED_LEFT;

  // The time first: setting it opens the file for writing, which a read-only attribute forbids.
  const FsError t = fs_set_file_time(target, &written);
  const FsError a = fs_set_attributes(target, attributes & ~FS_ATTR_ARCHIVE);
  if (t != 0 || a != 0) fail_setup(BOX_WARNING, MSG_FAILED_SETTING_TIME, target);
  return FS_OK;
}
