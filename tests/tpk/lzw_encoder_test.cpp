// The encoder against the decoder: round trips at every width over inputs long enough to pass every
// width change and a CLEAR, and the input sizes at which the stream's shape changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "extractor/lzw_decoder.h"
#include "package_builder.h"
#include "packages/lzw_encoder.h"

namespace {

class MemoryOutput final : public CodeOutput {
public:
  void write(const std::uint8_t* bytes, std::size_t count) override { data.insert(data.end(), bytes, bytes + count); }
  Bytes data;
};

class CollectingSink final : public ByteSink {
public:
  void put_bytes(const std::uint8_t* bytes, std::size_t count) override { data.insert(data.end(), bytes, bytes + count); }
  bool failed() const override { return false; }
  Bytes data;
};

struct Encoded {
  Bytes stream;
  std::uint32_t clears;
};

// Encodes input in pieces of piece bytes, as the package writer feeds files; with_clear ends it as a
// segment that another one follows.
Encoded encode(const Bytes& input, int bits, std::size_t piece = 4096, bool with_clear = false) {
  MemoryOutput out;
  LzwEncoder* e = lzw_encoder_create(bits, out);
  for (std::size_t i = 0; i < input.size(); i += piece) {
    lzw_encoder_put(e, input.data() + i, std::min(piece, input.size() - i));
  }
  if (with_clear) {
    lzw_encoder_finish_with_clear(e);
  } else {
    lzw_encoder_finish(e);
  }
  Encoded result{out.data, lzw_encoder_clears(e)};
  EXPECT_EQ(lzw_encoder_bytes_out(e), out.data.size());
  lzw_encoder_destroy(e);
  return result;
}

// Decodes with the string cache, as the installer does.
Bytes decode(const Bytes& stream, int bits) {
  std::unique_ptr<std::uint16_t[]> prefix(new std::uint16_t[LZW_PREFIX_TABLE_ENTRIES]());
  std::unique_ptr<std::uint8_t[]> suffix(new std::uint8_t[LZW_SUFFIX_TABLE_SIZE]());
  std::unique_ptr<LzwStringCache> cache(new LzwStringCache());
  MemorySource source(stream);
  CollectingSink sink;
  LzwDecoder d;
  lzw_start(d, static_cast<std::uint8_t>(0x80 | bits), static_cast<std::uint32_t>(stream.size()), prefix.get(),
            suffix.get(), source, cache.get());
  const DecodeOutcome outcome = decode_stream(d, sink);
  EXPECT_TRUE(outcome == DecodeOutcome::finished || (stream.empty() && outcome == DecodeOutcome::no_codes));
  return sink.data;
}

// Text-like input: words from a small vocabulary in a repeatable order, so that strings repeat.
Bytes text_like(std::size_t size, std::uint32_t seed) {
  static const char* words[] = {"the ", "package ", "installer ", "disk ", "of ", "tarnwell ", "editor ",
                                "and ", "macro ", "file ", "\n", "directory ", "copy ", "time ", "0123 "};
  Bytes out;
  std::uint32_t x = seed;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    const char* w = words[(x >> 16) % (sizeof words / sizeof words[0])];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

// Noise: once the dictionary is full of text, it makes the ratio fall and so brings a CLEAR.
Bytes noise(std::size_t size, std::uint32_t seed) {
  Bytes out(size);
  std::uint32_t x = seed;
  for (std::uint8_t& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LzwEncoder, RoundTripsAtEveryWidthThroughEveryWidthChangeAndClear) {
  // 600 KB of text fill even the 16-bit dictionary (65520 codes of a few bytes each); the noise
  // behind it makes the ratio fall, and the text after that is coded from a fresh dictionary.
  const Bytes input = concat(concat(text_like(600000, 1), noise(200000, 7)), text_like(300000, 3));
  for (int bits = 9; bits <= 16; ++bits) {
    const Encoded e = encode(input, bits);
    EXPECT_GT(e.clears, 0u) << bits << " bits";
    EXPECT_TRUE(decode(e.stream, bits) == input) << bits << " bits";
  }
}

// Byte 0 is the byte whose key looks most like an empty slot, and a run of one byte gives the
// longest strings: where a slot is misread, these come back different.
Bytes zero_heavy(std::size_t size, std::uint32_t seed) {
  Bytes out;
  std::uint32_t x = seed;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    out.insert(out.end(), (x >> 16) % 9, 0);
    out.push_back(static_cast<std::uint8_t>(x >> 24 & 3));
  }
  out.resize(size);
  return out;
}

TEST(LzwEncoder, ZeroBytesAndLongRunsRoundTripAtEveryWidth) {
  const Bytes inputs[] = {zero_heavy(300000, 11), Bytes(400000, 0), concat(Bytes(100, 0), noise(50000, 3))};
  for (const Bytes& input : inputs) {
    for (int bits = 9; bits <= 16; ++bits) {
      EXPECT_TRUE(decode(encode(input, bits).stream, bits) == input) << input.size() << " bytes, " << bits;
    }
  }
}

TEST(LzwEncoder, SmallInputsAndPieceSizesDoNotMatter) {
  const Bytes sizes_of[] = {{}, {'a'}, {'a', 'a'}, {'a', 'a', 'a'}, text_like(7, 2), text_like(9 * 8 + 1, 2)};
  for (const Bytes& input : sizes_of) {
    for (int bits : {9, 16}) {
      EXPECT_TRUE(decode(encode(input, bits).stream, bits) == input) << input.size() << " bytes, " << bits;
    }
  }
  // The same input fed a byte at a time, or whole, gives the same stream.
  const Bytes input = text_like(70000, 5);
  EXPECT_TRUE(encode(input, 12, 1).stream == encode(input, 12, input.size()).stream);
}

TEST(LzwEncoder, AStreamEndedWithAClearGoesOnWithAFreshEncodersStream) {
  // The first part ends: after one byte; with a wider code due (256 codes, the 257th would be 10
  // bits); with the 12-bit dictionary full; after a CLEAR of its own. A fresh encoder's stream
  // behind it must decode as the rest of one input, at every width.
  const Bytes firsts[] = {{'q'}, Bytes(256 * 257 / 2, 'z'), text_like(200000, 4),
                          concat(concat(text_like(600000, 1), noise(200000, 7)), text_like(1000, 2))};
  const Bytes seconds[] = {{'r'}, text_like(90000, 6)};
  for (const Bytes& first : firsts) {
    for (const Bytes& second : seconds) {
      for (int bits = 9; bits <= 16; ++bits) {
        const Bytes stream = concat(encode(first, bits, 4096, true).stream, encode(second, bits).stream);
        EXPECT_TRUE(decode(stream, bits) == concat(first, second)) << first.size() << " + " << second.size() << " bytes, "
                                                                   << bits << " bits";
      }
    }
  }
}

TEST(LzwEncoder, CodeWidthsFollowTheDecodersSchedule) {
  // A run of one byte makes codes 0, 257, 258, ...: string lengths 1, 2, 3, ... . 9-bit codes while
  // fewer than 256 have been written, so the stream length tells the width schedule.
  for (std::size_t codes : {255u, 256u, 257u, 768u, 769u}) {
    const std::size_t bytes = codes * (codes + 1) / 2;
    const Encoded e = encode(Bytes(bytes, 'z'), 16);
    std::size_t bits = 0;
    for (std::size_t k = 0; k < codes; ++k) bits += k < 256 ? 9 : k < 768 ? 10 : 11;
    EXPECT_EQ(e.stream.size(), (bits + 7) / 8) << codes << " codes";
  }
}

} // namespace
