// What the work itself costs, without the dictionary: the floor under tpk's speed on this
// machine, to hold its figures against (tools/bench/bench.sh).
//   tarn_bench_bounds decode PACKAGE OUTPUT-BYTES OUT
//     reads the package's code stream in the blocks the decoder reads, takes every code of the
//     package's width limit out of it with one 4-byte load, and writes OUTPUT-BYTES to OUT, spread
//     over the codes (one 8-byte store a code at the string's average length): the decoder's input
//     and output with no string looked up.
//   tarn_bench_bounds encode WIDTH INPUT [crc]
//     reads INPUT in the blocks tpk create reads and makes one load a byte, each at an address
//     that depends on the one before, from a table the size of the encoder's at WIDTH; with crc
//     also the CRC-32 of every block, which tpk create takes for each member.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fslib/crc32.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: tarn_bench_bounds decode PACKAGE OUTPUT-BYTES OUT | encode WIDTH INPUT [crc]\n");
  return 2;
}

int decode_bound(const char* package, std::uint64_t output_bytes, const char* out_path) {
  std::FILE* in = std::fopen(package, "rb");
  std::FILE* out = std::fopen(out_path, "wb");
  if (in == nullptr || out == nullptr) return 1;
  std::uint8_t header[9];
  if (std::fread(header, 1, 9, in) != 9) return 1;
  const int width = header[2] & 0x1F;
  const std::uint32_t directory = header[5] | header[6] << 8 | header[7] << 16 | std::uint32_t{header[8]} << 24;
  const std::uint64_t stream = directory - 9;
  const std::uint64_t codes = stream * 8 / width;
  // The output position advances by the average string length a code, in 1/65536 bytes.
  const std::uint64_t step = (output_bytes << 16) / (codes == 0 ? 1 : codes);
  constexpr std::size_t BLOCK = 65536;
  std::vector<std::uint8_t> block(BLOCK + 8);
  std::vector<std::uint8_t> output(BLOCK + 64);
  const std::uint32_t mask = (1u << width) - 1;
  std::uint64_t position = 0; // in output, times 65536
  std::uint64_t written = 0;
  std::uint32_t sum = 0;
  std::uint64_t carry_bits = 0; // bit offset of the next code within the next block
  for (std::uint64_t left = stream; left > 0;) {
    const std::size_t want = left < BLOCK ? static_cast<std::size_t>(left) : BLOCK;
    if (std::fread(block.data(), 1, want, in) != want) return 1;
    left -= want;
    const std::uint64_t bits = std::uint64_t{want} * 8;
    std::uint64_t bit = carry_bits;
    for (; bit + width <= bits; bit += width) {
      std::uint32_t word;
      std::memcpy(&word, block.data() + (bit >> 3), 4);
      const std::uint32_t code = (word >> (bit & 7)) & mask;
      sum += code;
      const std::uint64_t code64 = code * 0x0101010101010101ull;
      std::memcpy(output.data() + (position >> 16), &code64, 8);
      position += step;
      if ((position >> 16) >= BLOCK) {
        if (std::fwrite(output.data(), 1, BLOCK, out) != BLOCK) return 1;
        written += BLOCK;
        std::memcpy(output.data(), output.data() + BLOCK, 64);
        position -= std::uint64_t{BLOCK} << 16;
      }
    }
    carry_bits = bit >= bits ? bit - bits : 0; // a code across blocks is dropped: a bound, not a decoder
  }
  const std::uint64_t rest = output_bytes > written ? output_bytes - written : 0;
  for (std::uint64_t r = rest; r > 0;) {
    const std::size_t n = r < BLOCK ? static_cast<std::size_t>(r) : BLOCK;
    if (std::fwrite(output.data(), 1, n, out) != n) return 1;
    r -= n;
  }
  std::fclose(in);
  if (std::fclose(out) != 0) return 1;
  std::fprintf(stderr, "%u\n", sum); // so that no code goes unread
  return 0;
}

// The encoder's table size at each width (tools/tpk/packages/lzw_encoder.cpp's hash_bits_for).
int hash_bits_for(int width) { return width <= 10 ? width + 5 : width == 11 ? 15 : width <= 15 ? 16 : 17; }

int encode_bound(int width, const char* input, bool crc) {
  std::FILE* in = std::fopen(input, "rb");
  if (in == nullptr) return 1;
  const int hash_bits = hash_bits_for(width);
  const std::uint32_t homes = 1u << hash_bits;
  std::vector<std::uint32_t> table(homes + 256);
  std::uint32_t seed = 1;
  for (std::uint32_t& slot : table) {
    seed = seed * 1103515245u + 12345u;
    slot = seed;
  }
  constexpr std::size_t BLOCK = 64 * 1024;
  std::vector<std::uint8_t> buffer(BLOCK);
  const int shift = 32 - hash_bits;
  std::uint32_t slot = 0;
  std::uint32_t sum = 0;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, BLOCK, in);
    if (got == 0) break;
    if (crc) sum = crc32_update(sum, buffer.data(), got);
    // The encoder's probe: the next home is the slot's base plus the byte.
    for (std::size_t i = 0; i < got; ++i) slot = table[(slot >> shift) + buffer[i]];
  }
  std::fclose(in);
  std::fprintf(stderr, "%u %u\n", slot, sum);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "decode") == 0)
    return decode_bound(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);
  if ((argc == 4 || (argc == 5 && std::strcmp(argv[4], "crc") == 0)) && std::strcmp(argv[1], "encode") == 0) {
    const int width = std::atoi(argv[2]);
    if (width < 9 || width > 16) return usage();
    return encode_bound(width, argv[3], argc == 5);
  }
  return usage();
}
