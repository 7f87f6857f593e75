// The LZW encoder, the exact counterpart of the extractor's decoder: block mode, LSB-first codes in
// chunks of one code width, a fresh chunk where the width grows and after CLEAR, 65520 codes at
// 16 bits, and a CLEAR when the compression ratio starts to fall.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the code bytes go.
class CodeOutput {
public:
  virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;

protected:
  ~CodeOutput() = default;
};

struct LzwEncoder;

// Starts an encoder for width_limit (9 to 16) writing to out. Allocates its dictionary once;
// returns null when memory is short.
LzwEncoder* lzw_encoder_create(int width_limit, CodeOutput& out);

// Encodes count more bytes of the one continuous input.
void lzw_encoder_put(LzwEncoder* encoder, const std::uint8_t* bytes, std::size_t count);

// Writes the last code and the final, possibly short, chunk. Nothing may be put afterwards.
void lzw_encoder_finish(LzwEncoder* encoder);

// Ends this encoder's input with its last code and a CLEAR, the chunk filled out: a fresh encoder's
// stream may follow, and the decoder reads the two as one. Nothing may be put afterwards.
void lzw_encoder_finish_with_clear(LzwEncoder* encoder);

// Code-stream bytes written so far, and CLEAR codes emitted.
std::uint64_t lzw_encoder_bytes_out(const LzwEncoder* encoder);
std::uint32_t lzw_encoder_clears(const LzwEncoder* encoder);

void lzw_encoder_destroy(LzwEncoder* encoder);
