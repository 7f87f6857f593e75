#include "lzw_encoder.h"

#include <cstring>
#include <new>

#include "extractor/lzw_decoder.h"

namespace {

// Every input byte looks a slot up, so the table trades probes against cache: four times as many
// slots as the dictionary has entries while that stays small, twice as many for the widest ones.
constexpr int hash_bits_for(int width) { return width <= 14 ? width + 2 : width + 1; }

// A string is its prefix code and its last byte, t = (prefix << 8 | byte) + 1, and its key is
// t * HASH_FACTOR (never 0, and distinct for distinct strings since the factor is odd); the top
// bits of the key pick the slot. The key splits into prefix * (HASH_FACTOR << 8) and a term of the
// byte alone, so a slot keeps its code in that premultiplied form: looking the next byte up then
// takes an addition after a hit instead of a multiplication, which is what the loop waits on.
constexpr std::uint32_t HASH_FACTOR = 0x9E3779B1u;
constexpr std::uint32_t CODE_FACTOR = HASH_FACTOR << 8;

constexpr std::uint32_t inverse_of(std::uint32_t odd) {
  std::uint32_t x = odd; // Newton's step doubles the correct low bits: 3, 6, 12, 24, 48
  for (int i = 0; i < 4; ++i) x *= 2 - odd * x;
  return x;
}
constexpr std::uint32_t HASH_FACTOR_INVERSE = inverse_of(HASH_FACTOR);
static_assert(HASH_FACTOR * HASH_FACTOR_INVERSE == 1, "the hash factor must be invertible");

inline std::uint32_t premultiplied(std::uint32_t code) { return code * CODE_FACTOR; }
inline std::uint32_t code_of(std::uint32_t premultiplied_code) { return (premultiplied_code * HASH_FACTOR_INVERSE) >> 8; }
inline std::uint32_t byte_term(std::uint32_t byte) { return (byte + 1) * HASH_FACTOR; }

// A slot keeps the string's key and its code side by side: a hit, the common case, then costs one
// cache line instead of two.
struct Slot {
  std::uint32_t key;      // the string's key, 0 when empty
  std::uint32_t code_mul; // its code, premultiplied
};

constexpr std::uint64_t CHECK_GAP = 10000; // input bytes between two looks at the ratio once full
constexpr std::size_t OUT_BUFFER_SIZE = 65536;
constexpr std::size_t OUT_SLACK = 64; // room for a code's whole-word store and a chunk's padding

constexpr std::uint32_t width_mask(int width) { return (std::uint32_t{1} << width) - 1; }
constexpr std::uint32_t dictionary_limit_for(int width) {
  return width == LZW_MAX_WIDTH ? LZW_MAX_WIDTH_CODES : std::uint32_t{1} << width;
}

} // namespace

struct LzwEncoder {
  int width_limit;                 // 9 to 16
  std::uint32_t dictionary_limit;  // 65520 at 16 bits, else 2 to the power width_limit
  int code_width;                  // width the decoder reads the next code with
  std::uint32_t width_max_code;    // as the decoder keeps it
  // The decoder's next_code when it reads the next code, less one before the very first code
  // (which assigns no entry): that way every code counts one, and the widths come out the same.
  std::uint32_t decoder_next;
  std::uint32_t next_free;         // the encoder's next dictionary entry
  bool have_current;               // a string is being matched
  std::uint32_t current;           // its code
  std::uint32_t current_length;    // its length, at most the decoder's stack
  int hash_bits;                   // the table has 2 to the power hash_bits slots
  Slot* slots;                     // 2 to the power hash_bits of them
  std::uint64_t bit_buffer;        // bits not yet written, LSB first, fewer than 8
  int bit_count;
  int group_codes;                 // codes in the current chunk, 0 to 7
  std::uint8_t* out;               // OUT_BUFFER_SIZE + OUT_SLACK bytes
  std::size_t out_used;
  std::uint64_t bytes_flushed;
  std::uint64_t in_count;          // input bytes taken
  std::uint64_t checkpoint;        // in_count at which the ratio is looked at next
  std::uint64_t ratio;             // best ratio since the last CLEAR: input per output byte * 256
  std::uint32_t clears;
  CodeOutput* sink;
};

namespace {

void flush_out(LzwEncoder& e) {
  if (e.out_used > 0) e.sink->write(e.out, e.out_used);
  e.bytes_flushed += e.out_used;
  e.out_used = 0;
}

// The code writer's state while a loop runs; put back into the encoder around the rare events.
struct Writer {
  std::uint64_t bit_buffer;
  int bit_count;
  int group_codes;
  std::uint8_t* at;
  int code_width;
  std::uint32_t width_max_code;
  std::uint32_t decoder_next;

  explicit Writer(const LzwEncoder& e)
      : bit_buffer(e.bit_buffer), bit_count(e.bit_count), group_codes(e.group_codes), at(e.out + e.out_used),
        code_width(e.code_width), width_max_code(e.width_max_code), decoder_next(e.decoder_next) {}

  void store(LzwEncoder& e) const {
    e.bit_buffer = bit_buffer;
    e.bit_count = bit_count;
    e.group_codes = group_codes;
    e.out_used = static_cast<std::size_t>(at - e.out);
    e.code_width = code_width;
    e.width_max_code = width_max_code;
    e.decoder_next = decoder_next;
  }

  void put_bits(std::uint32_t code) {
    bit_buffer |= std::uint64_t{code} << bit_count;
    bit_count += code_width;
    // A whole word is stored and the pointer moves on by the complete bytes in it.
    std::memcpy(at, &bit_buffer, sizeof bit_buffer);
    const int bytes = bit_count >> 3;
    at += bytes;
    bit_buffer >>= bytes * 8;
    bit_count &= 7;
    group_codes = (group_codes + 1) & 7; // eight codes fill a chunk of code_width bytes exactly
  }

  // The decoder drops the rest of its chunk when the width grows and after CLEAR: fill it out.
  void pad_chunk() {
    if (group_codes == 0) return;
    const int written = (group_codes * code_width + 7) / 8;
    if (bit_count > 0) *at++ = static_cast<std::uint8_t>(bit_buffer);
    for (int i = written; i < code_width; ++i) *at++ = 0;
    bit_buffer = 0;
    bit_count = 0;
    group_codes = 0;
  }

  void grow_if_due(std::uint32_t width_limit, std::uint32_t dictionary_limit) {
    if (decoder_next <= width_max_code) return;
    pad_chunk();
    ++code_width;
    width_max_code = static_cast<std::uint32_t>(code_width) == width_limit ? dictionary_limit : width_mask(code_width);
  }
};

void clear_dictionary(LzwEncoder& e) {
  std::memset(e.slots, 0, (std::size_t{1} << e.hash_bits) * sizeof e.slots[0]);
  e.next_free = LZW_CLEAR_CODE + 1;
}

void emit_clear(LzwEncoder& e) {
  Writer w(e);
  w.grow_if_due(static_cast<std::uint32_t>(e.width_limit), e.dictionary_limit);
  w.put_bits(LZW_CLEAR_CODE);
  w.pad_chunk();
  w.code_width = LZW_INITIAL_WIDTH;
  w.width_max_code = width_mask(LZW_INITIAL_WIDTH);
  // The decoder's next code assigns entry 256, as after any CLEAR.
  w.decoder_next = LZW_CLEAR_CODE;
  w.store(e);
  clear_dictionary(e);
  ++e.clears;
  if (e.out_used > OUT_BUFFER_SIZE) flush_out(e);
}

// Once the dictionary is full, a falling ratio means its strings no longer fit the data.
void check_ratio(LzwEncoder& e) {
  e.checkpoint = e.in_count + CHECK_GAP;
  const std::uint64_t bytes = e.bytes_flushed + e.out_used + static_cast<std::uint64_t>((e.bit_count + 7) / 8);
  const std::uint64_t ratio = bytes == 0 ? 0 : (e.in_count << 8) / bytes;
  if (ratio > e.ratio) {
    e.ratio = ratio;
  } else {
    e.ratio = 0;
    emit_clear(e);
  }
}

} // namespace

LzwEncoder* lzw_encoder_create(int width_limit, CodeOutput& out) {
  LzwEncoder* e = new (std::nothrow) LzwEncoder;
  if (e == nullptr) return nullptr;
  e->hash_bits = hash_bits_for(width_limit);
  const std::size_t slots = std::size_t{1} << e->hash_bits;
  e->slots = new (std::nothrow) Slot[slots];
  e->out = new (std::nothrow) std::uint8_t[OUT_BUFFER_SIZE + OUT_SLACK];
  if (e->slots == nullptr || e->out == nullptr) {
    lzw_encoder_destroy(e);
    return nullptr;
  }
  e->width_limit = width_limit;
  e->dictionary_limit = dictionary_limit_for(width_limit);
  e->code_width = LZW_INITIAL_WIDTH;
  e->width_max_code = width_mask(LZW_INITIAL_WIDTH);
  e->decoder_next = LZW_CLEAR_CODE;
  e->have_current = false;
  e->current = 0;
  e->current_length = 0;
  e->bit_buffer = 0;
  e->bit_count = 0;
  e->group_codes = 0;
  e->out_used = 0;
  e->bytes_flushed = 0;
  e->in_count = 0;
  e->checkpoint = CHECK_GAP;
  e->ratio = 0;
  e->clears = 0;
  e->sink = &out;
  clear_dictionary(*e);
  return e;
}

namespace {

// One loop per width: the table's size and the dictionary's limit become constants, which leaves
// the registers to the loop's state instead of spilling it on every string.
template <int WIDTH_LIMIT>
void put_bytes(LzwEncoder& e, const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  if (!e.have_current) {
    e.have_current = true;
    e.current = bytes[i++];
    e.current_length = 1;
  }
  // The loop keeps its state in locals, since the output bytes it stores could alias any field;
  // in_count is base + i + 1 for byte i.
  const std::uint64_t base = e.in_count;
  std::uint32_t current_mul = premultiplied(e.current);
  std::uint32_t length = e.current_length;
  std::uint32_t next_free = e.next_free;
  Slot* const slots = e.slots;
  constexpr int hash_bits = hash_bits_for(WIDTH_LIMIT);
  constexpr std::uint32_t slot_mask = (std::uint32_t{1} << hash_bits) - 1;
  constexpr std::uint32_t dictionary_limit = dictionary_limit_for(WIDTH_LIMIT);
  constexpr std::uint32_t width_limit = WIDTH_LIMIT;
  // A string is at most one byte longer than the entries made since CLEAR; only where the
  // dictionary can outgrow the decoder's stack does the loop need to count its length.
  constexpr bool bounded_by_stack = dictionary_limit - LZW_CLEAR_CODE >= LZW_DECODE_STACK_SIZE;
  std::uint8_t* const out_limit = e.out + OUT_BUFFER_SIZE;
  Writer w(e);
  for (; i < count; ++i) {
    const std::uint32_t c = bytes[i];
    const std::uint32_t key = current_mul + byte_term(c);
    std::uint32_t h = key >> (32 - hash_bits);
    std::uint32_t slot;
    while ((slot = slots[h].key) != 0 && slot != key) h = (h + 1) & slot_mask;
    // No string longer than the decoder's stack is ever emitted; the entry it would have extended
    // is counted below like any other, so both sides keep the same numbering.
    if (slot != 0 && (!bounded_by_stack || length < LZW_DECODE_STACK_SIZE)) {
      current_mul = slots[h].code_mul;
      if (bounded_by_stack) ++length;
      continue;
    }
    w.grow_if_due(width_limit, dictionary_limit);
    w.put_bits(code_of(current_mul));
    if (w.decoder_next < dictionary_limit) ++w.decoder_next;
    if (next_free < dictionary_limit) {
      if (slot == 0) {
        slots[h].key = key;
        slots[h].code_mul = premultiplied(next_free);
      }
      ++next_free;
    } else if (base + i + 1 >= e.checkpoint) {
      w.store(e);
      e.in_count = base + i + 1;
      e.next_free = next_free;
      check_ratio(e);
      next_free = e.next_free;
      w = Writer(e);
    }
    if (w.at > out_limit) {
      w.store(e);
      flush_out(e);
      w = Writer(e);
    }
    current_mul = premultiplied(c);
    length = 1;
  }
  w.store(e);
  e.next_free = next_free;
  e.in_count = base + count;
  e.current = code_of(current_mul);
  e.current_length = length;
}

} // namespace

void lzw_encoder_put(LzwEncoder* encoder, const std::uint8_t* bytes, std::size_t count) {
  LzwEncoder& e = *encoder;
  if (count == 0) return;
  switch (e.width_limit) {
  case 9: put_bytes<9>(e, bytes, count); break;
  case 10: put_bytes<10>(e, bytes, count); break;
  case 11: put_bytes<11>(e, bytes, count); break;
  case 12: put_bytes<12>(e, bytes, count); break;
  case 13: put_bytes<13>(e, bytes, count); break;
  case 14: put_bytes<14>(e, bytes, count); break;
  case 15: put_bytes<15>(e, bytes, count); break;
  default: put_bytes<16>(e, bytes, count); break;
  }
}

void lzw_encoder_finish(LzwEncoder* encoder) {
  LzwEncoder& e = *encoder;
  if (e.have_current) {
    Writer w(e);
    w.grow_if_due(static_cast<std::uint32_t>(e.width_limit), e.dictionary_limit);
    w.put_bits(e.current);
    if (w.decoder_next < e.dictionary_limit) ++w.decoder_next;
    // The last chunk stays short: the decoder takes only the codes that lie wholly within it.
    if (w.bit_count > 0) *w.at++ = static_cast<std::uint8_t>(w.bit_buffer);
    w.bit_buffer = 0;
    w.bit_count = 0;
    w.store(e);
  }
  e.have_current = false;
  flush_out(e);
}

std::uint64_t lzw_encoder_bytes_out(const LzwEncoder* encoder) { return encoder->bytes_flushed + encoder->out_used; }

std::uint32_t lzw_encoder_clears(const LzwEncoder* encoder) { return encoder->clears; }

void lzw_encoder_destroy(LzwEncoder* encoder) {
  if (encoder == nullptr) return;
  delete[] encoder->slots;
  delete[] encoder->out;
  delete encoder;
}
