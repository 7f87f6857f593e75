#include "reserved_names.h"

#include <cstddef>

#include "fslib/text.h"

namespace {

constexpr const char* DEVICE_NAMES[] = {"CON",  "PRN",  "AUX",  "NUL",    "COM1",    "COM2",  "COM3", "COM4", "COM5",
                                        "COM6", "COM7", "COM8", "COM9",   "LPT1",    "LPT2",  "LPT3", "LPT4", "LPT5",
                                        "LPT6", "LPT7", "LPT8", "LPT9",   "CONIN$",  "CONOUT$", "CLOCK$"};

// Room for the longest device name.
constexpr std::size_t BASE_SIZE = 8;

} // namespace

const char* refused_file_name(const char* name) {
  const char* file = name + name_offset(name);
  if (equal_nocase(file, USER_MODS_SAVED_NAME)) return REASON_USER_MODS_COPY;
  // The system takes the part before the first dot for the device, its trailing blanks dropped,
  // whatever follows it: "aux .txt" is the device.
  std::size_t n = 0;
  while (file[n] != '\0' && file[n] != '.') ++n;
  while (n > 0 && file[n - 1] == ' ') --n;
  if (n >= BASE_SIZE) return nullptr;
  char base[BASE_SIZE];
  for (std::size_t i = 0; i < n; ++i) base[i] = file[i];
  base[n] = '\0';
  for (const char* device : DEVICE_NAMES) {
    if (equal_nocase(base, device)) return REASON_DEVICE_NAME;
  }
  return nullptr;
}
