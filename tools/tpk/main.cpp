// tpk: lists, tests, extracts and creates the installer's packages. Exit code 0 for success, 1 for a
// failure, 2 for bad usage; messages go to standard error.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "extractor/archive_reader.h"
#include "extractor/extract_package.h"
#include "extractor/file_calls.h"
#include "extractor/lzw_decoder.h"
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

// Every message of the tool and its exit code are formed here: "tpk COMMAND: [PATH: ]TEXT" on
// standard error, and bad usage adds the summary of the commands.
int usage_error(const char* what) {
  std::fprintf(stderr, "tpk: %s\n%s", what, USAGE);
  return EXIT_USAGE;
}

int failure(const char* command, const char* text) {
  std::fprintf(stderr, "tpk %s: %s\n", command, text);
  return EXIT_FAILED;
}

int failure(const char* command, const char* path, const char* text) {
  std::fprintf(stderr, "tpk %s: %s: %s\n", command, path, text);
  return EXIT_FAILED;
}

int system_failure(const char* command, const char* path) { return failure(command, path, std::strerror(errno)); }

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

// One line a member, gathered first so that a fault in the directory still shows what came before.
class ListingVisitor final : public DirectoryVisitor {
public:
  void member(const MemberEntry& entry, const char* name) override {
    char time_text[40];
    format_time(entry, time_text, sizeof time_text);
    char line[PACKAGE_NAME_SIZE + 64];
    std::snprintf(line, sizeof line, "%10lu  %s  %s\n", static_cast<unsigned long>(member_length(entry)), time_text,
                  name);
    lines += line;
  }
  std::string lines;
};

int run_list(int argc, char** argv) {
  int code;
  for (int i = 0; i < argc; ++i) {
    if (answers_request(argv[i], HELP_LIST, code)) return code;
  }
  if (argc != 1) return usage_error("list takes one PACKAGE");
  const char* path = argv[0];
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return system_failure("list", path);
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  PackageHeader header;
  ListingVisitor listing;
  int failed = read_package_header(f, header, messages);
  if (failed == 0) failed = walk_directory(f, header, listing, messages);
  std::fclose(f);
  std::fputs(listing.lines.c_str(), stdout);
  return failed != 0 ? failure("list", path, messages) : EXIT_OK;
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

// The sum of the members' sizes, which the code stream must cover.
class SizeVisitor final : public DirectoryVisitor {
public:
  void member(const MemberEntry& entry, const char*) override { total += member_length(entry); }
  std::uint64_t total = 0;
};

// Reads a package through the extractor's own pipeline without writing anything. Returns 0, or 1
// with the reason in messages.
int test_package(std::FILE* f, const char* path, const DecoderTables& tables, char* messages, std::string& summary) {
  PackageHeader header;
  SizeVisitor sizes;
  if (read_package_header(f, header, messages) != 0 || walk_directory(f, header, sizes, messages) != 0) return 1;
  CountingSink sink(stderr_is_terminal(), path);
  const DecodeOutcome outcome = decode_package(f, header, tables, sink, messages);
  sink.end();
  if (outcome == DecodeOutcome::corrupt) return 1;
  if (sink.total() < sizes.total) {
    std::snprintf(messages, EXTRACT_MESSAGES_SIZE, "the code stream holds %llu bytes, the members %llu",
                  static_cast<unsigned long long>(sink.total()), static_cast<unsigned long long>(sizes.total));
    return 1;
  }
  char line[128];
  std::snprintf(line, sizeof line, "ok, %u members, %llu bytes", static_cast<unsigned>(header.member_count),
                static_cast<unsigned long long>(sizes.total));
  summary = line;
  return 0;
}

int run_test(int argc, char** argv) {
  int code;
  for (int i = 0; i < argc; ++i) {
    if (answers_request(argv[i], HELP_TEST, code)) return code;
  }
  if (argc < 1) return usage_error("test takes at least one PACKAGE");
  DecoderTables tables;
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  if (allocate_decoder_tables(tables, messages) != 0) return failure("test", messages);
  int result = EXIT_OK;
  for (int i = 0; i < argc; ++i) {
    std::FILE* f = std::fopen(argv[i], "rb");
    if (f == nullptr) {
      result = system_failure("test", argv[i]);
      continue;
    }
    std::string summary;
    const int failed = test_package(f, argv[i], tables, messages, summary);
    std::fclose(f);
    if (failed != 0) {
      result = failure("test", argv[i], messages);
    } else {
      std::printf("%s: %s\n", argv[i], summary.c_str());
    }
  }
  return result;
}

// --- extract ------------------------------------------------------------------------------------

std::intptr_t print_status(const char* text) {
  if (text != nullptr && text[0] != '\0') std::fprintf(stderr, "%s\n", text);
  return 0;
}

int run_extract(int argc, char** argv) {
  // Only the options in front of the package can be requests for help; what follows it is data.
  int code;
  int package = 0;
  for (; package < argc && argv[package][0] == '-'; ++package) {
    if (answers_request(argv[package], HELP_EXTRACT, code)) return code;
  }
  // Someone who names a destination wants it: it is made, with its parents, before unpacking. The
  // installer makes its target directories itself, so the extractor does not.
  if (package + 1 < argc) make_directories(argv[package + 1]);
  // The extractor's own argument vector: slot 0 is never read.
  std::vector<char*> args;
  static char slot[] = "tpk extract";
  args.push_back(slot);
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  const int result = extract_package(static_cast<int>(args.size()), args.data(), print_status, messages);
  if (result == 0) return EXIT_OK;
  if (messages[0] == '\0') return usage_error("extract takes a PACKAGE");
  return failure("extract", messages);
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
        return failure("create", ("bits must be 9 to 16, not " + std::string(value)).c_str());
      }
    } else {
      return usage_error(("create: unknown option " + std::string(arg) + "; see tpk create --help").c_str());
    }
  }
  if (argc - i < 2) return usage_error("create takes a PACKAGE and at least one FILE");
  request.package = argv[i++];
  for (; i < argc; ++i) request.files.push_back(argv[i]);
  request.show_progress = stderr_is_terminal();
  std::string error;
  return create_package(request, error) != 0 ? failure("create", error.c_str()) : EXIT_OK;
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
  return usage_error(("unknown command " + std::string(command) + "; see tpk --help").c_str());
}
