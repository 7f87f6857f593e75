/*
 * Composes dialog texts and checks path lengths on plain strings in the caller's buffers, leaving
 * cuts to the bounded copy and append helpers.
 */
#include "dialog_texts.h"

#include <cstring>

#include "fslib/text.h"

int compose_directories_question(char* question, std::size_t size, const DirectoryCheck* checks, int count) {
  copy_bounded(question, DIRECTORIES_QUESTION_HEAD, size);
  int missing = 0;
  for (int i = 0; i < count; ++i) {
    if (checks[i].exists) continue;
    append_bounded(question, checks[i].text, size);
    append_bounded(question, "\n", size);
    ++missing;
  }
  if (missing > 0) append_bounded(question, DIRECTORIES_QUESTION_TAIL, size);
  return missing;
}

void propose_backup_directory(char* text, std::size_t size, const char* install_dir) {
  copy_bounded(text, install_dir, size);
  append_bounded(text, "old", size);
}

int fits_with_backslash(const char* text, std::size_t max_length) {
  const std::size_t n = std::strlen(text);
  // A missing backslash counts as one character: against a limit of 255, 254 characters without
  // one pass and 255 do not.
  return n + (last_char(text) == '\\' ? 0 : 1) <= max_length ? 1 : 0;
}

int end_with_backslash(char* text, std::size_t size) {
  if (last_char(text) == '\\') return 0;
  // One byte of size stays reserved for the terminating null.
  if (!fits_with_backslash(text, size - 1)) return 1;
  append_bounded(text, "\\", size);
  return 0;
}
