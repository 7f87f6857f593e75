// CRC-32 as zip and most archive formats compute it (reflected polynomial 0xEDB88320, register
// started at all ones and inverted at the end), so that a file's value can be checked with the
// tools people already have.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of count bytes following those whose CRC is crc (0 for none): crc32_update(0, a+b) equals
// crc32_update(crc32_update(0, a), b).
std::uint32_t crc32_update(std::uint32_t crc, const void* bytes, std::size_t count);

// What a file's bytes must come to, as a checksum list records it.
struct FileSum {
  std::uint32_t size;
  std::uint32_t crc;
};
