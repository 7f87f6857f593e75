// The LZW decoder of the package's code stream: LSB-first codes read in chunks, widths growing from
// 9 bits to the package's limit, CLEAR in block mode, and the two tables the extractor owns per call.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint32_t LZW_CLEAR_CODE = 256;        // resets the dictionary in block mode
constexpr std::uint32_t LZW_END_OF_CODES = 0xFFFF;   // a code read as this ends the stream
constexpr int LZW_INITIAL_WIDTH = 9;                 // width at the start and after CLEAR
constexpr int LZW_MAX_WIDTH = 16;                    // largest width a package may declare
constexpr std::uint32_t LZW_MAX_WIDTH_CODES = 65520; // dictionary size at width 16
constexpr std::size_t LZW_CHUNK_SIZE = 16;           // a refill reads at most code_width bytes

// The tables, allocated by the caller once per extraction.
constexpr std::size_t LZW_PREFIX_TABLE_ENTRIES = 69001;
constexpr std::size_t LZW_SUFFIX_TABLE_SIZE = 85001;
// The tail of the suffix table above the suffixes is the decode stack; no string of a stream we
// accept is longer than it, and the encoder never emits a longer one.
constexpr std::size_t LZW_DECODE_STACK_OFFSET = 65536;
constexpr std::size_t LZW_DECODE_STACK_SIZE = LZW_SUFFIX_TABLE_SIZE - LZW_DECODE_STACK_OFFSET;

// Where the code bytes come from: the package stream, or memory in tests.
class CodeSource {
public:
  // Reads up to count bytes into bytes; returns how many were read (0 at the end or on an error).
  virtual std::size_t read(std::uint8_t* bytes, std::size_t count) = 0;

protected:
  ~CodeSource() = default;
};

// Where the decoded bytes go, in order. Once failed() is true no further byte is wanted.
class ByteSink {
public:
  virtual void put_bytes(const std::uint8_t* bytes, std::size_t count) = 0;
  virtual bool failed() const = 0;

protected:
  ~ByteSink() = default;
};

// Optional tables that let the decoder copy a string instead of walking the string's chain byte by
// byte. The decoder writes its output into a window that keeps the most recent output, and each
// entry keeps where its string was last written there, its length and its chain: a string is
// copied from the window, or, once it has left the window, walked along its chain as far as a
// string still there. The code stream is read in large blocks. The output is the same with or
// without these tables; they only make decoding faster. The decoder needs them in no particular
// state.
constexpr std::size_t LZW_CACHE_ENTRIES = 65536;
constexpr std::size_t LZW_BYTE_STRINGS = 256;                      // the strings of one byte, ahead of the window
constexpr std::size_t LZW_HISTORY_SIZE = std::size_t{1} << 20;     // the output window
constexpr std::size_t LZW_HISTORY_SLACK = 32;                      // strings are copied in 32-byte steps
constexpr std::size_t LZW_INPUT_BLOCK_SIZE = std::size_t{1} << 16; // code-stream bytes read at once
constexpr std::size_t LZW_INPUT_SLACK = 4;                         // a code is read with one 4-byte load
constexpr std::uint16_t LZW_NOT_IN_HISTORY = 0x8000;               // in a length: the string has left the window

struct LzwCacheEntry {
  std::uint32_t start;   // where the string was last written in history; once it has left, its last byte
  std::uint16_t length;  // the string's length, with LZW_NOT_IN_HISTORY once it has left the window
  std::uint16_t prefix;  // the code of the string without its last byte
};

struct LzwStringCache {
  LzwCacheEntry entries[LZW_CACHE_ENTRIES];
  std::uint8_t input[LZW_INPUT_BLOCK_SIZE + LZW_INPUT_SLACK]; // code-stream bytes not yet decoded
  // The bytes 0 to 255, each the whole string of its code, then the output window.
  std::uint8_t history[LZW_BYTE_STRINGS + LZW_HISTORY_SIZE + LZW_HISTORY_SLACK];
};

enum class DecodeOutcome {
  no_codes,    // the stream ended before its first code
  finished,    // the stream was read to its end
  sink_failed, // the sink reported a failure
  corrupt,     // a code that no valid stream holds: see LzwDecoder::corrupt_reason
};

// What changes from one code to the next. Decoding works on a copy of it in locals and stores the
// copy back once, when it returns: in a local the compiler keeps the fields in registers, where
// stores through the byte tables (which may alias anything) cannot force them back to memory.
struct LzwLoopState {
  int code_width;                 // width of the next code, 9 to 16
  std::uint32_t width_max_code;   // the width grows once next_code exceeds this
  std::uint32_t next_code;        // the entry assigned next
  bool reset_pending;             // a CLEAR was read: the next code starts a fresh 9-bit chunk
  int chunk_bit_pos;              // bit position of the next code within chunk
  int chunk_code_bits;            // a code may start below this: 8n - (code_width - 1) for n bytes
  std::uint32_t bytes_available;  // length of the code stream; no byte beyond it is read
  std::uint32_t bytes_consumed;   // code-stream bytes read so far, at most bytes_available
  std::uint16_t previous_code;    // the code processed before the current one
  std::uint8_t first_byte;        // first byte of the most recently decoded string
};

struct LzwDecoder {
  int width_limit;                // largest code width from the flags byte, 0 to 16
  bool block_mode;                // CLEAR_CODE resets the dictionary
  std::uint32_t dictionary_limit; // entries are assigned while next_code is below it
  LzwLoopState loop;              // the width schedule, the chunk position, the count, the strings
  // The last refill; three spare bytes let a code be read with one unaligned load.
  std::uint8_t chunk[LZW_CHUNK_SIZE + 3];
  std::uint16_t* prefix_table;    // LZW_PREFIX_TABLE_ENTRIES entries: code of the string minus its last byte
  std::uint8_t* suffix_table;     // LZW_SUFFIX_TABLE_SIZE bytes: last byte of each string, then the stack
  CodeSource* source;
  const char* corrupt_reason;     // set with DecodeOutcome::corrupt
  LzwStringCache* cache;          // null: every string is walked along its chain
};

// Sets the decoder up for one code stream of stream_length bytes: width_limit and block_mode from
// the flags byte, the width schedule at its start, an empty chunk, bytes_available, and the tables
// (which the caller owns) with their single-byte entries. Decoding begins at the source's position
// and reads no byte beyond stream_length, whatever the source holds. cache, when given, is owned by
// the caller too and needs no setting up.
void lzw_start(LzwDecoder& decoder, std::uint8_t flags, std::uint32_t stream_length,
               std::uint16_t* prefix_table, std::uint8_t* suffix_table, CodeSource& source,
               LzwStringCache* cache = nullptr);

// The single-byte entries 0 to 255, and next_code at the first free code.
void init_dictionary(LzwDecoder& decoder);

// Decodes the whole stream into sink. Never follows an unassigned entry or overruns the stack: such
// input ends with DecodeOutcome::corrupt. Allocates nothing.
DecodeOutcome decode_stream(LzwDecoder& decoder, ByteSink& sink);
