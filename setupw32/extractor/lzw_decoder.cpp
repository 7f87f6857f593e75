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
inline std::uint32_t code_at(const std::uint8_t* chunk, std::uint32_t bit_pos, int width) {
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
// starts; the strings of one byte lie ahead of the window, where they never move. When the window
// is nearly full, its last WINDOW_KEPT bytes move to its start. An entry whose string lay before
// them is walked along its chain the next time, as far as a string still in the window, and then
// recorded at its new place.
constexpr std::size_t WINDOW_KEPT = std::size_t{1} << 18;
// After a hand-over the window takes a block less one byte and the longest string before the next.
constexpr std::size_t WINDOW_SLIDE_AT = LZW_HISTORY_SIZE - OUTPUT_BLOCK_SIZE - LZW_DECODE_STACK_SIZE;
static_assert(WINDOW_KEPT >= LZW_DECODE_STACK_SIZE, "the previous string must stay in the window");
static_assert(WINDOW_KEPT < WINDOW_SLIDE_AT, "the window must keep less than it holds");
static_assert(LZW_CACHE_ENTRIES >= LZW_MAX_WIDTH_CODES, "every entry needs a place");

constexpr std::size_t COPY_STEP = 32;
constexpr std::uint32_t NO_CLEAR_CODE = 0x10000; // no code is this: CLEAR outside block mode
static_assert(LZW_HISTORY_SLACK >= COPY_STEP, "a step may run a string's length short of a step past its end");

// Strings are mostly a few bytes long: one 32-byte step, past the end into the window's slack,
// takes nearly all of them with no branch on their length, and beats a call to memcpy. A step
// loads before it stores; all the bytes a string needs lie before its destination anyway, so a
// source that runs into it (the previous string, or one just written) still gives them.
inline void copy_step(std::uint8_t* to, const std::uint8_t* from) {
  std::uint64_t low[2], high[2];
  std::memcpy(low, from, sizeof low);
  std::memcpy(high, from + sizeof low, sizeof high);
  std::memcpy(to, low, sizeof low);
  std::memcpy(to + sizeof low, high, sizeof high);
}

inline void copy_string(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  for (;;) {
    copy_step(to, from);
    if (count <= COPY_STEP) return;
    to += COPY_STEP;
    from += COPY_STEP;
    count -= COPY_STEP;
  }
}

// What the cached loop reads and never changes.
struct CachedSetup {
  std::uint32_t dictionary_limit;
  int width_limit;
  std::uint32_t clear_code;       // LZW_CLEAR_CODE in block mode, else NO_CLEAR_CODE
  std::uint16_t* prefix;          // the walking loop's, which CLEAR resets
  LzwStringCache* cache;          // one pointer for the entries and the window: one register
  CodeSource* source;
};

CachedSetup cached_setup_of(LzwDecoder& d) {
  return {d.dictionary_limit, d.width_limit, d.block_mode ? LZW_CLEAR_CODE : NO_CLEAR_CODE, d.prefix_table, d.cache,
          d.source};
}

// What the cached loop carries from one code to the next. load_cached and store_cached are the
// one place each where it comes from and goes back to the decoder; in between it is a local whose
// address no call that is not inlined gets, so its fields live in registers.
struct CachedState {
  LzwLoopState loop;             // as the walking loop keeps it; the chunk fields go unused
  std::uint8_t* to;              // where the next string goes in the window
  std::uint8_t* block_end;       // the block in the window ends here: the sink has the rest before it
  std::size_t previous_length;   // the previous string's length; it ends at to
  bool want_byte;                // the next code must be a byte: the stream's first, or one after CLEAR
  bool first_code;               // no code has been decoded yet
  const char* refusal;           // why the stream was refused, or null
};

CachedState load_cached(const LzwDecoder& d) {
  std::uint8_t* const window = d.cache->history + LZW_BYTE_STRINGS;
  return {d.loop, window, window + OUTPUT_BLOCK_SIZE, 0, true, true, nullptr};
}

void store_cached(LzwDecoder& d, CachedState c) {
  if (c.previous_length > 0) c.loop.first_byte = c.to[-static_cast<std::ptrdiff_t>(c.previous_length)];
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

// The chunks of one width that the block holds, back to back: within them the codes follow each
// other bit after bit, so they are read as one run, and only where the width changes does the
// rest of a chunk have to be dropped.
struct Run {
  const std::uint8_t* bytes;
  std::uint32_t end_bit;        // a code may start below this; 0 at the end of the stream
};

// Takes the chunks that follow, first growing the width or going back to 9 bits where that is
// due. A chunk is whole but at the end of the stream.
inline Run take_run(CachedState& c, BlockReader& r, const CachedSetup& k) {
  if (r.next == r.end && !r.source_done) refill(c, r, k);
  if (r.next == r.end) return {nullptr, 0};
  schedule_width(c.loop, k.width_limit, k.dictionary_limit);
  const std::uint32_t width = static_cast<std::uint32_t>(c.loop.code_width);
  if (r.end - r.next < width && !r.source_done) refill(c, r, k);
  const std::uint32_t got = static_cast<std::uint32_t>(r.end - r.next);
  // 8 codes in a whole chunk, and only a cut-off stream ends in fewer bytes than one code needs.
  const std::uint32_t end_bit = got >= width ? got / width * 8 * width : 8 * got / width * width;
  return {r.buffer + r.next, end_bit};
}

// Moves the reader past the chunks that the codes up to end_bit took, the last one whole: when
// the width grows and after CLEAR the writer, too, pads its group of codes out to a whole chunk.
inline void drop_run(const CachedState& c, BlockReader& r, std::uint32_t end_bit) {
  const std::uint32_t width = static_cast<std::uint32_t>(c.loop.code_width);
  const std::size_t taken = (end_bit + 8 * width - 1) / (8 * width) * width;
  r.next = taken < r.end - r.next ? r.next + taken : r.end;
}

// Moves the window's last WINDOW_KEPT bytes to its start, and the places of the entries with them.
// An entry whose string lay before them keeps its last byte instead, which is all of the string
// that its chain does not hold. Returns where the next string goes. Out of line: it runs once
// every few hundred kilobytes.
__attribute__((noinline)) std::uint8_t* slide_window(std::uint8_t* history, LzwCacheEntry* entries, std::uint8_t* to,
                                                     std::uint32_t next_code) {
  std::uint8_t* const window = history + LZW_BYTE_STRINGS;
  const std::uint32_t shift = static_cast<std::uint32_t>(to - window - WINDOW_KEPT);
  for (std::uint32_t code = LZW_BYTE_STRINGS; code < next_code; ++code) {
    LzwCacheEntry& e = entries[code];
    if ((e.length & LZW_NOT_IN_HISTORY) != 0) continue;
    if (e.start >= LZW_BYTE_STRINGS + shift) {
      e.start -= shift;
    } else {
      e.start = history[e.start + e.length - 1];
      e.length |= LZW_NOT_IN_HISTORY;
    }
  }
  std::memmove(window, window + shift, WINDOW_KEPT);
  return window + WINDOW_KEPT;
}

// Writes the string of an entry that has left the window, length bytes: its last bytes from the
// entries along its chain that have left too, then the rest, the string of the first entry still
// in the window (or a byte), copied from there.
inline void walk_into(std::uint8_t* to, std::uint32_t code, std::size_t length, const LzwCacheEntry* entries,
                      const std::uint8_t* history) {
  while ((entries[code].length & LZW_NOT_IN_HISTORY) != 0 && length > 1) {
    to[--length] = static_cast<std::uint8_t>(entries[code].start);
    code = entries[code].prefix;
  }
  std::memcpy(to, history + entries[code].start, length);
}

// Writes a string that the loop's single step does not take: one longer than a step, one that has
// left the window, or the one this very step defines; the entry of either of the first two records
// the string as a string in the window again. Returns the length, or 0 when no valid stream holds
// the code. Out of line: few strings are any of these.
__attribute__((noinline)) std::size_t put_rare_string(std::uint8_t* to, const CachedSetup& k, std::uint32_t code,
                                                      std::uint32_t next_code, std::size_t previous_length) {
  if (code >= next_code) {
    if (!names_string(code, next_code, k.dictionary_limit) || previous_length + 1 > LZW_DECODE_STACK_SIZE) return 0;
    // The code being defined by this very step: the previous string and its own first byte.
    const std::uint8_t* const previous = to - previous_length;
    copy_string(to, previous, previous_length);
    to[previous_length] = previous[0];
    return previous_length + 1;
  }
  LzwCacheEntry& e = k.cache->entries[code];
  const std::size_t length = e.length & ~LZW_NOT_IN_HISTORY;
  if (length > LZW_DECODE_STACK_SIZE) return 0;
  if ((e.length & LZW_NOT_IN_HISTORY) != 0) {
    walk_into(to, code, length, k.cache->entries, k.cache->history);
  } else {
    copy_string(to, k.cache->history + e.start, length);
  }
  e.start = static_cast<std::uint32_t>(to - k.cache->history);
  e.length = static_cast<std::uint16_t>(length);
  return length;
}

// Hands the full block to the sink, and slides the window when it is nearly full. Returns where
// the next string goes, or null when the sink has failed. Out of line: it runs once a block.
__attribute__((noinline)) std::uint8_t* hand_over(ByteSink& sink, const CachedSetup& k, std::uint8_t* to,
                                                  const std::uint8_t* block_end, std::uint32_t next_code) {
  const std::uint8_t* const block = block_end - OUTPUT_BLOCK_SIZE;
  if (!hand_to_sink(sink, block, static_cast<std::size_t>(to - block))) return nullptr;
  std::uint8_t* const window = k.cache->history + LZW_BYTE_STRINGS;
  return to >= window + WINDOW_SLIDE_AT ? slide_window(k.cache->history, k.cache->entries, to, next_code) : to;
}

// Before a string: a full block goes to the sink first. Returns false when the sink has failed.
inline bool hand_over_full_block(CachedState& c, const CachedSetup& k, ByteSink& sink) {
  if (__builtin_expect(c.to < c.block_end, 1)) return true;
  std::uint8_t* const to = hand_over(sink, k, c.to, c.block_end, c.loop.next_code);
  if (to == nullptr) return false;
  c.to = to;
  c.block_end = to + OUTPUT_BLOCK_SIZE;
  return true;
}

// In block mode no code looks entry 256 up (the code after CLEAR makes it), so the cache leaves it
// unmade, and its length sends CLEAR the way of the rare strings: the common way asks one question
// less.
constexpr std::uint16_t CLEAR_LENGTH = 0xFFFF;

enum class Step { next_code, fresh_chunk, stop };

// The end of every string: the entry it makes, while the dictionary has room, the previous string
// and this one's first byte, which lie together in the window; then the window moves on past it.
__attribute__((always_inline)) inline void end_string(CachedState& c, const CachedSetup& k, std::uint32_t code,
                                                      std::size_t length) {
  if (c.loop.next_code < k.dictionary_limit) {
    const std::uint32_t entry = c.loop.next_code++;
    k.cache->entries[entry] = LzwCacheEntry{static_cast<std::uint32_t>(c.to - k.cache->history - c.previous_length),
                                            static_cast<std::uint16_t>(c.previous_length + 1), c.loop.previous_code};
  }
  c.to += length;
  c.previous_length = length;
  c.loop.previous_code = static_cast<std::uint16_t>(code);
}

// A code that the loop's common way does not take: CLEAR, the end of the codes, a full block before
// the next string, a rare string, or a code that names none. Returns whether the next code follows
// in the run, or in a fresh chunk (after CLEAR), or decoding stops here: at the end of the codes,
// when the sink has failed, or when no valid stream holds the code (c.refusal says why).
inline Step take_other_code(CachedState& c, const CachedSetup& k, ByteSink& sink, std::uint32_t code) {
  if (code == k.clear_code) {
    clear_dictionary(c.loop, k.prefix);
    c.want_byte = true;
    return Step::fresh_chunk;
  }
  if (code == LZW_END_OF_CODES) return Step::stop;
  if (!hand_over_full_block(c, k, sink)) return Step::stop;
  std::size_t length = code < c.loop.next_code ? k.cache->entries[code].length : 0;
  if (length <= COPY_STEP && code < c.loop.next_code) {
    copy_step(c.to, k.cache->history + k.cache->entries[code].start);
  } else {
    length = put_rare_string(c.to, k, code, c.loop.next_code, c.previous_length);
    if (length == 0) {
      c.refusal = string_refusal(code, c.loop.next_code, k.dictionary_limit);
      return Step::stop;
    }
  }
  end_string(c, k, code, length);
  return Step::next_code;
}

// Decodes the codes of a run, and sets bit past the last one taken. Returns false when decoding
// ends: at the code that ends the stream, or where a code stops it.
inline bool take_codes(CachedState& c, const CachedSetup& k, ByteSink& sink, Run run, std::uint32_t& bit) {
  const std::uint32_t width = static_cast<std::uint32_t>(c.loop.code_width);
  bit = 0;
  if (c.want_byte) {
    const std::uint32_t code = code_at(run.bytes, 0, width);
    bit = width;
    if (code > 255) {
      c.refusal = byte_refusal(c.first_code);
      return false;
    }
    if (!hand_over_full_block(c, k, sink)) return false;
    *c.to++ = static_cast<std::uint8_t>(code);
    c.previous_length = 1;
    c.loop.previous_code = static_cast<std::uint16_t>(code);
    // The first code is a byte of its own and assigns no entry; one after CLEAR assigns entry 256,
    // which no code looks up.
    if (!c.first_code && c.loop.next_code < k.dictionary_limit) ++c.loop.next_code;
    c.first_code = false;
    c.want_byte = false;
  }
  // Below the widest width every code makes an entry, and the width grows once they outgrow it:
  // the codes after that belong to the next chunk.
  std::uint32_t end_bit = run.end_bit;
  if (c.loop.width_max_code < k.dictionary_limit) {
    const std::uint32_t grow_bit = bit + (c.loop.width_max_code + 1 - c.loop.next_code) * width;
    if (grow_bit < end_bit) end_bit = grow_bit;
  }
  while (bit < end_bit) {
    // The common way: a string of an entry that fits in one step, with room for it in the block.
    // It calls nothing, so that what it needs stays in registers.
    std::uint32_t code;
    for (;;) {
      code = code_at(run.bytes, bit, width);
      std::size_t length;
      if (!(code < c.loop.next_code && (length = k.cache->entries[code].length) <= COPY_STEP &&
            c.to < c.block_end))
        break;
      copy_step(c.to, k.cache->history + k.cache->entries[code].start);
      end_string(c, k, code, length);
      bit += width;
      if (bit >= end_bit) return true;
    }
    const Step step = take_other_code(c, k, sink, code);
    bit += width;
    if (step != Step::next_code) return step == Step::fresh_chunk;
  }
  return true;
}

DecodeOutcome cached_loop(LzwDecoder& d, ByteSink& sink) {
  const CachedSetup k = cached_setup_of(d);
  BlockReader reader{d.cache->input, 0, 0, false};
  std::memset(d.cache->input + LZW_INPUT_BLOCK_SIZE, 0, LZW_INPUT_SLACK);
  for (std::uint32_t c = 0; c < LZW_BYTE_STRINGS; ++c) {
    k.cache->history[c] = static_cast<std::uint8_t>(c);
    k.cache->entries[c] = LzwCacheEntry{c, 1, 0};
  }
  if (d.block_mode) k.cache->entries[LZW_CLEAR_CODE] = LzwCacheEntry{0, CLEAR_LENGTH, 0};
  CachedState c = load_cached(d);

  for (;;) {
    const Run run = take_run(c, reader, k);
    std::uint32_t end_bit;
    if (run.end_bit == 0 || !take_codes(c, k, sink, run, end_bit)) break;
    drop_run(c, reader, end_bit);
  }
  DecodeOutcome outcome = c.refusal != nullptr ? DecodeOutcome::corrupt
                          : c.first_code       ? DecodeOutcome::no_codes
                                               : DecodeOutcome::finished;
  // A sink failure comes first: it happened at an earlier byte than anything the loop found.
  const std::uint8_t* const block = c.block_end - OUTPUT_BLOCK_SIZE;
  if (!hand_to_sink(sink, block, static_cast<std::size_t>(c.to - block))) outcome = DecodeOutcome::sink_failed;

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
