#include "backup_note.h"

#include <cstring>

#include "dialogs/dialog_texts.h"
#include "fslib/text.h"

namespace {

// The line that starts at text[*at] (its CR LF required) into line, a buffer of size; *at moves
// past it. False when there is no such line or it does not fit.
bool take_line(const char* text, std::size_t length, std::size_t* at, char* line, std::size_t size) {
  for (std::size_t end = *at; end + 1 < length; ++end) {
    if (text[end] != '\r' || text[end + 1] != '\n') continue;
    const std::size_t n = end - *at;
    if (n >= size || std::memchr(text + *at, '\0', n) != nullptr) return false;
    std::memcpy(line, text + *at, n);
    line[n] = '\0';
    *at = end + 2;
    return true;
  }
  return false;
}

} // namespace

std::size_t compose_backup_note(char* text, BackupNote state, const char* install_dir) {
  format_text(text, BACKUP_NOTE_SIZE, "%s\r\n%s\r\n",
              state == BackupNote::complete ? BACKUP_NOTE_COMPLETE : BACKUP_NOTE_UNDER_WAY, install_dir);
  return std::strlen(text);
}

BackupNote read_backup_note_text(const char* text, std::size_t length, const char* install_dir) {
  char state[16], dir[SETUP_PATH_SIZE];
  std::size_t at = 0;
  if (!take_line(text, length, &at, state, sizeof state) || !take_line(text, length, &at, dir, sizeof dir) ||
      at != length || !equal_nocase(dir, install_dir))
    return BackupNote::none;
  if (std::strcmp(state, BACKUP_NOTE_COMPLETE) == 0) return BackupNote::complete;
  if (std::strcmp(state, BACKUP_NOTE_UNDER_WAY) == 0) return BackupNote::under_way;
  return BackupNote::none;
}

int backup_note_path(char* path, const char* backup_dir) {
  if (std::strlen(backup_dir) >= SETUP_PATH_SIZE) return 1;
  copy_bounded(path, backup_dir, SETUP_PATH_SIZE);
  if (end_with_backslash(path, SETUP_PATH_SIZE) != 0) return 1;
  return join_path(path, SETUP_PATH_SIZE, path, BACKUP_NOTE_NAME);
}
