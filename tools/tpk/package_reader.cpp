#include "package_reader.h"

#include <cerrno>
#include <cstring>

#include "extractor/lzw_decoder.h"
#include "fslib/reserved_names.h"
#include "fslib/text.h"

namespace {

// Counts the decoded bytes and draws the progress line.
class CountingSink final : public ByteSink {
public:
  explicit CountingSink(const char* name) : name_(name) {}
  void put_bytes(const std::uint8_t*, std::size_t count) override {
    total_ += count;
    if (name_ != nullptr && total_ >= next_) {
      next_ = total_ + (std::uint64_t{1} << 20);
      std::fprintf(stderr, "\rtpk test: %s: %llu MiB", name_, static_cast<unsigned long long>(total_ >> 20));
      std::fflush(stderr);
    }
  }
  bool failed() const override { return false; }
  std::uint64_t total() const { return total_; }
  void end() const {
    if (name_ != nullptr && next_ > 0) std::fprintf(stderr, "\r%60s\r", "");
  }

private:
  const char* name_;
  std::uint64_t total_ = 0;
  std::uint64_t next_ = 0;
};

class MemberList final : public DirectoryVisitor {
public:
  explicit MemberList(PackageContents& contents) : contents_(contents) {}
  void member(const MemberEntry& entry, const char* name) override {
    contents_.members.push_back({name, member_length(entry)});
    contents_.member_bytes += member_length(entry);
  }

private:
  PackageContents& contents_;
};

} // namespace

int read_package_contents(std::FILE* package, const DecoderTables& tables, PackageContents& contents, char* messages,
                          const char* progress_name) {
  contents.members.clear();
  contents.member_bytes = 0;
  MemberList list(contents);
  if (read_package_header(package, contents.header, messages) != 0 ||
      walk_directory(package, contents.header, list, messages) != 0) {
    return 1;
  }
  // The installer unpacks a member under its name's last part and never writes some names.
  for (const PackageMember& m : contents.members) {
    if (const char* reason = refused_file_name(m.name.c_str())) {
      std::snprintf(messages, EXTRACT_MESSAGES_SIZE, "member '%s' %s; the installer refuses it", m.name.c_str(), reason);
      return 1;
    }
  }
  CountingSink sink(progress_name);
  const DecodeOutcome outcome = decode_package(package, contents.header, tables, sink, messages);
  sink.end();
  if (outcome == DecodeOutcome::corrupt) return 1;
  if (sink.total() < contents.member_bytes) {
    std::snprintf(messages, EXTRACT_MESSAGES_SIZE, "the code stream holds %llu bytes, the members %llu",
                  static_cast<unsigned long long>(sink.total()), static_cast<unsigned long long>(contents.member_bytes));
    return 1;
  }
  return 0;
}

int read_package_file(const std::string& path, const DecoderTables& tables, PackageContents& contents,
                      char* messages) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    copy_bounded(messages, std::strerror(errno), EXTRACT_MESSAGES_SIZE);
    return 1;
  }
  const int result = read_package_contents(f, tables, contents, messages);
  std::fclose(f);
  return result;
}
