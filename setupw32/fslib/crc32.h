// CRC-32 as zip and most archive formats compute it (reflected polynomial 0xEDB88320, register
// started at all ones and inverted at the end), so that a file's value can be checked with the
// tools people already have.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of count bytes following those whose CRC is crc (0 for none): crc32_update(0, a+b) equals
// crc32_update(crc32_update(0, a), b).
std::uint32_t crc32_update(std::uint32_t crc, const void* bytes, std::size_t count);

// The CRC of a followed by b from the CRCs of each and the length of b: crc32_combine(
// crc32_update(0, a), crc32_update(0, b), length of b) equals crc32_update(0, a+b). A writer can
// take the CRC of its bytes as it writes them, and put a header written last in front.
std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint32_t length_b);

// What a file's bytes must come to, as a checksum list records it.
struct FileSum {
  std::uint32_t size;
  std::uint32_t crc;
};
