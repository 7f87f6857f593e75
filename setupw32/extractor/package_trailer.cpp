#include "package_trailer.h"

#include <cstring>

#include "fslib/crc32.h"
#include "fslib/text.h"

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Adds the next count bytes of f to crc. Returns false when the file ends first.
bool crc_of_next(std::FILE* f, std::uint32_t count, std::uint32_t& crc) {
  std::uint8_t block[1024];
  while (count > 0) {
    const std::uint32_t want = count < sizeof block ? count : static_cast<std::uint32_t>(sizeof block);
    if (std::fread(block, 1, want, f) != want) return false;
    crc = crc32_update(crc, block, want);
    count -= want;
  }
  return true;
}

} // namespace

namespace {

// Reads the 7 bytes of a trailer's head at offset into head. Returns false when they are not all there.
bool read_head(std::FILE* f, long offset, std::uint8_t* head) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(head, 1, TRAILER_HEAD_SIZE, f) == TRAILER_HEAD_SIZE;
}

bool is_signature(const std::uint8_t* head) { return std::memcmp(head, TRAILER_SIGNATURE, sizeof TRAILER_SIGNATURE) == 0; }

// Where the directory ends, walked from the header as every reader walks it: the offset after
// the last entry's NUL, or -1 when an entry cannot be read.
long directory_end(std::FILE* f, const PackageHeader& header) {
  struct Nothing final : DirectoryVisitor {
    void member(const MemberEntry&, const char*) override {}
  } nothing;
  char messages[EXTRACT_MESSAGES_SIZE];
  if (walk_directory(f, header, nothing, messages) != 0) return -1;
  return std::ftell(f);
}

// The trailer as the end of the file shows it: its offset when the last fields point at a
// signature and a trailer that ends the file, or at where one of the header's count would begin
// (a damaged signature is damage, not the lack of a trailer); else -1.
long trailer_from_end(std::FILE* f, const PackageHeader& header, bool& signature_damaged) {
  signature_damaged = false;
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(f);
  std::uint8_t tail[12];
  if (size < static_cast<long>(PACKAGE_HEADER_SIZE + trailer_size(0)) || std::fseek(f, size - 12, SEEK_SET) != 0 ||
      std::fread(tail, 1, sizeof tail, f) != sizeof tail)
    return -1;
  const std::uint32_t offset = le32(tail);
  if (offset < PACKAGE_HEADER_SIZE || offset > static_cast<std::uint32_t>(size) - trailer_size(0)) return -1;
  std::uint8_t head[TRAILER_HEAD_SIZE];
  if (!read_head(f, static_cast<long>(offset), head)) return -1;
  const std::uint32_t count = is_signature(head) ? std::uint32_t{head[5]} | std::uint32_t{head[6]} << 8
                                                 : header.member_count;
  if (offset + trailer_size(count) != static_cast<std::uint32_t>(size)) return -1;
  signature_damaged = !is_signature(head);
  return static_cast<long>(offset);
}

} // namespace

TrailerState find_package_trailer(std::FILE* package, const PackageHeader& header, PackageTrailer& trailer) {
  bool signature_damaged = false;
  long offset = trailer_from_end(package, header, signature_damaged);
  if (signature_damaged) return TrailerState::damaged;
  std::uint8_t head[TRAILER_HEAD_SIZE];
  if (offset < 0) {
    // Not at the end: right after the directory, with more bytes after it.
    offset = directory_end(package, header);
    // A signature cut short is no trailer either: nothing can tell it from a file that goes on.
    if (offset < 0 || !read_head(package, offset, head) || !is_signature(head)) return TrailerState::none;
  } else if (!read_head(package, offset, head)) {
    return TrailerState::none;
  }
  trailer.version = head[4];
  if (head[4] != TRAILER_VERSION) return TrailerState::unknown_version;
  trailer.offset = static_cast<std::uint32_t>(offset);
  trailer.member_count = static_cast<std::uint16_t>(head[5] | head[6] << 8);
  // The header's count and offset must lead to this trailer: its CRC covers both.
  if (trailer.member_count != header.member_count || header.directory_offset > trailer.offset)
    return TrailerState::damaged;
  std::uint8_t first[PACKAGE_HEADER_SIZE];
  if (std::fseek(package, 0, SEEK_SET) != 0 || std::fread(first, 1, sizeof first, package) != sizeof first)
    return TrailerState::damaged;
  std::uint32_t crc = crc32_update(0, first, sizeof first);
  const std::uint32_t covered = trailer.offset - header.directory_offset + TRAILER_HEAD_SIZE + 4 * std::uint32_t{trailer.member_count};
  std::uint8_t sums[12];
  if (std::fseek(package, static_cast<long>(header.directory_offset), SEEK_SET) != 0 ||
      !crc_of_next(package, covered, crc) || std::fread(sums, 1, sizeof sums, package) != sizeof sums)
    return TrailerState::damaged;
  crc = crc32_update(crc, sums, 4);
  if (le32(sums) != trailer.offset || le32(sums + 4) != crc) return TrailerState::damaged;
  trailer.package_crc = le32(sums + 8);
  return TrailerState::valid;
}

int open_package(std::FILE* package, const FileSum* listed, OpenedPackage& opened, char* messages) {
  if (read_package_header(package, opened.header, messages) != 0) return 1;
  opened.trailer_state = find_package_trailer(package, opened.header, opened.trailer);
  switch (opened.trailer_state) {
  case TrailerState::none:
  case TrailerState::unknown_version:
    // Without a trailer of its own (an older package, one whose trailer lost its signature, or one
    // of a version this reader does not know), the disk's list is what can tell.
    if (listed != nullptr && check_file_sum(package, *listed) != 0) {
      copy_bounded(messages, MSG_PACKAGE_NOT_AS_LISTED, EXTRACT_MESSAGES_SIZE);
      return EXTRACT_DAMAGED;
    }
    break;
  case TrailerState::valid: break;
  case TrailerState::damaged:
    copy_bounded(messages, MSG_PACKAGE_DAMAGED, EXTRACT_MESSAGES_SIZE);
    return EXTRACT_DAMAGED;
  }
  return 0;
}

int read_member_crc(std::FILE* package, const PackageTrailer& trailer, std::uint32_t index, std::uint32_t& crc) {
  std::uint8_t bytes[4];
  const long at = static_cast<long>(trailer.offset + TRAILER_HEAD_SIZE + 4 * index);
  if (index >= trailer.member_count || std::fseek(package, at, SEEK_SET) != 0 ||
      std::fread(bytes, 1, sizeof bytes, package) != sizeof bytes)
    return 1;
  crc = le32(bytes);
  return 0;
}

int check_package_crc(std::FILE* package, const PackageTrailer& trailer) {
  std::uint32_t crc = 0;
  const std::uint32_t covered = trailer.offset + trailer_size(trailer.member_count) - 4;
  if (std::fseek(package, 0, SEEK_SET) != 0 || !crc_of_next(package, covered, crc)) return 1;
  return crc == trailer.package_crc ? 0 : 1;
}

int crc_of_rest(std::FILE* file, std::uint32_t& crc, std::uint64_t& size) {
  std::uint8_t block[4096];
  crc = 0;
  size = 0;
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, file);
    if (got == 0) break;
    crc = crc32_update(crc, block, got);
    size += got;
  }
  return std::ferror(file) == 0 ? 0 : 1;
}

int check_file_sum(std::FILE* package, const FileSum& sum) {
  std::uint32_t crc;
  std::uint64_t size;
  if (std::fseek(package, 0, SEEK_SET) != 0 || crc_of_rest(package, crc, size) != 0) return 1;
  return size == sum.size && crc == sum.crc ? 0 : 1;
}
