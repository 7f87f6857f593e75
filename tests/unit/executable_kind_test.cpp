// The program-kind test against small files made here: each case is a file of a given size with a
// few bytes set, and the kind the headers give.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_folder.h"
#include "upgrade/executable_kind.h"

namespace {

struct Byte {
  std::size_t at;
  unsigned char value;
};

// A file of size zero bytes with the given bytes set.
std::vector<unsigned char> image(std::size_t size, std::vector<Byte> bytes) {
  std::vector<unsigned char> data(size, 0);
  for (const Byte& b : bytes) data.at(b.at) = b.value;
  return data;
}

// Relocation table at 0x40 and the new header at 0x80 with its signature and target system.
std::vector<Byte> new_header(char first, char second, unsigned char target = 0) {
  return {{24, 0x40}, {60, 0x80}, {0x80, static_cast<unsigned char>(first)},
          {0x81, static_cast<unsigned char>(second)}, {0x80 + 54, target}};
}

std::string write_fixture(const TestFolder& folder, const std::string& name, const std::vector<unsigned char>& data) {
  const std::string path = folder.file(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return path;
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  return path;
}

TEST(ExecutableKind, Table) {
  std::vector<Byte> high_half = new_header('P', 'E');
  high_half.push_back({62, 0x01}); // the upper half of the offset field plays no part
  const struct {
    const char* label;
    std::vector<unsigned char> data;
    ExeKind want;
  } cases[] = {
      {"dos", image(64, {{24, 0x3F}, {60, 0x80}}), EXE_KIND_DOS},
      {"dos-before-short-header", image(64, {{24, 0x1C}, {60, 0xFF}}), EXE_KIND_DOS},
      {"ne-windows", image(0xC0, new_header('N', 'E', 0x02)), EXE_KIND_NE_WINDOWS},
      {"ne-both-bits", image(0xC0, new_header('N', 'E', 0x03)), EXE_KIND_NE_WINDOWS},
      {"ne-os2", image(0xC0, new_header('N', 'E', 0x01)), EXE_KIND_NE_OS2},
      {"ne-other", image(0xC0, new_header('N', 'E', 0x04)), EXE_KIND_OTHER},
      {"lx", image(0xC0, new_header('L', 'X')), EXE_KIND_LX},
      {"pe", image(0xC0, new_header('P', 'E')), EXE_KIND_PE},
      {"pe-offset-high-half", image(0xC0, high_half), EXE_KIND_PE},
      {"unknown-signature", image(0xC0, new_header('L', 'E')), EXE_KIND_OTHER},
      {"empty", {}, EXE_KIND_NONE},
      {"short", image(63, {{24, 0x40}}), EXE_KIND_NONE},
      {"ten-bytes", image(10, {{0, 'M'}, {1, 'Z'}}), EXE_KIND_NONE},
      {"header-cut-short", image(0x80 + 63, {{24, 0x40}, {60, 0x80}, {0x80, 'P'}, {0x81, 'E'}}), EXE_KIND_NONE},
      {"header-beyond-end", image(0xC0, {{24, 0x40}, {60, 0x00}, {61, 0x10}}), EXE_KIND_NONE},
  };
  TestFolder folder("kind");
  for (const auto& c : cases) {
    const std::string path = write_fixture(folder, c.label, c.data);
    EXPECT_EQ(executable_kind(path.c_str()), c.want) << c.label;
  }
  EXPECT_EQ(executable_kind(folder.file("missing").c_str()), EXE_KIND_NONE);
}

} // namespace
