#include "package_reader.h"

#include <cerrno>
#include <cstring>

#include "extractor/package_trailer.h"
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
constexpr const char* REFUSED = "member '%s' %s; the installer refuses it";
constexpr const char* NOT_A_PACKAGE = "not a tpk package: ";
constexpr const char* NOT_A_PACKAGE_EMPTY = "the file is empty";
constexpr const char* NOT_A_PACKAGE_GZIP = "a gzip file";
constexpr const char* NOT_A_PACKAGE_TEXT = "a text";
constexpr const char* NOT_A_PACKAGE_SIGNATURE = "it does not begin with a package's signature (1F 9D)";
// A compress .Z file begins as a package does, its code stream where a package has its count and
// directory offset; a package cut before its directory looks the same.
constexpr const char* NOT_A_PACKAGE_NO_DIRECTORY =
    "the directory its header names at byte %s lies beyond its end (%s bytes): a compress .Z file, or a "
    "package cut short";
constexpr const char* UNKNOWN_CHECKSUMS = "the package carries checksums of version %u, which this tpk does not know";

// The progress line of a long package on standard error, a step a MiB.
class ProgressLine final : public MemberWatch {
public:
  explicit ProgressLine(const char* name) : name_(name) {}
  ~ProgressLine() {
    if (next_ > 0) std::fprintf(stderr, "\r%60s\r", "");
  }
  void decoded(std::uint64_t bytes) override {
    if (bytes < next_) return;
    next_ = bytes + (std::uint64_t{1} << 20);
    std::fprintf(stderr, "\rtpk test: %s: %llu MiB", name_, static_cast<unsigned long long>(bytes >> 20));
    std::fflush(stderr);
  }
  void member_finished() override {}

private:
  const char* name_;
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

// Sets how the package stands and, for a fault or damage, says it in messages. Returns 0 when it is
// whole, else 1.
int stands(PackageContents& contents, PackageReading reading, char* messages, const std::string& text) {
  contents.reading = reading;
  if (reading == PackageReading::whole) return 0;
  const std::string said = reading == PackageReading::damaged ? DAMAGED + text : text;
  copy_bounded(messages, said.c_str(), EXTRACT_MESSAGES_SIZE);
  return 1;
}

// The writer's failure in tpk's words: damage names the member its checksums found, a short stream
// says how short, a refused name what the installer makes of it.
int word_failure(PackageContents& contents, int result, char* messages) {
  const MemberReport& report = contents.report;
  const std::string member =
      report.member < contents.members.size() ? "member " + quote_name(contents.members[report.member].name) : "";
  char counts[128];
  std::snprintf(counts, sizeof counts, SHORT_STREAM, static_cast<unsigned long long>(report.decoded),
                static_cast<unsigned long long>(contents.member_bytes));
  const std::string said = contents.installer_says;
  if (result == EXTRACT_DAMAGED) {
    switch (report.fault) {
    case MemberFault::member_damaged: return stands(contents, PackageReading::damaged, messages, member + SUMS_MEMBER);
    case MemberFault::undecodable:
      // The directory matched, so the stream was whole when it was written: it was damaged since.
      return stands(contents, PackageReading::damaged, messages,
                    (member.empty() ? SUMS_UNDECODABLE_AFTER : member + SUMS_UNDECODABLE) + " (" + said + ")");
    case MemberFault::ends_early:
      return stands(contents, PackageReading::damaged, messages, counts + (": " + member + " is cut short"));
    default: return stands(contents, PackageReading::damaged, messages, said);
    }
  }
  if (report.fault == MemberFault::ends_early) return stands(contents, PackageReading::faulty, messages, counts);
  if (report.fault == MemberFault::no_file_name && !member.empty())
    return stands(contents, PackageReading::faulty, messages, member + MEMBER_NO_FILE_NAME);
  if (report.fault == MemberFault::refused_name && report.refusal != nullptr && !member.empty()) {
    char text[EXTRACT_MESSAGES_SIZE];
    std::snprintf(text, sizeof text, REFUSED, contents.members[report.member].name.c_str(), report.refusal);
    return stands(contents, PackageReading::faulty, messages, text);
  }
  return stands(contents, PackageReading::faulty, messages, said);
}

} // namespace

std::string unknown_checksums_text(const PackageContents& contents) {
  char text[128];
  std::snprintf(text, sizeof text, UNKNOWN_CHECKSUMS, static_cast<unsigned>(contents.checksums_version));
  return text;
}

MemberChoice test_choice() {
  MemberChoice choice;
  choice.skip_dates = true;
  choice.output = MemberOutput::count;
  return choice;
}

int read_package_contents(std::FILE* package, const DecoderTables& tables, const MemberChoice& choice,
                          PackageContents& contents, char* messages, const char* progress_name) {
  contents = PackageContents{};
  OpenedPackage opened;
  const int opening = open_package(package, nullptr, opened, messages);
  contents.header = opened.header;
  contents.unknown_checksums = opened.trailer_state == TrailerState::unknown_version;
  contents.checksums_version = opened.trailer.version;
  if (opening != 0) {
    contents.installer_says = messages;
    // A damaged header leads the walk astray: what it would find is damage, not a fault of the
    // package as written.
    if (opening == EXTRACT_DAMAGED) return stands(contents, PackageReading::damaged, messages, SUMS_DIRECTORY);
    return stands(contents, PackageReading::faulty, messages, messages);
  }
  MemberList list(contents);
  const bool walked = walk_directory(package, opened.header, list, messages) == 0;
  const std::string walk_fault = walked ? "" : messages;

  MemberChoice counting = choice;
  counting.output = MemberOutput::count;
  ProgressLine progress(progress_name);
  if (progress_name != nullptr) counting.watch = &progress;
  char said[EXTRACT_MESSAGES_SIZE] = "";
  const int result = write_members(package, opened, counting, tables, said, contents.report);
  contents.installer_says = said;
  // The walk names the entry it could not read; the writer only says that it could not.
  if (!walked) return stands(contents, PackageReading::faulty, messages, walk_fault);
  if (result != 0) return word_failure(contents, result, messages);
  const bool checked = opened.trailer_state == TrailerState::valid;
  if (checked && check_package_crc(package, opened.trailer) != 0) {
    return stands(contents, PackageReading::damaged, messages, SUMS_WHOLE_FILE);
  }
  contents.checksums = checked;
  return stands(contents, PackageReading::whole, messages, "");
}

int read_package_file(const std::string& path, const DecoderTables& tables, PackageContents& contents,
                      char* messages) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    copy_bounded(messages, std::strerror(errno), EXTRACT_MESSAGES_SIZE);
    return 1;
  }
  const int result = read_package_contents(f, tables, test_choice(), contents, messages);
  std::fclose(f);
  return result;
}

std::string not_a_package_text(std::FILE* package) {
  std::uint8_t head[512];
  std::rewind(package);
  const std::size_t n = std::fread(head, 1, sizeof head, package);
  std::fseek(package, 0, SEEK_END);
  const long size = std::ftell(package);
  std::rewind(package);
  if (n == 0) return std::string(NOT_A_PACKAGE) + NOT_A_PACKAGE_EMPTY;
  if (n >= 2 && head[0] == PACKAGE_MAGIC_FIRST && head[1] == PACKAGE_MAGIC_SECOND) {
    if (n < PACKAGE_HEADER_SIZE || size < 0) return "";
    const std::uint32_t directory = head[5] | head[6] << 8 | head[7] << 16 | static_cast<std::uint32_t>(head[8]) << 24;
    if (directory >= PACKAGE_HEADER_SIZE && directory <= static_cast<unsigned long>(size)) return "";
    char text[200];
    std::snprintf(text, sizeof text, NOT_A_PACKAGE_NO_DIRECTORY, with_commas(directory).c_str(),
                  with_commas(static_cast<unsigned long long>(size)).c_str());
    return std::string(NOT_A_PACKAGE) + text;
  }
  if (n >= 2 && head[0] == 0x1F && head[1] == 0x8B) return std::string(NOT_A_PACKAGE) + NOT_A_PACKAGE_GZIP;
  bool text = true;
  for (std::size_t i = 0; i < n && text; ++i) text = head[i] >= 0x20 || head[i] == '\t' || head[i] == '\n' || head[i] == '\r';
  return std::string(NOT_A_PACKAGE) + (text ? NOT_A_PACKAGE_TEXT : NOT_A_PACKAGE_SIGNATURE);
}
