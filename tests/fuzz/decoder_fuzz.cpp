// Fuzz target: any code stream, any flags byte. The decoder must stay inside its tables and end,
// and the string cache must not change a single byte or the verdict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "extractor/lzw_decoder.h"

namespace {

class MemorySource final : public CodeSource {
public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t read(std::uint8_t* out, std::size_t count) override {
    if (count > size_ - at_) count = size_ - at_;
    std::memcpy(out, data_ + at_, count);
    at_ += count;
    return count;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Keeps what arrives, and fails once it has a few MB, so that one input cannot run for long.
class CappedSink final : public ByteSink {
public:
  void put_bytes(const std::uint8_t* bytes, std::size_t count) override {
    text.append(reinterpret_cast<const char*>(bytes), count);
    if (text.size() > (std::size_t{4} << 20)) failed_ = true;
  }
  bool failed() const override { return failed_; }
  std::string text;

private:
  bool failed_ = false;
};

struct Result {
  DecodeOutcome outcome;
  std::string text;
};

Result decode(std::uint8_t flags, const std::uint8_t* data, std::size_t size, LzwStringCache* cache) {
  static std::uint16_t prefix[LZW_PREFIX_TABLE_ENTRIES];
  static std::uint8_t suffix[LZW_SUFFIX_TABLE_SIZE];
  std::memset(prefix, 0, sizeof prefix);
  std::memset(suffix, 0, sizeof suffix);
  MemorySource source(data, size);
  CappedSink sink;
  LzwDecoder d;
  lzw_start(d, flags, static_cast<std::uint32_t>(size), prefix, suffix, source, cache);
  const DecodeOutcome outcome = decode_stream(d, sink);
  return {outcome, sink.text};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The width limit as a package may declare it (the reader refuses more than 16).
  std::uint8_t flags = data[0];
  if ((flags & 0x1F) > 16) flags = static_cast<std::uint8_t>((flags & 0xE0) | 16);
  static LzwStringCache* cache = new LzwStringCache();
  const Result walked = decode(flags, data + 1, size - 1, nullptr);
  const Result cached = decode(flags, data + 1, size - 1, cache);
  if (walked.outcome != cached.outcome || walked.text != cached.text) std::abort();
  return 0;
}
