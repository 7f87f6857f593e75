#include "manifest.h"

#include <cstring>

#include "fslib/text.h"

namespace {

// The next entry, at most MANIFEST_READ_CHARS characters through a line feed; returns its length
// (a NUL byte in it is a character like any other), 0 at the end.
int read_entry(std::FILE* file, char* entry) {
  int n = 0;
  while (n < MANIFEST_READ_CHARS) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, file);
    }
    entry[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  entry[n] = '\0';
  return n;
}

// The length of entry (n characters) without its line feed and the blanks that end it: what the
// table must keep for normalising to lose nothing.
int meaningful_length(const char* entry, int n) {
  if (n > 0 && entry[n - 1] == '\n') --n;
  while (n > 0 && entry[n - 1] == ' ') --n;
  return n;
}

void take_line(const char (*lines)[MANIFEST_LINE_SIZE], std::int32_t index, char* line) {
  copy_bounded(line, lines[index], MANIFEST_WORK_SIZE);
  normalise_manifest_line(line);
}

} // namespace

int read_manifest_lines(std::FILE* file, char (*lines)[MANIFEST_LINE_SIZE], int max_lines, std::int32_t* count,
                        std::int32_t* line_numbers, std::int32_t* long_line) {
  char entry[MANIFEST_READ_CHARS + 1];
  std::int32_t line = 1;
  std::int32_t first_long_line = 0;
  bool continued = false; // the entry goes on with the line of the one before
  *count = 0;
  for (int n; (n = read_entry(file, entry)) > 0;) {
    if (line_numbers != nullptr) line_numbers[*count] = line;
    // Refused rather than dropped: a line left out could be a disk separator.
    if (*count == max_lines) return MANIFEST_TOO_LONG;
    // Refused rather than cut: the item left would be another file, or the rest of the line a
    // further item (a separator even).
    const int kept = meaningful_length(entry, n);
    if (first_long_line == 0 && (continued ? kept > 0 : kept > static_cast<int>(MANIFEST_LINE_SIZE) - 1))
      first_long_line = line;
    copy_bounded(lines[*count], entry, MANIFEST_LINE_SIZE);
    continued = entry[n - 1] != '\n';
    if (!continued) ++line;
    ++*count;
  }
  if (std::ferror(file)) return MANIFEST_READ_FAILED;
  if (first_long_line == 0) return MANIFEST_READ;
  if (long_line != nullptr) *long_line = first_long_line;
  return MANIFEST_LINE_TOO_LONG;
}

void normalise_manifest_line(char* line) {
  trim_char(line, TEXT_MODE_TRAILING, '\n');
  trim_char(line, TEXT_MODE_BOTH, ' ');
  strip_path_parts(line, TEXT_MODE_PATH);
}

void walk_manifest(const char (*lines)[MANIFEST_LINE_SIZE], std::int32_t count, ManifestWalk& walk) {
  int disk = 1;
  char line[MANIFEST_WORK_SIZE];
  for (std::int32_t j = 0; j < count; ++j) {
    take_line(lines, j, line);
    if (std::strcmp(line, DISK_SEPARATOR) == 0) {
      ++disk;
      // A separator on the last line asks for nothing.
      if (++j >= count) {
        walk.trailing_separator(j - 1);
        return;
      }
      // The marker names the new disk and is installed like any of its items.
      take_line(lines, j, line);
      walk.disk_prompt(disk, j, line);
    }
    walk.item(disk, j, line);
  }
}
