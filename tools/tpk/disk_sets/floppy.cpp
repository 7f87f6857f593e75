#include "floppy.h"

#include <cstdio>
#include <cstring>

#include "packages/names.h"

namespace {

struct StandardFloppy {
  std::uint32_t raw_size;  // sectors times 512
  std::uint32_t data_size; // what mformat leaves free on the empty floppy
  DiskFormat format;
};

// As mformat -f lays them out (minfo shows the same as DOS's FORMAT).
constexpr StandardFloppy STANDARD_FLOPPIES[] = {
    {368640, 362496, {354, 1024, 112, 360}},
    {737280, 730112, {713, 1024, 112, 720}},
    {1228800, 1213952, {2371, 512, 224, 1200}},
    {1474560, 1457664, {2847, 512, 224, 1440}},
    {2949120, 2931712, {2863, 1024, 240, 2880}},
};

constexpr std::uint32_t OTHER_CLUSTER_SIZE = 512;
// 160 KiB, the smallest floppy: a capacity in plain bytes below it has lost its K.
constexpr std::uint64_t SMALLEST_PLAIN_CAPACITY = 160 * 1024;
constexpr std::uint32_t OTHER_ROOT_ENTRIES = 224;
constexpr std::uint32_t FAT12_MAX_CLUSTERS = 4084;
constexpr std::uint32_t LONG_NAME_CHARS_PER_SLOT = 13;

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The characters besides letters and digits that mtools puts into a short name as they are.
bool is_short_name_char(char c, bool apostrophe) {
  if (is_lower(c) || is_upper(c) || is_digit(c)) return true;
  if (c == '\'') return apostrophe;
  return c != '\0' && std::strchr("!#$%&()-@^_`{}~", c) != nullptr;
}

// One case for all letters of a part, or no letters at all.
bool one_case(const std::string& part) {
  bool lower = false, upper = false;
  for (char c : part) {
    lower = lower || is_lower(c);
    upper = upper || is_upper(c);
  }
  return !(lower && upper);
}

bool split_short(const std::string& name, bool apostrophe, std::string& base, std::string& extension) {
  const std::size_t dot = name.find('.');
  base = name.substr(0, dot);
  extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false; // a trailing dot
  for (char c : base + extension) {
    if (!is_short_name_char(c, apostrophe)) return false; // a second dot, a blank, + , ; = [ ] ...
  }
  return true;
}

std::uint16_t u16_at(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

} // namespace

DiskFormat default_disk_format() { return STANDARD_FLOPPIES[3].format; }

bool parse_capacity(const char* text, DiskFormat& format, std::string& error) {
  const std::string given = text;
  std::string lower;
  for (const char* p = text; *p != '\0'; ++p) lower += is_upper(*p) ? static_cast<char>(*p - 'A' + 'a') : *p;
  const std::string bad = "the capacity must be a number of bytes, or of K, KB, KiB (1024 bytes) or M, MB, MiB "
                          "(1024 K), such as 1440K or 1.44M, not " + given;
  // The floppies' own names: their "M" is 1000 K.
  const struct {
    const char* name;
    const char* kibibytes;
  } floppy_names[] = {{"1.2m", "1200K"}, {"1.44m", "1440K"}, {"2.88m", "2880K"}};
  for (const auto& f : floppy_names) {
    if (lower == f.name || lower == std::string(f.name) + "b") return parse_capacity(f.kibibytes, format, error);
  }
  // A number with a fraction of at most six digits: value / 10^decimals.
  std::uint64_t value = 0;
  std::uint64_t scale = 1;
  std::size_t p = 0;
  bool digits = false;
  for (; p < lower.size() && is_digit(lower[p]); ++p, digits = true) {
    value = value * 10 + static_cast<std::uint64_t>(lower[p] - '0');
    if (value > (std::uint64_t{1} << 40)) break;
  }
  if (p < lower.size() && lower[p] == '.' && digits) {
    for (++p; p < lower.size() && is_digit(lower[p]) && scale < 1000000; ++p) {
      value = value * 10 + static_cast<std::uint64_t>(lower[p] - '0');
      scale *= 10;
    }
    if (scale == 1) digits = false; // "1." is no number
  }
  const std::string unit_text = lower.substr(p);
  std::uint64_t unit = 0;
  if (unit_text.empty() || unit_text == "b") unit = 1;
  else if (unit_text == "k" || unit_text == "kb" || unit_text == "kib") unit = 1024;
  else if (unit_text == "m" || unit_text == "mb" || unit_text == "mib") unit = 1024 * 1024;
  if (!digits || unit == 0 || value > (std::uint64_t{1} << 40)) {
    error = bad;
    return false;
  }
  if (value * unit % scale != 0) {
    error = "the capacity must be a whole number of bytes, not " + given;
    return false;
  }
  const std::uint64_t bytes = value * unit / scale;
  // Plain bytes below the smallest floppy are a unit left out, not a disk.
  if (unit_text.empty() && bytes < SMALLEST_PLAIN_CAPACITY) {
    error = given + " bytes is surely a mistake; did you mean " + given + "K? (write " + given +
            "B for so few bytes)";
    return false;
  }
  for (const StandardFloppy& f : STANDARD_FLOPPIES) {
    if (bytes == f.raw_size || bytes == f.data_size) {
      format = f.format;
      return true;
    }
  }
  if (bytes < OTHER_CLUSTER_SIZE || bytes / OTHER_CLUSTER_SIZE > FAT12_MAX_CLUSTERS) {
    error = "the capacity must lie between 512 bytes and what a FAT12 disk holds (" +
            with_commas(FAT12_MAX_CLUSTERS * OTHER_CLUSTER_SIZE) + " bytes), not " + std::string(text);
    return false;
  }
  format.clusters = static_cast<std::uint32_t>(bytes / OTHER_CLUSTER_SIZE);
  format.cluster_size = OTHER_CLUSTER_SIZE;
  format.root_entries = OTHER_ROOT_ENTRIES;
  // A smaller disk is a 1.44 MB floppy that is not filled further.
  format.mformat_size = format.clusters <= default_disk_format().clusters ? default_disk_format().mformat_size : 0;
  return true;
}

bool read_image_format(const char* path, DiskFormat& format) {
  unsigned char boot[64];
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  const bool read = std::fread(boot, 1, sizeof boot, f) == sizeof boot;
  std::fclose(f);
  if (!read) return false;
  const std::uint32_t sector = u16_at(boot + 11);
  const std::uint32_t per_cluster = boot[13];
  const std::uint32_t reserved = u16_at(boot + 14);
  const std::uint32_t fats = boot[16];
  const std::uint32_t root = u16_at(boot + 17);
  std::uint32_t total = u16_at(boot + 19);
  if (total == 0) total = boot[32] | boot[33] << 8 | boot[34] << 16 | static_cast<std::uint32_t>(boot[35]) << 24;
  const std::uint32_t per_fat = u16_at(boot + 22);
  if ((sector != 512 && sector != 1024 && sector != 2048 && sector != 4096) || per_cluster == 0 ||
      (per_cluster & (per_cluster - 1)) != 0 || fats == 0 || fats > 2) {
    return false;
  }
  const std::uint64_t used = std::uint64_t{reserved} + std::uint64_t{fats} * per_fat + (root * 32 + sector - 1) / sector;
  if (used >= total) return false;
  format.clusters = static_cast<std::uint32_t>((total - used) / per_cluster);
  format.cluster_size = sector * per_cluster;
  format.root_entries = root;
  format.mformat_size = 0;
  return true;
}

std::uint32_t root_slots_for(const std::string& name) {
  std::string base, extension;
  if (split_short(name, false, base, extension) && one_case(base) && one_case(extension)) return 1;
  // Counted by bytes: a character beyond ASCII is never fewer bytes than UTF-16 units.
  return 1 + static_cast<std::uint32_t>((name.size() + LONG_NAME_CHARS_PER_SLOT - 1) / LONG_NAME_CHARS_PER_SLOT);
}

std::uint64_t clusters_for(std::uint64_t size, const DiskFormat& format) {
  return (size + format.cluster_size - 1) / format.cluster_size;
}

bool is_short_name(const std::string& name) {
  std::string base, extension;
  return split_short(name, true, base, extension);
}
