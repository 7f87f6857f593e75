// Building code streams and packages byte by byte for the extractor's tests, and small file helpers.
// The stream builder knows nothing of widths or chunks: each case says where its codes change width
// and where a chunk is padded, so the tests state the format rather than re-derive it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "extractor/lzw_decoder.h"
#include "fslib/crc32.h"

using Bytes = std::vector<std::uint8_t>;

// A code stream read from memory, as the decoder reads the package.
class MemorySource final : public CodeSource {
public:
  explicit MemorySource(const Bytes& bytes) : bytes_(bytes) {}
  std::size_t read(std::uint8_t* out, std::size_t count) override {
    if (count > bytes_.size() - at_) count = bytes_.size() - at_;
    std::memcpy(out, bytes_.data() + at_, count);
    at_ += count;
    return count;
  }

private:
  const Bytes& bytes_;
  std::size_t at_ = 0;
};

class StreamBuilder {
public:
  // Appends a code of width bits, LSB first. A chunk holds codes of one width only.
  StreamBuilder& code(std::uint32_t value, int width) {
    if (chunk_bits_ > 0 && width != chunk_width_) ADD_FAILURE() << "width changes inside a chunk: pad first";
    chunk_width_ = width;
    for (int i = 0; i < width; ++i) put_bit((value >> i) & 1);
    chunk_bits_ += width;
    if (chunk_bits_ == 8 * width) chunk_bits_ = 0; // eight codes make a whole chunk
    return *this;
  }
  // Repeats code(value, width) count times.
  StreamBuilder& codes(std::uint32_t value, int width, int count) {
    for (int i = 0; i < count; ++i) code(value, width);
    return *this;
  }
  // Fills the current chunk up to its full size with zero bits (nothing when it is empty).
  StreamBuilder& pad() {
    while (chunk_bits_ > 0 && chunk_bits_ < 8 * chunk_width_) {
      put_bit(0);
      ++chunk_bits_;
    }
    chunk_bits_ = 0;
    return *this;
  }
  // The stream so far; a last partial byte is filled with zero bits.
  Bytes bytes() const {
    Bytes out = bytes_;
    if (bit_ > 0) out.push_back(partial_);
    return out;
  }

private:
  void put_bit(std::uint32_t b) {
    partial_ = static_cast<std::uint8_t>(partial_ | b << bit_);
    if (++bit_ == 8) {
      bytes_.push_back(partial_);
      partial_ = 0;
      bit_ = 0;
    }
  }
  Bytes bytes_;
  std::uint8_t partial_ = 0;
  int bit_ = 0;
  int chunk_bits_ = 0;
  int chunk_width_ = 9;
};

struct TestMember {
  std::string name;
  std::int32_t size;
  std::uint8_t stamp_valid = 1;
  std::int32_t write_time = 1000000000; // 2001-09-09 01:46:40 UTC
  std::int32_t access_time = 1100000000;
};

inline void put_le(Bytes& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A whole package: header, code stream, directory, then anything that follows it.
inline Bytes make_package(const Bytes& stream, const std::vector<TestMember>& members, std::uint8_t flags = 0x90,
                          const Bytes& trailer = {}) {
  Bytes out = {0x1F, 0x9D, flags};
  put_le(out, static_cast<std::uint32_t>(members.size()), 2);
  put_le(out, static_cast<std::uint32_t>(9 + stream.size()), 4);
  out.insert(out.end(), stream.begin(), stream.end());
  for (const TestMember& m : members) {
    out.push_back(m.stamp_valid);
    put_le(out, static_cast<std::uint32_t>(m.size), 4);
    put_le(out, 0, 2);
    put_le(out, 0, 4);
    put_le(out, static_cast<std::uint32_t>(m.write_time), 4);
    put_le(out, static_cast<std::uint32_t>(m.access_time), 4);
    out.insert(out.end(), m.name.begin(), m.name.end());
    out.push_back(0);
  }
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

// The checksum trailer for a package made by make_package without one, whose members hold contents
// (one text a member, in order): "TPKC", version, count, the members' CRCs, the trailer's offset,
// the CRC of the header and everything from the directory on, the CRC of every byte before the
// last field.
inline Bytes checksum_trailer(const Bytes& package, const std::vector<std::string>& contents,
                              std::uint8_t version = 1) {
  const std::uint32_t directory = package[5] | package[6] << 8 | package[7] << 16 | std::uint32_t{package[8]} << 24;
  Bytes t = {'T', 'P', 'K', 'C', version};
  put_le(t, static_cast<std::uint32_t>(contents.size()), 2);
  for (const std::string& c : contents) put_le(t, crc32_update(0, c.data(), c.size()), 4);
  put_le(t, static_cast<std::uint32_t>(package.size()), 4);
  std::uint32_t crc = crc32_update(0, package.data(), 9);
  crc = crc32_update(crc, package.data() + directory, package.size() - directory);
  put_le(t, crc32_update(crc, t.data(), t.size()), 4);
  std::uint32_t whole = crc32_update(crc32_update(0, package.data(), package.size()), t.data(), t.size());
  put_le(t, whole, 4);
  return t;
}

// The stream of a text whose bytes are all below 256 as plain codes: each byte one 9-bit code.
// With block mode that stays within the first 256 codes, so no width change is involved.
inline Bytes literal_stream(const std::string& text) {
  StreamBuilder s;
  for (unsigned char c : text) s.code(c, 9);
  return s.bytes();
}

inline void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

inline std::int64_t write_time_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : -1;
}

inline std::int64_t access_time_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_atime) : -1;
}
