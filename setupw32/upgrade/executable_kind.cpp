#include "executable_kind.h"

#include <cstdint>
#include <cstdio>

#include "fslib/native_path.h"

namespace {

constexpr std::size_t HEADER_READ = 64;
constexpr std::size_t RELOCATION_TABLE_OFFSET = 24; // a table below 64 leaves no room for a new header
constexpr std::size_t NEW_HEADER_OFFSET = 60;       // only its low word is used
constexpr std::size_t NE_TARGET_SYSTEM = 54;
constexpr unsigned char NE_TARGET_OS2 = 0x01;
constexpr unsigned char NE_TARGET_WINDOWS = 0x02;

ExeKind kind_of_open_file(std::FILE* f) {
  unsigned char head[HEADER_READ];
  if (std::fread(head, 1, sizeof head, f) != sizeof head) return EXE_KIND_NONE;
  if (head[RELOCATION_TABLE_OFFSET] < 64) return EXE_KIND_DOS;
  const long offset = head[NEW_HEADER_OFFSET] | (head[NEW_HEADER_OFFSET + 1] << 8);
  if (std::fseek(f, offset, SEEK_SET) != 0) return EXE_KIND_OTHER;
  // An offset beyond the end seeks fine; the read then comes up short.
  unsigned char header[HEADER_READ];
  if (std::fread(header, 1, sizeof header, f) != sizeof header) return EXE_KIND_NONE;
  if (header[0] == 'L' && header[1] == 'X') return EXE_KIND_LX;
  if (header[0] == 'P' && header[1] == 'E') return EXE_KIND_PE;
  if (header[0] == 'N' && header[1] == 'E') {
    if (header[NE_TARGET_SYSTEM] & NE_TARGET_WINDOWS) return EXE_KIND_NE_WINDOWS;
    if (header[NE_TARGET_SYSTEM] & NE_TARGET_OS2) return EXE_KIND_NE_OS2;
  }
  return EXE_KIND_OTHER;
}

} // namespace

ExeKind executable_kind(const char* path) {
  NativePath native(path);
  std::FILE* f = std::fopen(native.c_str(), "rb");
  if (f == nullptr) return EXE_KIND_NONE;
  const ExeKind kind = kind_of_open_file(f);
  std::fclose(f);
  return kind;
}
