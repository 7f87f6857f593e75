#include "commands.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "disk_sets/disk_set.h"
#include "disk_sets/floppy.h"
#include "disk_sets/unpack.h"
#include "disk_sets/verify.h"
#include "extractor/archive_reader.h"
#include "extractor/extract_package.h"
#include "extractor/file_calls.h"
#include "extractor/lzw_decoder.h"
#include "fslib/text.h"
#include "help.h"
#include "packages/member_extract.h"
#include "packages/names.h"
#include "packages/package_reader.h"
#include "packages/package_writer.h"
#include "packages/platform.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Every message of the tool and its exit code are formed here: "tpk COMMAND: [PATH: ]TEXT" on
// standard error. Bad usage ("tpk: COMMAND: TEXT") says where the help is rather than repeating it,
// as archive tools do: the error stays the line one sees (command: null for tpk itself).
constexpr const char* MSG_TRY_HELP = "Try 'tpk%s%s --help'.\n";

int usage_error(const char* command, const std::string& what) {
  std::fprintf(stderr, "tpk: %s\n", what.c_str());
  std::fprintf(stderr, MSG_TRY_HELP, command != nullptr ? " " : "", command != nullptr ? command : "");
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

void warning(const char* command, const char* where, const char* text) {
  std::fprintf(stderr, "tpk %s: warning: %s: %s\n", command, where, text);
}

// A fault at a line of a file: "PATH:LINE", or PATH alone for line 0.
std::string at_line(const std::string& path, int line) {
  return line > 0 ? path + ":" + std::to_string(line) : path;
}

bool is(const char* arg, const char* text) { return std::strcmp(arg, text) == 0; }

// A folder given as the package: POSIX opens it and reads nothing ("Incorrect version"), Windows
// refuses it ("Permission denied"); neither says what is wrong.
constexpr const char* MSG_FOLDER_AS_PACKAGE = "a folder, not a package";
constexpr const char* MSG_DEST_NOT_A_FOLDER = "DEST is not a folder: the members are written into a folder";
// The last line of a tpk disks --format tsv that failed on its layout (the records name the faults).
constexpr const char* MSG_LAYOUT_FAULTS = "the layout has faults; nothing was written";
// After unknown_checksums_text.
constexpr const char* UNKNOWN_CHECKSUMS_UNTESTED = ": its members cannot be checked (the installer unpacks it unchecked)";

// After the extractor's words for a write that failed, when the cut member could not be removed
// either: it must not pass for a whole one.
constexpr const char* MSG_CUT_FILE_LEFT = "  The cut file could not be removed.";

bool is_folder(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int show(const char* text) {
  std::fputs(text, stdout);
  return EXIT_OK;
}

int show_version() {
  std::printf("tpk %s\n", TARN_VERSION);
  return EXIT_OK;
}

// A path of the installer's form (backslashes) as this host writes paths.
std::string host_path(std::string path) {
#ifndef _WIN32
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

// --- standard input and output as the package -----------------------------------------------------

// The operand that stands for standard input (list, test, extract) or output (create).
constexpr const char* STANDARD_STREAM = "-";
constexpr const char* SHOWN_STDIN = "standard input";
constexpr const char* SHOWN_STDOUT = "standard output";
constexpr const char* MSG_STDIN_TWICE = "standard input can be read as one PACKAGE only";

// A package operand. Standard input may be a pipe, which cannot seek, and the reader and the
// extractor seek to the directory and back: it is read to its end into a file of the system's
// temporary folder first, removed when the command ends or is interrupted. Any other operand is
// read where it is.
class PackageOperand {
public:
  PackageOperand() = default;
  PackageOperand(const PackageOperand&) = delete;
  PackageOperand& operator=(const PackageOperand&) = delete;
  ~PackageOperand() {
    if (spooled_.empty()) return;
    remove_also_on_interrupt("");
    std::remove(spooled_.c_str());
  }

  // False with the reason in error when standard input could not be spooled.
  bool take(const std::string& operand, std::string& error) {
    if (operand != STANDARD_STREAM) {
      path_ = shown_ = operand;
      return true;
    }
    shown_ = SHOWN_STDIN;
    std::FILE* out = create_temporary_file(spooled_, error);
    if (out == nullptr) return false;
    remove_also_on_interrupt(spooled_);
    path_ = spooled_;
    set_binary_mode(stdin);
    char buffer[1 << 16];
    std::size_t n;
    bool written = true;
    while (written && (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) written = std::fwrite(buffer, 1, n, out) == n;
    const bool read = !std::ferror(stdin);
    written = std::fclose(out) == 0 && written;
    if (!read) error = std::string(SHOWN_STDIN) + ": " + std::strerror(errno);
    else if (!written) error = spooled_ + ": write error (" + std::strerror(errno) + ")";
    return read && written;
  }
  const char* path() const { return path_.c_str(); }   // to open
  const char* shown() const { return shown_.c_str(); } // in messages

private:
  std::string path_, shown_;
  std::string spooled_; // the temporary file, when standard input
};

// Before the installer's reader sees a file: a folder, or no package at all, in tpk's words. Empty
// when the file may be a package (or cannot be opened: the reader says why).
std::string package_fault(const char* path) {
  if (is_folder(path)) return MSG_FOLDER_AS_PACKAGE;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return "";
  const std::string text = not_a_package_text(f);
  std::fclose(f);
  return text;
}

// --- the command line -----------------------------------------------------------------------------

// An option of a command: a letter ("-b"), a long name ("--capacity"), or both.
struct Option {
  int id;
  char letter;         // 0: none
  const char* name;    // without the dashes; null: none
  bool takes_value;
  bool any_case;       // the letter in either case
};

struct CommandLine {
  std::vector<std::pair<int, std::string>> options; // in the order given
  std::vector<std::string> operands;
  bool has(int id) const {
    for (const auto& o : options) {
      if (o.first == id) return true;
    }
    return false;
  }
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Options anywhere before "--", letters clustered ("-NT") and a letter's value attached ("-b12")
// or next; "--name=VALUE" or "--name VALUE". Returns -1 to go on, else the exit code: 0 after
// --help or --version, 2 for bad usage, which it has reported.
int parse_command_line(const char* command, const char* help, const std::vector<Option>& accepted, int argc, char** argv,
                       CommandLine& line) {
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options || arg[0] != '-' || arg[1] == '\0') {
      line.operands.push_back(arg);
      continue;
    }
    if (is(arg, "--")) {
      options = false;
      continue;
    }
    if (is(arg, "--help") || is(arg, "-h")) return show(help);
    if (is(arg, "--version")) return show_version();
    if (arg[1] == '-') {
      const char* name = arg + 2;
      const char* equals = std::strchr(name, '=');
      const std::string key = equals != nullptr ? std::string(name, equals) : std::string(name);
      const Option* found = nullptr;
      for (const Option& o : accepted) {
        if (o.name != nullptr && key == o.name) found = &o;
      }
      if (found == nullptr) return usage_error(command, std::string(command) + ": unknown option --" + key);
      if (!found->takes_value) {
        if (equals != nullptr) return usage_error(command, std::string(command) + ": --" + key + " takes no value");
        line.options.push_back({found->id, ""});
      } else if (equals != nullptr) {
        line.options.push_back({found->id, equals + 1});
      } else if (i + 1 < argc) {
        line.options.push_back({found->id, argv[++i]});
      } else {
        return usage_error(command, std::string(command) + ": --" + key + " needs a value");
      }
      continue;
    }
    for (const char* c = arg + 1; *c != '\0'; ++c) {
      const Option* found = nullptr;
      for (const Option& o : accepted) {
        if (o.letter != 0 && (o.letter == *c || (o.any_case && upper(o.letter) == upper(*c)))) found = &o;
      }
      if (found == nullptr) {
        return usage_error(command, std::string(command) + ": unknown option -" + std::string(1, *c) +
                           (c != arg + 1 ? std::string(" (in ") + arg + ")" : ""));
      }
      if (!found->takes_value) {
        line.options.push_back({found->id, ""});
        continue;
      }
      if (c[1] != '\0') {
        line.options.push_back({found->id, c + 1});
      } else if (i + 1 < argc) {
        line.options.push_back({found->id, argv[++i]});
      } else {
        return usage_error(command, std::string(command) + ": -" + std::string(1, *c) + " needs a value");
      }
      break;
    }
  }
  return -1;
}

enum OptionId { OPT_QUIET = 1, OPT_VERBOSE, OPT_FORMAT, OPT_BITS, OPT_THREADS, OPT_TREE, OPT_NO_CHECKSUMS, OPT_NO_TIMES,
                OPT_PLAIN, OPT_MEMBER, OPT_CAPACITY, OPT_PROGRAMS, OPT_IMAGES, OPT_LIST_DISKS, OPT_STRICT };

const Option QUIET{OPT_QUIET, 'q', "quiet", false, false};
const Option VERBOSE{OPT_VERBOSE, 'v', "verbose", false, false};
const Option FORMAT{OPT_FORMAT, 0, "format", true, false};
const Option CAPACITY{OPT_CAPACITY, 0, "capacity", true, false};
const Option STRICT{OPT_STRICT, 0, "strict", false, false};

enum class Detail { quiet, normal, verbose };

// -q and -v: at most one of them.
bool detail_of(const char* command, const CommandLine& line, Detail& detail, int& code) {
  detail = Detail::normal;
  if (line.has(OPT_QUIET) && line.has(OPT_VERBOSE)) {
    code = usage_error(command, std::string(command) + ": -q and -v exclude each other");
    return false;
  }
  if (line.has(OPT_QUIET)) detail = Detail::quiet;
  if (line.has(OPT_VERBOSE)) detail = Detail::verbose;
  return true;
}

// --format text|tsv: true for tsv.
bool tsv_of(const char* command, const CommandLine& line, bool& tsv, int& code) {
  tsv = false;
  for (const auto& o : line.options) {
    if (o.first != OPT_FORMAT) continue;
    if (o.second == "tsv") tsv = true;
    else if (o.second == "text") tsv = false;
    else {
      code = usage_error(command, std::string(command) + ": --format takes text or tsv, not " + o.second);
      return false;
    }
  }
  return true;
}

// A field of a tab-separated line: a tab, a line end or any control character written as \xNN.
std::string tsv_field(const std::string& text) {
  std::string field;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      field += hex;
    } else {
      field += c;
    }
  }
  return field;
}

// --- list ---------------------------------------------------------------------------------------

void format_time(const MemberEntry& entry, char* text, std::size_t size, bool tsv) {
  if (entry.stamp_valid != 1) {
    std::snprintf(text, size, tsv ? "-" : "%-19s", "no stamp");
    return;
  }
  const std::time_t t = entry.write_time;
  const std::tm* utc = std::gmtime(&t);
  if (utc == nullptr || std::strftime(text, size, tsv ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", utc) == 0) {
    std::snprintf(text, size, tsv ? "@%ld" : "@%-18ld", static_cast<long>(entry.write_time));
  }
}

// One line a member, gathered first so that a fault in the directory still shows what came before.
class ListingVisitor final : public DirectoryVisitor {
public:
  explicit ListingVisitor(bool tsv) : tsv_(tsv) {}
  void member(const MemberEntry& entry, const char* name) override {
    char time_text[40];
    format_time(entry, time_text, sizeof time_text, tsv_);
    const unsigned long size = static_cast<unsigned long>(member_length(entry));
    if (tsv_) {
      lines += std::to_string(size) + "\t" + time_text + "\t" + tsv_field(name) + "\n";
    } else {
      char line[PACKAGE_NAME_SIZE + 64];
      std::snprintf(line, sizeof line, "%10lu  %s  %s\n", size, time_text, name);
      lines += line;
    }
    ++members;
    bytes += size;
  }
  std::string lines;
  unsigned members = 0;
  std::uint64_t bytes = 0;

private:
  bool tsv_;
};

int run_list(int argc, char** argv) {
  CommandLine line;
  const int parsed = parse_command_line("list", HELP_LIST, {QUIET, VERBOSE, FORMAT}, argc, argv, line);
  if (parsed >= 0) return parsed;
  int code;
  Detail detail;
  bool tsv;
  if (!detail_of("list", line, detail, code) || !tsv_of("list", line, tsv, code)) return code;
  if (line.operands.size() != 1) {
    return usage_error("list", line.operands.empty() ? "list takes a PACKAGE" : "list takes one PACKAGE, not " +
                                                                            std::to_string(line.operands.size()));
  }
  PackageOperand package;
  std::string error;
  if (!package.take(line.operands[0], error)) return failure("list", error.c_str());
  const char* path = package.shown();
  const std::string fault = package_fault(package.path());
  if (!fault.empty()) return failure("list", path, fault.c_str());
  std::FILE* f = std::fopen(package.path(), "rb");
  if (f == nullptr) return system_failure("list", path);
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  PackageHeader header;
  ListingVisitor listing(tsv);
  int failed = read_package_header(f, header, messages);
  if (failed == 0) failed = walk_directory(f, header, listing, messages);
  std::fclose(f);
  if (detail != Detail::quiet) {
    if (tsv) std::fputs("size\ttime\tname\n", stdout);
    else if (detail == Detail::verbose) std::printf("%10s  %-19s  %s\n", "size", "time (UTC)", "name");
    std::fputs(listing.lines.c_str(), stdout);
    if (detail == Detail::verbose && !tsv && failed == 0) {
      std::printf("%s, %s bytes, codes of up to %d bits\n", counted(listing.members, "member", "members").c_str(),
                  with_commas(listing.bytes).c_str(), header.width_limit);
    }
  }
  return failed != 0 ? failure("list", path, messages) : EXIT_OK;
}

// --- test ---------------------------------------------------------------------------------------

// Reads a package through the extractor's own pipeline without writing anything. Returns 0, or 1
// with the reason in messages.
int test_package(std::FILE* f, const char* path, const DecoderTables& tables, char* messages, PackageContents& contents) {
  if (read_package_contents(f, tables, test_choice(), contents, messages, stderr_is_terminal() ? path : nullptr) != 0)
    return 1;
  // The installer unpacks such a package unchecked, but test vouches for the bytes: a package that
  // carries checksums it cannot check is not known to be sound (a later tool's is tested by that tool).
  if (contents.unknown_checksums) {
    std::snprintf(messages, EXTRACT_MESSAGES_SIZE, "%s%s", unknown_checksums_text(contents).c_str(),
                  UNKNOWN_CHECKSUMS_UNTESTED);
    return 1;
  }
  return 0;
}

const char* sums_text(const PackageContents& contents) {
  return contents.checksums ? "checksums match" : "no checksums to check";
}

// One package of tpk test: its line (or row), or its fault. Returns 0 or 1.
int test_one(const std::string& operand, const DecoderTables& tables, Detail detail, bool tsv) {
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  PackageOperand package;
  std::string error;
  PackageContents contents;
  bool failed = !package.take(operand, error);
  const char* path = package.shown();
  if (!failed) error = package_fault(package.path());
  failed = failed || !error.empty();
  if (!failed) {
    std::FILE* f = std::fopen(package.path(), "rb");
    failed = f == nullptr || test_package(f, path, tables, messages, contents) != 0;
    error = f == nullptr ? std::strerror(errno) : messages;
    if (f != nullptr) std::fclose(f);
  }
  if (tsv) {
    if (failed) {
      const char* result = contents.reading == PackageReading::damaged ? "damaged" : "faulty";
      std::printf("%s\t%s\t\t\t%s\n", tsv_field(path).c_str(), result, tsv_field(error).c_str());
    } else {
      std::printf("%s\tok\t%u\t%llu\t%s\n", tsv_field(path).c_str(), static_cast<unsigned>(contents.header.member_count),
                  static_cast<unsigned long long>(contents.member_bytes), sums_text(contents));
    }
    return failed ? 1 : 0;
  }
  if (failed) return failure("test", path, error.c_str());
  if (detail == Detail::quiet) return 0;
  std::printf("%s: ok, %s, %s, %s\n", path, counted(contents.header.member_count, "member", "members").c_str(),
              counted(contents.member_bytes, "byte", "bytes").c_str(), sums_text(contents));
  if (detail == Detail::verbose) {
    for (const PackageMember& m : contents.members) std::printf("  %10lu  %s\n", static_cast<unsigned long>(m.size), m.name.c_str());
  }
  return 0;
}

int run_test(int argc, char** argv) {
  CommandLine line;
  const int parsed = parse_command_line("test", HELP_TEST, {QUIET, VERBOSE, FORMAT}, argc, argv, line);
  if (parsed >= 0) return parsed;
  int code;
  Detail detail;
  bool tsv;
  if (!detail_of("test", line, detail, code) || !tsv_of("test", line, tsv, code)) return code;
  if (line.operands.empty()) return usage_error("test", "test takes at least one PACKAGE");
  int from_stdin = 0;
  for (const std::string& operand : line.operands) from_stdin += operand == STANDARD_STREAM ? 1 : 0;
  if (from_stdin > 1) return usage_error("test", std::string("test: ") + MSG_STDIN_TWICE);
  DecoderTables tables;
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  if (allocate_decoder_tables(tables, messages) != 0) return failure("test", messages);
  if (tsv) std::fputs("package\tresult\tmembers\tbytes\ttext\n", stdout);
  unsigned failed = 0;
  for (const std::string& operand : line.operands) failed += test_one(operand, tables, detail, tsv);
  if (failed == 0) return EXIT_OK;
  if (tsv) {
    const std::string text = std::to_string(failed) + " of " + counted(line.operands.size(), "package", "packages") +
                             " faulty or damaged";
    return failure("test", text.c_str());
  }
  return EXIT_FAILED;
}

// --- extract ------------------------------------------------------------------------------------

bool quiet_status = false;
unsigned members_begun = 0;
std::string member_writing; // the member begun last, as the extractor names it, until it is whole

// The extractor's status: a member begun ("decompressing <PATH>") is what an interrupt removes.
std::intptr_t print_status(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  const std::string shown = host_path(text);
  const char* const begun = "decompressing <";
  const std::size_t n = std::strlen(begun);
  if (shown.compare(0, n, begun) == 0 && shown.back() == '>') {
    remove_on_interrupt(shown.substr(n, shown.size() - n - 1));
    member_writing.assign(text + n, std::strlen(text) - n - 1);
    ++members_begun;
  }
  if (!quiet_status) std::fprintf(stderr, "%s\n", shown.c_str());
  return 0;
}

// A member whole and checked is no longer what an interrupt removes.
class InterruptWatch final : public MemberWatch {
public:
  void decoded(std::uint64_t) override {}
  void member_finished() override {
    remove_on_interrupt("");
    member_writing.clear();
  }
};

// The extractor's texts that name a file on this host: its path in the host's form. The others name
// members as the package stores them, and keep their backslashes.
std::string host_message(std::string text) {
  for (const char* before : {"Error writing to file ", "Error setting date of file "}) {
    const std::size_t at = text.find(before);
    if (at == std::string::npos) continue;
    const std::size_t from = at + std::strlen(before);
    std::size_t to = text.find(".  ", from);
    if (to == std::string::npos) to = text.size();
    text.replace(from, to - from, host_path(text.substr(from, to - from)));
  }
  return text;
}

// The extractor's message after it stopped on the member it was writing (member: its plan, or null
// when the directory could not be planned), as tpk says it. A write that failed (a full disk, the
// file size limit) left a cut file: it is removed, as after an interrupt, and named. An open that
// failed is explained where tpk can tell why. Anything else stays as the extractor said it.
std::string failed_member_text(const std::string& destination, const PlannedMember* member, const char* messages) {
  const std::string shown = host_path(member_writing);
  char opening[EXTRACT_MESSAGES_SIZE];
  char folder[EXTRACT_MESSAGES_SIZE];
  format_text(opening, sizeof opening, MSG_CANNOT_CREATE, member_writing.c_str());
  format_text(folder, sizeof folder, MSG_TARGET_IS_FOLDER, member_writing.c_str());
  if (std::strcmp(messages, MSG_WRITE_ERROR) == 0) {
    char text[EXTRACT_MESSAGES_SIZE];
    format_text(text, sizeof text, MSG_CANNOT_CREATE, shown.c_str());
    return std::string(text) + (std::remove(shown.c_str()) == 0 ? "" : MSG_CUT_FILE_LEFT);
  }
  if (member != nullptr && (std::strcmp(messages, opening) == 0 || std::strcmp(messages, folder) == 0)) {
    const std::string cause = failed_open_text(destination, *member, shown);
    if (!cause.empty()) return cause;
  }
  return host_message(messages);
}

int run_extract(int argc, char** argv) {
  CommandLine line;
  const std::vector<Option> accepted{{OPT_NO_TIMES, 'N', nullptr, false, true}, {OPT_PLAIN, 'P', nullptr, false, true},
                                 {OPT_TREE, 'T', nullptr, false, true},     {OPT_MEMBER, 'm', "member", true, false},
                                 QUIET,                                      VERBOSE};
  const int parsed = parse_command_line("extract", HELP_EXTRACT, accepted, argc, argv, line);
  if (parsed >= 0) return parsed;
  int code;
  Detail detail;
  if (!detail_of("extract", line, detail, code)) return code;
  if (line.operands.empty()) return usage_error("extract", "extract takes a PACKAGE");
  const bool keep_tree = line.has(OPT_TREE);
  const bool skip_dates = line.has(OPT_NO_TIMES);
  std::string error;
  const std::string destination = line.operands.size() > 1 ? line.operands[1] : "";
  std::vector<std::string> names;
  for (const auto& o : line.options) {
    if (o.first == OPT_MEMBER) names.push_back(o.second);
  }
  for (std::size_t i = 2; i < line.operands.size(); ++i) names.push_back(line.operands[i]);
  // Else the extractor would fail on the first member with a full disk's words.
  struct stat st;
  if (!destination.empty() && stat(destination.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    return failure("extract", destination.c_str(), MSG_DEST_NOT_A_FOLDER);
  }
  PackageOperand operand;
  if (!operand.take(line.operands[0], error)) return failure("extract", error.c_str());
  const std::string package = operand.path();
  const std::string fault = package_fault(package.c_str());
  if (!fault.empty()) return failure("extract", operand.shown(), fault.c_str());

  // Where the members go, checked before anything is written. A package whose directory cannot be
  // read is left to the extractor, which says what is wrong with it.
  std::vector<PlannedMember> members;
  const bool planned = plan_members(package, host_path(destination), keep_tree, members, error);
  std::vector<std::uint8_t> chosen(members.size(), 1);
  if (!names.empty()) {
    if (!planned) return failure("extract", operand.shown(), error.c_str());
    if (!choose_members(members, names, chosen, error)) return failure("extract", operand.shown(), error.c_str());
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!chosen[i]) continue;
    const std::string unsafe = unsafe_output(host_path(destination), members[i]);
    if (!unsafe.empty()) return failure("extract", unsafe.c_str());
  }

  // Someone who names a destination wants it: it is made, with its parents, before unpacking. The
  // installer makes its target directories itself, so the extractor does not.
  if (!destination.empty()) make_directories(destination.c_str());
  quiet_status = detail == Detail::quiet;
  members_begun = 0;
  // The installer's own writer, with or without a choice of members.
  InterruptWatch interrupts;
  MemberChoice choice;
  choice.destination = destination.c_str();
  choice.keep_tree = keep_tree;
  choice.skip_dates = skip_dates;
  choice.taken = names.empty() ? nullptr : chosen.data();
  choice.status = print_status;
  choice.watch = &interrupts;
  guard_member_links(host_path(destination));
  member_writing.clear();
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  MemberReport report;
  const int result = extract_package_file(package.c_str(), choice, messages, report);
  remove_on_interrupt("");
  error = host_message(messages);
  if (result != 0 && !member_writing.empty()) {
    // The member announced last, among those taken.
    const PlannedMember* writing = nullptr;
    for (std::size_t i = 0, begun = 0; i < members.size() && writing == nullptr; ++i) {
      if (chosen[i] && ++begun == members_begun) writing = &members[i];
    }
    error = failed_member_text(host_path(destination), writing, messages);
  }
  if (result != 0) return failure("extract", error.c_str());
  if (detail == Detail::verbose) {
    std::fprintf(stderr, "tpk extract: %s written into %s\n", counted(members_begun, "member", "members").c_str(),
                 destination.empty() ? "the current directory" : host_path(destination).c_str());
  }
  return EXIT_OK;
}

// --- create -------------------------------------------------------------------------------------

// A whole decimal number from low to high, nothing after it.
bool parse_in_range(const std::string& text, long low, long high, long& value) {
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' && value >= low && value <= high;
}

int run_create(int argc, char** argv) {
  CommandLine line;
  const std::vector<Option> accepted{{OPT_BITS, 'b', "bits", true, false},
                                 {OPT_THREADS, 'j', "threads", true, false},
                                 {OPT_TREE, 'T', nullptr, false, false},
                                 {OPT_NO_CHECKSUMS, 0, "no-checksums", false, false}};
  const int parsed = parse_command_line("create", HELP_CREATE, accepted, argc, argv, line);
  if (parsed >= 0) return parsed;
  CreateRequest request;
  for (const auto& o : line.options) {
    if (o.first == OPT_TREE) request.keep_tree = true;
    if (o.first == OPT_NO_CHECKSUMS) request.checksums = false;
    long value = 0;
    if (o.first == OPT_BITS) {
      if (!parse_in_range(o.second, 9, 16, value)) return usage_error("create", "create: bits must be 9 to 16, not " + o.second);
      request.width_limit = static_cast<int>(value);
    }
    if (o.first == OPT_THREADS) {
      if (!parse_in_range(o.second, 1, 64, value)) return usage_error("create", "create: threads must be 1 to 64, not " + o.second);
      request.threads = static_cast<unsigned>(value);
    }
  }
  if (line.operands.size() < 2) return usage_error("create", "create takes a PACKAGE and at least one FILE");
  request.package = line.operands[0];
  if (request.package == STANDARD_STREAM) {
    request.package = SHOWN_STDOUT;
    request.stream = stdout;
    set_binary_mode(stdout);
  }
  request.files.assign(line.operands.begin() + 1, line.operands.end());
  request.show_progress = stderr_is_terminal();
  request.clean_on_interrupt = true;
  std::string error;
  CreateSizes sizes;
  if (create_package(request, error, &sizes) != 0) return failure("create", error.c_str());
  const std::string grew = growth_warning(sizes);
  if (!grew.empty()) warning("create", request.package.c_str(), grew.c_str());
  return EXIT_OK;
}

// --- disks and verify -----------------------------------------------------------------------------

bool capacity_of(const char* command, const CommandLine& line, DiskFormat& format, int& code) {
  for (const auto& o : line.options) {
    if (o.first != OPT_CAPACITY) continue;
    std::string error;
    if (!parse_capacity(o.second.c_str(), format, error)) {
      code = usage_error(command, std::string(command) + ": --capacity: " + error);
      return false;
    }
  }
  return true;
}

void print_row(const char* disk, int item_width, const char* item, const char* kind, const char* target,
               const std::string& note) {
  char line[512];
  std::snprintf(line, sizeof line, "%-4s  %-*s  %-7s  %-7s  ", disk, item_width, item, kind, target);
  std::string text = line + note;
  text.erase(text.find_last_not_of(' ') + 1);
  std::printf("%s\n", text.c_str());
}

void print_routing(const std::vector<RouteRow>& rows) {
  std::size_t item_width = 4;
  for (const RouteRow& r : rows) item_width = r.item.size() > item_width ? r.item.size() : item_width;
  const int width = static_cast<int>(item_width);
  print_row("disk", width, "item", "kind", "target", "note");
  for (const RouteRow& r : rows) {
    print_row(std::to_string(r.disk).c_str(), width, r.item.empty() ? "''" : r.item.c_str(), r.kind, r.target, r.note);
  }
}

void print_findings(const char* command, const std::vector<Finding>& findings, bool warnings) {
  for (const Finding& f : findings) {
    if (f.problem) failure(command, f.where.c_str(), f.text.c_str());
    else if (warnings) warning(command, f.where.c_str(), f.text.c_str());
  }
}

// The tab-separated records of verify and disks: one header, a line a routed item, a line a finding.
void print_tsv_header() { std::fputs("record\tdisk\titem\tkind\ttarget\twhere\ttext\n", stdout); }

void print_tsv_routes(const std::vector<RouteRow>& rows) {
  for (const RouteRow& r : rows) {
    std::printf("route\t%d\t%s\t%s\t%s\t\t%s\n", r.disk, tsv_field(r.item).c_str(), r.kind, r.target,
                tsv_field(r.note).c_str());
  }
}

void print_tsv_findings(const std::vector<Finding>& findings) {
  for (const Finding& f : findings) {
    std::printf("%s\t%s\t%s\t\t\t%s\t%s\n", f.problem ? "problem" : "warning",
                f.disk > 0 ? std::to_string(f.disk).c_str() : "", tsv_field(f.item).c_str(), tsv_field(f.where).c_str(),
                tsv_field(f.text).c_str());
  }
}

// The findings of tpk disks: the check's name the layout's line of their item, which is what one
// edits, and after it the place in the set as written; then the layout's own.
std::vector<Finding> in_layout(const std::string& layout, const DiskSetOutcome& outcome) {
  std::vector<Finding> findings = outcome.check.findings;
  for (Finding& f : findings) {
    const auto line = f.item.empty() ? outcome.item_lines.end() : outcome.item_lines.find(folded(f.item));
    if (line == outcome.item_lines.end()) continue;
    f.text += " (" + f.where + ")";
    f.where = at_line(layout, line->second);
  }
  for (const LayoutError& w : outcome.warnings) findings.push_back({false, at_line(layout, w.line), w.text, 0, ""});
  for (const LayoutError& e : outcome.layout_errors) findings.push_back({true, at_line(layout, e.line), e.text, 0, ""});
  return findings;
}

int run_disks(int argc, char** argv) {
  CommandLine line;
  const std::vector<Option> accepted{CAPACITY, {OPT_PROGRAMS, 0, "programs", true, false},
                                 {OPT_IMAGES, 0, "images", false, false},
                                 {OPT_NO_CHECKSUMS, 0, "no-checksums", false, false}, QUIET, VERBOSE, FORMAT, STRICT};
  const std::string help = std::string(HELP_DISKS_HEAD) + ROUTING_TABLE;
  const int parsed = parse_command_line("disks", help.c_str(), accepted, argc, argv, line);
  if (parsed >= 0) return parsed;
  DiskSetRequest request;
  request.format = default_disk_format();
  int code;
  Detail detail;
  bool tsv;
  if (!detail_of("disks", line, detail, code) || !tsv_of("disks", line, tsv, code) ||
      !capacity_of("disks", line, request.format, code)) {
    return code;
  }
  for (const auto& o : line.options) {
    if (o.first == OPT_PROGRAMS) request.programs = o.second;
    if (o.first == OPT_IMAGES) request.images = true;
    if (o.first == OPT_NO_CHECKSUMS) request.checksums = false;
  }
  request.strict = line.has(OPT_STRICT);
  if (line.operands.size() != 2) {
    return usage_error("disks", "disks takes a LAYOUT and an OUTDIR, not " +
                                    counted(line.operands.size(), "operand", "operands"));
  }
  request.layout = line.operands[0];
  request.output = line.operands[1];
  DiskSetOutcome outcome;
  const int result = make_disk_set(request, outcome);
  const std::vector<Finding> findings = in_layout(request.layout, outcome);
  const auto used = [&](const DiskReport& d) {
    return with_commas(d.usage.clusters * request.format.cluster_size) + " of " +
           with_commas(std::uint64_t{request.format.clusters} * request.format.cluster_size) + " bytes";
  };
  if (tsv) {
    print_tsv_header();
    print_tsv_routes(outcome.check.rows);
    print_tsv_findings(findings);
    if (result != 0) return failure("disks", outcome.error.empty() ? MSG_LAYOUT_FAULTS : outcome.error.c_str());
    int number = 0;
    for (const DiskReport& d : outcome.disks) {
      std::printf("disk\t%d\t\t\t\t%s\t%s\n", ++number, tsv_field(d.folder).c_str(), used(d).c_str());
    }
    return EXIT_OK;
  }
  const bool warnings = detail != Detail::quiet;
  if (detail == Detail::verbose && !outcome.check.rows.empty()) {
    print_routing(outcome.check.rows);
    std::fflush(stdout);
  }
  print_findings("disks", findings, warnings);
  if (result != 0) {
    if (!outcome.error.empty()) failure("disks", outcome.error.c_str());
    return EXIT_FAILED;
  }
  if (detail == Detail::quiet) return EXIT_OK;
  for (const DiskReport& d : outcome.disks) {
    std::printf("%s: %s in %u-byte clusters, %u of %u root entries\n", d.folder.c_str(), used(d).c_str(),
                static_cast<unsigned>(request.format.cluster_size), static_cast<unsigned>(d.usage.root_slots),
                static_cast<unsigned>(request.format.root_entries));
    std::string names;
    for (const std::string& f : d.files) names += " " + f;
    std::printf(" %s\n", names.c_str());
  }
  return EXIT_OK;
}

// verify --list-disks: the disks a check of the operands reads, one path a line, disk 1 first; an
// operand the check would not read as a disk fails with the check's own text, and nothing is listed.
int list_disks(const CommandLine& line) {
  if (line.options.size() > 1) return usage_error("verify", "verify: --list-disks takes no other option");
  if (line.operands.empty()) return usage_error("verify", "verify --list-disks takes an OUTDIR or at least one DISK");
  std::vector<std::string> disks;
  std::string error;
  if (!disks_of_arguments(line.operands, disks, error)) return failure("verify", error.c_str());
  int result = EXIT_OK;
  for (const std::string& disk : disks) {
    if (disk_source(disk) == DiskSource::neither) result = failure("verify", disk.c_str(), MSG_NOT_A_DISK);
  }
  if (result != EXIT_OK) return result;
  for (const std::string& disk : disks) std::printf("%s\n", disk.c_str());
  return EXIT_OK;
}

int run_verify(int argc, char** argv) {
  CommandLine line;
  const Option list{OPT_LIST_DISKS, 0, "list-disks", false, false};
  const int parsed =
      parse_command_line("verify", HELP_VERIFY, {CAPACITY, QUIET, VERBOSE, FORMAT, STRICT, list}, argc, argv, line);
  if (parsed >= 0) return parsed;
  if (line.has(OPT_LIST_DISKS)) return list_disks(line);
  VerifyRequest request;
  request.format = default_disk_format();
  int code;
  Detail detail;
  bool tsv;
  if (!detail_of("verify", line, detail, code) || !tsv_of("verify", line, tsv, code) ||
      !capacity_of("verify", line, request.format, code)) {
    return code;
  }
  if (line.operands.empty()) return usage_error("verify", "verify takes an OUTDIR or at least one DISK, disk 1 first");
  std::string error;
  if (!disks_of_arguments(line.operands, request.disks, error)) return failure("verify", error.c_str());
  VerifyOutcome outcome;
  const int result = verify_disk_set(request, outcome);
  if (tsv) {
    print_tsv_header();
    print_tsv_routes(outcome.rows);
    print_tsv_findings(outcome.findings);
  } else {
    if (detail != Detail::quiet) print_routing(outcome.rows);
    if (detail == Detail::verbose) {
      for (const DiskDetail& d : outcome.details) {
        std::printf("%s: %u files, %s of %s bytes in %u-byte clusters, %u of %u root entries\n", d.given.c_str(), d.files,
                    with_commas(d.clusters * d.format.cluster_size).c_str(),
                    with_commas(std::uint64_t{d.format.clusters} * d.format.cluster_size).c_str(),
                    static_cast<unsigned>(d.format.cluster_size), static_cast<unsigned>(d.root_slots),
                    static_cast<unsigned>(d.format.root_entries));
      }
    }
    std::fflush(stdout);
    print_findings("verify", outcome.findings, detail != Detail::quiet);
  }
  if (result != 0) {
    const int n = outcome.problems();
    return failure("verify", (counted(n, "problem", "problems") + ": the set will not install").c_str());
  }
  if (line.has(OPT_STRICT) && outcome.warnings() > 0) {
    return failure("verify", (counted(outcome.warnings(), "warning", "warnings") + " and --strict: the set will install, "
                              "but is not accepted").c_str());
  }
  if (tsv || detail == Detail::quiet) return EXIT_OK;
  std::string sums;
  if (outcome.matching_files > 0) {
    sums = "; " + std::to_string(outcome.matching_files) + (outcome.matching_files == 1 ? " file matches" : " files match") +
           " the disks' checksum lists";
  }
  std::printf("the set will install: %s, %s%s\n", counted(outcome.disks_reached, "disk", "disks").c_str(),
              counted(outcome.items, "item", "items").c_str(), sums.c_str());
  return EXIT_OK;
}

// --- unpack -------------------------------------------------------------------------------------

enum UnpackOptionId { OPT_CONFIG = 100, OPT_INSTALL_DIR, OPT_MACRO_DIR, OPT_BITMAP_DIR, OPT_MACRO_SOURCE };

int run_unpack(int argc, char** argv) {
  CommandLine line;
  const std::vector<Option> accepted{{OPT_CONFIG, 0, "config", true, false},       {OPT_INSTALL_DIR, 0, "programs", true, false},
                                     {OPT_MACRO_DIR, 0, "macros", true, false},    {OPT_BITMAP_DIR, 0, "bitmaps", true, false},
                                     {OPT_MACRO_SOURCE, 0, "macrosource", true, false}, QUIET, VERBOSE};
  const int parsed = parse_command_line("unpack", HELP_UNPACK, accepted, argc, argv, line);
  if (parsed >= 0) return parsed;
  int code;
  Detail detail;
  if (!detail_of("unpack", line, detail, code)) return code;
  if (line.operands.size() < 2) return usage_error("unpack", "unpack takes an OUTDIR or at least one DISK, and a DEST");
  UnpackRequest request;
  for (const auto& o : line.options) {
    if (o.first == OPT_CONFIG) request.config_dir = o.second;
    if (o.first == OPT_INSTALL_DIR) request.install_dir = o.second;
    if (o.first == OPT_MACRO_DIR) request.macro_dir = o.second;
    if (o.first == OPT_BITMAP_DIR) request.bitmap_dir = o.second;
    if (o.first == OPT_MACRO_SOURCE) request.macro_source = o.second;
  }
  request.destination = line.operands.back();
  const std::vector<std::string> sets(line.operands.begin(), line.operands.end() - 1);
  std::string error;
  if (!disks_of_arguments(sets, request.disks, error)) return failure("unpack", error.c_str());
  if (detail != Detail::quiet) {
    request.file_done = [detail](const std::string& path, const std::string& from) {
      if (detail == Detail::verbose) std::printf("%s  (%s)\n", path.c_str(), from.c_str());
      else std::printf("%s\n", path.c_str());
    };
  }
  UnpackOutcome outcome;
  const int result = unpack_disk_set(request, outcome);
  std::fflush(stdout);
  if (result == 2) return usage_error("unpack", "unpack: " + outcome.error);
  print_findings("unpack", outcome.check.findings, detail != Detail::quiet);
  if (detail != Detail::quiet) {
    for (const std::string& w : outcome.warnings) warning("unpack", request.destination.c_str(), w.c_str());
  }
  if (outcome.check.problems() > 0) {
    const int n = outcome.check.problems();
    return failure("unpack", (std::to_string(n) + (n == 1 ? " problem" : " problems") +
                              ": the installer would refuse the set; nothing was unpacked").c_str());
  }
  if (result != 0) return failure("unpack", outcome.error.c_str());
  if (detail == Detail::verbose) {
    std::printf("%u %s unpacked into %s\n", outcome.files, outcome.files == 1 ? "file" : "files",
                request.destination.c_str());
  }
  return EXIT_OK;
}

} // namespace

int tpk_main(int argc, char** argv) {
  if (argc < 2) return usage_error(nullptr, "no command given");
  const char* command = argv[1];
  if (is(command, "--help") || is(command, "-h") || is(command, "help")) return show(USAGE);
  if (is(command, "--version")) return show_version();
  if (is(command, "list")) return run_list(argc - 2, argv + 2);
  if (is(command, "test")) return run_test(argc - 2, argv + 2);
  if (is(command, "extract")) return run_extract(argc - 2, argv + 2);
  if (is(command, "create")) return run_create(argc - 2, argv + 2);
  if (is(command, "disks")) return run_disks(argc - 2, argv + 2);
  if (is(command, "verify")) return run_verify(argc - 2, argv + 2);
  if (is(command, "unpack")) return run_unpack(argc - 2, argv + 2);
  return usage_error(nullptr, "unknown command " + std::string(command));
}
