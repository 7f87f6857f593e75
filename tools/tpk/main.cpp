// tpk: lists, tests, extracts and creates the installer's packages. Exit code 0 for success, 1 for a
// failure, 2 for bad usage; messages go to standard error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "extractor/archive_reader.h"
#include "extractor/extract_package.h"
#include "extractor/file_calls.h"
#include "extractor/lzw_decoder.h"
#include "fslib/text.h"
#include "package_writer.h"
#include "platform.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "usage: tpk list PACKAGE\n"
    "       tpk test PACKAGE...\n"
    "       tpk extract [-N] [-P] [-T] PACKAGE [DEST]\n"
    "       tpk create [-b BITS] [-T] PACKAGE FILE...\n"
    "       tpk --help | --version\n";

constexpr const char* HELP_LIST =
    "usage: tpk list PACKAGE\n"
    "Prints one line a member from the package's directory, without decoding:\n"
    "its size, its last-write time in UTC (or \"no stamp\") and its stored name.\n";

constexpr const char* HELP_TEST =
    "usage: tpk test PACKAGE...\n"
    "Reads each package's header and directory and decodes its whole code stream\n"
    "without writing anything; checks that the stream covers the members' sizes.\n"
    "Exit code 1 if any package is faulty.\n";

constexpr const char* HELP_EXTRACT =
    "usage: tpk extract [-N] [-P] [-T] PACKAGE [DEST]\n"
    "Unpacks every member into DEST (default: the current directory), exactly as the\n"
    "installer does, and sets the members' stored times.\n"
    "  -N  do not set the members' times\n"
    "  -P  accepted, no effect\n"
    "  -T  keep the directories of the stored names below DEST, creating them; a name\n"
    "      that would lead outside DEST is refused\n"
    "Options come before PACKAGE; their letters may be given in either case.\n";

constexpr const char* HELP_CREATE =
    "usage: tpk create [-b BITS] [-T] PACKAGE FILE...\n"
    "Writes PACKAGE holding the FILEs in order, compressed as one code stream, with\n"
    "their sizes and times. The package is replaced only when everything went well.\n"
    "  -b BITS  largest code width, 9 to 16 (default 16)\n"
    "  -T       store relative paths (as given) instead of base names\n";

int usage_error(const char* what) {
  std::fprintf(stderr, "tpk: %s\n%s", what, USAGE);
  return EXIT_USAGE;
}

bool is(const char* arg, const char* text) { return std::strcmp(arg, text) == 0; }

int show(const char* text) {
  std::fputs(text, stdout);
  return EXIT_OK;
}

int show_version() {
  std::printf("tpk %s\n", TARN_VERSION);
  return EXIT_OK;
}

// Answers --help (or -h) and --version when arg is one: returns true with the exit code in code.
bool answers_request(const char* arg, const char* help, int& code) {
  if (is(arg, "--help") || is(arg, "-h")) {
    code = show(help);
    return true;
  }
  if (is(arg, "--version")) {
    code = show_version();
    return true;
  }
  return false;
}

void copy_message(char* messages, const char* text) { copy_bounded(messages, text, EXTRACT_MESSAGES_SIZE); }

// --- list ---------------------------------------------------------------------------------------

void format_time(const MemberEntry& entry, char* text, std::size_t size) {
  if (entry.stamp_valid != 1) {
    std::snprintf(text, size, "%-19s", "no stamp");
    return;
  }
  const std::time_t t = entry.write_time;
  const std::tm* utc = std::gmtime(&t);
  if (utc == nullptr || std::strftime(text, size, "%Y-%m-%d %H:%M:%S", utc) == 0) {
    std::snprintf(text, size, "@%-18ld", static_cast<long>(entry.write_time));
  }
}

// Walks the directory of an open package; calls each(entry, name) per member. Returns 0, or 1 with
// the reason in messages.
template <typename Each>
int walk_directory(std::FILE* f, const PackageHeader& header, char* messages, Each each) {
  if (header.directory_offset > static_cast<std::uint32_t>(INT32_MAX) ||
      std::fseek(f, static_cast<long>(header.directory_offset), SEEK_SET) != 0) {
    copy_message(messages, MSG_READ_ERROR);
    return 1;
  }
  for (unsigned i = 0; i < header.member_count; ++i) {
    MemberEntry entry;
    char name[PACKAGE_NAME_SIZE];
    if (read_entry(f, entry) != 0) {
      std::snprintf(messages, EXTRACT_MESSAGES_SIZE, "%s (entry %u of %u)", MSG_READ_ERROR, i + 1,
                    static_cast<unsigned>(header.member_count));
      return 1;
    }
    if (read_member_name(f, name, messages) != 0) return 1;
    each(entry, name);
  }
  return 0;
}

int run_list(int argc, char** argv) {
  int code;
  for (int i = 0; i < argc; ++i) {
    if (answers_request(argv[i], HELP_LIST, code)) return code;
  }
  if (argc != 1) return usage_error("list takes one PACKAGE");
  const char* path = argv[0];
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "tpk list: %s: %s\n", path, std::strerror(errno));
    return EXIT_FAILED;
  }
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  PackageHeader header;
  int failed = read_package_header(f, header, messages);
  std::string lines;
  if (failed == 0) {
    failed = walk_directory(f, header, messages, [&](const MemberEntry& entry, const char* name) {
      char time_text[40];
      format_time(entry, time_text, sizeof time_text);
      char line[PACKAGE_NAME_SIZE + 64];
      std::snprintf(line, sizeof line, "%10lu  %s  %s\n", static_cast<unsigned long>(member_length(entry)),
                    time_text, name);
      lines += line;
    });
  }
  std::fclose(f);
  std::fputs(lines.c_str(), stdout);
  if (failed != 0) {
    std::fprintf(stderr, "tpk list: %s: %s\n", path, messages);
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

// --- test ---------------------------------------------------------------------------------------

// Counts the decoded bytes and draws the progress line.
class CountingSink final : public ByteSink {
public:
  CountingSink(bool progress, const char* name) : progress_(progress), name_(name) {}
  void put_bytes(const std::uint8_t*, std::size_t count) override {
    total_ += count;
    if (progress_ && total_ >= next_) {
      next_ = total_ + (std::uint64_t{1} << 20);
      std::fprintf(stderr, "\rtpk test: %s: %llu MiB", name_, static_cast<unsigned long long>(total_ >> 20));
      std::fflush(stderr);
    }
  }
  bool failed() const override { return false; }
  std::uint64_t total() const { return total_; }
  void end() const {
    if (progress_ && next_ > 0) std::fprintf(stderr, "\r%60s\r", "");
  }

private:
  bool progress_;
  const char* name_;
  std::uint64_t total_ = 0;
  std::uint64_t next_ = 0;
};

// Returns 0, or 1 with the reason in messages.
int test_package(std::FILE* f, const char* path, std::uint16_t* prefix, std::uint8_t* suffix, char* messages,
                 std::string& summary) {
  PackageHeader header;
  if (read_package_header(f, header, messages) != 0) return 1;
  std::uint64_t expected = 0;
  if (walk_directory(f, header, messages, [&](const MemberEntry& entry, const char*) { expected += member_length(entry); }) != 0) {
    return 1;
  }
  if (std::fseek(f, PACKAGE_HEADER_SIZE, SEEK_SET) != 0) {
    copy_message(messages, MSG_READ_ERROR);
    return 1;
  }
  PackageSource source(f);
  LzwDecoder decoder;
  lzw_start(decoder, header.flags, code_stream_length(header), prefix, suffix, source);
  CountingSink sink(stderr_is_terminal(), path);
  const DecodeOutcome outcome = decode_stream(decoder, sink);
  sink.end();
  if (outcome == DecodeOutcome::corrupt) {
    std::snprintf(messages, EXTRACT_MESSAGES_SIZE, MSG_CORRUPT, decoder.corrupt_reason);
    return 1;
  }
  if (std::ferror(f)) {
    copy_message(messages, MSG_READ_ERROR);
    return 1;
  }
  if (sink.total() < expected) {
    std::snprintf(messages, EXTRACT_MESSAGES_SIZE, "the code stream holds %llu bytes, the members %llu",
                  static_cast<unsigned long long>(sink.total()), static_cast<unsigned long long>(expected));
    return 1;
  }
  char line[128];
  std::snprintf(line, sizeof line, "ok, %u members, %llu bytes", static_cast<unsigned>(header.member_count),
                static_cast<unsigned long long>(expected));
  summary = line;
  return 0;
}

int run_test(int argc, char** argv) {
  int code;
  for (int i = 0; i < argc; ++i) {
    if (answers_request(argv[i], HELP_TEST, code)) return code;
  }
  if (argc < 1) return usage_error("test takes at least one PACKAGE");
  std::unique_ptr<std::uint16_t[]> prefix(new (std::nothrow) std::uint16_t[LZW_PREFIX_TABLE_ENTRIES]());
  std::unique_ptr<std::uint8_t[]> suffix(new (std::nothrow) std::uint8_t[LZW_SUFFIX_TABLE_SIZE]());
  if (!prefix || !suffix) {
    std::fprintf(stderr, "tpk test: %s\n", MSG_NOT_ENOUGH_MEMORY);
    return EXIT_FAILED;
  }
  int result = EXIT_OK;
  for (int i = 0; i < argc; ++i) {
    std::FILE* f = std::fopen(argv[i], "rb");
    if (f == nullptr) {
      std::fprintf(stderr, "tpk test: %s: %s\n", argv[i], std::strerror(errno));
      result = EXIT_FAILED;
      continue;
    }
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    std::string summary;
    const int failed = test_package(f, argv[i], prefix.get(), suffix.get(), messages, summary);
    std::fclose(f);
    if (failed != 0) {
      std::fprintf(stderr, "tpk test: %s: %s\n", argv[i], messages);
      result = EXIT_FAILED;
    } else {
      std::printf("%s: %s\n", argv[i], summary.c_str());
    }
  }
  return result;
}

// --- extract ------------------------------------------------------------------------------------

void print_status(const char* text) {
  if (text != nullptr && text[0] != '\0') std::fprintf(stderr, "%s\n", text);
}

// Someone who names a destination wants it: it is made, with its parents, before unpacking. The
// installer makes its target directories itself, so the extractor does not.
void make_destination(const char* destination) {
  const std::string path(destination);
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    const std::string part = path.substr(0, i);
    if (part.back() != ':') create_directory(part.c_str());
  }
}

int run_extract(int argc, char** argv) {
  // Only the options in front of the package can be requests for help; what follows it is data.
  int code;
  int package = 0;
  for (; package < argc && argv[package][0] == '-'; ++package) {
    if (answers_request(argv[package], HELP_EXTRACT, code)) return code;
  }
  if (package + 1 < argc) make_destination(argv[package + 1]);
  // The extractor's own argument vector: slot 0 is never read.
  std::vector<char*> args;
  static char slot[] = "tpk extract";
  args.push_back(slot);
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  const int result = extract_package(static_cast<int>(args.size()), args.data(), print_status, messages);
  if (result == 0) return EXIT_OK;
  if (messages[0] == '\0') return usage_error("extract takes a PACKAGE");
  std::fprintf(stderr, "tpk extract: %s\n", messages);
  return EXIT_FAILED;
}

// --- create -------------------------------------------------------------------------------------

bool parse_bits(const char* text, int& bits) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 9 || value > 16) return false;
  bits = static_cast<int>(value);
  return true;
}

int run_create(int argc, char** argv) {
  CreateRequest request;
  int i = 0;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    const char* arg = argv[i];
    if (is(arg, "--")) {
      ++i;
      break;
    }
    int code;
    if (answers_request(arg, HELP_CREATE, code)) return code;
    if (is(arg, "-T")) {
      request.keep_tree = true;
    } else if (arg[1] == 'b') {
      const char* value = arg[2] != '\0' ? arg + 2 : (i + 1 < argc ? argv[++i] : nullptr);
      if (value == nullptr) return usage_error("-b needs a number of bits");
      if (!parse_bits(value, request.width_limit)) {
        std::fprintf(stderr, "tpk create: bits must be 9 to 16, not %s\n", value);
        return EXIT_FAILED;
      }
    } else {
      std::fprintf(stderr, "tpk create: unknown option %s\n", arg);
      return usage_error("see tpk create --help");
    }
  }
  if (argc - i < 2) return usage_error("create takes a PACKAGE and at least one FILE");
  request.package = argv[i++];
  for (; i < argc; ++i) request.files.push_back(argv[i]);
  request.show_progress = stderr_is_terminal();
  std::string error;
  if (create_package(request, error) != 0) {
    std::fprintf(stderr, "tpk create: %s\n", error.c_str());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage_error("no command given");
  const char* command = argv[1];
  if (is(command, "--help") || is(command, "-h") || is(command, "help")) return show(USAGE);
  if (is(command, "--version")) return show_version();
  if (is(command, "list")) return run_list(argc - 2, argv + 2);
  if (is(command, "test")) return run_test(argc - 2, argv + 2);
  if (is(command, "extract")) return run_extract(argc - 2, argv + 2);
  if (is(command, "create")) return run_create(argc - 2, argv + 2);
  std::fprintf(stderr, "tpk: unknown command %s\n", command);
  return usage_error("see tpk --help");
}
