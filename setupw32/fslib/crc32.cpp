#include "crc32.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARN_CRC32_CARRYLESS 1
#endif

namespace {

constexpr std::uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;

// Eight tables of 256 entries, eight bytes a step: the check runs beside the decoder, which must
// not slow down for it. Built at the first call rather than stored, so that the installer's file
// on disk 1 does not grow by the tables' 8 KiB.
std::uint32_t tables[8][256];
// x to the power 2^k modulo the polynomial, in the reflected order of the register: the lengths by
// which a lane's CRC is moved when the lanes are joined.
std::uint32_t x_to_2k[32];
bool tables_built = false;

// a times b modulo the polynomial, both reflected (bit 31 is x^0).
std::uint32_t multiply_mod(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ CRC32_POLYNOMIAL : b >> 1;
  }
  return product;
}

void build_tables() {
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ CRC32_POLYNOMIAL : c >> 1;
    tables[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i) {
    for (int t = 1; t < 8; ++t) tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
  }
  std::uint32_t power = 1u << 30; // x^1
  for (std::uint32_t& entry : x_to_2k) {
    entry = power;
    power = multiply_mod(power, power);
  }
  tables_built = true;
}

// x^(8 * bytes) modulo the polynomial: what moves a CRC past that many bytes of zeros.
std::uint32_t x_to_bytes(std::uint32_t bytes) {
  std::uint32_t result = 1u << 31; // x^0
  for (int k = 3; bytes != 0; bytes >>= 1, ++k) {
    if ((bytes & 1) != 0) result = multiply_mod(x_to_2k[k], result);
  }
  return result;
}

inline std::uint32_t load_le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// One eight-byte step of the register c (not inverted) over p.
inline std::uint32_t step8(std::uint32_t c, const std::uint8_t* p) {
  const std::uint32_t low = c ^ load_le32(p);
  const std::uint32_t high = load_le32(p + 4);
  return tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^ tables[4][low >> 24] ^
         tables[3][high & 0xFF] ^ tables[2][(high >> 8) & 0xFF] ^ tables[1][(high >> 16) & 0xFF] ^
         tables[0][high >> 24];
}

// Below this a block is taken in one lane: joining lanes costs a few hundred operations.
constexpr std::size_t LANES_FROM = 4096;
constexpr int LANES = 8;

#if TARN_CRC32_CARRYLESS
// Where the processor multiplies without carries (x86-64 tpk on nearly every machine), the CRC of
// a long block is folded 64 bytes a step, several times faster than the tables: the check then
// costs the decoder little. The installer's 32-bit build keeps to the tables. Takes the register
// (not inverted) and count, at least 64 and a multiple of 16; returns the register.
// x moved on by 16 bytes (by the constants k) and folded into next.
__attribute__((target("pclmul,sse2"))) inline __m128i fold16(__m128i x, __m128i next, __m128i k) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), next), low);
}

__attribute__((target("pclmul,sse2"))) std::uint32_t fold_carryless(std::uint32_t c, const std::uint8_t* p,
                                                                     std::size_t count) {
  // x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32) and x^64 modulo the polynomial, reflected
  // and shifted left once; then the polynomial and its Barrett constant.
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(c)));
  p += 64;
  count -= 64;
  for (; count >= 64; p += 64, count -= 64) {
    const __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
    const __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
    const __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
    const __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k1k2, 0x11), x5);
    x2 = _mm_xor_si128(_mm_clmulepi64_si128(x2, k1k2, 0x11), x6);
    x3 = _mm_xor_si128(_mm_clmulepi64_si128(x3, k1k2, 0x11), x7);
    x4 = _mm_xor_si128(_mm_clmulepi64_si128(x4, k1k2, 0x11), x8);
    x1 = _mm_xor_si128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    x2 = _mm_xor_si128(x2, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    x3 = _mm_xor_si128(x3, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
    x4 = _mm_xor_si128(x4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
  }
  // The four into one, then 16 bytes a step.
  x1 = fold16(x1, x2, k3k4);
  x1 = fold16(x1, x3, k3k4);
  x1 = fold16(x1, x4, k3k4);
  for (; count >= 16; p += 16, count -= 16)
    x1 = fold16(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k3k4);
  // 128 bits to 64, then Barrett's reduction to 32.
  x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), x2);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, low32), poly, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

bool carryless_checked = false;
bool carryless = false;
#endif

} // namespace

std::uint32_t crc32_update(std::uint32_t crc, const void* bytes, std::size_t count) {
  if (!tables_built) build_tables();
  const std::uint8_t* p = static_cast<const std::uint8_t*>(bytes);
  // A lane's length must stay within 32 bits and the table of powers: more is taken in parts.
  constexpr std::size_t PART = std::size_t{1} << 30;
  for (; count > PART; count -= PART, p += PART) crc = crc32_update(crc, p, PART);
  std::uint32_t c = ~crc;
#if TARN_CRC32_CARRYLESS
  if (!carryless_checked) {
    carryless = __builtin_cpu_supports("pclmul") != 0;
    carryless_checked = true;
  }
  if (carryless && count >= 64) {
    const std::size_t folded = count & ~std::size_t{15};
    c = fold_carryless(c, p, folded);
    p += folded;
    count -= folded;
  }
#endif
  if (count >= LANES_FROM) {
    // Eight lanes of one eighth each, stepped together: a step waits on the one before it in its
    // own lane only, so the lanes run at once (four lanes took 1.6 times as long, one lane 2.9 times).
    // Each later lane starts as a CRC of nothing and is moved past the lanes after it when they are
    // joined.
    const std::size_t lane = (count / LANES) & ~std::size_t{7};
    // Written out: as an array the lanes left their registers and took 1.6 times as long.
    std::uint32_t l1 = 0xFFFFFFFFu, l2 = 0xFFFFFFFFu, l3 = 0xFFFFFFFFu, l4 = 0xFFFFFFFFu;
    std::uint32_t l5 = 0xFFFFFFFFu, l6 = 0xFFFFFFFFu, l7 = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < lane; i += 8) {
      const std::uint8_t* q = p + i;
      c = step8(c, q);
      l1 = step8(l1, q + lane);
      l2 = step8(l2, q + 2 * lane);
      l3 = step8(l3, q + 3 * lane);
      l4 = step8(l4, q + 4 * lane);
      l5 = step8(l5, q + 5 * lane);
      l6 = step8(l6, q + 6 * lane);
      l7 = step8(l7, q + 7 * lane);
    }
    const std::uint32_t move = x_to_bytes(static_cast<std::uint32_t>(lane));
    // Joined as finished CRCs: CRC(a b) = CRC(a) moved past b, xor CRC(b).
    std::uint32_t joined = ~c;
    const std::uint32_t later[] = {l1, l2, l3, l4, l5, l6, l7};
    for (const std::uint32_t next : later) joined = multiply_mod(move, joined) ^ ~next;
    c = ~joined;
    p += LANES * lane;
    count -= LANES * lane;
  }
  for (; count >= 8; count -= 8, p += 8) c = step8(c, p);
  for (; count > 0; --count, ++p) c = (c >> 8) ^ tables[0][(c ^ *p) & 0xFF];
  return ~c;
}

std::uint32_t crc32_combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint32_t length_b) {
  if (!tables_built) build_tables();
  // Moving a finished CRC past length_b zero bytes and adding b's is the CRC of both.
  return multiply_mod(x_to_bytes(length_b), crc_a) ^ crc_b;
}
