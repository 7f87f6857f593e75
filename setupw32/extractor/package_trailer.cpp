#include "package_trailer.h"

#include <cstring>

#include "fslib/crc32.h"

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Adds the next count bytes of f to crc. Returns false when the file ends first.
bool crc_of_next(std::FILE* f, std::uint32_t count, std::uint32_t& crc) {
  std::uint8_t block[1024];
  while (count > 0) {
    const std::uint32_t want = count < sizeof block ? count : static_cast<std::uint32_t>(sizeof block);
    if (std::fread(block, 1, want, f) != want) return false;
    crc = crc32_update(crc, block, want);
    count -= want;
  }
  return true;
}

} // namespace

TrailerState find_package_trailer(std::FILE* package, const PackageHeader& header, PackageTrailer& trailer) {
  std::uint8_t head[PACKAGE_HEADER_SIZE];
  if (std::fseek(package, 0, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, package) != sizeof head)
    return TrailerState::none;
  std::uint32_t crc = crc32_update(0, head, sizeof head);
  if (std::fseek(package, static_cast<long>(header.directory_offset), SEEK_SET) != 0) return TrailerState::none;
  for (std::uint32_t i = 0; i < header.member_count; ++i) {
    if (!crc_of_next(package, MEMBER_ENTRY_FIXED_SIZE, crc)) return TrailerState::none;
    for (std::size_t n = 0;; ++n) {
      const int c = std::fgetc(package);
      if (c == EOF || n == PACKAGE_NAME_SIZE) return TrailerState::none;
      const std::uint8_t byte = static_cast<std::uint8_t>(c);
      crc = crc32_update(crc, &byte, 1);
      if (c == 0) break;
    }
  }
  const long offset = std::ftell(package);
  std::uint8_t trailer_head[TRAILER_HEAD_SIZE];
  if (offset < 0 || std::fread(trailer_head, 1, sizeof trailer_head, package) != sizeof trailer_head ||
      std::memcmp(trailer_head, TRAILER_SIGNATURE, sizeof TRAILER_SIGNATURE) != 0) {
    // A signature cut short is no trailer either: nothing can tell it from a file that goes on.
    return TrailerState::none;
  }
  if (trailer_head[4] != TRAILER_VERSION) return TrailerState::none;
  trailer.offset = static_cast<std::uint32_t>(offset);
  trailer.member_count = static_cast<std::uint16_t>(trailer_head[5] | trailer_head[6] << 8);
  if (trailer.member_count != header.member_count) return TrailerState::damaged;
  crc = crc32_update(crc, trailer_head, sizeof trailer_head);
  if (!crc_of_next(package, 4 * std::uint32_t{trailer.member_count}, crc)) return TrailerState::damaged;
  std::uint8_t sums[8];
  if (std::fread(sums, 1, sizeof sums, package) != sizeof sums || le32(sums) != crc) return TrailerState::damaged;
  trailer.package_crc = le32(sums + 4);
  return TrailerState::valid;
}

int read_member_crc(std::FILE* package, const PackageTrailer& trailer, std::uint32_t index, std::uint32_t& crc) {
  std::uint8_t bytes[4];
  const long at = static_cast<long>(trailer.offset + TRAILER_HEAD_SIZE + 4 * index);
  if (index >= trailer.member_count || std::fseek(package, at, SEEK_SET) != 0 ||
      std::fread(bytes, 1, sizeof bytes, package) != sizeof bytes)
    return 1;
  crc = le32(bytes);
  return 0;
}

int check_package_crc(std::FILE* package, const PackageTrailer& trailer) {
  std::uint32_t crc = 0;
  const std::uint32_t covered = trailer.offset + trailer_size(trailer.member_count) - 4;
  if (std::fseek(package, 0, SEEK_SET) != 0 || !crc_of_next(package, covered, crc)) return 1;
  return crc == trailer.package_crc ? 0 : 1;
}
