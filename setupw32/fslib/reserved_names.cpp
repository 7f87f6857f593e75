#include "reserved_names.h"

#include <cstddef>

#include "fslib/text.h"

namespace {

constexpr const char* DEVICE_NAMES[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",
                                        "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
                                        "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};

// The longest device name, and room for one more character, so that a longer base is no device.
constexpr std::size_t BASE_SIZE = 9;

} // namespace

const char* refused_file_name(const char* name) {
  const char* file = name + name_offset(name);
  if (equal_nocase(file, USER_MODS_SAVED_NAME)) return REASON_USER_MODS_COPY;
  // The system takes the part before the first dot for the device, whatever follows it.
  char base[BASE_SIZE];
  std::size_t n = 0;
  while (file[n] != '\0' && file[n] != '.' && n < sizeof base - 1) {
    base[n] = file[n];
    ++n;
  }
  if (file[n] != '\0' && file[n] != '.') return nullptr;
  base[n] = '\0';
  for (const char* device : DEVICE_NAMES) {
    if (equal_nocase(base, device)) return REASON_DEVICE_NAME;
  }
  return nullptr;
}
