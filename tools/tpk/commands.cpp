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

#include "disk_set.h"
#include "extractor/archive_reader.h"
#include "extractor/extract_package.h"
#include "extractor/file_calls.h"
#include "extractor/lzw_decoder.h"
#include "floppy.h"
#include "names.h"
#include "package_reader.h"
#include "package_writer.h"
#include "platform.h"
#include "verify.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "usage: tpk list PACKAGE\n"
    "       tpk test PACKAGE...\n"
    "       tpk extract [-N] [-P] [-T] PACKAGE [DEST]\n"
    "       tpk create [-b BITS] [-T] [--no-checksums] PACKAGE FILE...\n"
    "       tpk disks [--programs DIR] [--capacity SIZE] [--images] [--no-checksums]\n"
    "                 LAYOUT OUTDIR\n"
    "       tpk verify [--capacity SIZE] DISK...\n"
    "       tpk --help | --version\n";

constexpr const char* HELP_LIST =
    "usage: tpk list PACKAGE\n"
    "Prints one line a member from the package's directory, without decoding:\n"
    "its size, its last-write time in UTC (or \"no stamp\") and its stored name.\n";

constexpr const char* HELP_TEST =
    "usage: tpk test PACKAGE...\n"
    "Reads each package's header and directory and decodes its whole code stream\n"
    "without writing anything; checks that the stream covers the members' sizes and\n"
    "that no member is named as the installer never writes (a device such as NUL,\n"
    "COM1 or CONIN$, or tusrmods.$$$). A package with a checksum trailer (what tpk\n"
    "create writes) is checked against it: the directory, every member as it is\n"
    "decoded, and the whole file; the line of a good package ends in \"checksums\n"
    "match\", or in \"no checksums to check\" for one without a trailer. A package\n"
    "that does not match is damaged: the message names the member, or says that the\n"
    "directory or the package's bytes do not match. Exit code 1 if any package is\n"
    "faulty or damaged.\n";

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
    "usage: tpk create [-b BITS] [-T] [--no-checksums] PACKAGE FILE...\n"
    "Writes PACKAGE holding the FILEs in order, compressed as one code stream, with\n"
    "their sizes and times, and a trailer of checksums (CRC-32 of every member and of\n"
    "the package) that lets the installer and tpk test find a damaged copy. The\n"
    "package is replaced only when everything went well.\n"
    "  -b BITS         largest code width, 9 to 16 (default 16)\n"
    "  -T              store relative paths (as given) instead of base names\n"
    "  --no-checksums  no trailer, as packages of older tools\n"
    "A file stored under a name the installer never writes (a device such as NUL,\n"
    "COM1 or CONIN$, with any extension, or tusrmods.$$$; by the name's last part)\n"
    "is refused.\n";

constexpr const char* HELP_DISKS =
    "usage: tpk disks [--programs DIR] [--capacity SIZE] [--images] [--no-checksums]\n"
    "                 LAYOUT OUTDIR\n"
    "Builds the disk set LAYOUT describes into OUTDIR/disk1, OUTDIR/disk2, ...: the\n"
    "packages are made (members with their files' times), and the items go onto the\n"
    "disks in layout order, each onto the current disk while it holds it, else onto\n"
    "the next. Disk 1 holds install.exe, setupw32.exe and the manifest disk1 (CR LF\n"
    "lines; the two programs are not listed in it); every further disk N begins with\n"
    "its marker diskN, and the manifest has \"*\" and \"diskN\" before its items.\n"
    "Every disk N ends in its checksum list tpksums.N: the size and CRC-32 of each\n"
    "other file on it (a text; the manifest does not name it), which the installer\n"
    "and tpk verify check the disk's files against; packages carry their checksum\n"
    "trailers. The list takes room on its disk like any file.\n"
    "OUTDIR is written as OUTDIR.partial and put in place at the end; a run that fails\n"
    "leaves it as it was. An OUTDIR that exists may hold only diskN folders and\n"
    "diskN.img images; it is replaced.\n"
    "  --programs DIR   the folder of install.exe and setupw32.exe (default: the\n"
    "                   layout's folder)\n"
    "  --capacity SIZE  what a disk holds, in bytes or with K or M (1024-based);\n"
    "                   default 1,457,664, the 1.44 MB floppy. Files take whole\n"
    "                   clusters; the root directory holds 224 entries, of which the\n"
    "                   volume label takes one and a long name one more for every 13\n"
    "                   characters. 360K, 720K, 1200K, 1440K and 2880K (or their\n"
    "                   free bytes) are those floppies with their own clusters and\n"
    "                   root directory; any other size counts 512-byte clusters and\n"
    "                   224 root entries, and its images are 1.44 MB floppies.\n"
    "  --images         also OUTDIR/diskN.img, a FAT12 floppy image a disk with the\n"
    "                   volume label DISKN, made with mtools (mformat, mcopy -m)\n"
    "  --no-checksums   no checksum lists and packages without trailers, as the\n"
    "                   sets of older tools\n"
    "\n"
    "The layout (# starts a comment line, blank lines are ignored, words are\n"
    "separated by blanks, a word with blanks goes in double quotes, paths are\n"
    "relative to the layout's folder):\n"
    "  file PATH [as NAME]         a plain file, on the disk under its base name\n"
    "                              (or NAME)\n"
    "  package NAME.tpk [bits N]   a package (code width 9 to 16, default 16) of the\n"
    "    PATH [as NAME]            member lines indented below it, each stored under\n"
    "                              its base name (or NAME)\n"
    "Names must be plain file names of printable ASCII that Windows creates as given,\n"
    "an item's at most 99 characters, unique in any case; install.exe, setupw32.exe,\n"
    "diskN and tpksums.* are the set's own. A fault of the layout is reported with its line\n"
    "number and exit code 1.\n";

constexpr const char* HELP_VERIFY =
    "usage: tpk verify [--capacity SIZE] DISK...\n"
    "Checks a disk set as the installer will read it. The DISKs are the disk folders\n"
    "(or FAT floppy images, .img, read with mtools) in order, disk 1 first. Prints\n"
    "where each item of the manifest goes (disk, item, kind, target directory, note)\n"
    "on standard output, then every problem and warning on standard error:\n"
    "  - manifest lines over 99 characters (the installer refuses the manifest) and\n"
    "    lines it ignores, a Ctrl-Z inside it, more than 1000 lines, no item at all;\n"
    "  - markers and items missing from the disk the installer looks on, an empty\n"
    "    marker, a disk asked for but not given (warning: one given but never asked\n"
    "    for, files on a disk the manifest does not name);\n"
    "  - each package unpacked as the installer unpacks it (its extractor, no -T, the\n"
    "    proposed directory): what the extractor fails on, a code stream that ends\n"
    "    early; names the installer refuses (devices such as NUL, COM1 or CONIN$, and\n"
    "    tusrmods.$$$) or Windows cannot create, a file in a target directory's place;\n"
    "    kit files the developer-kit placement would not find (warning: tw.exe in a\n"
    "    package, which the installer does not retry while an earlier editor holds it);\n"
    "  - checksums: each package against its trailer, as tpk test checks it, and every\n"
    "    file of a disk against the disk's checksum list tpksums.N (size and CRC-32): a\n"
    "    file that does not match, a listed file that is missing, a damaged list\n"
    "    (warning: a file the list does not name, a disk without a list in a set whose\n"
    "    other disks have theirs); a set without lists is checked as before;\n"
    "  - a disk over its capacity (--capacity as for tpk disks; an image's own).\n"
    "Exit code 0 when the set will install, 1 when there is a problem.\n";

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
  if (is_folder(path)) return failure("list", path, MSG_FOLDER_AS_PACKAGE);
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

// Reads a package through the extractor's own pipeline without writing anything. Returns 0, or 1
// with the reason in messages.
int test_package(std::FILE* f, const char* path, const DecoderTables& tables, char* messages, std::string& summary) {
  PackageContents contents;
  if (read_package_contents(f, tables, contents, messages, stderr_is_terminal() ? path : nullptr) != 0) return 1;
  char line[128];
  std::snprintf(line, sizeof line, "ok, %u members, %llu bytes, %s", static_cast<unsigned>(contents.header.member_count),
                static_cast<unsigned long long>(contents.member_bytes),
                contents.checksums ? "checksums match" : "no checksums to check");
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
    if (is_folder(argv[i])) {
      result = failure("test", argv[i], MSG_FOLDER_AS_PACKAGE);
      continue;
    }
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
  if (package < argc && is_folder(argv[package])) return failure("extract", argv[package], MSG_FOLDER_AS_PACKAGE);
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
    } else if (is(arg, "--no-checksums")) {
      request.checksums = false;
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

// --- disks and verify -----------------------------------------------------------------------------

// The value of an option given as "--name VALUE" or "--name=VALUE" at argv[i]; null when arg is
// not that option. missing is set when the value is not there.
const char* option_value(int argc, char** argv, int& i, const char* name, bool& missing) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(argv[i], name, n) != 0) return nullptr;
  if (argv[i][n] == '=') return argv[i] + n + 1;
  if (argv[i][n] != '\0') return nullptr;
  if (i + 1 >= argc) {
    missing = true;
    return nullptr;
  }
  return argv[++i];
}


// Options and operands in any order; "--" ends the options. Returns -1 to go on, else the exit code.
int parse_disk_options(const char* command, const char* help, int argc, char** argv, DiskFormat& format,
                       std::string* programs, bool* images, bool* checksums, std::vector<std::string>& operands) {
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options || arg[0] != '-' || arg[1] == '\0') {
      operands.push_back(arg);
      continue;
    }
    int code;
    if (answers_request(arg, help, code)) return code;
    bool missing = false;
    if (is(arg, "--")) {
      options = false;
    } else if (const char* value = option_value(argc, argv, i, "--capacity", missing)) {
      std::string error;
      if (!parse_capacity(value, format, error)) return failure(command, error.c_str());
    } else if (programs != nullptr && (value = option_value(argc, argv, i, "--programs", missing)) != nullptr) {
      *programs = value;
    } else if (images != nullptr && is(arg, "--images")) {
      *images = true;
    } else if (checksums != nullptr && is(arg, "--no-checksums")) {
      *checksums = false;
    } else if (missing) {
      return usage_error((std::string(arg) + " needs a value").c_str());
    } else {
      return usage_error(
          (std::string(command) + ": unknown option " + arg + "; see tpk " + command + " --help").c_str());
    }
  }
  return -1;
}

int run_disks(int argc, char** argv) {
  DiskSetRequest request;
  request.format = default_disk_format();
  std::vector<std::string> operands;
  const int parsed =
      parse_disk_options("disks", HELP_DISKS, argc, argv, request.format, &request.programs, &request.images,
                         &request.checksums, operands);
  if (parsed >= 0) return parsed;
  if (operands.size() != 2) return usage_error("disks takes a LAYOUT and an OUTDIR");
  request.layout = operands[0];
  request.output = operands[1];
  DiskSetOutcome outcome;
  const int result = make_disk_set(request, outcome);
  for (const LayoutError& w : outcome.warnings) warning("disks", at_line(request.layout, w.line).c_str(), w.text.c_str());
  if (result != 0) {
    for (const LayoutError& e : outcome.layout_errors) failure("disks", at_line(request.layout, e.line).c_str(), e.text.c_str());
    if (!outcome.error.empty()) failure("disks", outcome.error.c_str());
    return EXIT_FAILED;
  }
  for (const DiskReport& d : outcome.disks) {
    std::printf("%s: %s of %s bytes in %u-byte clusters, %u of %u root entries\n", d.folder.c_str(),
                with_commas(d.usage.clusters * request.format.cluster_size).c_str(),
                with_commas(std::uint64_t{request.format.clusters} * request.format.cluster_size).c_str(),
                static_cast<unsigned>(request.format.cluster_size), static_cast<unsigned>(d.usage.root_slots),
                static_cast<unsigned>(request.format.root_entries));
    std::string names;
    for (const std::string& f : d.files) names += " " + f;
    std::printf(" %s\n", names.c_str());
  }
  return EXIT_OK;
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

int run_verify(int argc, char** argv) {
  VerifyRequest request;
  request.format = default_disk_format();
  const int parsed =
      parse_disk_options("verify", HELP_VERIFY, argc, argv, request.format, nullptr, nullptr, nullptr, request.disks);
  if (parsed >= 0) return parsed;
  if (request.disks.empty()) return usage_error("verify takes at least one DISK, disk 1 first");
  VerifyOutcome outcome;
  const int result = verify_disk_set(request, outcome);
  print_routing(outcome.rows);
  std::fflush(stdout);
  for (const Finding& f : outcome.findings) {
    if (f.problem) failure("verify", f.where.c_str(), f.text.c_str());
    else warning("verify", f.where.c_str(), f.text.c_str());
  }
  if (result != 0) {
    const int n = outcome.problems();
    return failure("verify", (std::to_string(n) + (n == 1 ? " problem" : " problems") + ": the set will not install").c_str());
  }
  std::string sums;
  if (outcome.matching_files > 0) {
    sums = "; " + std::to_string(outcome.matching_files) + (outcome.matching_files == 1 ? " file matches" : " files match") +
           " the disks' checksum lists";
  }
  std::printf("the set will install: %d %s, %d items%s\n", outcome.disks_reached,
              outcome.disks_reached == 1 ? "disk" : "disks", outcome.items, sums.c_str());
  return EXIT_OK;
}

} // namespace

int tpk_main(int argc, char** argv) {
  if (argc < 2) return usage_error("no command given");
  const char* command = argv[1];
  if (is(command, "--help") || is(command, "-h") || is(command, "help")) return show(USAGE);
  if (is(command, "--version")) return show_version();
  if (is(command, "list")) return run_list(argc - 2, argv + 2);
  if (is(command, "test")) return run_test(argc - 2, argv + 2);
  if (is(command, "extract")) return run_extract(argc - 2, argv + 2);
  if (is(command, "create")) return run_create(argc - 2, argv + 2);
  if (is(command, "disks")) return run_disks(argc - 2, argv + 2);
  if (is(command, "verify")) return run_verify(argc - 2, argv + 2);
  return usage_error(("unknown command " + std::string(command) + "; see tpk --help").c_str());
}
