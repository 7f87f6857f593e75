// The checksum trailer a package may carry after its member directory. Readers that do not know it
// never read past the last entry, so a package with a trailer reads exactly as one without.
//
// Layout, right after the last entry's NUL, multi-byte fields little-endian:
//   0      4  signature "TPKC"
//   4      1  version, 1 (another is read as no trailer: the package is installed unchecked)
//   5      2  member_count, the header's again
//   7      4n CRC-32 of each member's bytes, in directory order
//   7+4n   4  trailer offset: the file offset of the signature, so that the trailer is found from
//             the end of the file when the header that leads to it is damaged
//   11+4n  4  directory CRC-32: the 9 header bytes, then every byte from directory_offset up to here
//   15+4n  4  package CRC-32: every byte of the file before this field
// tpk create ends the file there; a reader also finds a trailer that more bytes follow (the file
// may go on) by walking the directory. CRC-32 is the one of fslib/crc32.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "extractor/archive_reader.h"
#include "fslib/crc32.h"

constexpr char TRAILER_SIGNATURE[4] = {'T', 'P', 'K', 'C'};
constexpr std::uint8_t TRAILER_VERSION = 1;
constexpr std::uint32_t TRAILER_HEAD_SIZE = 7;

// The trailer's size for a package of member_count members.
constexpr std::uint32_t trailer_size(std::uint32_t member_count) { return TRAILER_HEAD_SIZE + 4 * member_count + 12; }

enum class TrailerState {
  none,            // no trailer: the package is read unchecked, as always
  unknown_version, // a signature with another version than TRAILER_VERSION: read as none, and the
                   // tools say so, as one changed byte there would let every damaged member pass
  valid,           // the header, the directory and the trailer match the directory CRC
  damaged,         // a trailer is there (at the end of the file or after the directory), but cut
                   // short or not matching the header, the directory or its own CRC: the package
                   // is damaged
};

struct PackageTrailer {
  std::uint32_t offset = 0;      // where the trailer begins, right after the directory
  std::uint16_t member_count = 0;
  std::uint32_t package_crc = 0; // as recorded
  std::uint8_t version = 0;      // as recorded, once a signature was found
};

// A package as the member writer begins it: its header, and how its trailer stands.
struct OpenedPackage {
  PackageHeader header;
  TrailerState trailer_state = TrailerState::none;
  PackageTrailer trailer; // when trailer_state is valid; its version for unknown_version too
};

// Reads the header of package (positioned at its start) and finds its trailer, before the member
// count is believed: a count damaged to 0 must not pass for an empty package. Returns 0; 1 with
// the reason in messages for a header the extractor refuses; EXTRACT_DAMAGED with
// MSG_PACKAGE_DAMAGED for a trailer that does not match, or, for a package without one, with
// MSG_PACKAGE_NOT_AS_LISTED when listed (what the disk's checksum list records for the file) is
// given and the file does not match it.
int open_package(std::FILE* package, const FileSum* listed, OpenedPackage& opened, char* messages);

// Finds the trailer of package, whose header has been read into header, at the end of the file or
// right after the directory, and checks the directory CRC over the header, the directory and the
// trailer. The end of the file is asked first, so that a damaged header (a member count or
// directory offset that leads elsewhere) is found damaged rather than taken for a package without
// a trailer. Without one at the end, a directory that cannot be read to its end has no trailer:
// the readers' own checks then say what is wrong. The file position is left anywhere.
TrailerState find_package_trailer(std::FILE* package, const PackageHeader& header, PackageTrailer& trailer);

// The recorded CRC of member index (0 for the first) of a valid trailer. Returns 0, or 1 when it
// cannot be read. The file position is left after it.
int read_member_crc(std::FILE* package, const PackageTrailer& trailer, std::uint32_t index, std::uint32_t& crc);

// Whether every byte of package before the package CRC matches it: 0 when it does, 1 when not or
// when the file cannot be read that far. The file position is left anywhere.
int check_package_crc(std::FILE* package, const PackageTrailer& trailer);

// The CRC and size of file from where it stands to its end. Returns 0, or 1 when it cannot be read.
int crc_of_rest(std::FILE* file, std::uint32_t& crc, std::uint64_t& size);

// Whether the whole of package, from its start to its end, has the size and CRC of sum: 0 when it
// has, 1 when not or when it cannot be read. The file position is left anywhere.
int check_file_sum(std::FILE* package, const FileSum& sum);
