/*
 * Writes and reads a disk's checksum list: a signature line, one line per file with its CRC, size
 * and name, and an end line with the CRC of the lines before it. Writer and reader run the same
 * CRC over the raw lines, CR LF included, so a changed or cut list does not add up. The reader
 * passes entries to its visitor as it meets them, before the end line is checked, so what a
 * visitor gathers counts only once read_disk_sums has returned 0.
 */
#include "disk_sums.h"

#include <cstring>

#include "fslib/crc32.h"
#include "fslib/text.h"

namespace {

// Reads hex digits (exactly 8, lower case, as written) at text; returns the position after them or null.
const char* parse_hex32(const char* text, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 8; ++i, ++text) {
    const char c = *text;
    if (c >= '0' && c <= '9') value = value << 4 | static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') value = value << 4 | static_cast<std::uint32_t>(c - 'a' + 10);
    else return nullptr;
  }
  return text;
}

// Needs at least one digit and stops at the first other character. The limit is tested after each
// digit, so the 64-bit sum cannot wrap: 4294967295 passes, 4294967296 gives null. On null, value
// is left unset.
const char* parse_decimal32(const char* text, std::uint32_t& value) {
  std::uint64_t v = 0;
  const char* start = text;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + static_cast<std::uint64_t>(*text - '0');
    if (v > 0xFFFFFFFFu) return nullptr;
  }
  if (text == start) return nullptr;
  value = static_cast<std::uint32_t>(v);
  return text;
}

// Reads one line into line; false at the end of the file (line empty) or for a line without its CR
// LF or too long.
bool read_line(std::FILE* list, char* line, std::uint32_t& crc) {
  if (std::fgets(line, static_cast<int>(DISK_SUMS_LINE_SIZE), list) == nullptr) {
    line[0] = '\0';
    return false;
  }
  const std::size_t n = std::strlen(line);
  // Summed before the CR LF is cut off, because the writer's sum includes it.
  crc = crc32_update(crc, line, n);
  if (n < 2 || line[n - 2] != '\r' || line[n - 1] != '\n') return false;
  line[n - 2] = '\0';
  return true;
}

// format_text knows %u but not the width and fill of a hex field: the 8 digits are made here.
void hex32(char* text, std::uint32_t value) {
  // The highest digit comes first: k = 0 shifts by 28, k = 7 by 0, so 0x1a2b becomes "00001a2b".
  for (int k = 0; k < 8; ++k) text[k] = "0123456789abcdef"[(value >> (28 - 4 * k)) & 0xF];
  text[8] = '\0';
}

// Keeps the first entry whose name matches apart from case; later duplicates are ignored. The name
// is borrowed and must outlive the object.
class Lookup final : public DiskSumVisitor {
public:
  explicit Lookup(const char* name) : name_(name) {}
  void file(const char* name, std::uint32_t size, std::uint32_t crc) override {
    if (found || equal_nocase(name, name_) == 0) return;
    found = true;
    size_ = size;
    crc_ = crc;
  }
  const char* name_;
  bool found = false;
  std::uint32_t size_ = 0;
  std::uint32_t crc_ = 0;
};

} // namespace

void disk_sums_name(char* name, std::size_t size, int disk) { format_text(name, size, DISK_SUMS_NAME_FORMAT, disk); }

int write_disk_sums(std::FILE* out, const DiskSumFile* files, std::size_t count) {
  char line[DISK_SUMS_LINE_SIZE + 8];
  std::uint32_t crc = 0;
  auto put = [&](const char* text) {
    const std::size_t n = std::strlen(text);
    crc = crc32_update(crc, text, n);
    return std::fwrite(text, 1, n, out) == n;
  };
  format_text(line, sizeof line, "%s\r\n", DISK_SUMS_SIGNATURE);
  bool ok = put(line);
  for (std::size_t i = 0; ok && i < count; ++i) {
    const DiskSumFile& f = files[i];
    const std::size_t n = std::strlen(f.name);
    // A line end inside a name would split its entry in two, and the reader refuses an empty name.
    // The lines already written stay in out.
    if (n == 0 || n > 255 || std::strpbrk(f.name, "\r\n") != nullptr) return 1;
    char head[9];
    hex32(head, f.crc);
    format_text(line, sizeof line, "%s %u %s\r\n", head, static_cast<unsigned>(f.size), f.name);
    ok = put(line);
  }
  if (!ok) return 1;
  char end[9];
  hex32(end, crc);
  format_text(line, sizeof line, "%s %s\r\n", DISK_SUMS_END, end);
  // Written without put, since the end line's CRC cannot cover itself.
  return std::fwrite(line, 1, std::strlen(line), out) == std::strlen(line) ? 0 : 1;
}

int read_disk_sums(std::FILE* list, DiskSumVisitor& visitor) {
  char line[DISK_SUMS_LINE_SIZE];
  std::uint32_t crc = 0;
  const bool whole = read_line(list, line, crc);
  // The signature's word and its blank make a list: one of another version, or damaged after them,
  // is a damaged list.
  const std::size_t word = static_cast<std::size_t>(std::strchr(DISK_SUMS_SIGNATURE, ' ') - DISK_SUMS_SIGNATURE) + 1;
  // Tested before whole, so that an empty or foreign file is no list, while a signature line cut
  // after its first word is a damaged one.
  if (std::strncmp(line, DISK_SUMS_SIGNATURE, word) != 0) return DISK_SUMS_NOT_A_LIST;
  if (!whole || std::strcmp(line, DISK_SUMS_SIGNATURE) != 0) return 1;
  for (;;) {
    // read_line also adds the end line to crc, but the recorded value stops short of it.
    const std::uint32_t before = crc;
    if (!read_line(list, line, crc)) return 1;
    const std::size_t end_length = std::strlen(DISK_SUMS_END);
    if (std::strncmp(line, DISK_SUMS_END, end_length) == 0 && line[end_length] == ' ') {
      std::uint32_t recorded;
      const char* rest = parse_hex32(line + end_length + 1, recorded);
      return rest != nullptr && *rest == '\0' && recorded == before ? 0 : 1;
    }
    std::uint32_t file_crc;
    std::uint32_t size;
    const char* p = parse_hex32(line, file_crc);
    // The name is the rest of the line, blanks included: "0000002a 1200 a b.txt" gives CRC 42,
    // size 1200 and the name "a b.txt".
    if (p == nullptr || *p != ' ' || (p = parse_decimal32(p + 1, size)) == nullptr || *p != ' ' || p[1] == '\0')
      return 1;
    visitor.file(p + 1, size, file_crc);
  }
}

DiskSumLookup look_up_disk_sum(std::FILE* list, const char* name, std::uint32_t& size, std::uint32_t& crc) {
  Lookup lookup(name);
  const int read = read_disk_sums(list, lookup);
  if (read == DISK_SUMS_NOT_A_LIST) return DiskSumLookup::not_listed;
  // A match found in a damaged list is dropped, and size and crc stay untouched.
  if (read != 0) return DiskSumLookup::damaged;
  if (!lookup.found) return DiskSumLookup::not_listed;
  size = lookup.size_;
  crc = lookup.crc_;
  return DiskSumLookup::listed;
}
