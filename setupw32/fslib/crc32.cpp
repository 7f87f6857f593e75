#include "crc32.h"


namespace {

constexpr std::uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;

// Eight tables of 256 entries, eight bytes a step: the check runs beside the decoder, which must
// not slow down for it. Built at the first call rather than stored, so that the installer's file
// on disk 1 does not grow by the tables' 8 KiB.
std::uint32_t tables[8][256];
bool tables_built = false;

void build_tables() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ CRC32_POLYNOMIAL : c >> 1;
    tables[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (int t = 1; t < 8; ++t) tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
  }
  tables_built = true;
}

std::uint32_t load_le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

} // namespace

std::uint32_t crc32_update(std::uint32_t crc, const void* bytes, std::size_t count) {
  if (!tables_built) build_tables();
  const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
  std::uint32_t c = ~crc;
  for (; count >= 8; count -= 8, p += 8) {
    const std::uint32_t low = c ^ load_le32(p);
    const std::uint32_t high = load_le32(p + 4);
    c = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^ tables[4][low >> 24] ^
        tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^ tables[1][(high >> 16) & 0xFF] ^
        tables[0][high >> 24];
  }
  for (; count > 0; --count, ++p) c = (c >> 8) ^ tables[0][(c ^ *p) & 0xFF];
  return ~c;
}
