#include "lzw_decoder.h"

#include <cstring>

namespace {

// Decoded strings are gathered in a block and handed to the sink a block at a time; the sink only
// ever fails while taking a block, so asking it after each block stops decoding as early as asking
// after each byte. A block is handed on once it holds OUTPUT_BLOCK_SIZE bytes; the space above
// takes the longest string. One extraction runs at a time, so one block serves them all (static,
// not on the stack, which is small on the oldest systems).
constexpr std::size_t OUTPUT_BLOCK_SIZE = 65536;
std::uint8_t output_block[OUTPUT_BLOCK_SIZE + LZW_DECODE_STACK_SIZE + 8];

// Why a stream is refused. Both loops ask the two functions below, so that they give the same
// reason for the same stream.
constexpr char REFUSED_FIRST_CODE[] = "its first code is not a byte";
constexpr char REFUSED_AFTER_CLEAR[] = "a CLEAR is followed by a code that is not a byte";
constexpr char REFUSED_BEYOND_DICTIONARY[] = "it holds a code beyond the dictionary";
constexpr char REFUSED_TOO_LONG[] = "it holds a string longer than the decoder's stack";

// A writer starts with a byte, and starts afresh with one after CLEAR. Entry 256 still leads into
// the old dictionary then, whose entries are being replaced, so a chain through it could even run
// in a circle.
const char* byte_refusal(bool first_code) { return first_code ? REFUSED_FIRST_CODE : REFUSED_AFTER_CLEAR; }

// Whether code names a string: an entry made, or the one this very step makes, which the next code
// names; once the dictionary is full, no step makes one.
inline bool names_string(std::uint32_t code, std::uint32_t next_code, std::uint32_t dictionary_limit) {
  return code < next_code || (code == next_code && next_code < dictionary_limit);
}

// Why a code that stands for a string could not be decoded: it names none, or a string longer
// than any that the encoder writes.
const char* string_refusal(std::uint32_t code, std::uint32_t next_code, std::uint32_t dictionary_limit) {
  return names_string(code, next_code, dictionary_limit) ? REFUSED_TOO_LONG : REFUSED_BEYOND_DICTIONARY;
}

constexpr std::uint32_t width_mask(int width) { return (std::uint32_t{1} << width) - 1; }

// The width schedule at the start of a chunk: one step wider when the dictionary has outgrown the
// width, back to 9 bits after CLEAR.
inline void schedule_width(LzwLoopState& s, int width_limit, std::uint32_t dictionary_limit) {
  if (s.next_code > s.width_max_code) {
    ++s.code_width;
    s.width_max_code = s.code_width == width_limit ? dictionary_limit : width_mask(s.code_width);
  }
  if (s.reset_pending) {
    s.code_width = LZW_INITIAL_WIDTH;
    s.width_max_code = width_mask(LZW_INITIAL_WIDTH);
    s.reset_pending = false;
  }
}

// CLEAR: every entry above the bytes is free again.
inline void clear_dictionary(LzwLoopState& s, std::uint16_t* prefix) {
  for (int c = 0; c < 256; ++c) prefix[c] = 0;
  s.reset_pending = true;
  // 256, not 257: the next code assigns entry 256, which keeps the widths in step with the writer
  // although that entry is never looked up.
  s.next_code = LZW_CLEAR_CODE;
}

// The code at bit_pos of chunk, read with one 4-byte load: the bytes after the chunk may hold
// anything, but they must be there.
inline std::uint32_t code_at(const std::uint8_t* chunk, int bit_pos, int width) {
  std::uint32_t bits;
  std::memcpy(&bits, chunk + (bit_pos >> 3), sizeof bits);
  return (bits >> (bit_pos & 7)) & width_mask(width);
}

// Hands count bytes to the sink, unless it has failed already. Returns whether it is still good.
inline bool hand_to_sink(ByteSink& sink, const std::uint8_t* bytes, std::size_t count) {
  if (count > 0 && !sink.failed()) sink.put_bytes(bytes, count);
  return !sink.failed();
}

// ---- Decoding by walking the chains ----

// What the walking loop reads and never changes, copied out of the decoder into a local for the
// same reason as the loop state.
struct DecodeSetup {
  std::uint32_t dictionary_limit;
  int width_limit;
  bool block_mode;
  std::uint16_t* prefix;
  std::uint8_t* suffix;
  std::uint8_t* stack_base;   // the decode stack above the suffixes; a string grows down from its end
  std::uint8_t* stack_end;
  std::uint8_t* chunk;
  CodeSource* source;
};

DecodeSetup setup_of(LzwDecoder& d) {
  std::uint8_t* const stack_base = d.suffix_table + LZW_DECODE_STACK_OFFSET;
  return {d.dictionary_limit, d.width_limit, d.block_mode, d.prefix_table, d.suffix_table, stack_base,
          stack_base + LZW_DECODE_STACK_SIZE, d.chunk, d.source};
}

// Reads the next chunk, first growing the width or going back to 9 bits where that is due. Returns
// false at the end of the stream.
inline bool refill_chunk(LzwLoopState& s, const DecodeSetup& k) {
  // The bound is kept here and not in the sources, so that every source ends at the same byte.
  if (s.bytes_consumed >= s.bytes_available) return false;
  // A refill drops the rest of the chunk: when the width grows and after CLEAR the writer, too,
  // pads its group of codes out to a whole chunk of the old width.
  schedule_width(s, k.width_limit, k.dictionary_limit);
  std::size_t want = static_cast<std::size_t>(s.code_width);
  if (s.bytes_available - s.bytes_consumed < want) want = s.bytes_available - s.bytes_consumed;
  const std::size_t got = k.source->read(k.chunk, want);
  if (got == 0) {
    s.bytes_available = s.bytes_consumed; // the file ended early: that is the stream's end
    return false;
  }
  s.bytes_consumed += static_cast<std::uint32_t>(got);
  s.chunk_bit_pos = 0;
  s.chunk_code_bits = 8 * static_cast<int>(got) - (s.code_width - 1);
  // Only a cut-off stream ends in fewer bytes than one code needs: it ends there.
  return s.chunk_code_bits > 0;
}

// The next code, or LZW_END_OF_CODES once the stream has ended.
inline std::uint32_t read_code(LzwLoopState& s, const DecodeSetup& k) {
  if (s.reset_pending || s.chunk_bit_pos >= s.chunk_code_bits || s.next_code > s.width_max_code) {
    if (!refill_chunk(s, k)) return LZW_END_OF_CODES;
  }
  const std::uint32_t code = code_at(k.chunk, s.chunk_bit_pos, s.code_width);
  s.chunk_bit_pos += s.code_width;
  return code;
}

// Assembles the string of code (256 or more) on the stack from its last byte to its first and
// copies it to to, setting length. Returns false when no valid stream holds the code.
inline bool walk_chain(LzwLoopState& s, const DecodeSetup& k, std::uint32_t code, std::uint8_t* to,
                       std::size_t& length) {
  std::uint8_t* sp = k.stack_end;
  if (code >= s.next_code) {
    if (!names_string(code, s.next_code, k.dictionary_limit)) return false;
    // The code being defined by this very step: the previous string and its own first byte.
    *--sp = s.first_byte;
    code = s.previous_code;
  }
  while (code >= 256 && sp != k.stack_base) {
    *--sp = k.suffix[code];
    code = k.prefix[code];
  }
  if (sp == k.stack_base) return false;
  s.first_byte = k.suffix[code];
  *--sp = s.first_byte;
  length = static_cast<std::size_t>(k.stack_end - sp);
  for (std::size_t i = 0; i < length; ++i) to[i] = sp[i];
  return true;
}

// Makes the next entry, while the dictionary has room: the previous string and the first byte of
// the one just decoded.
inline void add_entry(LzwLoopState& s, const DecodeSetup& k) {
  if (s.next_code >= k.dictionary_limit) return;
  k.prefix[s.next_code] = s.previous_code;
  k.suffix[s.next_code] = s.first_byte;
  ++s.next_code;
}

// Decoding without the string cache: every string is walked along its chain onto the stack. This
// needs only the two tables, and it is the measure the cached loop is checked against.
DecodeOutcome walk_loop(LzwDecoder& d, ByteSink& sink) {
  const DecodeSetup k = setup_of(d);
  LzwLoopState s = d.loop;
  std::size_t block_used = 0;
  DecodeOutcome outcome = DecodeOutcome::finished;
  const char* corrupt_reason = nullptr;

  std::uint32_t code = read_code(s, k);
  if (code == LZW_END_OF_CODES) {
    outcome = DecodeOutcome::no_codes;
  } else if (code > 255) {
    outcome = DecodeOutcome::corrupt;
    corrupt_reason = byte_refusal(true);
  } else {
    // The first code is a byte of its own and assigns no entry.
    s.first_byte = static_cast<std::uint8_t>(code);
    s.previous_code = static_cast<std::uint16_t>(code);
    output_block[block_used++] = s.first_byte;
    for (;;) {
      code = read_code(s, k);
      if (code == LZW_END_OF_CODES) break;
      if (code == LZW_CLEAR_CODE && k.block_mode) {
        clear_dictionary(s, k.prefix);
        code = read_code(s, k);
        if (code == LZW_END_OF_CODES) break;
        if (code > 255) {
          outcome = DecodeOutcome::corrupt;
          corrupt_reason = byte_refusal(false);
          break;
        }
      }
      if (block_used >= OUTPUT_BLOCK_SIZE) {
        const bool sink_good = hand_to_sink(sink, output_block, block_used);
        block_used = 0;
        if (!sink_good) break;
      }
      std::uint8_t* const to = output_block + block_used;
      std::size_t length = 1;
      if (code < 256) {
        s.first_byte = static_cast<std::uint8_t>(code);
        *to = s.first_byte;
      } else if (!walk_chain(s, k, code, to, length)) {
        outcome = DecodeOutcome::corrupt;
        corrupt_reason = string_refusal(code, s.next_code, k.dictionary_limit);
        break;
      }
      block_used += length;
      add_entry(s, k);
      s.previous_code = static_cast<std::uint16_t>(code);
    }
  }
  // A sink failure comes first: it happened at an earlier byte than anything the loop found.
  if (!hand_to_sink(sink, output_block, block_used)) outcome = DecodeOutcome::sink_failed;

  d.loop = s;
  d.corrupt_reason = corrupt_reason;
  return outcome;
}

// ---- Decoding with the string cache ----
//
// The output goes straight into the window, and the sink is handed the same blocks as by the
// walking loop (a block once it holds OUTPUT_BLOCK_SIZE bytes, before the next string), so both
// stop at the same byte when it fails. A string lies in the window right after the previous one,
// so a new entry, the previous string and one more byte, is known by where the previous string
// starts. When the window is nearly full, its last WINDOW_KEPT bytes move to its start and the
// entries whose strings lay before them are walked along their chains the next time; each string
// written records its new place, so the entries in use stay in the window.
constexpr std::size_t WINDOW_KEPT = std::size_t{1} << 18;
// After a hand-over the window takes a block less one byte and the longest string before the next.
constexpr std::size_t WINDOW_SLIDE_AT = LZW_HISTORY_SIZE - OUTPUT_BLOCK_SIZE - LZW_DECODE_STACK_SIZE;
static_assert(WINDOW_KEPT >= LZW_DECODE_STACK_SIZE, "the previous string must stay in the window");
static_assert(WINDOW_KEPT < WINDOW_SLIDE_AT, "the window must keep less than it holds");
static_assert(LZW_CACHE_ENTRIES >= LZW_MAX_WIDTH_CODES, "every entry needs a place");

constexpr std::size_t HEAD_SIZE = 8;
constexpr std::uint32_t NO_CLEAR_CODE = 0x10000; // no code is this: CLEAR outside block mode

// Strings are mostly a few bytes long: copying 16 bytes at a time, past the end into the window's
// slack, beats a call to memcpy. Each step loads before it stores, so a source that runs into
// the destination (the previous string, when it is shorter than a step) still gives its own bytes:
// only those before the destination are needed.
inline void copy_string(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  for (;;) {
    std::uint64_t step[2];
    std::memcpy(step, from, sizeof step);
    std::memcpy(to, step, sizeof step);
    if (count <= sizeof step) return;
    to += sizeof step;
    from += sizeof step;
    count -= sizeof step;
  }
}

// Writes the string of code, length bytes, from its last byte to its first along its chain.
inline void walk_into(std::uint8_t* to, std::uint32_t code, std::size_t length, const std::uint16_t* prefix,
                      const std::uint8_t* suffix) {
  for (std::size_t i = length - 1; i > 0; --i) {
    to[i] = suffix[code];
    code = prefix[code];
  }
  to[0] = static_cast<std::uint8_t>(code);
}

// The head of a string one byte longer than one of length bytes: the byte joins a head that is
// not yet full.
inline std::uint64_t extend_head(std::uint64_t head, std::size_t length, std::uint64_t byte) {
  const std::uint64_t room = length < HEAD_SIZE ? ~std::uint64_t{0} : 0;
  return head | ((byte << (8 * (length & 7))) & room);
}

// What the cached loop reads and never changes.
struct CachedSetup {
  std::uint32_t dictionary_limit;
  int width_limit;
  std::uint32_t clear_code;       // LZW_CLEAR_CODE in block mode, else NO_CLEAR_CODE
  std::uint16_t* prefix;
  std::uint8_t* suffix;
  std::uint8_t* window;           // the cache's history
  LzwCacheEntry* entries;
  CodeSource* source;
};

CachedSetup cached_setup_of(LzwDecoder& d) {
  return {d.dictionary_limit, d.width_limit, d.block_mode ? LZW_CLEAR_CODE : NO_CLEAR_CODE, d.prefix_table,
          d.suffix_table, d.cache->history, d.cache->entries, d.source};
}

// What the cached loop carries from one code to the next. load_cached and store_cached are the
// one place each where it comes from and goes back to the decoder; in between it is a local whose
// address no call that is not inlined gets, so its fields live in registers.
struct CachedState {
  LzwLoopState loop;             // as the walking loop keeps it; the chunk fields go unused
  std::uint8_t* to;              // where the next string goes in the window
  const std::uint8_t* handed;    // the sink has been handed the window up to here
  std::size_t previous_length;   // the previous string's length; it ends at to
  std::uint64_t previous_head;   // its head, whose low byte is its first byte
  bool want_byte;                // the next code must be a byte: the stream's first, or one after CLEAR
  bool first_code;               // no code has been decoded yet
  const char* refusal;           // why the stream was refused, or null
};

CachedState load_cached(const LzwDecoder& d) {
  return {d.loop, d.cache->history, d.cache->history, 0, 0, true, true, nullptr};
}

void store_cached(LzwDecoder& d, CachedState c) {
  c.loop.first_byte = static_cast<std::uint8_t>(c.previous_head);
  d.loop = c.loop;
  d.corrupt_reason = c.refusal;
}

// Where the cached loop reads its codes from: the code stream in blocks, a chunk at a time.
struct BlockReader {
  std::uint8_t* buffer;         // LZW_INPUT_BLOCK_SIZE bytes and the slack
  std::size_t next;             // where the next chunk starts
  std::size_t end;              // bytes in buffer
  bool source_done;             // nothing more comes from the source
};

// Moves what is left to the front and reads as much as fits, at most left bytes. Returns how many
// came. The chunks come out the same as the walking loop's, as long as the source gives all it has
// (as files and memory do). Out of line: it runs once a block, and keeps the reads out of the loop.
__attribute__((noinline)) std::uint32_t fill_block(BlockReader& r, CodeSource& source, std::uint32_t left) {
  std::memmove(r.buffer, r.buffer + r.next, r.end - r.next);
  r.end -= r.next;
  r.next = 0;
  std::uint32_t taken = 0;
  while (r.end < LZW_INPUT_BLOCK_SIZE) {
    std::size_t want = LZW_INPUT_BLOCK_SIZE - r.end;
    if (left - taken < want) want = left - taken;
    const std::size_t got = want == 0 ? 0 : source.read(r.buffer + r.end, want);
    if (got == 0) {
      r.source_done = true;
      break;
    }
    r.end += got;
    taken += static_cast<std::uint32_t>(got);
  }
  return taken;
}

// The next block, counted against the stream's length.
inline void refill(CachedState& c, BlockReader& r, const CachedSetup& k) {
  c.loop.bytes_consumed += fill_block(r, *k.source, c.loop.bytes_available - c.loop.bytes_consumed);
  // Should the file have ended early, the stream ends there.
  if (r.source_done) c.loop.bytes_available = c.loop.bytes_consumed;
}

// A chunk of codes of the current width.
struct Chunk {
  const std::uint8_t* bytes;
  int end_bit;                  // a code may start below this; 0 at the end of the stream
};

// Takes the next chunk, first growing the width or going back to 9 bits where that is due. It
// drops the rest of the last one: when the width grows and after CLEAR the writer, too, pads its
// group of codes out to a whole chunk of the old width.
inline Chunk take_chunk(CachedState& c, BlockReader& r, const CachedSetup& k) {
  if (r.next == r.end && !r.source_done) refill(c, r, k);
  if (r.next == r.end) return {nullptr, 0};
  schedule_width(c.loop, k.width_limit, k.dictionary_limit);
  const int width = c.loop.code_width;
  if (r.end - r.next < static_cast<std::size_t>(width) && !r.source_done) refill(c, r, k);
  std::size_t got = r.end - r.next;
  if (got > static_cast<std::size_t>(width)) got = static_cast<std::size_t>(width);
  const std::uint8_t* const bytes = r.buffer + r.next;
  r.next += got;
  // 8 codes in a whole chunk, and only a cut-off stream ends in fewer bytes than one code needs.
  const int end_bit = got == static_cast<std::size_t>(width) ? 8 * width : 8 * static_cast<int>(got) / width * width;
  return {bytes, end_bit};
}

// Moves the window's last WINDOW_KEPT bytes to its start, and the places of the entries with them;
// an entry whose string lay before them is walked along its chain the next time. Returns where the
// next string goes. Out of line: it runs once every few hundred kilobytes.
__attribute__((noinline)) std::uint8_t* slide_window(std::uint8_t* window, LzwCacheEntry* entries, std::uint8_t* to,
                                                     std::uint32_t next_code) {
  const std::uint32_t shift = static_cast<std::uint32_t>(to - window - WINDOW_KEPT);
  std::memmove(window, window + shift, WINDOW_KEPT);
  for (std::uint32_t code = 256; code < next_code; ++code) {
    std::uint32_t& start = entries[code].start;
    start = start >= shift && start != LZW_NOT_IN_HISTORY ? start - shift : LZW_NOT_IN_HISTORY;
  }
  return window + WINDOW_KEPT;
}

// Sets why code could not be decoded; returns false, for the caller to stop with.
inline bool refuse_string(CachedState& c, const CachedSetup& k, std::uint32_t code) {
  c.refusal = string_refusal(code, c.loop.next_code, k.dictionary_limit);
  return false;
}

// One string: the window's next bytes, and the entry it makes; first the block before it goes to
// the sink once it is full. Returns false when decoding stops here: the sink has failed, or no
// valid stream holds the code (c.refusal says why).
__attribute__((always_inline)) inline bool put_string(CachedState& c, const CachedSetup& k, ByteSink& sink,
                                                      std::uint32_t code) {
  if (static_cast<std::size_t>(c.to - c.handed) >= OUTPUT_BLOCK_SIZE) {
    if (!hand_to_sink(sink, c.handed, static_cast<std::size_t>(c.to - c.handed))) return false;
    if (c.to >= k.window + WINDOW_SLIDE_AT) c.to = slide_window(k.window, k.entries, c.to, c.loop.next_code);
    c.handed = c.to;
  }
  std::size_t length;
  std::uint64_t head;
  if (code < c.loop.next_code) {
    LzwCacheEntry& e = k.entries[code];
    head = e.head;
    length = e.length;
    std::memcpy(c.to, &head, HEAD_SIZE);
    if (length > HEAD_SIZE) {
      if (length > LZW_DECODE_STACK_SIZE) return refuse_string(c, k, code);
      if (e.start != LZW_NOT_IN_HISTORY) {
        copy_string(c.to, k.window + e.start, length);
      } else {
        walk_into(c.to, code, length, k.prefix, k.suffix);
      }
      e.start = static_cast<std::uint32_t>(c.to - k.window);
    }
  } else if (names_string(code, c.loop.next_code, k.dictionary_limit)) {
    // The code being defined by this very step: the previous string and its own first byte.
    length = c.previous_length + 1;
    if (length > LZW_DECODE_STACK_SIZE) return refuse_string(c, k, code);
    head = extend_head(c.previous_head, c.previous_length, c.previous_head & 0xFF);
    std::memcpy(c.to, &head, HEAD_SIZE);
    if (length > HEAD_SIZE) {
      copy_string(c.to, c.to - c.previous_length, c.previous_length);
      c.to[c.previous_length] = static_cast<std::uint8_t>(c.previous_head);
    }
  } else {
    return refuse_string(c, k, code);
  }
  if (c.loop.next_code < k.dictionary_limit) {
    const std::uint32_t entry = c.loop.next_code++;
    k.prefix[entry] = c.loop.previous_code;
    k.suffix[entry] = static_cast<std::uint8_t>(head);
    LzwCacheEntry& e = k.entries[entry];
    e.head = extend_head(c.previous_head, c.previous_length, head & 0xFF);
    e.start = static_cast<std::uint32_t>(c.to - k.window - c.previous_length);
    e.length = static_cast<std::uint16_t>(c.previous_length + 1);
  }
  c.to += length;
  c.previous_length = length;
  c.previous_head = head;
  c.loop.previous_code = static_cast<std::uint16_t>(code);
  return true;
}

// Decodes the codes of one chunk. Returns false when decoding ends: at the code that ends the
// stream, or where put_string stops.
inline bool take_codes(CachedState& c, const CachedSetup& k, ByteSink& sink, Chunk chunk) {
  const int width = c.loop.code_width;
  int bit = 0;
  if (c.want_byte) {
    const std::uint32_t code = code_at(chunk.bytes, 0, width);
    bit = width;
    if (code > 255) {
      c.refusal = byte_refusal(c.first_code);
      return false;
    }
    if (c.first_code) {
      // The first code is a byte of its own and assigns no entry.
      *c.to++ = static_cast<std::uint8_t>(code);
      c.previous_length = 1;
      c.previous_head = code;
      c.loop.previous_code = static_cast<std::uint16_t>(code);
      c.first_code = false;
    } else if (!put_string(c, k, sink, code)) {
      return false;
    }
    c.want_byte = false;
  }
  // Below the widest width every code makes an entry, and the width grows once they outgrow it:
  // the codes after that belong to the next chunk.
  int end_bit = chunk.end_bit;
  if (c.loop.width_max_code < k.dictionary_limit) {
    const int grow_bit = bit + static_cast<int>(c.loop.width_max_code + 1 - c.loop.next_code) * width;
    if (grow_bit < end_bit) end_bit = grow_bit;
  }
  for (; bit < end_bit; bit += width) {
    const std::uint32_t code = code_at(chunk.bytes, bit, width);
    if (code == LZW_END_OF_CODES) return false;
    if (code == k.clear_code) {
      clear_dictionary(c.loop, k.prefix);
      c.want_byte = true;
      return true;
    }
    if (!put_string(c, k, sink, code)) return false;
  }
  return true;
}

DecodeOutcome cached_loop(LzwDecoder& d, ByteSink& sink) {
  const CachedSetup k = cached_setup_of(d);
  BlockReader reader{d.cache->input, 0, 0, false};
  std::memset(d.cache->input + LZW_INPUT_BLOCK_SIZE, 0, LZW_INPUT_SLACK);
  for (std::uint32_t c = 0; c < 256; ++c) k.entries[c] = LzwCacheEntry{c, LZW_NOT_IN_HISTORY, 1, 0};
  CachedState c = load_cached(d);

  for (;;) {
    const Chunk chunk = take_chunk(c, reader, k);
    if (chunk.end_bit == 0 || !take_codes(c, k, sink, chunk)) break;
  }
  DecodeOutcome outcome = c.refusal != nullptr ? DecodeOutcome::corrupt
                          : c.first_code       ? DecodeOutcome::no_codes
                                               : DecodeOutcome::finished;
  // A sink failure comes first: it happened at an earlier byte than anything the loop found.
  if (!hand_to_sink(sink, c.handed, static_cast<std::size_t>(c.to - c.handed))) outcome = DecodeOutcome::sink_failed;

  store_cached(d, c);
  return outcome;
}

} // namespace

void init_dictionary(LzwDecoder& d) {
  for (int c = 255; c >= 0; --c) {
    d.prefix_table[c] = 0;
    d.suffix_table[c] = static_cast<std::uint8_t>(c);
  }
  d.loop.next_code = d.block_mode ? LZW_CLEAR_CODE + 1 : LZW_CLEAR_CODE;
}

void lzw_start(LzwDecoder& d, std::uint8_t flags, std::uint32_t stream_length, std::uint16_t* prefix_table,
               std::uint8_t* suffix_table, CodeSource& source, LzwStringCache* cache) {
  d.width_limit = flags & 0x1F;
  d.block_mode = (flags & 0x80) != 0;
  d.dictionary_limit = d.width_limit == LZW_MAX_WIDTH ? LZW_MAX_WIDTH_CODES : std::uint32_t{1} << d.width_limit;
  d.loop = LzwLoopState{};
  d.loop.code_width = LZW_INITIAL_WIDTH;
  d.loop.width_max_code = width_mask(LZW_INITIAL_WIDTH);
  d.loop.bytes_available = stream_length;
  std::memset(d.chunk, 0, sizeof d.chunk);
  d.prefix_table = prefix_table;
  d.suffix_table = suffix_table;
  d.source = &source;
  d.corrupt_reason = nullptr;
  d.cache = cache;
  init_dictionary(d);
}

DecodeOutcome decode_stream(LzwDecoder& d, ByteSink& sink) {
  return d.cache != nullptr ? cached_loop(d, sink) : walk_loop(d, sink);
}
