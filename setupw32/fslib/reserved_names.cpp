#include "reserved_names.h"

#include <cstddef>
#include <cstring>

#include "fslib/text.h"

namespace {

constexpr const char* DEVICE_NAMES[] = {"CON",  "PRN",  "AUX",  "NUL",    "COM1",    "COM2",  "COM3", "COM4", "COM5",
                                        "COM6", "COM7", "COM8", "COM9",   "LPT1",    "LPT2",  "LPT3", "LPT4", "LPT5",
                                        "LPT6", "LPT7", "LPT8", "LPT9",   "CONIN$",  "CONOUT$", "CLOCK$"};

// Room for the longest device name.
constexpr std::size_t BASE_SIZE = 8;

// By NameRefusal.
constexpr const char* REFUSAL_TEXTS[] = {
    "",
    "would be written outside the destination",
    "names a device, not a file",
    "is the name of the installation's own copy of the user's tusrmods.e",
    "holds a character Windows refuses in a file name",
    "ends in a dot or a blank, which Windows drops",
    "is the name of one of the set's own programs (install.exe, setupw32.exe)",
    "is a name of the disks' checksum lists (tpksums.1, tpksums.2, ...)",
};
static_assert(sizeof REFUSAL_TEXTS / sizeof REFUSAL_TEXTS[0] == static_cast<std::size_t>(NameRefusal::disk_sums_name) + 1,
              "a text for every refusal");

bool leaves_destination(const char* name) {
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name[0] != '\0' && name[1] == ':') return true;
  const char* part = name;
  for (const char* c = name;; ++c) {
    if (*c == '/' || *c == '\\' || *c == '\0') {
      if (c - part == 2 && part[0] == '.' && part[1] == '.') return true;
      if (*c == '\0') return false;
      part = c + 1;
    }
  }
}

bool is_device(const char* file) {
  // The system takes the part before the first dot for the device, its trailing blanks dropped,
  // whatever follows it: "aux .txt" is the device.
  std::size_t n = 0;
  while (file[n] != '\0' && file[n] != '.') ++n;
  while (n > 0 && file[n - 1] == ' ') --n;
  if (n >= BASE_SIZE) return false;
  char base[BASE_SIZE];
  for (std::size_t i = 0; i < n; ++i) base[i] = file[i];
  base[n] = '\0';
  for (const char* device : DEVICE_NAMES) {
    if (equal_nocase(base, device)) return true;
  }
  return false;
}

// The name of the installation's own copy of the user's tusrmods.e, also with trailing dots and
// blanks, which Windows drops: "tusrmods.$$$ " is written as that file.
bool is_user_mods_copy(const char* file) {
  std::size_t n = std::strlen(file);
  while (n > 0 && (file[n - 1] == '.' || file[n - 1] == ' ')) --n;
  if (n != std::strlen(USER_MODS_SAVED_NAME)) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (upper_ascii(file[i]) != upper_ascii(USER_MODS_SAVED_NAME[i])) return false;
  }
  return true;
}

bool has_forbidden_character(const char* file) {
  for (const char* c = file; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || std::strchr(WINDOWS_FORBIDDEN_CHARACTERS, *c) != nullptr) return true;
  }
  return false;
}

// Any name that begins as the lists' names do, so that no list can be mistaken for another file.
bool is_disk_sums_name(const char* file) {
  const std::size_t n = static_cast<std::size_t>(std::strchr(DISK_SUMS_NAME_FORMAT, '%') - DISK_SUMS_NAME_FORMAT);
  for (std::size_t i = 0; i < n; ++i) {
    if (upper_ascii(file[i]) != upper_ascii(DISK_SUMS_NAME_FORMAT[i])) return false;
  }
  return true;
}

} // namespace

NameRefusal name_refusal(const char* name, unsigned checks) {
  const char* file = name + name_offset(name);
  const char last = last_char(file);
  if ((checks & NAME_LEAVES_DESTINATION) != 0 && leaves_destination(name)) return NameRefusal::leaves_destination;
  if ((checks & NAME_DEVICE) != 0 && is_device(file)) return NameRefusal::device;
  if ((checks & NAME_USER_MODS_COPY) != 0 && is_user_mods_copy(file)) return NameRefusal::user_mods_copy;
  if ((checks & NAME_FORBIDDEN_CHARACTER) != 0 && has_forbidden_character(file)) return NameRefusal::forbidden_character;
  if ((checks & NAME_TRAILING_DOT_OR_BLANK) != 0 && file[0] != '\0' && (last == '.' || last == ' '))
    return NameRefusal::trailing_dot_or_blank;
  if ((checks & NAME_SET_PROGRAM) != 0 && (equal_nocase(file, LAUNCHER_PROGRAM) || equal_nocase(file, INSTALLER_PROGRAM)))
    return NameRefusal::set_program;
  if ((checks & NAME_DISK_SUMS) != 0 && is_disk_sums_name(file)) return NameRefusal::disk_sums_name;
  return NameRefusal::none;
}

const char* name_refusal_text(NameRefusal refusal) { return REFUSAL_TEXTS[static_cast<int>(refusal)]; }
