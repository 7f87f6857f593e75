// The package (tpk) format and its reading side: header, member directory, the decoding of the
// code stream, and the member writer that cuts the decoded bytes into files under the destination
// and dates them. The installer and every tpk command read through the same calls.
//
// Layout, multi-byte fields little-endian:
//   0  2  magic 0x1F 0x9D
//   2  1  flags: bit 7 block mode, bits 0-4 the width limit (at most 16)
//   3  2  member_count
//   5  4  directory_offset: the code stream runs from offset 9 up to here
//   directory_offset: member_count entries of 19 fixed bytes and a NUL-terminated stored name:
//   0  1  stamp_valid (1: the two times are valid)
//   1  4  member_size, signed (negative counts as 0)
//   5  2  opaque word, 7 4 opaque long (not interpreted)
//   11 4  write_time, 15 4 access_time: signed seconds since 1970 UTC
// The decoded stream is member 1, member 2, ... in directory order; bytes beyond the last are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "extractor/extract_messages.h"
#include "extractor/lzw_decoder.h"
#include "fslib/crc32.h"

constexpr std::uint8_t PACKAGE_MAGIC_FIRST = 0x1F;
constexpr std::uint8_t PACKAGE_MAGIC_SECOND = 0x9D;
constexpr std::uint8_t PACKAGE_FLAG_BLOCK_MODE = 0x80;
constexpr std::uint8_t PACKAGE_WIDTH_MASK = 0x1F;
constexpr std::uint32_t PACKAGE_HEADER_SIZE = 9;
constexpr std::size_t MEMBER_ENTRY_FIXED_SIZE = 19;
constexpr std::size_t PACKAGE_NAME_SIZE = 256; // a stored name or a path: at most 255 characters
constexpr std::size_t OUTPUT_BUFFER_SIZE = 8192;

struct PackageHeader {
  bool block_mode;                // flags bit 7
  int width_limit;                // flags bits 0-4, at most 16 once read_package_header accepted it
  std::uint8_t flags;             // the whole flags byte, as the decoder takes it
  std::uint16_t member_count;     // entries in the directory
  std::uint32_t directory_offset; // first entry; the code stream ends here
};

struct MemberEntry {
  std::uint8_t stamp_valid;   // 1: write_time and access_time are valid
  std::int32_t member_size;   // decoded bytes of this member; negative counts as 0
  std::uint16_t opaque_word;  // not interpreted
  std::uint32_t opaque_long;  // not interpreted
  std::int32_t write_time;    // seconds since 1970 UTC
  std::int32_t access_time;   // seconds since 1970 UTC
};

// Reads the 9 header bytes from the current position of package (its start). Returns 0, or 1 with
// the reason in messages (EXTRACT_MESSAGES_SIZE bytes). A directory offset beyond what a file
// position can hold is refused here, once for every reader.
int read_package_header(std::FILE* package, PackageHeader& header, char* messages);

// Reads the 19 fixed bytes of an entry. Returns 0, or 1 if the file ends inside them.
int read_entry(std::FILE* package, MemberEntry& entry);

// Reads a stored name up to its NUL into name (PACKAGE_NAME_SIZE bytes). Returns 0, or 1 with
// MSG_NAME_TOO_LONG in messages when it has more than 255 characters, or with MSG_READ_ERROR when
// the file ends before the NUL.
int read_member_name(std::FILE* package, char* name, char* messages);

// The size a member entry stands for: member_size, or 0 when that is negative.
inline std::uint32_t member_length(const MemberEntry& entry) {
  return entry.member_size < 0 ? 0 : static_cast<std::uint32_t>(entry.member_size);
}

// The length of the code stream, the bytes from offset 9 up to the directory: 0 for a directory
// offset that lies inside the header.
inline std::uint32_t code_stream_length(const PackageHeader& header) {
  return header.directory_offset > PACKAGE_HEADER_SIZE ? header.directory_offset - PACKAGE_HEADER_SIZE : 0;
}

// The package file as the decoder's source, fetched in blocks from where it stands (offset 9 when
// decoding starts). The decoder stops at the stream's length; a block may reach into the directory.
// The file may be moved away between two reads if it is put back.
class PackageSource final : public CodeSource {
public:
  explicit PackageSource(std::FILE* package) : package_(package) {}
  std::size_t read(std::uint8_t* bytes, std::size_t count) override;

private:
  std::FILE* package_;
  std::size_t next_ = 0;    // first unread byte of buffer_
  std::size_t end_ = 0;     // end of the fetched bytes in buffer_
  std::uint8_t buffer_[4096];
};

// The decoder's tables for one extraction, released with the record. The string cache is only for
// speed: when it cannot be had, strings are decoded along their chains.
struct DecoderTables {
  std::uint16_t* prefix = nullptr; // LZW_PREFIX_TABLE_ENTRIES entries
  std::uint8_t* suffix = nullptr;  // LZW_SUFFIX_TABLE_SIZE bytes
  LzwStringCache* cache = nullptr; // may stay null
  DecoderTables() = default;
  DecoderTables(const DecoderTables&) = delete;
  DecoderTables& operator=(const DecoderTables&) = delete;
  ~DecoderTables();
};

// Takes the two tables (zeroed) and, when there is room, the cache. Returns 0, or 1 with
// MSG_NOT_ENOUGH_MEMORY in messages.
int allocate_decoder_tables(DecoderTables& tables, char* messages);

// Receives the entries of a package's directory in order.
class DirectoryVisitor {
public:
  virtual void member(const MemberEntry& entry, const char* name) = 0;

protected:
  ~DirectoryVisitor() = default;
};

// Reads the whole directory of package, whose header has been read, and hands each entry to
// visitor. Returns 0, or 1 with the reason in messages (an entry cut short names its number).
int walk_directory(std::FILE* package, const PackageHeader& header, DirectoryVisitor& visitor, char* messages);

// Decodes the whole code stream of package (offset 9 up to the directory) into sink. Returns the
// decoder's outcome; for a corrupt stream the reason goes into messages, and a read error of the
// file, which would otherwise look like the stream's end, turns a finished outcome into corrupt
// with MSG_READ_ERROR. The file may be moved by the sink while it runs if it is put back.
DecodeOutcome decode_package(std::FILE* package, const PackageHeader& header, const DecoderTables& tables,
                             ByteSink& sink, char* messages);

// The member writer: the one code that cuts the decoded stream into the members, checks them
// against the trailer, names and writes them and dates them, for the installer and for every tpk
// command. What differs between them is the choice below: which members, and write or count.

// What becomes of the members the caller takes.
enum class MemberOutput {
  write, // each becomes a file under the destination, dated, removed again when it is damaged
  count, // each is cut, named, checked and its date judged as when written; no file is touched
};

// What a tool may follow of a run as it goes; the installer follows nothing.
class MemberWatch {
public:
  // The members have taken bytes of the stream so far; called after each block the decoder hands on.
  virtual void decoded(std::uint64_t bytes) = 0;
  // The member taken last is whole and matched its checksum: only its date is left to set.
  virtual void member_finished() = 0;

protected:
  ~MemberWatch() = default;
};

// The caller's choice for one run. A member that is not taken is cut out of the stream and passed
// over: not named, not checked against its checksum, not dated, and no file of its name touched.
struct MemberChoice {
  const char* destination = "";             // empty: the current directory
  bool keep_tree = false;                   // -T: members keep the directories of their stored names
  bool skip_dates = false;                  // -N: member times are not set
  MemberOutput output = MemberOutput::write;
  const std::uint8_t* taken = nullptr;      // a flag a member in directory order (nonzero: taken); null: all
  StatusCallback status = nullptr;          // null: nothing is shown
  MemberWatch* watch = nullptr;
  const FileSum* listed = nullptr;          // for extract_members: what the disk's list records of the file
  // The member whose file name is through_name (in any case) is written as partial_name beside its
  // place and put there once whole and dated: the file there deleted, the partial renamed. A run
  // ended meanwhile then leaves the earlier file or the whole member under its name, never a cut
  // one. A partial that is not put in place is removed. Both or neither: null, no member is
  // written so.
  const char* through_name = nullptr;
  const char* partial_name = nullptr;
};

// Where a run stopped, for the tools that word it their own way.
enum class MemberFault {
  none,
  refused_name,   // the names policy refuses the member's name (refusal says why)
  no_file_name,   // the member's name below the destination names no file (names_no_file)
  member_damaged, // the member's bytes do not match the checksum recorded for them
  undecodable,    // the stream cannot be decoded while the member was still to come
  ends_early,     // the stream ends before the member is whole
  other,          // the messages say it: the header, the trailer, the directory, the destination, a
                  // file operation, a date
};

struct MemberReport {
  MemberFault fault = MemberFault::none;
  std::uint32_t member = 0;       // the member concerned, by its place in the directory; for
                                  // undecodable the member count when it came after the last
  const char* refusal = nullptr;  // for refused_name: the names policy's phrase (name_refusal_text)
  std::uint64_t decoded = 0;      // bytes the members took from the stream
};

struct OpenedPackage; // package_trailer.h: the header and the trailer, as open_package found them

// A member's name as the writer takes it, below the destination: the stored name under -T
// (keep_tree), else its file-name part. Points into stored.
const char* member_relative_name(const char* stored, bool keep_tree);

// Whether relative, a member's name below the destination, names no file: its file-name part is
// empty, "." or "..", so that its path is a folder's. The writer fails on such a member with
// MSG_TARGET_IS_FOLDER, when counting too.
bool names_no_file(const char* relative);

// Runs the writer over the members of package, opened by open_package, under choice. Returns 0,
// or 1 with the reason in messages, or EXTRACT_DAMAGED; report says where it stopped. Member
// streams are always closed before it returns. A taken member named as the names policy refuses
// (NAME_NEVER_WRITTEN: a device, tusrmods.$$$; under -T also NAME_LEAVES_DESTINATION) fails
// before its file is opened. A stream that ends before the members are filled fails with
// MSG_ENDS_EARLY naming the first member that is short: a member it cut short is removed, later
// ones are not created; bytes beyond the last member are ignored, as are empty members after it.
// A package with a valid trailer is checked as it is decoded: a taken member whose bytes do not
// match their CRC, or a stream that cannot be decoded or ends early returns EXTRACT_DAMAGED, and
// the member concerned is removed; members before it stay. Without a trailer nothing is checked.
// Calls status with "decompressing <path>" per taken member and once with the time warning.
int write_members(std::FILE* package, const OpenedPackage& opened, const MemberChoice& choice,
                  const DecoderTables& tables, char* messages, MemberReport& report);

// The whole extraction of archive, the package stream positioned at offset 0: the destination
// checked, open_package (with choice.listed), then write_members. Returns as write_members; a
// trailer that does not match, or without one a file that does not match listed, is
// EXTRACT_DAMAGED before anything is written.
int extract_members(std::FILE* archive, const MemberChoice& choice, const DecoderTables& tables, char* messages,
                    MemberReport& report);

// Clears the process-wide flag set with the time warning. For tests, which run many extractions in
// one process; the installer never clears it.
void reset_dates_disabled();
