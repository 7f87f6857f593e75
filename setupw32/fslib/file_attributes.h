// File attributes: the bits, with the system's values, and setting them on a file.
#pragma once

#include <cstdint>

#include "errors.h"

// File attribute bits, with the system's values.
constexpr std::uint32_t FS_ATTR_READONLY = 0x01;
constexpr std::uint32_t FS_ATTR_HIDDEN = 0x02;
constexpr std::uint32_t FS_ATTR_SYSTEM = 0x04;
constexpr std::uint32_t FS_ATTR_DIRECTORY = 0x10;
constexpr std::uint32_t FS_ATTR_ARCHIVE = 0x20;

// Sets the attribute word as given. Returns 0 or an FsError (FS_WRITE_FAILED by default).
FsError fs_set_attributes(const char* path, std::uint32_t attributes);
