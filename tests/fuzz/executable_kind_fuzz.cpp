// Fuzz target: any bytes as a program file, classified through its path as the upgrade does it.
// It must read only what it was given and answer with one of the kinds, keeping the header's
// promises that need no new header: too short, or a relocation table below 64.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "upgrade/executable_kind.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchRoot root("executable_kind_fuzz");
  static const std::string path = (root.path() / "program.exe").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  check(f != nullptr && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0, "cannot write the program file");

  const ExeKind kind = executable_kind(path.c_str());
  switch (kind) {
  case EXE_KIND_NONE:
  case EXE_KIND_OTHER:
  case EXE_KIND_DOS:
  case EXE_KIND_NE_WINDOWS:
  case EXE_KIND_PE:
  case EXE_KIND_NE_OS2:
  case EXE_KIND_LX: break;
  default: fuzz::fail("executable_kind: no kind of the list");
  }
  if (size < 64) check(kind == EXE_KIND_NONE, "executable_kind: fewer than 64 bytes, but a kind");
  else if (data[24] < 64) check(kind == EXE_KIND_DOS, "executable_kind: relocation table below 64, but not DOS");
  else check(kind != EXE_KIND_DOS, "executable_kind: DOS with room for a new header");
  return 0;
}
