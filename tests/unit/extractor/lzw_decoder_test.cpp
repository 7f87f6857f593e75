// The decoder against code streams written out code by code: first code, a code defined by its
// own step, CLEAR, the chunks skipped where the width grows and after CLEAR, the width limits, the
// short last chunk, the end at the stream's length, and corrupt streams.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extractor/lzw_decoder.h"
#include "package_builder.h"
#include "packages/lzw_encoder.h"

namespace {

constexpr std::uint8_t BLOCK_16 = 0x90;
constexpr std::uint8_t PLAIN_16 = 0x10; // block mode clear: 256 is an ordinary code

// Collects everything; fails (and from then on wants nothing) once fail_after bytes have come.
class CollectingSink final : public ByteSink {
public:
  explicit CollectingSink(std::size_t fail_after = SIZE_MAX) : fail_after_(fail_after) {}
  void put_bytes(const std::uint8_t* bytes, std::size_t count) override {
    ++calls;
    if (failed_) ADD_FAILURE() << "bytes arrived after the sink failed";
    text.append(reinterpret_cast<const char*>(bytes), count);
    if (text.size() >= fail_after_) failed_ = true;
  }
  bool failed() const override { return failed_; }
  std::string text;
  int calls = 0;

private:
  std::size_t fail_after_;
  bool failed_ = false;
};

struct Decoded {
  DecodeOutcome outcome;
  std::string text;
  std::string reason;
  LzwDecoder state;
};

// Decodes stream as a code stream of stream_length bytes, with or without the string cache.
Decoded decode_once(std::uint8_t flags, const Bytes& stream, std::uint32_t stream_length, LzwStringCache* cache) {
  std::unique_ptr<std::uint16_t[]> prefix(new std::uint16_t[LZW_PREFIX_TABLE_ENTRIES]());
  std::unique_ptr<std::uint8_t[]> suffix(new std::uint8_t[LZW_SUFFIX_TABLE_SIZE]());
  MemorySource source(stream);
  CollectingSink sink;
  Decoded d;
  lzw_start(d.state, flags, stream_length, prefix.get(), suffix.get(), source, cache);
  d.outcome = decode_stream(d.state, sink);
  d.text = sink.text;
  d.reason = d.state.corrupt_reason ? d.state.corrupt_reason : "";
  return d;
}

// The installer decodes with the cache; without it every string is walked along its chain. Both
// must give the same bytes and the same verdict on every stream.
Decoded decode(std::uint8_t flags, const Bytes& stream, std::uint32_t stream_length) {
  std::unique_ptr<LzwStringCache> cache(new LzwStringCache());
  const Decoded walked = decode_once(flags, stream, stream_length, nullptr);
  Decoded cached = decode_once(flags, stream, stream_length, cache.get());
  EXPECT_EQ(static_cast<int>(cached.outcome), static_cast<int>(walked.outcome)) << "cache changed the outcome";
  EXPECT_TRUE(cached.text == walked.text) << "cache changed the bytes (" << cached.text.size() << " against "
                                          << walked.text.size() << ")";
  EXPECT_EQ(cached.reason, walked.reason);
  return cached;
}

// The whole of stream, as long as it is.
Decoded decode(std::uint8_t flags, const Bytes& stream) {
  return decode(flags, stream, static_cast<std::uint32_t>(stream.size()));
}

const char* name_of(DecodeOutcome o) {
  switch (o) {
  case DecodeOutcome::no_codes: return "no_codes";
  case DecodeOutcome::finished: return "finished";
  case DecodeOutcome::sink_failed: return "sink_failed";
  case DecodeOutcome::corrupt: return "corrupt";
  }
  return "?";
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// The block-mode width schedule from the start or a CLEAR: 256 codes of 9 bits, 512 of 10, and so
// on, each a whole number of chunks; fills the dictionary of a 16-bit stream with codes of value.
void fill_to_width_16(StreamBuilder& s, std::uint32_t value) {
  for (int width = 9; width < 16; ++width) s.codes(value, width, 1 << (width - 1));
}

struct Case {
  const char* label;
  std::uint8_t flags;
  std::function<Bytes()> stream;
  DecodeOutcome outcome;
  std::string text;
};

TEST(LzwDecoder, Cases) {
  const Case cases[] = {
      {"empty stream", BLOCK_16, [] { return Bytes{}; }, DecodeOutcome::no_codes, ""},
      {"first code is its byte and assigns nothing, the second assigns 257", BLOCK_16,
       [] { return StreamBuilder().code('A', 9).code('B', 9).code(257, 9).bytes(); }, DecodeOutcome::finished,
       "ABAB"},
      {"code defined by its own step: 65 257 is three A", BLOCK_16,
       [] { return StreamBuilder().code('A', 9).code(257, 9).bytes(); }, DecodeOutcome::finished, "AAA"},
      {"without block mode 256 is an ordinary code, the first entry", PLAIN_16,
       [] { return StreamBuilder().code('A', 9).code('B', 9).code(256, 9).bytes(); }, DecodeOutcome::finished,
       "ABAB"},
      {"CLEAR as the last code", BLOCK_16, [] { return StreamBuilder().code('A', 9).code(256, 9).bytes(); },
       DecodeOutcome::finished, "A"},
      {"after CLEAR the chunk's rest is skipped; next code assigns 256, then 257", BLOCK_16,
       [] {
         return StreamBuilder().code('A', 9).code('B', 9).code(256, 9).pad().code('C', 9).code(257, 9).bytes();
       },
       DecodeOutcome::finished, "ABCCC"},
      {"after CLEAR codes in the same chunk are not read", BLOCK_16,
       [] { return StreamBuilder().code('A', 9).code('B', 9).code(256, 9).code('C', 9).bytes(); },
       DecodeOutcome::finished, "AB"},
      {"width growth mid-chunk skips the chunk's rest (257 codes of 9 bits without block mode)", PLAIN_16,
       [] { return StreamBuilder().codes('x', 9, 257).pad().code('y', 10).bytes(); }, DecodeOutcome::finished,
       repeat('x', 257) + "y"},
      {"block mode: the width grows at a chunk boundary", BLOCK_16,
       [] { return StreamBuilder().codes('x', 9, 256).code(300, 10).code('y', 10).bytes(); },
       DecodeOutcome::finished, repeat('x', 256) + "xx" + "y"},
      {"width limit 9: 512 entries, then codes of 10 bits that assign nothing", 0x89,
       [] { return StreamBuilder().code('a', 9).codes('b', 9, 255).code(257, 10).code(511, 10).bytes(); },
       DecodeOutcome::finished, "a" + repeat('b', 255) + "ab" + "bb"},
      {"width limit 9: a code beyond the full dictionary", 0x89,
       [] { return StreamBuilder().code('a', 9).codes('b', 9, 255).code(513, 10).bytes(); },
       DecodeOutcome::corrupt, "a" + repeat('b', 255)},
      {"width limit below 9: 9-bit codes and no entries", 0x88,
       [] { return StreamBuilder().code('A', 9).code('B', 9).code(258, 9).bytes(); }, DecodeOutcome::corrupt,
       "AB"},
      {"width limit 16: 65520 entries, then 16-bit codes that assign nothing", BLOCK_16,
       [] {
         StreamBuilder s;
         fill_to_width_16(s, 0);
         s.codes(0, 16, 65264 - 32511); // next_code reaches 65520
         s.code(65519, 16).code(65521, 16);
         return s.bytes();
       },
       DecodeOutcome::corrupt, repeat('\0', 65265 + 2)},
      {"width limit 16: once the dictionary is full, 65520 names no entry", BLOCK_16,
       [] {
         StreamBuilder s;
         fill_to_width_16(s, 0);
         s.codes(0, 16, 65264 - 32511);
         s.code(65519, 16).code(65520, 16).code(0, 16);
         return s.bytes();
       },
       DecodeOutcome::corrupt, repeat('\0', 65265 + 2)},
      {"width limit below 9 in block mode: 256 is CLEAR though no entry is ever made", 0x88,
       [] {
         return StreamBuilder().code('A', 9).code(256, 9).pad().code('B', 9).code(256, 9).pad().code('C', 9).bytes();
       },
       DecodeOutcome::finished, "ABC"},
      {"width limit below 9: 256 names no entry without block mode", 0x08,
       [] { return StreamBuilder().code('A', 9).code(256, 9).code('B', 9).bytes(); }, DecodeOutcome::corrupt,
       "A"},
      {"code 65535 ends the stream like its end", BLOCK_16,
       [] {
         StreamBuilder s;
         fill_to_width_16(s, 'z');
         s.code(65535, 16).code('q', 16);
         return s.bytes();
       },
       DecodeOutcome::finished, repeat('z', 32512)},
      {"the spare bits of a short last chunk hold no code", BLOCK_16,
       [] { return StreamBuilder().code('A', 9).code('B', 9).bytes(); }, DecodeOutcome::finished, "AB"},
      {"a last chunk too short for one code ends the stream", BLOCK_16,
       [] {
         Bytes b = StreamBuilder().codes('A', 9, 8).bytes();
         b.push_back(0xFF);
         return b;
       },
       DecodeOutcome::finished, repeat('A', 8)},
      {"first code above 255", BLOCK_16, [] { return StreamBuilder().code(300, 9).bytes(); },
       DecodeOutcome::corrupt, ""},
      {"a code beyond the next free one", BLOCK_16,
       [] { return StreamBuilder().code('A', 9).code(258, 9).bytes(); }, DecodeOutcome::corrupt, "A"},
      // After CLEAR, entry 256 points at a code of the old dictionary; using 256 would make
      // 257 -> 256 -> 258 -> 257 a cycle. No writer puts anything but a byte right after CLEAR.
      {"a CLEAR followed by 256, which would start a chain through the old dictionary", BLOCK_16,
       [] {
         return StreamBuilder()
             .code('A', 9).code('B', 9).code('C', 9).code(258, 9).code(256, 9).pad()
             .code(256, 9).code(257, 9).code(258, 9).code(257, 9)
             .bytes();
       },
       DecodeOutcome::corrupt, "ABCBC"},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.flags, c.stream());
    EXPECT_EQ(name_of(d.outcome), std::string(name_of(c.outcome))) << c.label;
    EXPECT_EQ(d.text.size(), c.text.size()) << c.label;
    EXPECT_TRUE(d.text == c.text) << c.label;
    if (c.outcome == DecodeOutcome::corrupt) {
      EXPECT_FALSE(d.reason.empty()) << c.label;
    }
  }
}

TEST(LzwDecoder, CorruptStreamsSayWhy) {
  EXPECT_NE(decode(BLOCK_16, StreamBuilder().code(300, 9).bytes()).reason.find("first code"), std::string::npos);
  EXPECT_NE(decode(BLOCK_16, StreamBuilder().code('A', 9).code(258, 9).bytes()).reason.find("beyond"),
            std::string::npos);
  const Bytes after_clear = StreamBuilder().code('A', 9).code(256, 9).pad().code(256, 9).bytes();
  EXPECT_NE(decode(BLOCK_16, after_clear).reason.find("CLEAR"), std::string::npos);
}

// Counts what arrives and keeps the last bytes, for streams too long to keep whole.
class CountingSink final : public ByteSink {
public:
  void put_bytes(const std::uint8_t* bytes, std::size_t count) override {
    total += count;
    for (std::size_t i = 0; i < count; ++i) all_a = all_a && bytes[i] == 'A';
  }
  bool failed() const override { return false; }
  std::size_t total = 0;
  bool all_a = true;
};

// For the tests that look at the decoder itself or bring a sink of their own: each runs both loops,
// without the string cache (every chain walked) and with it, as the installer decodes.
class BothLoops : public ::testing::TestWithParam<bool> {
protected:
  DecodeOutcome decode_into(ByteSink& sink, const Bytes& stream) {
    MemorySource source(stream);
    lzw_start(decoder, BLOCK_16, static_cast<std::uint32_t>(stream.size()), prefix.get(), suffix.get(), source,
              cache.get());
    return decode_stream(decoder, sink);
  }
  std::unique_ptr<std::uint16_t[]> prefix{new std::uint16_t[LZW_PREFIX_TABLE_ENTRIES]()};
  std::unique_ptr<std::uint8_t[]> suffix{new std::uint8_t[LZW_SUFFIX_TABLE_SIZE]()};
  std::unique_ptr<LzwStringCache> cache{GetParam() ? new LzwStringCache() : nullptr};
  LzwDecoder decoder{};
};

INSTANTIATE_TEST_SUITE_P(LzwDecoder, BothLoops, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Cached" : "Walked"; });

TEST_P(BothLoops, StringLongerThanTheStackIsRefused) {
  // Strings grow by one byte a code at most, so a string longer than the stack takes a long run:
  // 'A', 257, 258, ... with string k of k bytes, up to one byte more than the stack holds.
  constexpr std::uint32_t LONGEST = static_cast<std::uint32_t>(LZW_DECODE_STACK_SIZE);
  StreamBuilder s;
  s.code('A', 9);
  int width = 9;
  std::uint32_t next_code = 257;
  for (std::uint32_t k = 2; k <= LONGEST + 1; ++k, ++next_code) {
    int w = 9;
    while (next_code > (std::uint32_t{1} << w) - 1) ++w;
    if (w != width) s.pad();
    width = w;
    s.code(next_code, width);
  }
  CountingSink sink;
  EXPECT_EQ(name_of(decode_into(sink, s.bytes())), std::string("corrupt"));
  EXPECT_NE(std::string(decoder.corrupt_reason ? decoder.corrupt_reason : "").find("stack"), std::string::npos);
  // Every string up to the longest the stack holds came out whole.
  EXPECT_EQ(sink.total, std::size_t{LONGEST} * (LONGEST + 1) / 2);
  EXPECT_TRUE(sink.all_a);
}

TEST(LzwDecoder, WidthStaysAtSixteenOnceTheDictionaryIsFull) {
  StreamBuilder s;
  fill_to_width_16(s, 0);
  s.codes(0, 16, 65264 - 32511 + 40);
  const Decoded d = decode(BLOCK_16, s.bytes());
  EXPECT_EQ(name_of(d.outcome), std::string("finished"));
  EXPECT_EQ(d.state.loop.next_code, 65520u);
  EXPECT_EQ(d.state.loop.code_width, 16);
  EXPECT_EQ(d.text.size(), 65265u + 40u);
}

TEST(LzwDecoder, StringsBeyondTheKeptHistoryAreWalked) {
  // A run of A written as 'A', 257, 258, ...: string k is k bytes long, so the history (the output
  // since the start) runs out after about 1448 of them; the later ones exist only as chains. Then
  // one string from inside the history and one from beyond it.
  StreamBuilder s;
  s.code('A', 9);
  std::uint32_t next_code = 257;
  int width = 9;
  std::size_t expected = 1;
  auto put = [&](std::uint32_t code, std::size_t length) {
    const int w = next_code <= 511 ? 9 : next_code <= 1023 ? 10 : 11;
    if (w != width) s.pad();
    width = w;
    s.code(code, width);
    ++next_code;
    expected += length;
  };
  for (std::uint32_t k = 2; k <= 1500; ++k) put(next_code, k); // each defined by its own step
  ASSERT_GT(expected, LZW_HISTORY_SIZE);
  put(300, 300 - 255);
  put(1750, 1750 - 255);
  const Decoded d = decode(BLOCK_16, s.bytes());
  EXPECT_EQ(name_of(d.outcome), std::string("finished"));
  EXPECT_EQ(d.text.size(), expected);
  EXPECT_EQ(d.text.find_first_not_of('A'), std::string::npos);
}

class MemoryOutput final : public CodeOutput {
public:
  void write(const std::uint8_t* bytes, std::size_t count) override { data.insert(data.end(), bytes, bytes + count); }
  Bytes data;
};

// Lines of forty different texts, 1 to 118 bytes long, in a repeatable order: at 16 bits strings
// of every length around the decoder's copy steps, each of bytes that tell places apart.
std::string varied_lines(std::size_t size, std::uint32_t seed) {
  std::vector<std::string> lines;
  std::uint32_t x = 99;
  for (int i = 0; i < 40; ++i) {
    std::string line;
    const std::size_t length = 1 + i * 3 % 120;
    while (line.size() < length) {
      x = x * 1103515245u + 12345u;
      line += static_cast<char>('!' + (x >> 16) % 90);
    }
    lines.push_back(line + "\n");
  }
  std::string out;
  x = seed;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    out += lines[(x >> 16) % lines.size()];
  }
  out.resize(size);
  return out;
}

TEST(LzwDecoder, VariedTextThroughSeveralWindowsComesOutWhole) {
  // Lines whose strings come from all over the window, across several slides of it; then a run of
  // one byte long enough that the lines' entries leave the window (a run fills few entries, so
  // the 16-bit dictionary keeps them), and the lines again, whose strings are then walked as far as
  // an entry still in the window. Written by the encoder at three widths, each decoded by both
  // loops (decode compares them), each the text itself.
  const std::string input =
      varied_lines(150000, 1) + std::string(std::size_t{1200} << 10, '\x01') + varied_lines(2500000, 2);
  for (const int bits : {9, 12, 16}) {
    MemoryOutput out;
    LzwEncoder* encoder = lzw_encoder_create(bits, out);
    ASSERT_NE(encoder, nullptr);
    lzw_encoder_put(encoder, reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    lzw_encoder_finish(encoder);
    lzw_encoder_destroy(encoder);
    const Decoded d = decode(static_cast<std::uint8_t>(0x80 | bits), out.data);
    EXPECT_EQ(name_of(d.outcome), std::string("finished")) << bits;
    EXPECT_TRUE(d.text == input) << bits << " bits: " << d.text.size() << " bytes of " << input.size();
  }
}

TEST(LzwDecoder, StreamEndsAtItsLength) {
  // "ABC" in four bytes. Fewer are read as codes when the stream is said to be shorter (the
  // directory follows it in a package); a source that ends first ends the stream too.
  const Bytes abc = StreamBuilder().code('A', 9).code('B', 9).code('C', 9).bytes();
  struct Case { std::uint32_t length; DecodeOutcome outcome; const char* text; };
  const Case cases[] = {
      {4, DecodeOutcome::finished, "ABC"},
      {3, DecodeOutcome::finished, "AB"},
      {1, DecodeOutcome::no_codes, ""},
      {0, DecodeOutcome::no_codes, ""},
      {5, DecodeOutcome::finished, "ABC"},
      {UINT32_MAX, DecodeOutcome::finished, "ABC"},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(BLOCK_16, abc, c.length);
    EXPECT_EQ(name_of(d.outcome), std::string(name_of(c.outcome))) << c.length;
    EXPECT_EQ(d.text, c.text) << c.length;
  }
}

TEST_P(BothLoops, StopsWhenTheSinkFails) {
  // More output than the cache's window: the sink fails on the first block, or on one after the
  // cached loop's window has slid, and hears nothing more (CollectingSink checks that); decoding
  // stops there, well before the stream's end.
  StreamBuilder s;
  fill_to_width_16(s, 'k');
  s.codes('k', 16, static_cast<int>(LZW_HISTORY_SIZE + LZW_HISTORY_SIZE / 4));
  const Bytes stream = s.bytes();
  for (const std::size_t fail_after : {std::size_t{1}, LZW_HISTORY_SIZE + 1}) {
    CollectingSink sink(fail_after);
    EXPECT_EQ(name_of(decode_into(sink, stream)), std::string("sink_failed")) << fail_after;
    if (fail_after == 1) {
      EXPECT_EQ(sink.calls, 1);
    }
    EXPECT_EQ(sink.text.find_first_not_of('k'), std::string::npos);
    EXPECT_LT(decoder.loop.bytes_consumed, decoder.loop.bytes_available) << fail_after;
  }
}

} // namespace
