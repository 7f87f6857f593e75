// Fuzz target: any bytes as a package file, through the whole reader: the header, the directory,
// the checksum trailer, then the extraction into a scratch folder as the installer does it, without
// and with -T (or, for members too large for that, the stream decoded into memory as tpk test does
// it). Nothing may land outside the destination, the members may not get more bytes than the
// directory allows, a failure (a package found damaged by its checksums among them) must say why,
// and no member stream may stay open.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extractor/archive_reader.h"
#include "extractor/package_trailer.h"
#include "fuzz_support.h"

using fuzz::check;
namespace fs = std::filesystem;

namespace {

// Packages whose members take more are only decoded, not extracted: the files would take long to
// write and show nothing smaller ones do not.
constexpr std::uint64_t EXTRACTED_CAP = std::uint64_t{1} << 20;

// Removes everything below the open folder dir and returns the bytes its files held. Read with
// getdents64 into the stack: opendir's heap block costs more than the walk of a small tree.
std::uint64_t remove_below(int dir) {
  std::uint64_t bytes = 0;
  for (bool removed = true; removed;) {
    // Read again from the start until nothing is left: entries removed during a read may hide others.
    removed = false;
    check(lseek(dir, 0, SEEK_SET) == 0, "cannot rewind a folder");
    alignas(dirent64) char buffer[1024];
    for (;;) {
      const ssize_t n = getdents64(dir, buffer, sizeof buffer);
      check(n >= 0, "cannot read a folder");
      if (n == 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
        at += e->d_reclen;
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (e->d_type == DT_DIR) {
          const int sub = openat(dir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          check(sub >= 0, "cannot open a member's folder");
          bytes += remove_below(sub);
          close(sub);
          check(unlinkat(dir, e->d_name, AT_REMOVEDIR) == 0, "cannot remove a member's folder");
        } else {
          struct stat st;
          check(fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0, "cannot stat a member");
          bytes += static_cast<std::uint64_t>(st.st_size);
          check(unlinkat(dir, e->d_name, 0) == 0, "cannot remove a member");
        }
        removed = true;
      }
    }
  }
  return bytes;
}

// The destination root/up/out beside the package root/p.tpk. Whatever appears in root or up is a
// way out of the destination one or two levels up; what appears in out is cleared after each
// extraction. Watched, so that an extraction that wrote nothing costs no folder walk.
class Scratch {
  fuzz::ScratchRoot root_{"package_fuzz"}; // first: the paths below are made from it

public:
  const std::string package = (root_.path() / "p.tpk").string();
  const fs::path up = root_.path() / "up";
  const fs::path out = up / "out";

  Scratch() {
    fs::create_directories(out);
    std::FILE* f = std::fopen(package.c_str(), "wb");
    check(f != nullptr && std::fclose(f) == 0, "cannot make the package file");
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    check(watch_ >= 0, "inotify_init1 failed");
    const std::uint32_t appear = IN_CREATE | IN_MOVED_TO;
    root_wd_ = inotify_add_watch(watch_, root_.path().c_str(), appear);
    up_wd_ = inotify_add_watch(watch_, up.c_str(), appear);
    out_wd_ = inotify_add_watch(watch_, out.c_str(), appear);
    check(root_wd_ >= 0 && up_wd_ >= 0 && out_wd_ >= 0, "inotify_add_watch failed");
  }

  // Checks that nothing but members was written, and returns the bytes they took. Leaves out empty.
  std::uint64_t clear() {
    bool written = false;
    alignas(inotify_event) char events[4096];
    for (;;) {
      const ssize_t n = read(watch_, events, sizeof events);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->wd == root_wd_ || e->wd == up_wd_ || (e->mask & IN_Q_OVERFLOW) != 0) {
          std::fprintf(stderr, "beside the destination: %s, above it: %s\n", fuzz::listing(up).c_str(),
                       fuzz::listing(root_.path()).c_str());
          fuzz::fail("extract_members: wrote outside the destination");
        }
        written = written || e->wd == out_wd_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    if (!written) return 0;
    const int dir = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(dir >= 0, "cannot open the destination");
    const std::uint64_t bytes = remove_below(dir);
    close(dir);
    return bytes;
  }

private:
  int watch_ = -1;
  int root_wd_ = -1;
  int up_wd_ = -1;
  int out_wd_ = -1;
};

class Sizes final : public DirectoryVisitor {
public:
  void member(const MemberEntry& entry, const char* name) override {
    check(::strnlen(name, PACKAGE_NAME_SIZE) < PACKAGE_NAME_SIZE, "walk_directory: a name without its terminator");
    total += member_length(entry);
  }
  std::uint64_t total = 0; // of the entries that could be read
};

class CountingSink final : public ByteSink {
public:
  void put_bytes(const std::uint8_t*, std::size_t count) override {
    bytes += count;
    if (bytes > EXTRACTED_CAP) failed_ = true;
  }
  bool failed() const override { return failed_; }
  std::uint64_t bytes = 0;

private:
  bool failed_ = false;
};

std::intptr_t status(const char* text) {
  check(text != nullptr, "status: cleared during an extraction");
  check(::strnlen(text, PACKAGE_NAME_SIZE + 20) < PACKAGE_NAME_SIZE + 20, "status: an overlong text");
  return 0;
}

// The lowest free descriptor: a member stream left open takes it.
int lowest_free_descriptor() {
  const int fd = dup(0);
  check(fd >= 0, "dup failed");
  close(fd);
  return fd;
}

void zero(const DecoderTables& tables) {
  std::memset(tables.prefix, 0, LZW_PREFIX_TABLE_ENTRIES * sizeof *tables.prefix);
  std::memset(tables.suffix, 0, LZW_SUFFIX_TABLE_SIZE);
}

// clean: the decoder will run, so its tables must hold what fresh ones hold. Counting, nothing may
// be written at all.
void extract(Scratch& s, std::FILE* package, bool keep_tree, MemberOutput output, bool clean, std::uint64_t most,
             const DecoderTables& tables) {
  fuzz::Guarded messages(EXTRACT_MESSAGES_SIZE);
  messages.data()[0] = '\0';
  std::rewind(package);
  if (clean) zero(tables);
  reset_dates_disabled();
  const int free_before = lowest_free_descriptor();
  MemberChoice choice;
  choice.destination = s.out.c_str();
  choice.keep_tree = keep_tree;
  choice.output = output;
  choice.status = status;
  MemberReport report;
  const int result = extract_members(package, choice, tables, messages.data(), report);
  check(result == 0 || result == 1 || result == EXTRACT_DAMAGED, "extract_members: neither 0, 1 nor EXTRACT_DAMAGED");
  messages.check_text("extract_members: messages overrun or unterminated");
  check(result == 0 || messages.data()[0] != '\0', "extract_members: failed without a reason");
  check((result == 0) == (report.fault == MemberFault::none), "extract_members: a fault reported against its result");
  check(lowest_free_descriptor() == free_before, "extract_members: a stream left open");
  check(s.clear() <= (output == MemberOutput::count ? 0 : most), "extract_members: more bytes than the directory allows");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch s;
  static DecoderTables tables;
  if (tables.prefix == nullptr) {
    char messages[EXTRACT_MESSAGES_SIZE];
    check(allocate_decoder_tables(tables, messages) == 0, "no decoder tables");
  }
  std::FILE* out = std::fopen(s.package.c_str(), "wb");
  check(out != nullptr && std::fwrite(data, 1, size, out) == size && std::fclose(out) == 0, "cannot write the package");
  std::FILE* package = std::fopen(s.package.c_str(), "rb");
  check(package != nullptr, "cannot open the package");

  // The header and the directory as tpk list reads them.
  fuzz::Guarded messages(EXTRACT_MESSAGES_SIZE);
  PackageHeader header;
  Sizes sizes;
  const bool readable = read_package_header(package, header, messages.data()) == 0;
  if (readable) {
    check(header.width_limit <= 16 && header.directory_offset <= INT32_MAX, "read_package_header: accepted a bad header");
    if (walk_directory(package, header, sizes, messages.data()) != 0) {
      messages.check_text("walk_directory: messages overrun or unterminated");
    }
    // The trailer as tpk test reads it: the whole file's CRC is checked only behind a valid one.
    PackageTrailer trailer;
    if (find_package_trailer(package, header, trailer) == TrailerState::valid) {
      check(trailer.member_count == header.member_count, "find_package_trailer: a valid trailer of another count");
      const int whole = check_package_crc(package, trailer);
      check(whole == 0 || whole == 1, "check_package_crc: neither 0 nor 1");
    }
  } else {
    messages.check_text("read_package_header: messages overrun or unterminated");
  }

  if (sizes.total <= EXTRACTED_CAP) {
    const bool decodes = readable && header.member_count > 0;
    extract(s, package, false, MemberOutput::write, decodes, sizes.total, tables);
    extract(s, package, true, MemberOutput::write, decodes, sizes.total, tables);
    extract(s, package, false, MemberOutput::count, decodes, sizes.total, tables);
  } else {
    // Only decoded, as tpk test does it.
    CountingSink decoded;
    zero(tables);
    if (decode_package(package, header, tables, decoded, messages.data()) == DecodeOutcome::corrupt) {
      messages.check_text("decode_package: messages overrun or unterminated");
    }
  }
  std::fclose(package);
  return 0;
}
