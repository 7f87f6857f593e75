// What the fuzz targets share: a failed check that stops the run with its reason, the input taken
// apart into numbers and texts, buffers followed by guard bytes, and a scratch folder per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz {

// A broken promise: libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Takes the input from the front: numbers first, then texts.
class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
  std::int32_t int32() {
    const std::uint32_t low = word();
    return static_cast<std::int32_t>(low | std::uint32_t{word()} << 16);
  }
  // The bytes up to the next NUL (dropped) or the end.
  std::string text() {
    const void* nul = std::memchr(data_, 0, size_);
    const std::size_t n = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data_) : size_;
    std::string t(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    size_ -= n;
    if (nul != nullptr) byte();
    return t;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// size bytes on the heap, filled with a pattern, then guard bytes that nothing may touch. The
// address sanitizer catches what lands beyond the guard.
class Guarded {
public:
  static constexpr std::size_t GUARD = 16;
  static constexpr char FILL = '\x5A';
  static constexpr char GUARD_BYTE = '\xA5';

  explicit Guarded(std::size_t size) : size_(size), bytes_(new char[size + GUARD]) {
    std::memset(bytes_, FILL, size);
    std::memset(bytes_ + size, GUARD_BYTE, GUARD);
  }
  // Holds text and its terminator, then the guard: size is text's length + 1.
  explicit Guarded(const std::string& text) : Guarded(text.size() + 1) {
    std::memcpy(bytes_, text.c_str(), text.size() + 1);
  }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;
  ~Guarded() { delete[] bytes_; }

  char* data() { return bytes_; }
  std::size_t size() const { return size_; }

  // The guard is intact and a terminator lies inside the buffer.
  void check_text(const char* what) const {
    for (std::size_t i = 0; i < GUARD; ++i) {
      if (bytes_[size_ + i] != GUARD_BYTE) fail(what);
    }
    if (std::memchr(bytes_, 0, size_) == nullptr) fail(what);
  }
  std::string str() const { return std::string(bytes_); }

private:
  std::size_t size_;
  char* bytes_;
};

// A folder of this process's own below TARN_FUZZ_SCRATCH (else TMPDIR, else /tmp), removed again
// when the process ends normally.
class ScratchRoot {
public:
  explicit ScratchRoot(const char* name) {
    const char* base = std::getenv("TARN_FUZZ_SCRATCH");
    if (base == nullptr || *base == '\0') base = std::getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = "/tmp";
    std::string pattern = std::string(base) + "/" + name + ".XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) fail("cannot make the scratch folder");
    path_ = pattern;
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  ~ScratchRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The names in folder, sorted, joined by '/' (empty for a folder that is not there).
inline std::string listing(const std::filesystem::path& folder) {
  std::string names[8];
  std::size_t n = 0;
  std::string extra;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error)) {
    if (n < 8) names[n++] = e.path().filename().string();
    else extra = "/...";
  }
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = i; j > 0 && names[j] < names[j - 1]; --j) names[j].swap(names[j - 1]);
  }
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i > 0 ? "/" : "") + names[i];
  return out + extra;
}

} // namespace fuzz
