#include "text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool is_separator(char c) { return c == '\\' || c == '/' || c == ':'; }

} // namespace

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void copy_bounded(char* dest, const char* src, std::size_t size) {
  std::size_t n = std::strlen(src);
  if (n > size - 1) n = size - 1;
  std::memmove(dest, src, n);
  dest[n] = '\0';
}

std::size_t append_bounded(char* dest, const char* src, std::size_t size) {
  std::size_t i = std::strlen(dest);
  for (;;) {
    if (i >= size) {
      dest[size - 1] = '\0';
      return size;
    }
    char c = *src++;
    dest[i] = c;
    if (c == '\0') return i;
    ++i;
  }
}

int join_path(char* path, std::size_t size, const char* dir, const char* name) {
  const std::size_t dir_length = std::strlen(dir);
  const std::size_t name_length = std::strlen(name);
  // Compared so that neither sum nor difference can wrap: size may be 0.
  if (size == 0 || dir_length >= size || name_length > size - 1 - dir_length) {
    if (size > 0) path[0] = '\0';
    return 1;
  }
  std::memmove(path, dir, dir_length);
  std::memcpy(path + dir_length, name, name_length + 1);
  return 0;
}

int equal_nocase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (upper_ascii(*a) != upper_ascii(*b)) return 0;
  }
  return *a == '\0' && *b == '\0' ? 1 : 0;
}

std::size_t name_offset(const char* path) {
  for (std::size_t i = std::strlen(path); i > 0; --i) {
    if (is_separator(path[i - 1])) return i;
  }
  return 0;
}

void get_extension(const char* path, char* ext, std::size_t size) {
  ext[0] = '\0';
  for (std::size_t i = std::strlen(path); i > 0; --i) {
    char c = path[i - 1];
    if (c == '.') {
      copy_bounded(ext, path + i - 1, size);
      return;
    }
    if (is_separator(c)) return;
  }
}

void strip_path_parts(char* path, char mode) {
  if (mode != TEXT_MODE_EXTENSION) {
    std::size_t k = name_offset(path);
    if (k > 0) std::memmove(path, path + k, std::strlen(path + k) + 1);
  }
  if (mode == TEXT_MODE_PATH) return;
  char ext[20];
  get_extension(path, ext, sizeof ext);
  path[std::strlen(path) - std::strlen(ext)] = '\0';
}

void trim_char(char* text, char mode, char ch) {
  if (mode != TEXT_MODE_TRAILING) {
    std::size_t run = 0;
    while (text[run] == ch) ++run;
    if (run > 0) std::memmove(text, text + run, std::strlen(text + run) + 1);
  }
  if (mode == TEXT_MODE_LEADING) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ch) --n;
  text[n] = '\0';
}

void next_word(char* text, char* word, std::size_t size) {
  char* p = text;
  while (*p == ' ') ++p;
  const bool quoted = *p == '"';
  if (quoted) ++p;
  char* end = p;
  while (*end != '\0' && *end != (quoted ? '"' : ' ')) ++end;

  // Copy through a bounded count so that the text itself is never modified before the move.
  std::size_t n = static_cast<std::size_t>(end - p);
  if (n > size - 1) n = size - 1;
  std::memmove(word, p, n);
  word[n] = '\0';

  if (*p == '\0') {
    text[0] = '\0';
    return;
  }
  char* rest = end;
  if (quoted && *rest == '"') ++rest;
  while (*rest == ' ') ++rest;
  std::memmove(text, rest, std::strlen(rest) + 1);
}

int is_bare_drive(const char* text) {
  const char letter = upper_ascii(text[0]);
  return letter >= 'A' && letter <= 'Z' && text[1] == ':' && text[2] == '\0' ? 1 : 0;
}

int is_drive_spec(const char* text) {
  const std::size_t n = std::strlen(text);
  return (n == 2 || n == 3) && text[1] == ':' ? 1 : 0;
}

char last_char(const char* text) {
  std::size_t n = std::strlen(text);
  return n == 0 ? ' ' : text[n - 1];
}

void delete_chars(char* text, int pos, int count) {
  const int n = static_cast<int>(std::strlen(text));
  if (pos < 1 || pos > n || count < 0) return;
  // Compared as what is left after pos, so that a count near the largest int cannot overflow.
  if (count > n - (pos - 1)) {
    text[pos - 1] = '\0';
    return;
  }
  std::memmove(text + pos - 1, text + pos - 1 + count, static_cast<std::size_t>(n - (pos - 1 + count)) + 1);
}

void format_text(char* text, std::size_t size, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  format_text_list(text, size, format, arguments);
  va_end(arguments);
}

void format_text_list(char* text, std::size_t size, const char* format, std::va_list arguments) {
  if (size == 0) return;
#ifdef _WIN32
  // The system C library's formatter: the C99 one of the toolchain, which the C++ headers switch
  // on, brings its float formatting along and doubles the size of the installer. msvcrt leaves a
  // cut text unterminated and returns -1, hence the terminator set here.
  int length = _vsnprintf(text, size, format, arguments);
  if (length < 0 || static_cast<std::size_t>(length) >= size) text[size - 1] = '\0';
#else
  std::vsnprintf(text, size, format, arguments);
#endif
}
