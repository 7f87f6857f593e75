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

constexpr std::uint32_t width_mask(int width) { return (std::uint32_t{1} << width) - 1; }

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

// The width schedule at the start of a chunk: one step wider when the dictionary has outgrown the
// width, back to 9 bits after CLEAR. Both loops keep it this way.
struct WidthSchedule {
  int& code_width;
  std::uint32_t& width_max_code;
  bool& reset_pending;
};

inline void schedule_width(WidthSchedule w, std::uint32_t next_code, int width_limit, std::uint32_t dictionary_limit) {
  if (next_code > w.width_max_code) {
    ++w.code_width;
    w.width_max_code = w.code_width == width_limit ? dictionary_limit : width_mask(w.code_width);
  }
  if (w.reset_pending) {
    w.code_width = LZW_INITIAL_WIDTH;
    w.width_max_code = width_mask(LZW_INITIAL_WIDTH);
    w.reset_pending = false;
  }
}

// Reads the next chunk, first growing the width or going back to 9 bits where that is due. Returns
// false at the end of the stream.
inline bool refill_chunk(LzwLoopState& s, const DecodeSetup& k) {
  // The bound is kept here and not in the sources, so that every source ends at the same byte.
  if (s.bytes_consumed >= s.bytes_available) return false;
  // A refill drops the rest of the chunk: when the width grows and after CLEAR the writer, too,
  // pads its group of codes out to a whole chunk of the old width.
  schedule_width({s.code_width, s.width_max_code, s.reset_pending}, s.next_code, k.width_limit, k.dictionary_limit);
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

// The code at bit_pos of chunk; the bytes after the chunk may hold anything.
inline std::uint32_t code_at(const std::uint8_t* chunk, int bit_pos, int width) {
  std::uint32_t bits;
  std::memcpy(&bits, chunk + (bit_pos >> 3), sizeof bits);
  return (bits >> (bit_pos & 7)) & width_mask(width);
}

// The next code, or LZW_END_OF_CODES once the stream has ended.
inline std::uint32_t read_code(LzwLoopState& s, const DecodeSetup& k) {
  if (s.reset_pending || s.chunk_bit_pos >= s.chunk_code_bits || s.next_code > s.width_max_code) {
    if (!refill_chunk(s, k)) return LZW_END_OF_CODES;
  }
  const std::uint8_t* b = k.chunk + (s.chunk_bit_pos >> 3);
  const std::uint32_t bits = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16;
  const std::uint32_t code = (bits >> (s.chunk_bit_pos & 7)) & width_mask(s.code_width);
  s.chunk_bit_pos += s.code_width;
  return code;
}

// CLEAR: every entry above the bytes is free again.
inline void clear_dictionary(LzwLoopState& s, std::uint16_t* prefix) {
  for (int c = 0; c < 256; ++c) prefix[c] = 0;
  s.reset_pending = true;
  // 256, not 257: the next code assigns entry 256, which keeps the widths in step with the writer
  // although that entry is never looked up.
  s.next_code = LZW_CLEAR_CODE;
}

// Assembles the string of code (256 or more) on the stack from its last byte to its first and
// copies it to to, setting length. Returns null, or why no valid stream holds the code.
inline const char* walk_chain(LzwLoopState& s, const DecodeSetup& k, std::uint32_t code, std::uint8_t* to,
                              std::size_t& length) {
  std::uint8_t* sp = k.stack_end;
  if (code >= s.next_code) {
    // The next code names the entry this very step makes; once the dictionary is full, no step
    // makes one, and the code names nothing.
    if (code > s.next_code || s.next_code >= k.dictionary_limit) return "it holds a code beyond the dictionary";
    // The code being defined by this very step: the previous string and its own first byte.
    *--sp = s.first_byte;
    code = s.previous_code;
  }
  while (code >= 256 && sp != k.stack_base) {
    *--sp = k.suffix[code];
    code = k.prefix[code];
  }
  if (sp == k.stack_base) return "it holds a string longer than the decoder's stack";
  s.first_byte = k.suffix[code];
  *--sp = s.first_byte;
  length = static_cast<std::size_t>(k.stack_end - sp);
  for (std::size_t i = 0; i < length; ++i) to[i] = sp[i];
  return nullptr;
}

// Makes the next entry, while the dictionary has room: the previous string and the first byte of
// the one just decoded.
inline void add_entry(LzwLoopState& s, const DecodeSetup& k) {
  if (s.next_code >= k.dictionary_limit) return;
  k.prefix[s.next_code] = s.previous_code;
  k.suffix[s.next_code] = s.first_byte;
  ++s.next_code;
}

// Hands the gathered block to the sink, unless it has failed, and empties it.
inline void flush_block(ByteSink& sink, std::size_t& block_used) {
  if (block_used > 0 && !sink.failed()) sink.put_bytes(output_block, block_used);
  block_used = 0;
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
    corrupt_reason = "its first code is not a byte";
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
        // A writer starts afresh with a byte. Entry 256 still leads into the old dictionary,
        // whose entries are being replaced, so a chain through it could even run in a circle.
        if (code > 255) {
          outcome = DecodeOutcome::corrupt;
          corrupt_reason = "a CLEAR is followed by a code that is not a byte";
          break;
        }
      }
      if (block_used >= OUTPUT_BLOCK_SIZE) {
        flush_block(sink, block_used);
        if (sink.failed()) break;
      }
      std::uint8_t* const to = output_block + block_used;
      std::size_t length = 1;
      if (code < 256) {
        s.first_byte = static_cast<std::uint8_t>(code);
        *to = s.first_byte;
      } else {
        corrupt_reason = walk_chain(s, k, code, to, length);
        if (corrupt_reason != nullptr) {
          outcome = DecodeOutcome::corrupt;
          break;
        }
      }
      block_used += length;
      add_entry(s, k);
      s.previous_code = static_cast<std::uint16_t>(code);
    }
  }
  flush_block(sink, block_used);
  // A sink failure comes first: it happened at an earlier byte than anything the loop found.
  if (sink.failed()) outcome = DecodeOutcome::sink_failed;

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

// Where the cached loop reads its codes from: the code stream in blocks, a chunk at a time.
struct BlockReader {
  std::uint8_t* buffer;         // LZW_INPUT_BLOCK_SIZE bytes and the slack
  std::size_t next;             // where the next chunk starts
  std::size_t end;              // bytes in buffer
  bool source_done;             // nothing more comes from the source
};

// Moves what is left to the front and reads as much as fits, never beyond the stream's length.
// The chunks come out the same as the walking loop's, as long as the source gives all it has (as
// files and memory do).
__attribute__((noinline)) void fill_block(LzwLoopState& s, BlockReader& r, CodeSource& source) {
  std::memmove(r.buffer, r.buffer + r.next, r.end - r.next);
  r.end -= r.next;
  r.next = 0;
  while (r.end < LZW_INPUT_BLOCK_SIZE) {
    std::size_t want = LZW_INPUT_BLOCK_SIZE - r.end;
    if (s.bytes_available - s.bytes_consumed < want) want = s.bytes_available - s.bytes_consumed;
    const std::size_t got = want == 0 ? 0 : source.read(r.buffer + r.end, want);
    if (got == 0) {
      if (want != 0) s.bytes_available = s.bytes_consumed; // the file ended early: the stream ends there
      r.source_done = true;
      return;
    }
    r.end += got;
    s.bytes_consumed += static_cast<std::uint32_t>(got);
  }
}

inline std::uint64_t load_head(const std::uint8_t* at) {
  std::uint64_t head;
  std::memcpy(&head, at, sizeof head);
  return head;
}

constexpr std::size_t HEAD_SIZE = 8;

// The head of a string one byte longer than one of length bytes: the byte joins a head that is
// not yet full.
inline std::uint64_t extend_head(std::uint64_t head, std::size_t length, std::uint64_t byte) {
  const std::uint64_t room = length < HEAD_SIZE ? ~std::uint64_t{0} : 0;
  return head | ((byte << (8 * (length & 7))) & room);
}

// What the cached loop carries from one code to the next. Kept in locals of the loop (this record
// is never in memory while it runs), so that it lives in registers.
struct CachedState {
  std::uint8_t* to;              // where the next string goes in the window
  const std::uint8_t* handed;    // the sink has been handed the window up to here
  std::uint32_t next_code;
  std::uint32_t previous_code;
  std::size_t previous_length;
  std::uint64_t previous_head;
};

constexpr std::uint32_t NO_CLEAR_CODE = 0x10000; // no code is this: CLEAR outside block mode

DecodeOutcome cached_loop(LzwDecoder& d, ByteSink& sink) {
  LzwStringCache& cache = *d.cache;
  std::uint16_t* const prefix = d.prefix_table;
  std::uint8_t* const suffix = d.suffix_table;
  std::uint8_t* const window = cache.history;
  LzwCacheEntry* const entries = cache.entries;
  const std::uint32_t dictionary_limit = d.dictionary_limit;
  const int width_limit = d.width_limit;
  const std::uint32_t clear_code = d.block_mode ? LZW_CLEAR_CODE : NO_CLEAR_CODE;
  CodeSource& source = *d.source;
  BlockReader reader{cache.input, 0, 0, false};
  std::memset(cache.input + LZW_INPUT_BLOCK_SIZE, 0, LZW_INPUT_SLACK);
  for (std::uint32_t c = 0; c < 256; ++c) entries[c] = LzwCacheEntry{c, LZW_NOT_IN_HISTORY, 1, 0};

  int code_width = d.loop.code_width;
  std::uint32_t width_max_code = d.loop.width_max_code;
  bool reset_pending = false;
  CachedState c{window, window, d.loop.next_code, 0, 0, 0};
  DecodeOutcome outcome = DecodeOutcome::finished;
  const char* corrupt_reason = nullptr;
  // The next code must be a byte: the stream's first (which assigns no entry), or one after CLEAR.
  bool want_byte = true;
  bool first_code = true;

  // One string: the window's next bytes, and the entry it makes. Returns false, with the reason
  // set, when no valid stream holds the code.
  auto put_string = [&](std::uint32_t code) __attribute__((always_inline)) -> bool {
    if (static_cast<std::size_t>(c.to - c.handed) >= OUTPUT_BLOCK_SIZE) {
      if (!sink.failed()) sink.put_bytes(c.handed, static_cast<std::size_t>(c.to - c.handed));
      if (sink.failed()) return false;
      c.handed = c.to;
      if (c.to >= window + WINDOW_SLIDE_AT) {
        const std::uint32_t shift = static_cast<std::uint32_t>(c.to - window - WINDOW_KEPT);
        std::memmove(window, window + shift, WINDOW_KEPT);
        for (std::uint32_t k = 256; k < c.next_code; ++k) {
          std::uint32_t& start = entries[k].start;
          start = start >= shift && start != LZW_NOT_IN_HISTORY ? start - shift : LZW_NOT_IN_HISTORY;
        }
        c.to = window + WINDOW_KEPT;
        c.handed = c.to;
      }
    }
    std::size_t length;
    std::uint64_t head;
    if (code < c.next_code) {
      LzwCacheEntry& e = entries[code];
      head = e.head;
      length = e.length;
      std::memcpy(c.to, &head, HEAD_SIZE);
      if (length > HEAD_SIZE) {
        if (length > LZW_DECODE_STACK_SIZE) {
          corrupt_reason = "it holds a string longer than the decoder's stack";
          return false;
        }
        if (e.start != LZW_NOT_IN_HISTORY) {
          copy_string(c.to, window + e.start, length);
        } else {
          walk_into(c.to, code, length, prefix, suffix);
        }
        e.start = static_cast<std::uint32_t>(c.to - window);
      }
    } else if (code == c.next_code && c.next_code < dictionary_limit) {
      // The code being defined by this very step: the previous string and its own first byte.
      length = c.previous_length + 1;
      if (length > LZW_DECODE_STACK_SIZE) {
        corrupt_reason = "it holds a string longer than the decoder's stack";
        return false;
      }
      head = extend_head(c.previous_head, c.previous_length, c.previous_head & 0xFF);
      std::memcpy(c.to, &head, HEAD_SIZE);
      if (length > HEAD_SIZE) {
        copy_string(c.to, c.to - c.previous_length, c.previous_length);
        c.to[c.previous_length] = static_cast<std::uint8_t>(c.previous_head);
      }
    } else {
      corrupt_reason = "it holds a code beyond the dictionary";
      return false;
    }
    if (c.next_code < dictionary_limit) {
      const std::uint32_t entry = c.next_code++;
      prefix[entry] = static_cast<std::uint16_t>(c.previous_code);
      suffix[entry] = static_cast<std::uint8_t>(head);
      LzwCacheEntry& e = entries[entry];
      e.head = extend_head(c.previous_head, c.previous_length, head & 0xFF);
      e.start = static_cast<std::uint32_t>(c.to - window - c.previous_length);
      e.length = static_cast<std::uint16_t>(c.previous_length + 1);
    }
    c.to += length;
    c.previous_length = length;
    c.previous_head = head;
    c.previous_code = code;
    return true;
  };

  for (;;) {
    // The next chunk. It drops the rest of the last one: when the width grows and after CLEAR the
    // writer, too, pads its group of codes out to a whole chunk of the old width.
    if (reader.next == reader.end && !reader.source_done) fill_block(d.loop, reader, source);
    if (reader.next == reader.end) break;
    schedule_width({code_width, width_max_code, reset_pending}, c.next_code, width_limit, dictionary_limit);
    const int width = code_width;
    if (reader.end - reader.next < static_cast<std::size_t>(width) && !reader.source_done) {
      fill_block(d.loop, reader, source);
    }
    std::size_t got = reader.end - reader.next;
    if (got > static_cast<std::size_t>(width)) got = static_cast<std::size_t>(width);
    const std::uint8_t* const chunk = reader.buffer + reader.next;
    reader.next += got;
    // A code may start below 8n - (width - 1) in a chunk of n bytes: 8 codes in a whole chunk,
    // and only a cut-off stream ends in fewer bytes than one code needs.
    int end_bit = got == static_cast<std::size_t>(width) ? 8 * width : 8 * static_cast<int>(got) / width * width;
    if (end_bit == 0) break;
    int bit = 0;
    if (want_byte) {
      const std::uint32_t code = code_at(chunk, 0, width);
      bit = width;
      if (code > 255) {
        corrupt_reason = first_code ? "its first code is not a byte" : "a CLEAR is followed by a code that is not a byte";
        outcome = DecodeOutcome::corrupt;
        break;
      }
      if (first_code) {
        *c.to++ = static_cast<std::uint8_t>(code);
        c.previous_length = 1;
        c.previous_head = code;
        c.previous_code = code;
        first_code = false;
      } else if (!put_string(code)) {
        outcome = DecodeOutcome::corrupt;
        break;
      }
      want_byte = false;
    }
    // Below the widest width every code makes an entry, and the width grows once they outgrow it.
    if (width_max_code < dictionary_limit) {
      const int grow_bit = bit + static_cast<int>(width_max_code + 1 - c.next_code) * width;
      if (grow_bit < end_bit) end_bit = grow_bit;
    }
    bool cleared = false;
    for (; bit < end_bit; bit += width) {
      const std::uint32_t code = code_at(chunk, bit, width);
      if (code == LZW_END_OF_CODES) break;
      if (code == clear_code) {
        for (int k = 0; k < 256; ++k) prefix[k] = 0;
        // 256, not 257: the next code assigns entry 256, which keeps the widths in step with the
        // writer although that entry is never looked up.
        c.next_code = LZW_CLEAR_CODE;
        reset_pending = true;
        want_byte = true;
        cleared = true;
        break;
      }
      if (!put_string(code)) {
        outcome = DecodeOutcome::corrupt;
        break;
      }
    }
    if (outcome != DecodeOutcome::finished) break;
    if (!cleared && bit < end_bit) break; // the code that ends the stream
  }
  if (first_code && outcome == DecodeOutcome::finished) outcome = DecodeOutcome::no_codes;
  if (c.to > c.handed && !sink.failed()) sink.put_bytes(c.handed, static_cast<std::size_t>(c.to - c.handed));
  // A sink failure comes first: it happened at an earlier byte than anything the loop found.
  if (sink.failed()) outcome = DecodeOutcome::sink_failed;

  d.loop.code_width = code_width;
  d.loop.width_max_code = width_max_code;
  d.loop.next_code = c.next_code;
  d.loop.reset_pending = reset_pending;
  d.loop.previous_code = static_cast<std::uint16_t>(c.previous_code);
  d.loop.first_byte = static_cast<std::uint8_t>(c.previous_head);
  d.corrupt_reason = corrupt_reason;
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
