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

constexpr std::uint32_t NOT_IN_HISTORY = 0xFFFFFFFF;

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

} // namespace

void init_dictionary(LzwDecoder& d) {
  for (int c = 255; c >= 0; --c) {
    d.prefix_table[c] = 0;
    d.suffix_table[c] = static_cast<std::uint8_t>(c);
  }
  d.next_code = d.block_mode ? LZW_CLEAR_CODE + 1 : LZW_CLEAR_CODE;
}

void lzw_start(LzwDecoder& d, std::uint8_t flags, std::uint32_t directory_offset, std::uint16_t* prefix_table,
               std::uint8_t* suffix_table, CodeSource& source, LzwStringCache* cache) {
  d.width_limit = flags & 0x1F;
  d.block_mode = (flags & 0x80) != 0;
  d.dictionary_limit = d.width_limit == LZW_MAX_WIDTH ? LZW_MAX_WIDTH_CODES : std::uint32_t{1} << d.width_limit;
  d.code_width = LZW_INITIAL_WIDTH;
  d.width_max_code = width_mask(LZW_INITIAL_WIDTH);
  d.reset_pending = false;
  std::memset(d.chunk, 0, sizeof d.chunk);
  d.chunk_bit_pos = 0;
  d.chunk_code_bits = 0;
  // Below offset 10 there is no code byte at all; the subtraction is done wide so that a huge
  // offset cannot wrap into a negative count.
  const std::int64_t available = std::int64_t{directory_offset} - 9;
  d.bytes_available = available > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(available);
  d.bytes_consumed = 0;
  d.previous_code = 0;
  d.first_byte = 0;
  d.prefix_table = prefix_table;
  d.suffix_table = suffix_table;
  d.source = &source;
  d.corrupt_reason = nullptr;
  d.cache = cache;
  init_dictionary(d);
}

DecodeOutcome decode_stream(LzwDecoder& d, ByteSink& sink) {
  // The state lives in locals while the loop runs, so that stores into the tables (byte pointers,
  // which may alias anything) do not force it back to memory; it is written back at the end.
  int code_width = d.code_width;
  std::uint32_t width_max_code = d.width_max_code;
  std::uint32_t next_code = d.next_code;
  bool reset_pending = d.reset_pending;
  int chunk_bit_pos = d.chunk_bit_pos;
  int chunk_code_bits = d.chunk_code_bits;
  std::int32_t bytes_consumed = d.bytes_consumed;
  std::int32_t bytes_available = d.bytes_available;
  std::uint32_t previous_code = d.previous_code;
  std::uint8_t first_byte = d.first_byte;
  const std::uint32_t dictionary_limit = d.dictionary_limit;
  const int width_limit = d.width_limit;
  const bool block_mode = d.block_mode;
  std::uint16_t* const prefix = d.prefix_table;
  std::uint8_t* const suffix = d.suffix_table;
  std::uint8_t* const stack_base = suffix + LZW_DECODE_STACK_OFFSET;
  std::uint8_t* const stack_end = stack_base + LZW_DECODE_STACK_SIZE;
  std::uint8_t* const chunk = d.chunk;
  CodeSource& source = *d.source;
  LzwStringCache* const cache = d.cache;
  // Where the output since the last CLEAR is kept: history_used bytes of it, up to history_room.
  // Once a string does not fit, or no more entries are made, the room is 0 until the next CLEAR.
  const std::uint32_t full_room = cache != nullptr ? static_cast<std::uint32_t>(LZW_HISTORY_SIZE) : 0;
  std::uint32_t history_used = 0;
  std::uint32_t history_room = next_code < dictionary_limit ? full_room : 0;
  std::uint32_t previous_start = NOT_IN_HISTORY; // where the previous string lies in history
  std::uint32_t previous_length = 0;

  std::uint8_t* const block = output_block;
  std::size_t block_used = 0;

  auto read_code = [&]() -> std::uint32_t {
    if (reset_pending || chunk_bit_pos >= chunk_code_bits || next_code > width_max_code) {
      // A refill drops the rest of the chunk: when the width grows and after CLEAR the writer,
      // too, pads its group of codes out to a whole chunk of the old width.
      if (bytes_consumed >= bytes_available) return LZW_END_OF_CODES;
      if (next_code > width_max_code) {
        ++code_width;
        width_max_code = code_width == width_limit ? dictionary_limit : width_mask(code_width);
      }
      if (reset_pending) {
        code_width = LZW_INITIAL_WIDTH;
        width_max_code = width_mask(LZW_INITIAL_WIDTH);
        reset_pending = false;
      }
      std::size_t want = static_cast<std::size_t>(code_width);
      if (bytes_available - bytes_consumed < code_width) want = static_cast<std::size_t>(bytes_available - bytes_consumed);
      const std::size_t got = source.read(chunk, want);
      if (got == 0) {
        bytes_available = bytes_consumed; // the file ended early: that is the stream's end
        return LZW_END_OF_CODES;
      }
      bytes_consumed += static_cast<std::int32_t>(got);
      chunk_bit_pos = 0;
      chunk_code_bits = 8 * static_cast<int>(got) - (code_width - 1);
      // Only a cut-off stream ends in fewer bytes than one code needs: it ends there.
      if (chunk_code_bits <= 0) return LZW_END_OF_CODES;
    }
    const std::uint8_t* b = chunk + (chunk_bit_pos >> 3);
    const std::uint32_t bits = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16;
    const std::uint32_t code = (bits >> (chunk_bit_pos & 7)) & width_mask(code_width);
    chunk_bit_pos += code_width;
    return code;
  };

  DecodeOutcome outcome = DecodeOutcome::finished;
  const char* corrupt_reason = nullptr;
  auto flush = [&]() {
    if (block_used > 0 && !sink.failed()) sink.put_bytes(block, block_used);
    block_used = 0;
  };

  std::uint32_t code = read_code();
  if (code == LZW_END_OF_CODES) {
    outcome = DecodeOutcome::no_codes;
  } else if (code > 255) {
    outcome = DecodeOutcome::corrupt;
    corrupt_reason = "its first code is not a byte";
  } else {
    // The first code is a byte of its own and assigns no entry.
    first_byte = static_cast<std::uint8_t>(code);
    previous_code = code;
    block[block_used++] = first_byte;
    if (history_room > 0) {
      cache->history[0] = first_byte;
      history_used = 1;
      previous_start = 0;
      previous_length = 1;
    }
    for (;;) {
      code = read_code();
      if (code == LZW_END_OF_CODES) break;
      if (code == LZW_CLEAR_CODE && block_mode) {
        for (int c = 0; c < 256; ++c) prefix[c] = 0;
        reset_pending = true;
        // 256, not 257: the next code assigns entry 256, which keeps the widths in step with the
        // writer although that entry is never looked up.
        next_code = LZW_CLEAR_CODE;
        history_used = 0;
        history_room = full_room;
        previous_start = NOT_IN_HISTORY;
        code = read_code();
        if (code == LZW_END_OF_CODES) break;
        // A writer starts afresh with a byte. Entry 256 still leads into the old dictionary,
        // whose entries are being replaced, so a chain through it could even run in a circle.
        if (code > 255) {
          outcome = DecodeOutcome::corrupt;
          corrupt_reason = "a CLEAR is followed by a code that is not a byte";
          break;
        }
      }
      const std::uint32_t current = code;
      if (block_used >= OUTPUT_BLOCK_SIZE) {
        flush();
        if (sink.failed()) break;
      }
      std::uint8_t* const to = block + block_used;
      std::size_t length;
      if (code < 256) {
        first_byte = static_cast<std::uint8_t>(code);
        *to = first_byte;
        length = 1;
      } else if (cache != nullptr && code < next_code && cache->length[code] != 0) {
        // A string written before: copy it from history.
        length = cache->length[code];
        const std::uint8_t* from = cache->history + cache->start[code];
        first_byte = *from;
        copy_string(to, from, length);
      } else if (cache != nullptr && code == next_code && previous_start != NOT_IN_HISTORY &&
                 previous_length < LZW_DECODE_STACK_SIZE) {
        // The code being defined by this very step: the previous string and its own first byte.
        length = previous_length + 1;
        copy_string(to, cache->history + previous_start, previous_length);
        to[previous_length] = first_byte;
      } else {
        std::uint8_t* sp = stack_end;
        if (code >= next_code) {
          if (code > next_code) {
            outcome = DecodeOutcome::corrupt;
            corrupt_reason = "it holds a code beyond the dictionary";
            break;
          }
          // The code being defined by this very step: the previous string and its own first byte.
          *--sp = first_byte;
          code = previous_code;
        }
        while (code >= 256 && sp != stack_base) {
          *--sp = suffix[code];
          code = prefix[code];
        }
        if (sp == stack_base) {
          outcome = DecodeOutcome::corrupt;
          corrupt_reason = "it holds a string longer than the decoder's stack";
          break;
        }
        first_byte = suffix[code];
        *--sp = first_byte;
        length = static_cast<std::size_t>(stack_end - sp);
        for (std::size_t i = 0; i < length; ++i) to[i] = sp[i];
      }

      // Keep the string in history while entries are still being made from it.
      std::uint32_t start = NOT_IN_HISTORY;
      if (history_used + length <= history_room) {
        start = history_used;
        copy_string(cache->history + history_used, to, length);
        history_used += static_cast<std::uint32_t>(length);
      } else {
        history_room = 0;
      }
      block_used += length;
      if (next_code < dictionary_limit) {
        prefix[next_code] = static_cast<std::uint16_t>(previous_code);
        suffix[next_code] = first_byte;
        if (cache != nullptr) {
          // The new entry is the previous string and this one's first byte: in history they lie
          // next to each other, so its string starts where the previous one did.
          const bool kept = previous_start != NOT_IN_HISTORY && start != NOT_IN_HISTORY &&
                            previous_length < LZW_DECODE_STACK_SIZE; // longer ones fail on the chain

          cache->start[next_code] = previous_start;
          cache->length[next_code] = kept ? static_cast<std::uint16_t>(previous_length + 1) : 0;
        }
        if (++next_code == dictionary_limit) history_room = 0;
      }
      previous_start = start;
      previous_length = static_cast<std::uint32_t>(length);
      previous_code = current;
    }
  }
  flush();
  // A sink failure comes first: it happened at an earlier byte than anything the loop found.
  if (sink.failed()) outcome = DecodeOutcome::sink_failed;

  d.code_width = code_width;
  d.width_max_code = width_max_code;
  d.next_code = next_code;
  d.reset_pending = reset_pending;
  d.chunk_bit_pos = chunk_bit_pos;
  d.chunk_code_bits = chunk_code_bits;
  d.bytes_consumed = bytes_consumed;
  d.bytes_available = bytes_available;
  d.previous_code = static_cast<std::uint16_t>(previous_code);
  d.first_byte = first_byte;
  d.corrupt_reason = corrupt_reason;
  return outcome;
}
