// Reading a whole package through the extractor's own pipeline (header, directory, the decoding of
// the code stream) without writing anything, and checking it against its checksum trailer: what
// tpk test, tpk disks and tpk verify rely on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "extractor/archive_reader.h"

struct PackageMember {
  std::string name; // as stored
  std::uint32_t size;
};

struct PackageContents {
  PackageHeader header;
  std::vector<PackageMember> members; // in directory order
  std::uint64_t member_bytes = 0;     // the members' sizes together
  bool checksums = false;             // a trailer was there, and every checksum in it matched
};

// Reads package (positioned at its start) and decodes its stream. Returns 0, or 1 with the reason in
// messages (EXTRACT_MESSAGES_SIZE bytes): a faulty header or directory, a member named as the
// installer never writes (NAME_NEVER_WRITTEN), a corrupt stream, or a stream that holds fewer bytes
// than the members. A package with a checksum trailer (extractor/package_trailer.h) is checked
// against it on the way: its directory, every member as it is decoded, then the whole file; a
// mismatch, and with a trailer also a corrupt or short stream, is damage, said in messages as
// "the package is damaged: ..." naming the member where there is one. With progress_name a
// progress line is drawn on standard error.
int read_package_contents(std::FILE* package, const DecoderTables& tables, PackageContents& contents, char* messages,
                          const char* progress_name = nullptr);

// The same for the package at path; a package that cannot be opened gives the system's reason.
int read_package_file(const std::string& path, const DecoderTables& tables, PackageContents& contents,
                      char* messages);

enum class PackageSums {
  none,    // no trailer, or a header or directory the extractor fails on first: nothing to check
  match,   // every checksum of the trailer matches
  damaged, // messages says where the package differs from what was written
};

// Only the checksum part of read_package_contents, for the package at path: the names and the
// structure are left to the caller. A package that cannot be opened is none.
PackageSums check_package_sums(const std::string& path, const DecoderTables& tables, char* messages);
