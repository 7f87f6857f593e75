#include "disk_checksums.h"

#include <cstdio>
#include <cstring>

#include "extractor/package_trailer.h"
#include "install_files/disk_sums.h"

namespace {

constexpr std::uint64_t HEX_CRC_SIZE = 8;
constexpr std::uint64_t LINE_END_SIZE = 2; // CR LF

} // namespace

std::string disk_sums_file_name(int disk) {
  char name[DISK_SUMS_NAME_SIZE];
  disk_sums_name(name, sizeof name, disk);
  return name;
}

std::uint64_t disk_sums_frame_size() {
  return std::strlen(DISK_SUMS_SIGNATURE) + LINE_END_SIZE + std::strlen(DISK_SUMS_END) + 1 + HEX_CRC_SIZE + LINE_END_SIZE;
}

std::uint64_t disk_sums_line_size(const std::string& name, std::uint64_t size) {
  return HEX_CRC_SIZE + 1 + std::to_string(size).size() + 1 + name.size() + LINE_END_SIZE;
}

bool file_crc32(const std::string& path, std::uint32_t& crc, std::uint64_t& size) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  const bool read = crc_of_rest(f, crc, size) == 0;
  std::fclose(f);
  return read;
}
