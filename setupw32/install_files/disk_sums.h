// The checksum list that tpk disks writes on every disk of a set: the size and CRC-32 of every file
// on the disk but the list itself, so that the installer can tell a damaged copy of a plain item.
// The manifest never names it, so it is never installed. A text, to be read by a person too:
//   tpksums 1
//   <CRC-32, 8 lower-case hex digits> <size in decimal> <name>     (one line a file)
//   end <CRC-32 of every byte of the list before this line, 8 lower-case hex digits>
// Every line ends in CR LF; names are as on the disk and compared without case. Nothing after the
// end line is read. The list of disk N is named "tpksums.N". A file of that name that does not
// begin with the signature's word and its blank ("tpksums ") is none: a set's own file may carry
// the name, and its disk is read as one without a list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fslib/set_names.h" // DISK_SUMS_NAME_FORMAT

constexpr std::size_t DISK_SUMS_NAME_SIZE = 16;
constexpr const char* DISK_SUMS_SIGNATURE = "tpksums 1";
constexpr const char* DISK_SUMS_END = "end";
// The longest line: a hex CRC, a size of 10 digits, a name of 255 characters, the blanks, CR LF.
constexpr std::size_t DISK_SUMS_LINE_SIZE = 8 + 1 + 10 + 1 + 255 + 2 + 1;

// The list's name for disk (1 for the first): name receives "tpksums.<disk>".
void disk_sums_name(char* name, std::size_t size, int disk);

struct DiskSumFile {
  const char* name;
  std::uint32_t size;
  std::uint32_t crc;
};

// Writes the list of the count files given to out, in their order. Returns 0, or 1 when a write
// failed or a name does not fit a line (empty, longer than 255 characters, or holding CR or LF).
int write_disk_sums(std::FILE* out, const DiskSumFile* files, std::size_t count);

// Receives the files of a list in order.
class DiskSumVisitor {
public:
  virtual void file(const char* name, std::uint32_t size, std::uint32_t crc) = 0;

protected:
  ~DiskSumVisitor() = default;
};

// What read_disk_sums returns for a file that does not begin as a list.
constexpr int DISK_SUMS_NOT_A_LIST = 2;

// Reads the list from list (open for reading raw bytes) and hands every file to visitor. Returns 0
// for a well-formed list whose end line matches, DISK_SUMS_NOT_A_LIST for a file that does not
// begin as a list (nothing handed over), 1 for any other (the files handed over until then are not
// to be trusted).
int read_disk_sums(std::FILE* list, DiskSumVisitor& visitor);

enum class DiskSumLookup {
  not_listed, // a sound list without the name, or a file that is no list: nothing to check it against
  listed,     // size and crc hold what the list records
  damaged,    // the list itself is damaged
  unreadable, // a file of the list's name that cannot be read (denied, held by another program): a
              // damaged list all the same, for what it would record is not known
};

// Looks name up in the list, without case.
DiskSumLookup look_up_disk_sum(std::FILE* list, const char* name, std::uint32_t& size, std::uint32_t& crc);
