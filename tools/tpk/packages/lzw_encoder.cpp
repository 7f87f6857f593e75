#include "lzw_encoder.h"

#include <cstring>
#include <new>

#include "extractor/lzw_decoder.h"

namespace {

// Every input byte looks a slot up, and a slot held by another string costs a mispredicted branch
// as well as the probe, so the table's size at each width trades collisions against cache: the
// input that tpk create reads shares that cache. The sizes are the fastest measured (see the
// tuning notes in tools/bench/README.md).
constexpr int hash_bits_for(int width) { return width <= 10 ? width + 5 : width == 11 ? 15 : width <= 15 ? 16 : 17; }

// A slot is one 32-bit word: the entry's code, scrambled, in the top width bits; below it how far
// the slot lies from the entry's home slot, and the entry's last byte. The home slot of (prefix,
// byte) is the prefix's scrambled code shifted to hash_bits, plus the byte: a hit gives the next
// lookup's slot with one shift (the load's address adds the byte), and the children of a string
// lie within 256 slots of one another, so the few bytes that follow a string in practice keep its
// continuations in a few cache lines.
// Half the bytes of a key-and-code slot keep more of the table in cache. Nothing wraps round: the
// table runs on past the homes by the largest byte and distance. Distinct prefixes have distinct
// scrambled codes, so the home, the distance and the byte together name exactly one string; 0 is
// empty, as no entry is code 0. Scrambling (an odd multiplier) spreads the consecutive codes of a
// byte's children over the table instead of letting them form runs that probing would walk.
constexpr std::uint32_t SCRAMBLE = 0x9E3779B1u;

// The homes, then room for the largest byte and the farthest distance a tag holds.
constexpr std::uint32_t slot_count_for(int width) {
  return (std::uint32_t{1} << hash_bits_for(width)) + 255 + ((std::uint32_t{1} << (32 - hash_bits_for(width))) >> 9);
}

constexpr std::uint32_t inverse_of(std::uint32_t odd) {
  std::uint32_t x = odd; // Newton's step doubles the correct low bits: 3, 6, 12, 24, 48
  for (int i = 0; i < 4; ++i) x *= 2 - odd * x;
  return x;
}
constexpr std::uint32_t SCRAMBLE_INVERSE = inverse_of(SCRAMBLE);
static_assert(SCRAMBLE * SCRAMBLE_INVERSE == 1, "the scramble must be invertible");

template <int WIDTH_LIMIT>
struct SlotLayout {
  static constexpr int hash_bits = hash_bits_for(WIDTH_LIMIT);
  static constexpr int home_shift = 32 - hash_bits; // a slot shifted by this: its code's home base
  static constexpr int code_shift = 32 - WIDTH_LIMIT;
  static constexpr std::uint32_t tag_mask = (std::uint32_t{1} << home_shift) - 1; // distance and byte
  // The largest distance the tag holds; an entry that would lie farther is not kept (the decoder
  // still counts it, so only the match is lost, and at this load that is next to never).
  static constexpr std::uint32_t max_tag = tag_mask;
  static constexpr std::uint32_t slot_count = slot_count_for(WIDTH_LIMIT);
  // Past the table's end: an entry with no room goes there, where no lookup reads, which spares
  // the loop a test of whether it has a slot.
  static constexpr std::uint32_t spare_slot = slot_count;
  static_assert(hash_bits >= WIDTH_LIMIT && home_shift >= 15, "distance and byte must fit below the code");

  // A code as it stands in a slot (the scrambled code in the top bits, nothing below).
  static std::uint32_t slot_code(std::uint32_t code) { return code * (SCRAMBLE << code_shift); }
  static std::uint32_t code_of(std::uint32_t slot) {
    return ((slot >> code_shift) * SCRAMBLE_INVERSE) & ((std::uint32_t{1} << WIDTH_LIMIT) - 1);
  }
  // The home slot of (prefix, byte), the prefix given as its slot.
  static std::uint32_t home(std::uint32_t prefix, std::uint32_t byte) { return (prefix >> home_shift) + byte; }
  // The tag of (prefix, byte) in its home slot; bit 8 is set, so that no tag matches an empty slot.
  static std::uint32_t home_tag(std::uint32_t byte) { return byte | 256; }
  static constexpr std::uint32_t tag_step = 512; // one slot farther from home
};

using Slot = std::uint32_t;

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
  // The encoder's next entry is always one more, up to the dictionary's limit, so one count
  // serves both sides.
  std::uint32_t decoder_next;
  bool have_current;               // a string is being matched
  std::uint32_t current;           // its code
  std::uint32_t current_length;    // its length, at most the decoder's stack (counted only where it can reach that)
  std::uint32_t slot_count;        // in the table
  // slot_count of them, a spare one, then (if noted) for each code its entry's slot.
  Slot* slots;
  std::uint64_t bit_buffer;        // bits not yet written, LSB first, fewer than 8
  int bit_count;
  std::uint32_t chunk_bytes;       // bytes of the current chunk written, less than code_width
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

std::uintptr_t address(const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); }

// The code writer's state in locals: loaded from the encoder and stored back by each step that
// writes codes (the matching loop once a run, the CLEAR and the ends of the stream once each).
// The position in the chunk is not counted per code: every code since the width last changed has
// that width, so the bytes and bits written since then give it when a chunk has to be filled out.
struct Writer {
  std::uint64_t bit_buffer;
  int bit_count;
  std::uint8_t* at;
  // Where a chunk of the current width starts, some whole chunks back: a number, as after a flush
  // it may lie before the buffer.
  std::uintptr_t chunk_base;
  int code_width;
  std::uint32_t width_max_code;
  std::uint32_t decoder_next;

  explicit Writer(const LzwEncoder& e)
      : bit_buffer(e.bit_buffer), bit_count(e.bit_count), at(e.out + e.out_used),
        chunk_base(address(e.out + e.out_used) - e.chunk_bytes), code_width(e.code_width), width_max_code(e.width_max_code),
        decoder_next(e.decoder_next) {}

  void store(LzwEncoder& e) const {
    e.bit_buffer = bit_buffer;
    e.bit_count = bit_count;
    e.out_used = static_cast<std::size_t>(at - e.out);
    e.chunk_bytes = static_cast<std::uint32_t>((address(at) - chunk_base) % static_cast<std::uintptr_t>(code_width));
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
  }

  // The decoder drops the rest of its chunk when the width grows and after CLEAR: fill it out.
  // Eight codes fill a chunk of code_width bytes exactly.
  void pad_chunk() {
    const std::uint64_t chunk = static_cast<std::uint64_t>(code_width);
    const std::uint64_t written = static_cast<std::uint64_t>(address(at) - chunk_base) % chunk;
    if (written != 0 || bit_count > 0) {
      if (bit_count > 0) *at++ = static_cast<std::uint8_t>(bit_buffer);
      const std::uint64_t used = static_cast<std::uint64_t>(address(at) - chunk_base) % chunk;
      if (used != 0) {
        std::memset(at, 0, chunk - used);
        at += chunk - used;
      }
    }
    bit_buffer = 0;
    bit_count = 0;
    chunk_base = address(at);
  }

  void grow_if_due(std::uint32_t width_limit, std::uint32_t dictionary_limit) {
    if (decoder_next <= width_max_code) return;
    pad_chunk();
    ++code_width;
    width_max_code = static_cast<std::uint32_t>(code_width) == width_limit ? dictionary_limit : width_mask(code_width);
  }
};

// The narrow widths CLEAR every few thousand codes, and their tables are far larger than their
// dictionaries: they note the slot of each entry, so as to wipe only those. The wider ones would
// spend more on the noting than they save.
constexpr bool notes_entry_slots(int width) { return width <= 12; }

void clear_dictionary(LzwEncoder& e) {
  const std::size_t slot_count = e.slot_count;
  if (notes_entry_slots(e.width_limit)) {
    const std::uint32_t last = e.decoder_next < e.dictionary_limit ? e.decoder_next : e.dictionary_limit - 1;
    const Slot* const entry_slot = e.slots + slot_count + 1;
    for (std::uint32_t code = LZW_CLEAR_CODE + 1; code <= last; ++code) e.slots[entry_slot[code]] = 0;
  } else {
    std::memset(e.slots, 0, slot_count * sizeof e.slots[0]);
  }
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
  clear_dictionary(e);
  w.store(e);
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
  e->slot_count = slot_count_for(width_limit);
  const std::size_t slots = e->slot_count;
  const std::size_t notes = notes_entry_slots(width_limit) ? dictionary_limit_for(width_limit) : 0;
  e->slots = new (std::nothrow) Slot[slots + 1 + notes];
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
  e->chunk_bytes = 0;
  e->out_used = 0;
  e->bytes_flushed = 0;
  e->in_count = 0;
  e->checkpoint = CHECK_GAP;
  e->ratio = 0;
  e->clears = 0;
  e->sink = &out;
  std::memset(e->slots, 0, slots * sizeof e->slots[0]);
  return e;
}

namespace {

// Where the loop next looks at the ratio: the byte whose taking brings in_count to checkpoint.
const std::uint8_t* check_position(const LzwEncoder& e, const std::uint8_t* at, const std::uint8_t* end) {
  if (e.checkpoint <= e.in_count + 1) return at;
  const std::uint64_t ahead = e.checkpoint - e.in_count - 1;
  return ahead >= static_cast<std::uint64_t>(end - at) ? end : at + ahead;
}

// Why the matching loop stopped: its input all taken, or a rare event due, which is dealt with
// outside the loop on the state stored back.
enum class LoopStop { input_taken, ratio_due, output_full };

// One loop per width: the table's size and the dictionary's limit become constants, which leaves
// the registers to the loop's state instead of spilling it on every string. The loop takes bytes
// from p until end or a rare event; returns where it stopped, and why in stop.
template <int WIDTH_LIMIT>
const std::uint8_t* match_strings(LzwEncoder& e, const std::uint8_t* p, const std::uint8_t* const end, LoopStop& stop) {
  using L = SlotLayout<WIDTH_LIMIT>;
  // The hot state, loaded into locals here and stored back in one place below, as the output bytes
  // the loop stores could alias any field: a new field is added to these two places only.
  // in_count is kept as the position in the input.
  Writer w(e);
  std::uint32_t current = L::slot_code(e.current);
  std::uint32_t length = e.current_length;
  const std::uint8_t* const in_start = p;
  const std::uint8_t* const check_at = check_position(e, p, end);

  Slot* const slots = e.slots;
  constexpr std::uint32_t dictionary_limit = dictionary_limit_for(WIDTH_LIMIT);
  constexpr std::uint32_t width_limit = WIDTH_LIMIT;
  // A string is at most one byte longer than the entries made since CLEAR; only where the
  // dictionary can outgrow the decoder's stack does the loop need to count its length.
  constexpr bool bounded_by_stack = dictionary_limit - LZW_CLEAR_CODE >= LZW_DECODE_STACK_SIZE;
  std::uint8_t* const out_limit = e.out + OUT_BUFFER_SIZE;
  stop = LoopStop::input_taken;
  while (p != end) {
    const std::uint32_t c = *p++;
    // Should the string end here, the next one starts with c and the byte after it: that pair's
    // home slot is read now, so that its value is at hand when the mispredicted branch has been
    // recovered from, instead of one more load behind it.
    const bool have_next = p != end;
    const std::uint32_t c1 = p[have_next ? 0 : -1];
    const Slot restart = slots[L::home(L::slot_code(c), c1)];
    std::uint32_t h = L::home(current, c);
    std::uint32_t tag = L::home_tag(c);
    Slot slot = slots[h];
    // No tag matches an empty slot, so a hit in the home slot takes one test.
    if ((slot & L::tag_mask) != tag) {
      while (slot != 0) {
        ++h;
        tag += L::tag_step;
        if (tag > L::max_tag) {
          h = L::spare_slot;
          break;
        }
        slot = slots[h];
        if ((slot & L::tag_mask) == tag) goto hit;
      }
      goto miss;
    }
  hit:
    // No string longer than the decoder's stack is ever emitted; the entry it would have extended
    // is counted below like any other, so both sides keep the same numbering.
    if (!bounded_by_stack || length < LZW_DECODE_STACK_SIZE) {
      current = slot;
      if (bounded_by_stack) ++length;
      continue;
    }
    h = L::spare_slot;
  miss:
    w.grow_if_due(width_limit, dictionary_limit);
    w.put_bits(L::code_of(current));
    if (w.decoder_next + 1 < dictionary_limit) {
      ++w.decoder_next; // the encoder's entry, one ahead of the decoder's count
      slots[h] = L::slot_code(w.decoder_next) | tag;
      if (notes_entry_slots(WIDTH_LIMIT)) slots[L::spare_slot + 1 + w.decoder_next] = h;
    } else {
      if (w.decoder_next < dictionary_limit) ++w.decoder_next;
      if (p > check_at) {
        stop = LoopStop::ratio_due;
        break;
      }
    }
    if (w.at > out_limit) {
      stop = LoopStop::output_full;
      break;
    }
    // The pair is found where the slot read ahead says so: it sits in its home slot (made before
    // the entry just now, since that one went into an empty slot). Else the lookup goes the
    // ordinary way.
    if (have_next && (restart & L::tag_mask) == L::home_tag(c1)) {
      current = restart;
      if (bounded_by_stack) length = 2;
      ++p;
      continue;
    }
    current = L::slot_code(c);
    if (bounded_by_stack) length = 1;
  }
  // Stopped at a miss, the next string starts with the byte that missed; it is looked up the
  // ordinary way next time round, not through the slot read ahead, which a CLEAR makes stale: the
  // same string either way.
  if (stop != LoopStop::input_taken) {
    current = L::slot_code(p[-1]);
    if (bounded_by_stack) length = 1;
  }
  // The one place the hot state goes back.
  w.store(e);
  e.current = L::code_of(current);
  e.current_length = length;
  e.in_count += static_cast<std::uint64_t>(p - in_start);
  return p;
}

template <int WIDTH_LIMIT>
void put_bytes(LzwEncoder& e, const std::uint8_t* bytes, std::size_t count) {
  const std::uint8_t* p = bytes;
  const std::uint8_t* const end = bytes + count;
  if (!e.have_current) {
    e.have_current = true;
    e.current = *p++;
    e.current_length = 1;
    ++e.in_count;
  }
  while (p != end) {
    LoopStop stop;
    p = match_strings<WIDTH_LIMIT>(e, p, end, stop);
    if (stop == LoopStop::ratio_due) check_ratio(e);
    if (e.out_used > OUT_BUFFER_SIZE) flush_out(e);
  }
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

namespace {

// Writes the code of the string being matched, as a miss would.
void put_current(LzwEncoder& e, Writer& w) {
  w.grow_if_due(static_cast<std::uint32_t>(e.width_limit), e.dictionary_limit);
  w.put_bits(e.current);
  if (w.decoder_next < e.dictionary_limit) ++w.decoder_next;
}

} // namespace

void lzw_encoder_finish(LzwEncoder* encoder) {
  LzwEncoder& e = *encoder;
  if (e.have_current) {
    Writer w(e);
    put_current(e, w);
    // The last chunk stays short: the decoder takes only the codes that lie wholly within it.
    if (w.bit_count > 0) *w.at++ = static_cast<std::uint8_t>(w.bit_buffer);
    w.bit_buffer = 0;
    w.bit_count = 0;
    w.store(e);
  }
  e.have_current = false;
  flush_out(e);
}

void lzw_encoder_finish_with_clear(LzwEncoder* encoder) {
  LzwEncoder& e = *encoder;
  if (e.have_current) {
    Writer w(e);
    put_current(e, w);
    // The count went up with no entry made: the CLEAR's wipe finds that code noted at the spare slot.
    if (notes_entry_slots(e.width_limit) && w.decoder_next < e.dictionary_limit) {
      e.slots[e.slot_count + 1 + w.decoder_next] = e.slot_count;
    }
    w.store(e);
    // After the CLEAR the decoder stands where it stands at a stream's start: a fresh dictionary,
    // 9 bits, a new chunk, and a first code that makes no entry that is ever looked up.
    emit_clear(e);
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
