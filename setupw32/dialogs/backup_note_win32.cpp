#include "backup_note.h"

#include "fslib/file_attributes.h"
#include "fslib/file_ops.h"
#include "fslib/handles.h"

BackupNote read_backup_note(const char* path, const char* install_dir) {
  const int handle = fs_open(path, FS_OPEN_READ);
  if (handle < 0) return BackupNote::none;
  char text[BACKUP_NOTE_SIZE];
  const std::int32_t n = fs_read(handle, text, sizeof text);
  fs_close(handle);
  // A file that fills the buffer is longer than any note.
  if (n <= 0 || n == static_cast<std::int32_t>(sizeof text)) return BackupNote::none;
  return read_backup_note_text(text, static_cast<std::size_t>(n), install_dir);
}

FsError write_backup_note(const char* path, BackupNote state, const char* install_dir) {
  char text[BACKUP_NOTE_SIZE];
  const std::size_t n = compose_backup_note(text, state, install_dir);
  const int handle = fs_open(path, FS_CREATE_WRITE);
  if (handle < 0) return handle;
  const FsError written = fs_write_all(handle, text, static_cast<std::int32_t>(n));
  const FsError closed = fs_close(handle);
  return written != FS_OK ? written : closed;
}

void remove_backup_note(const char* path) {
  if (fs_delete(path) == FS_ACCESS_DENIED && fs_set_attributes(path, 0) == FS_OK) (void)fs_delete(path);
}
