#include "lzw_decoder.h"

#include <cstring>

namespace {

// Decoded strings are gathered in a block and handed to the sink a block at a time; the sink only
// ever fails while taking a block, so asking it after each block stops decoding as early as asking
// after each byte. A block is handed on once it holds OUTPUT_BLOCK_SIZE bytes; the space above
// takes the longest string. One extraction runs at a time, so one block serves them all (static,
// not on the stack, which is small on the oldest systems).
constexpr std::size_t OUTPUT_BLOCK_SIZE = 8192;
std::uint8_t output_block[OUTPUT_BLOCK_SIZE + LZW_DECODE_STACK_SIZE + 8];

constexpr std::uint32_t width_mask(int width) { return (std::uint32_t{1} << width) - 1; }

// The history_room of a fresh dictionary.
std::uint32_t full_room(const LzwStringCache* cache) {
  return cache != nullptr ? static_cast<std::uint32_t>(LZW_HISTORY_SIZE) : 0;
}

// What the loop reads and never changes, copied out of the decoder into a local for the same reason
// as the loop state.
struct DecodeSetup {
  std::uint32_t dictionary_limit;
  int width_limit;
  bool block_mode;
  bool cached;                // the string cache is in use: a constant in each of the two loops
  std::uint32_t full_room;    // history_room after a CLEAR
  std::uint16_t* prefix;
  std::uint8_t* suffix;
  std::uint8_t* stack_base;   // the decode stack above the suffixes; a string grows down from its end
  std::uint8_t* stack_end;
  std::uint8_t* chunk;
  CodeSource* source;
  LzwStringCache* cache;      // only looked at when cached
};

DecodeSetup setup_of(LzwDecoder& d, bool cached) {
  std::uint8_t* const stack_base = d.suffix_table + LZW_DECODE_STACK_OFFSET;
  return {d.dictionary_limit, d.width_limit, d.block_mode, cached, full_room(d.cache), d.prefix_table,
          d.suffix_table, stack_base, stack_base + LZW_DECODE_STACK_SIZE, d.chunk, d.source, d.cache};
}

// Strings are mostly a few bytes long: copying 8 bytes at a time, past the end into the slack that
// the output block and the history keep, beats a call to memcpy. The buffers never overlap.
inline void copy_string(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
  for (;;) {
    std::memcpy(to, from, 8);
    if (count <= 8) return;
    to += 8;
    from += 8;
    count -= 8;
  }
}

// Reads the next chunk, first growing the width or going back to 9 bits where that is due. Returns
// false at the end of the stream.
inline bool refill_chunk(LzwLoopState& s, const DecodeSetup& k) {
  // The bound is kept here and not in the sources, so that every source ends at the same byte.
  if (s.bytes_consumed >= s.bytes_available) return false;
  // A refill drops the rest of the chunk: when the width grows and after CLEAR the writer, too,
  // pads its group of codes out to a whole chunk of the old width.
  if (s.next_code > s.width_max_code) {
    ++s.code_width;
    s.width_max_code = s.code_width == k.width_limit ? k.dictionary_limit : width_mask(s.code_width);
  }
  if (s.reset_pending) {
    s.code_width = LZW_INITIAL_WIDTH;
    s.width_max_code = width_mask(LZW_INITIAL_WIDTH);
    s.reset_pending = false;
  }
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
  const std::uint8_t* b = k.chunk + (s.chunk_bit_pos >> 3);
  const std::uint32_t bits = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16;
  const std::uint32_t code = (bits >> (s.chunk_bit_pos & 7)) & width_mask(s.code_width);
  s.chunk_bit_pos += s.code_width;
  return code;
}

// CLEAR: every entry above the bytes is free again, and the history starts afresh.
inline void clear_dictionary(LzwLoopState& s, const DecodeSetup& k) {
  for (int c = 0; c < 256; ++c) k.prefix[c] = 0;
  s.reset_pending = true;
  // 256, not 257: the next code assigns entry 256, which keeps the widths in step with the writer
  // although that entry is never looked up.
  s.next_code = LZW_CLEAR_CODE;
  s.history_used = 0;
  s.history_room = k.full_room;
  s.previous_start = LZW_NOT_IN_HISTORY;
}

// Copies the string of code (256 or more) to to when it was written before and is still in
// history. Returns its length, or 0 when its chain has to be walked instead.
inline std::size_t copy_from_history(LzwLoopState& s, const DecodeSetup& k, std::uint32_t code, std::uint8_t* to) {
  if (!k.cached) return 0;
  if (code < s.next_code) {
    const std::size_t length = k.cache->length[code];
    if (length == 0) return 0;
    const std::uint8_t* from = k.cache->history + k.cache->start[code];
    s.first_byte = *from;
    copy_string(to, from, length);
    return length;
  }
  // The code being defined by this very step: the previous string and its own first byte.
  if (code == s.next_code && s.previous_start != LZW_NOT_IN_HISTORY && s.previous_length < LZW_DECODE_STACK_SIZE) {
    copy_string(to, k.cache->history + s.previous_start, s.previous_length);
    to[s.previous_length] = s.first_byte;
    return s.previous_length + 1;
  }
  return 0;
}

// Assembles the string of code (256 or more) on the stack from its last byte to its first and
// copies it to to, setting length. Returns null, or why no valid stream holds the code.
inline const char* walk_chain(LzwLoopState& s, const DecodeSetup& k, std::uint32_t code, std::uint8_t* to,
                              std::size_t& length) {
  std::uint8_t* sp = k.stack_end;
  if (code >= s.next_code) {
    if (code > s.next_code) return "it holds a code beyond the dictionary";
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

// Keeps the string just written in history while entries are still being made from it. Returns
// where it starts there, or LZW_NOT_IN_HISTORY.
inline std::uint32_t keep_in_history(LzwLoopState& s, const DecodeSetup& k, const std::uint8_t* string,
                                     std::size_t length) {
  if (!k.cached) return LZW_NOT_IN_HISTORY;
  if (s.history_used + length > s.history_room) {
    s.history_room = 0;
    return LZW_NOT_IN_HISTORY;
  }
  const std::uint32_t start = s.history_used;
  copy_string(k.cache->history + start, string, length);
  s.history_used += static_cast<std::uint32_t>(length);
  return start;
}

// Makes the next entry, while the dictionary has room: the previous string and the first byte of
// the one just decoded, which lies at start in history.
inline void add_entry(LzwLoopState& s, const DecodeSetup& k, std::uint32_t start) {
  if (s.next_code >= k.dictionary_limit) return;
  k.prefix[s.next_code] = s.previous_code;
  k.suffix[s.next_code] = s.first_byte;
  if (k.cached) {
    // In history the two strings lie next to each other, so the entry's starts where the previous
    // one did. Longer ones than the stack holds are left to fail on the chain.
    const bool kept = s.previous_start != LZW_NOT_IN_HISTORY && start != LZW_NOT_IN_HISTORY &&
                      s.previous_length < LZW_DECODE_STACK_SIZE;
    k.cache->start[s.next_code] = s.previous_start;
    k.cache->length[s.next_code] = kept ? static_cast<std::uint16_t>(s.previous_length + 1) : 0;
  }
  if (++s.next_code == k.dictionary_limit) s.history_room = 0;
}

// Hands the gathered block to the sink, unless it has failed, and empties it.
inline void flush_block(ByteSink& sink, std::size_t& block_used) {
  if (block_used > 0 && !sink.failed()) sink.put_bytes(output_block, block_used);
  block_used = 0;
}

// The loop of decode_stream, built once with the cache and once without: each carries only the
// code it runs, which leaves the registers to the state.
template <bool CACHED>
DecodeOutcome decode_loop(LzwDecoder& d, ByteSink& sink) {
  const DecodeSetup k = setup_of(d, CACHED);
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
    s.previous_start = keep_in_history(s, k, output_block, 1);
    s.previous_length = 1;
    for (;;) {
      code = read_code(s, k);
      if (code == LZW_END_OF_CODES) break;
      if (code == LZW_CLEAR_CODE && k.block_mode) {
        clear_dictionary(s, k);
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
        length = copy_from_history(s, k, code, to);
        if (length == 0) corrupt_reason = walk_chain(s, k, code, to, length);
        if (corrupt_reason != nullptr) {
          outcome = DecodeOutcome::corrupt;
          break;
        }
      }
      block_used += length;
      const std::uint32_t start = keep_in_history(s, k, to, length);
      add_entry(s, k, start);
      s.previous_start = start;
      s.previous_length = static_cast<std::uint32_t>(length);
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
  d.loop.previous_start = LZW_NOT_IN_HISTORY;
  std::memset(d.chunk, 0, sizeof d.chunk);
  d.prefix_table = prefix_table;
  d.suffix_table = suffix_table;
  d.source = &source;
  d.corrupt_reason = nullptr;
  d.cache = cache;
  init_dictionary(d);
  d.loop.history_room = d.loop.next_code < d.dictionary_limit ? full_room(cache) : 0;
}

DecodeOutcome decode_stream(LzwDecoder& d, ByteSink& sink) {
  return d.cache != nullptr ? decode_loop<true>(d, sink) : decode_loop<false>(d, sink);
}
