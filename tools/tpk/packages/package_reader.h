// Reading a whole package through the installer's own member writer, counting instead of writing:
// its header and trailer, its directory, every member cut from the decoded stream, named and checked
// as the installer takes it, then the whole file against its trailer. What tpk test, tpk disks and
// tpk verify rely on, in tpk's words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "extractor/archive_reader.h"

// What tpk says after "member 'NAME'" of a member whose name is no file's (names_no_file).
constexpr const char* MEMBER_NO_FILE_NAME =
    ": no file name after its directory part; the installer cannot create the file and fails";

struct PackageMember {
  std::string name; // as stored
  std::uint32_t size;
};

// How a package read through the member writer stands.
enum class PackageReading {
  whole,   // the installer unpacks it, and every checksum it carries matches
  faulty,  // the installer fails on it, or its directory cannot be read to its end
  damaged, // its checksums find it changed since it was written
};

struct PackageContents {
  PackageHeader header{};
  std::vector<PackageMember> members; // in directory order, as far as the directory reads
  std::uint64_t member_bytes = 0;     // the members' sizes together
  bool checksums = false;             // a trailer was there, and every checksum in it matched
  bool unknown_checksums = false;     // a trailer of a version tpk does not know: nothing is checked
  std::uint8_t checksums_version = 0; // its version, for unknown_checksums
  PackageReading reading = PackageReading::faulty;
  MemberReport report;                // where the member writer stopped
  std::string installer_says;         // the writer's own message, as the installer shows it
};

// Reads package (positioned at its start): open_package, the directory, then the member writer
// over every member under choice with its output set to counting (choice.destination is where the
// installer would unpack it, which decides its paths and their length), then, with a trailer, the
// whole file. Returns 0, or 1 with tpk's reason in messages (EXTRACT_MESSAGES_SIZE bytes): a
// faulty header or directory, a member named as the installer never writes (NAME_NEVER_WRITTEN,
// refused by the writer when it reaches the member) or whose name is no file's (names_no_file), a
// corrupt stream, a stream that holds fewer
// bytes than the members, or what else the writer fails on. A checksum mismatch, and with a
// trailer also a corrupt or short stream, is damage, said in messages as "the package is damaged:
// ..." naming the member where there is one. With progress_name a progress line is drawn on
// standard error.
int read_package_contents(std::FILE* package, const DecoderTables& tables, const MemberChoice& choice,
                          PackageContents& contents, char* messages, const char* progress_name = nullptr);

// The same for the package at path as tpk test reads it (no destination, times not judged); a
// package that cannot be opened gives the system's reason.
int read_package_file(const std::string& path, const DecoderTables& tables, PackageContents& contents,
                      char* messages);

// What tpk says of a package with unknown_checksums: "the package carries checksums of version N,
// which this tpk does not know". Each command adds what follows from it.
std::string unknown_checksums_text(const PackageContents& contents);

// tpk's own words for a file that is no package at all, said before the installer's reader sees it
// (which calls it "Incorrect version", or reads a directory that is not there): empty when the file
// may be a package, else "not a tpk package: ..." with what it is, as far as its first bytes tell.
// A file of fewer bytes than a header that begins as one is left to the reader (a package cut
// short). Leaves package at its start.
std::string not_a_package_text(std::FILE* package);

// What tpk test asks of the member writer: every member counted, no destination, times not judged.
MemberChoice test_choice();
