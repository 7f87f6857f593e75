#include "package_reader.h"

#include <cerrno>
#include <cstring>

#include "extractor/lzw_decoder.h"
#include "extractor/package_trailer.h"
#include "fslib/crc32.h"
#include "fslib/reserved_names.h"
#include "fslib/text.h"
#include "names.h"

namespace {

// What a package found damaged by its checksums says, after "the package is damaged: ".
constexpr const char* DAMAGED = "the package is damaged: ";
constexpr const char* SUMS_DIRECTORY =
    "its header, directory or checksum trailer does not match the directory checksum recorded in the trailer";
constexpr const char* SUMS_MEMBER = " does not match the checksum recorded for it";  // after "member NAME"
constexpr const char* SUMS_UNDECODABLE = " cannot be decoded";                        // after "member NAME"
constexpr const char* SUMS_UNDECODABLE_AFTER = "its code stream cannot be decoded after the last member";
constexpr const char* SUMS_WHOLE_FILE = "its bytes do not match the package checksum recorded in its trailer";
constexpr const char* SHORT_STREAM = "the code stream holds %llu bytes, the members %llu";

// Counts the decoded bytes and draws the progress line; for a package with a trailer it also cuts
// the bytes into the members and checks each against the CRC recorded for it as soon as it is
// whole. The first member that does not match ends the decoding.
class CheckingSink final : public ByteSink {
public:
  CheckingSink(const char* name, const std::vector<PackageMember>& members, const std::vector<std::uint32_t>& crcs)
      : name_(name), members_(members), crcs_(crcs), left_(members.empty() ? 0 : members[0].size) {}

  void put_bytes(const std::uint8_t* bytes, std::size_t count) override {
    total_ += count;
    if (name_ != nullptr && total_ >= next_) {
      next_ = total_ + (std::uint64_t{1} << 20);
      std::fprintf(stderr, "\rtpk test: %s: %llu MiB", name_, static_cast<unsigned long long>(total_ >> 20));
      std::fflush(stderr);
    }
    if (crcs_.empty()) return;
    settle();
    while (count > 0 && member_ < members_.size() && !failed()) {
      const std::size_t take = count < left_ ? count : left_;
      crc_ = crc32_update(crc_, bytes, take);
      left_ -= static_cast<std::uint32_t>(take);
      bytes += take;
      count -= take;
      settle();
    }
  }
  bool failed() const override { return damaged_; }

  // Checks the empty members after the last byte; call when the stream has ended whole.
  void finish() {
    if (!crcs_.empty()) settle();
  }
  // Clears the progress line.
  void end() const {
    if (name_ != nullptr && next_ > 0) std::fprintf(stderr, "\r%60s\r", "");
  }
  std::uint64_t total() const { return total_; }
  // The member being filled, or the one found damaged; members_.size() after the last.
  std::size_t member() const { return member_; }

private:
  // Checks every member whose bytes are all there (an empty one as soon as it is reached).
  void settle() {
    while (!damaged_ && member_ < members_.size() && left_ == 0) {
      if (crc_ != crcs_[member_]) {
        damaged_ = true;
        return;
      }
      crc_ = 0;
      if (++member_ < members_.size()) left_ = members_[member_].size;
    }
  }

  const char* name_;
  std::uint64_t total_ = 0;
  std::uint64_t next_ = 0;
  const std::vector<PackageMember>& members_;
  const std::vector<std::uint32_t>& crcs_; // empty: nothing is checked
  std::size_t member_ = 0;
  std::uint32_t left_;     // bytes still to come of member_
  std::uint32_t crc_ = 0;  // of member_'s bytes so far
  bool damaged_ = false;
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

enum class Decoded { whole, faulty, damaged };

// "the package is damaged: " and text, into messages.
Decoded damage(char* messages, const std::string& text) {
  copy_bounded(messages, (DAMAGED + text).c_str(), EXTRACT_MESSAGES_SIZE);
  return Decoded::damaged;
}

// What the header leads to: its trailer and how it stands.
struct Sums {
  PackageTrailer trailer;
  TrailerState state = TrailerState::none;
};

// Reads the header and the directory into contents, and finds the trailer first: a damaged header
// leads the walk astray, and what it then finds is damage, not a fault of the package as written.
// Decoded::whole, or the reason in messages.
Decoded read_directory(std::FILE* package, PackageContents& contents, Sums& sums, char* messages) {
  contents.members.clear();
  contents.member_bytes = 0;
  contents.checksums = false;
  if (read_package_header(package, contents.header, messages) != 0) return Decoded::faulty;
  sums.state = find_package_trailer(package, contents.header, sums.trailer);
  if (sums.state == TrailerState::damaged) return damage(messages, SUMS_DIRECTORY);
  MemberList list(contents);
  return walk_directory(package, contents.header, list, messages) == 0 ? Decoded::whole : Decoded::faulty;
}

// Decodes the stream of the package whose directory contents holds, checking it against its
// trailer when there is one (contents.checksums then says so).
Decoded decode_checked(std::FILE* package, const DecoderTables& tables, PackageContents& contents, const Sums& sums,
                       char* messages, const char* progress_name) {
  const PackageTrailer& trailer = sums.trailer;
  const TrailerState state = sums.state;
  std::vector<std::uint32_t> crcs;
  for (std::uint32_t i = 0; state == TrailerState::valid && i < contents.members.size(); ++i) {
    crcs.emplace_back();
    if (read_member_crc(package, trailer, i, crcs.back()) != 0) {
      copy_bounded(messages, MSG_READ_ERROR, EXTRACT_MESSAGES_SIZE);
      return Decoded::faulty;
    }
  }
  const bool checked = state == TrailerState::valid;
  CheckingSink sink(progress_name, contents.members, crcs);
  const DecodeOutcome outcome = decode_package(package, contents.header, tables, sink, messages);
  sink.end();
  if (outcome != DecodeOutcome::corrupt) sink.finish();
  const std::size_t at = sink.member();
  const std::string member = at < contents.members.size() ? "member " + quote_name(contents.members[at].name) : "";
  if (sink.failed()) return damage(messages, member + SUMS_MEMBER);
  if (outcome == DecodeOutcome::corrupt) {
    if (!checked) return Decoded::faulty;
    // The directory matched, so the stream was whole when it was written: it was damaged since.
    const std::string reason = std::string(" (") + messages + ")";
    return damage(messages, (member.empty() ? SUMS_UNDECODABLE_AFTER : member + SUMS_UNDECODABLE) + reason);
  }
  char counts[128];
  std::snprintf(counts, sizeof counts, SHORT_STREAM, static_cast<unsigned long long>(sink.total()),
                static_cast<unsigned long long>(contents.member_bytes));
  if (sink.total() < contents.member_bytes) {
    if (checked) return damage(messages, counts + (": " + member + " is cut short"));
    copy_bounded(messages, counts, EXTRACT_MESSAGES_SIZE);
    return Decoded::faulty;
  }
  if (checked && check_package_crc(package, trailer) != 0) return damage(messages, SUMS_WHOLE_FILE);
  contents.checksums = checked;
  return Decoded::whole;
}

} // namespace

int read_package_contents(std::FILE* package, const DecoderTables& tables, PackageContents& contents, char* messages,
                          const char* progress_name) {
  Sums sums;
  if (read_directory(package, contents, sums, messages) != Decoded::whole) return 1;
  // The installer unpacks a member under its name's last part and never writes some names.
  for (const PackageMember& m : contents.members) {
    const NameRefusal refusal = name_refusal(m.name.c_str(), NAME_NEVER_WRITTEN);
    if (refusal != NameRefusal::none) {
      std::snprintf(messages, EXTRACT_MESSAGES_SIZE, "member '%s' %s; the installer refuses it", m.name.c_str(),
                    name_refusal_text(refusal));
      return 1;
    }
  }
  return decode_checked(package, tables, contents, sums, messages, progress_name) == Decoded::whole ? 0 : 1;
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

PackageSums check_package_sums(const std::string& path, const DecoderTables& tables, char* messages) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return PackageSums::none;
  PackageContents contents;
  Sums sums;
  Decoded decoded = read_directory(f, contents, sums, messages);
  if (decoded == Decoded::whole) decoded = decode_checked(f, tables, contents, sums, messages, nullptr);
  std::fclose(f);
  if (decoded == Decoded::damaged) return PackageSums::damaged;
  return decoded == Decoded::whole && contents.checksums ? PackageSums::match : PackageSums::none;
}
