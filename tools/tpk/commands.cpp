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
#include "member_extract.h"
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
    "usage: tpk list [-q | -v] [--format text|tsv] PACKAGE\n"
    "       tpk test [-q | -v] PACKAGE...\n"
    "       tpk extract [-N] [-P] [-T] [-q | -v] [-m MEMBER]... PACKAGE [DEST] [MEMBER...]\n"
    "       tpk create [-b BITS] [-j THREADS] [-T] [--no-checksums] PACKAGE FILE...\n"
    "       tpk disks [--programs DIR] [--capacity SIZE] [--images] [--no-checksums]\n"
    "                 [-q | -v] LAYOUT OUTDIR\n"
    "       tpk verify [--capacity SIZE] [-q | -v] [--format text|tsv] OUTDIR | DISK...\n"
    "       tpk --help | --version\n"
    "Options may come anywhere before \"--\"; what follows \"--\" is an operand.\n";

constexpr const char* HELP_LIST =
    "usage: tpk list [-q | -v] [--format text|tsv] PACKAGE\n"
    "Prints one line a member from the package's directory, without decoding:\n"
    "its size, its last-write time in UTC (or \"no stamp\") and its stored name.\n"
    "  -q             print nothing but a fault of the directory\n"
    "  -v             also a line of column names before, and the members' count and\n"
    "                 bytes and the code width after\n"
    "  --format tsv   tab-separated values for programs: a header line \"size time\n"
    "                 name\", then a line a member: the size in bytes, the time as\n"
    "                 YYYY-MM-DDTHH:MM:SSZ (or \"-\" without a stamp), the stored name;\n"
    "                 control characters in a name are written as \\xNN\n";

constexpr const char* HELP_TEST =
    "usage: tpk test [-q | -v] PACKAGE...\n"
    "Reads each package's header and directory and decodes its whole code stream\n"
    "without writing anything; checks that the stream covers the members' sizes and\n"
    "that no member is named as the installer never writes (a device such as NUL,\n"
    "COM1 or CONIN$, or tusrmods.$$$). A package with a checksum trailer (what tpk\n"
    "create writes) is checked against it: the directory, every member as it is\n"
    "decoded, and the whole file; the line of a good package ends in \"checksums\n"
    "match\", or in \"no checksums to check\" for one without a trailer. A package\n"
    "that does not match is damaged: the message names the member, or says that the\n"
    "directory or the package's bytes do not match. Exit code 1 if any package is\n"
    "faulty or damaged.\n"
    "  -q  print only the packages' faults, no line for a good one\n"
    "  -v  also a line for every member of a good package: its size and name\n";

constexpr const char* HELP_EXTRACT =
    "usage: tpk extract [-N] [-P] [-T] [-q | -v] [-m MEMBER]... PACKAGE [DEST] [MEMBER...]\n"
    "Unpacks every member into DEST (default: the current directory), exactly as the\n"
    "installer does, and sets the members' stored times. With MEMBERs (after DEST,\n"
    "or each with -m, which needs no DEST) only those are written: a MEMBER is a\n"
    "stored name or its last part, letters in any case, and one the package does not\n"
    "hold is an error before anything is written; the whole code stream is still\n"
    "decoded and checked.\n"
    "  -N         do not set the members' times\n"
    "  -P         accepted, no effect\n"
    "  -T         keep the directories of the stored names below DEST, creating them;\n"
    "             a name that would lead outside DEST is refused\n"
    "  -m MEMBER  extract this member (may be given again)\n"
    "  -q         no line a member, only problems\n"
    "  -v         also how many members were written, and where\n"
    "The letters N, P and T may be given in either case. A member whose place below\n"
    "DEST is a symbolic link, or has one on the way, or is a device, a FIFO or a\n"
    "socket, is refused before anything is written: tpk extract never writes through\n"
    "a link. An interrupted run (Ctrl+C, SIGTERM) removes the member it was writing;\n"
    "the members before it stay.\n";

constexpr const char* HELP_CREATE =
    "usage: tpk create [-b BITS] [-j THREADS] [-T] [--no-checksums] PACKAGE FILE...\n"
    "Writes PACKAGE holding the FILEs in order, compressed as one code stream, with\n"
    "their sizes and times, and a trailer of checksums (CRC-32 of every member and of\n"
    "the package) that lets the installer and tpk test find a damaged copy. The\n"
    "package is written as PACKAGE.partial and replaces PACKAGE only when everything\n"
    "went well; an interrupted run (Ctrl+C, SIGTERM) removes the partial file.\n"
    "A PACKAGE that is a symbolic link is written through: the file it points to is\n"
    "replaced and the link stays. A device, a FIFO or a socket as PACKAGE is refused.\n"
    "  -b BITS         largest code width, 9 to 16 (default 16)\n"
    "  -j THREADS      encode a long input on up to THREADS threads, 1 to 64 (default:\n"
    "                  one a core, at most 8); the package is the same whatever the\n"
    "                  number: the input is cut every 4 MiB, where the code stream\n"
    "                  starts a fresh dictionary\n"
    "  -T              store relative paths (as given) instead of base names\n"
    "  --no-checksums  no trailer, as packages of older tools\n"
    "A FILE that is a FIFO is read to its end and stored as a file of what it gave.\n"
    "A file stored under a name the installer never writes (a device such as NUL,\n"
    "COM1 or CONIN$, with any extension, or tusrmods.$$$; by the name's last part),\n"
    "under a name with a drive or a colon, or under a name another FILE has already\n"
    "(letters in any case) is refused, as tpk disks refuses such names.\n";

constexpr const char* ROUTING_TABLE =
    "Where the installer puts an item of the manifest: the first rule that matches\n"
    "decides, names compared in any case; a package's members are unpacked into the\n"
    "item's directory under their names' last parts. PROGRAM, CONFIG, MACRO and BITMAP\n"
    "are the directories the user confirms (proposed: c:\\tarn\\win, c:\\tarn,\n"
    "c:\\tarn\\macros, c:\\tarn\\bitmaps).\n"
    "  install.exe, setupw32.exe  stay on disk 1: the launcher and the installer\n"
    "  macros.tpk                 MACRO, only with the macro-source box ticked (else it\n"
    "                             stays on the disk); then developer kit 'M' moves\n"
    "                             twapi.h and rc.h into CONFIG\\h\\, simple.c and\n"
    "                             simple.def into CONFIG\\samples\\simple\\: items before\n"
    "                             it must put all four into MACRO\n"
    "  *.ex                       MACRO: compiled macros\n"
    "  macrop.tpk                 MACRO, ticked or not\n"
    "  bitmaps.tpk                BITMAP\n"
    "  *.exe                      PROGRAM: programs go beside the editor\n"
    "  tarn.ini, exe.tpk, tarn.tpk\n"
    "                             PROGRAM: the editor's settings and program files\n"
    "  misc2.tpk                  CONFIG; then developer kit '2': with the macro source\n"
    "                             dllmain.obj and twapi.lib move into CONFIG\\lib\\ and\n"
    "                             makefile into CONFIG\\samples\\simple\\, without it the\n"
    "                             three are deleted: items before it must put all three\n"
    "                             into CONFIG\n"
    "  anything else              CONFIG (the markers disk2, disk3, ... too)\n";

constexpr const char* HELP_DISKS_HEAD =
    "usage: tpk disks [--programs DIR] [--capacity SIZE] [--images] [--no-checksums]\n"
    "                 [-q | -v] LAYOUT OUTDIR\n"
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
    "Before the set is put in place it is checked as tpk verify checks a set, with\n"
    "the same texts: a set that verify would refuse (say macros.tpk without the kit\n"
    "files the installer moves after it) is not written, and exit code 1; verify's\n"
    "warnings (two items installed under one name, ...) are shown.\n"
    "OUTDIR is written as OUTDIR.partial and put in place at the end; a run that fails\n"
    "or is interrupted (Ctrl+C, SIGTERM) leaves it as it was and removes the partial\n"
    "folder. An OUTDIR that exists may hold only diskN folders and diskN.img images;\n"
    "it is replaced. An OUTDIR that is a symbolic link is refused.\n"
    "  --programs DIR   the folder of install.exe and setupw32.exe (default: the\n"
    "                   layout's folder)\n"
    "  --capacity SIZE  what a disk holds: 1.44M (the default, 1,457,664 bytes\n"
    "                   free), 1440K, 720K, 720KB, 1.2M, 360K, 2.88M, 1440KiB, ...,\n"
    "                   letters in any case, K/KB/KiB 1024 bytes, M/MB/MiB 1024 K,\n"
    "                   except that 1.2M, 1.44M and 2.88M are those floppies; plain\n"
    "                   bytes from 160K up (below, write B: 8192B). Files take whole\n"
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
    "  -q               print only problems: no line a disk, no warnings\n"
    "  -v               also where each item goes, as tpk verify prints it\n"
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
    "number and exit code 1.\n"
    "\n";

constexpr const char* HELP_VERIFY =
    "usage: tpk verify [--capacity SIZE] [-q | -v] [--format text|tsv] OUTDIR | DISK...\n"
    "Checks a disk set as the installer will read it. OUTDIR is a set's folder as\n"
    "tpk disks writes it: its disk folders disk1, disk2, ... in the order of their\n"
    "numbers (disk10 after disk9), or, when it has none, its diskN.img images. Else\n"
    "the DISKs are the disk folders (or FAT floppy images, .img, read with mtools) in\n"
    "order, disk 1 first. Prints where each item of the manifest goes (disk, item,\n"
    "kind, target directory, note) on standard output, then every problem and warning\n"
    "on standard error:\n"
    "  - manifest lines over 99 characters (the installer refuses the manifest) and\n"
    "    lines it ignores, a Ctrl-Z inside it, more than 1000 lines, no item at all;\n"
    "  - markers and items missing from the disk the installer looks on, an empty\n"
    "    marker, a disk asked for but not given (warning: one given but never asked\n"
    "    for, files on a disk the manifest does not name);\n"
    "  - each package read as the installer unpacks it (its member writer, no -T,\n"
    "    the proposed directory, nothing written): what it fails on, a code stream\n"
    "    that ends early; names the installer refuses (devices such as NUL, COM1 or\n"
    "    CONIN$, and tusrmods.$$$) or Windows cannot create, a file in a target\n"
    "    directory's place; kit files the developer-kit placement would not find\n"
    "    (warning: tw.exe in a package, which the installer does not retry while an\n"
    "    earlier editor holds it);\n"
    "  - two items installed under one path, names in any case (two plain files, a\n"
    "    file and a package's member, two members): a warning naming both and the\n"
    "    path, as the later replaces the earlier;\n"
    "  - checksums: each package against its trailer, as tpk test checks it, and every\n"
    "    file of a disk against the disk's checksum list tpksums.N (size and CRC-32): a\n"
    "    file that does not match, a listed file that is missing, a damaged list\n"
    "    (warning: a file the list does not name, a disk without a list in a set whose\n"
    "    other disks have theirs); a set without lists is checked as before;\n"
    "  - a disk over its capacity (--capacity as for tpk disks; an image's own).\n"
    "  -q            print only problems: no table, no warnings, no summary\n"
    "  -v            also a line a disk: its files, clusters and root entries\n"
    "  --format tsv  everything on standard output as tab-separated values for\n"
    "                programs: a header line \"record disk item kind target where\n"
    "                text\", then a line a routed item (record \"route\": disk, item,\n"
    "                kind, target and the note as text) and a line a finding (record\n"
    "                \"problem\" or \"warning\": where and text); only the last line\n"
    "                of a failure goes to standard error\n"
    "Exit code 0 when the set will install, 1 when there is a problem, 2 for bad usage.\n";

// Every message of the tool and its exit code are formed here: "tpk COMMAND: [PATH: ]TEXT" on
// standard error, and bad usage ("tpk: COMMAND: TEXT") adds the summary of the commands.
int usage_error(const std::string& what) {
  std::fprintf(stderr, "tpk: %s\n%s", what.c_str(), USAGE);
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

// A path of the installer's form (backslashes) as this host writes paths.
std::string host_path(std::string path) {
#ifndef _WIN32
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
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
  const std::string see = std::string("; see tpk ") + command + " --help";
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
      if (found == nullptr) return usage_error(std::string(command) + ": unknown option --" + key + see);
      if (!found->takes_value) {
        if (equals != nullptr) return usage_error(std::string(command) + ": --" + key + " takes no value");
        line.options.push_back({found->id, ""});
      } else if (equals != nullptr) {
        line.options.push_back({found->id, equals + 1});
      } else if (i + 1 < argc) {
        line.options.push_back({found->id, argv[++i]});
      } else {
        return usage_error(std::string(command) + ": --" + key + " needs a value");
      }
      continue;
    }
    for (const char* c = arg + 1; *c != '\0'; ++c) {
      const Option* found = nullptr;
      for (const Option& o : accepted) {
        if (o.letter != 0 && (o.letter == *c || (o.any_case && upper(o.letter) == upper(*c)))) found = &o;
      }
      if (found == nullptr) {
        return usage_error(std::string(command) + ": unknown option -" + std::string(1, *c) +
                           (c != arg + 1 ? std::string(" (in ") + arg + ")" : "") + see);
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
        return usage_error(std::string(command) + ": -" + std::string(1, *c) + " needs a value");
      }
      break;
    }
  }
  return -1;
}

enum OptionId { OPT_QUIET = 1, OPT_VERBOSE, OPT_FORMAT, OPT_BITS, OPT_THREADS, OPT_TREE, OPT_NO_CHECKSUMS, OPT_NO_TIMES,
                OPT_PLAIN, OPT_MEMBER, OPT_CAPACITY, OPT_PROGRAMS, OPT_IMAGES };

const Option QUIET{OPT_QUIET, 'q', "quiet", false, false};
const Option VERBOSE{OPT_VERBOSE, 'v', "verbose", false, false};
const Option FORMAT{OPT_FORMAT, 0, "format", true, false};
const Option CAPACITY{OPT_CAPACITY, 0, "capacity", true, false};

enum class Detail { quiet, normal, verbose };

// -q and -v: at most one of them.
bool detail_of(const char* command, const CommandLine& line, Detail& detail, int& code) {
  detail = Detail::normal;
  if (line.has(OPT_QUIET) && line.has(OPT_VERBOSE)) {
    code = usage_error(std::string(command) + ": -q and -v exclude each other");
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
      code = usage_error(std::string(command) + ": --format takes text or tsv, not " + o.second);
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
    return usage_error(line.operands.empty() ? "list takes a PACKAGE" : "list takes one PACKAGE, not " +
                                                                            std::to_string(line.operands.size()));
  }
  const char* path = line.operands[0].c_str();
  if (is_folder(path)) return failure("list", path, MSG_FOLDER_AS_PACKAGE);
  std::FILE* f = std::fopen(path, "rb");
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
      std::printf("%u %s, %s bytes, codes of up to %d bits\n", listing.members,
                  listing.members == 1 ? "member" : "members", with_commas(listing.bytes).c_str(), header.width_limit);
    }
  }
  return failed != 0 ? failure("list", path, messages) : EXIT_OK;
}

// --- test ---------------------------------------------------------------------------------------

// Reads a package through the extractor's own pipeline without writing anything. Returns 0, or 1
// with the reason in messages.
int test_package(std::FILE* f, const char* path, const DecoderTables& tables, char* messages, PackageContents& contents,
                 std::string& summary) {
  if (read_package_contents(f, tables, test_choice(), contents, messages, stderr_is_terminal() ? path : nullptr) != 0)
    return 1;
  char line[128];
  std::snprintf(line, sizeof line, "ok, %u members, %llu bytes, %s", static_cast<unsigned>(contents.header.member_count),
                static_cast<unsigned long long>(contents.member_bytes),
                contents.checksums ? "checksums match" : "no checksums to check");
  summary = line;
  return 0;
}

int run_test(int argc, char** argv) {
  CommandLine line;
  const int parsed = parse_command_line("test", HELP_TEST, {QUIET, VERBOSE}, argc, argv, line);
  if (parsed >= 0) return parsed;
  int code;
  Detail detail;
  if (!detail_of("test", line, detail, code)) return code;
  if (line.operands.empty()) return usage_error("test takes at least one PACKAGE");
  DecoderTables tables;
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  if (allocate_decoder_tables(tables, messages) != 0) return failure("test", messages);
  int result = EXIT_OK;
  for (const std::string& package : line.operands) {
    const char* path = package.c_str();
    if (is_folder(path)) {
      result = failure("test", path, MSG_FOLDER_AS_PACKAGE);
      continue;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
      result = system_failure("test", path);
      continue;
    }
    std::string summary;
    PackageContents contents;
    const int failed = test_package(f, path, tables, messages, contents, summary);
    std::fclose(f);
    if (failed != 0) {
      result = failure("test", path, messages);
    } else if (detail != Detail::quiet) {
      std::printf("%s: %s\n", path, summary.c_str());
      if (detail == Detail::verbose) {
        for (const PackageMember& m : contents.members) std::printf("  %10lu  %s\n", static_cast<unsigned long>(m.size), m.name.c_str());
      }
    }
  }
  return result;
}

// --- extract ------------------------------------------------------------------------------------

bool quiet_status = false;
unsigned members_begun = 0;

// The extractor's status: a member begun ("decompressing <PATH>") is what an interrupt removes.
std::intptr_t print_status(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  const std::string shown = host_path(text);
  const char* const begun = "decompressing <";
  const std::size_t n = std::strlen(begun);
  if (shown.compare(0, n, begun) == 0 && shown.back() == '>') {
    remove_on_interrupt(shown.substr(n, shown.size() - n - 1));
    ++members_begun;
  }
  if (!quiet_status) std::fprintf(stderr, "%s\n", shown.c_str());
  return 0;
}

// A member whole and checked is no longer what an interrupt removes.
class InterruptWatch final : public MemberWatch {
public:
  void decoded(std::uint64_t) override {}
  void member_finished() override { remove_on_interrupt(""); }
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
  if (line.operands.empty()) return usage_error("extract takes a PACKAGE");
  const bool keep_tree = line.has(OPT_TREE);
  const bool skip_dates = line.has(OPT_NO_TIMES);
  const std::string package = line.operands[0];
  const std::string destination = line.operands.size() > 1 ? line.operands[1] : "";
  std::vector<std::string> names;
  for (const auto& o : line.options) {
    if (o.first == OPT_MEMBER) names.push_back(o.second);
  }
  for (std::size_t i = 2; i < line.operands.size(); ++i) names.push_back(line.operands[i]);
  if (is_folder(package.c_str())) return failure("extract", package.c_str(), MSG_FOLDER_AS_PACKAGE);

  // Where the members go, checked before anything is written. A package whose directory cannot be
  // read is left to the extractor, which says what is wrong with it.
  std::vector<PlannedMember> members;
  std::string error;
  const bool planned = plan_members(package, host_path(destination), keep_tree, members, error);
  std::vector<std::uint8_t> chosen(members.size(), 1);
  if (!names.empty()) {
    if (!planned) return failure("extract", package.c_str(), error.c_str());
    if (!choose_members(members, names, chosen, error)) return failure("extract", package.c_str(), error.c_str());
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
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  MemberReport report;
  const int result = extract_package_file(package.c_str(), choice, messages, report);
  error = host_message(messages);
  remove_on_interrupt("");
  if (result != 0) return failure("extract", error.c_str());
  if (detail == Detail::verbose) {
    std::fprintf(stderr, "tpk extract: %u %s written into %s\n", members_begun, members_begun == 1 ? "member" : "members",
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
      if (!parse_in_range(o.second, 9, 16, value)) return usage_error("create: bits must be 9 to 16, not " + o.second);
      request.width_limit = static_cast<int>(value);
    }
    if (o.first == OPT_THREADS) {
      if (!parse_in_range(o.second, 1, 64, value)) return usage_error("create: threads must be 1 to 64, not " + o.second);
      request.threads = static_cast<unsigned>(value);
    }
  }
  if (line.operands.size() < 2) return usage_error("create takes a PACKAGE and at least one FILE");
  request.package = line.operands[0];
  request.files.assign(line.operands.begin() + 1, line.operands.end());
  request.show_progress = stderr_is_terminal();
  request.clean_on_interrupt = true;
  std::string error;
  return create_package(request, error) != 0 ? failure("create", error.c_str()) : EXIT_OK;
}

// --- disks and verify -----------------------------------------------------------------------------

bool capacity_of(const char* command, const CommandLine& line, DiskFormat& format, int& code) {
  for (const auto& o : line.options) {
    if (o.first != OPT_CAPACITY) continue;
    std::string error;
    if (!parse_capacity(o.second.c_str(), format, error)) {
      code = usage_error(std::string(command) + ": --capacity: " + error);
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

int run_disks(int argc, char** argv) {
  CommandLine line;
  const std::vector<Option> accepted{CAPACITY, {OPT_PROGRAMS, 0, "programs", true, false},
                                 {OPT_IMAGES, 0, "images", false, false},
                                 {OPT_NO_CHECKSUMS, 0, "no-checksums", false, false}, QUIET, VERBOSE};
  const std::string help = std::string(HELP_DISKS_HEAD) + ROUTING_TABLE;
  const int parsed = parse_command_line("disks", help.c_str(), accepted, argc, argv, line);
  if (parsed >= 0) return parsed;
  DiskSetRequest request;
  request.format = default_disk_format();
  int code;
  Detail detail;
  if (!detail_of("disks", line, detail, code) || !capacity_of("disks", line, request.format, code)) return code;
  for (const auto& o : line.options) {
    if (o.first == OPT_PROGRAMS) request.programs = o.second;
    if (o.first == OPT_IMAGES) request.images = true;
    if (o.first == OPT_NO_CHECKSUMS) request.checksums = false;
  }
  if (line.operands.size() != 2) {
    return usage_error("disks takes a LAYOUT and an OUTDIR, not " + std::to_string(line.operands.size()) +
                       (line.operands.size() == 1 ? " operand" : " operands"));
  }
  request.layout = line.operands[0];
  request.output = line.operands[1];
  DiskSetOutcome outcome;
  const int result = make_disk_set(request, outcome);
  const bool warnings = detail != Detail::quiet;
  if (warnings) {
    for (const LayoutError& w : outcome.warnings) warning("disks", at_line(request.layout, w.line).c_str(), w.text.c_str());
  }
  if (detail == Detail::verbose && !outcome.check.rows.empty()) {
    print_routing(outcome.check.rows);
    std::fflush(stdout);
  }
  print_findings("disks", outcome.check.findings, warnings);
  if (result != 0) {
    for (const LayoutError& e : outcome.layout_errors) failure("disks", at_line(request.layout, e.line).c_str(), e.text.c_str());
    if (!outcome.error.empty()) failure("disks", outcome.error.c_str());
    return EXIT_FAILED;
  }
  if (detail == Detail::quiet) return EXIT_OK;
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

void print_tsv(const VerifyOutcome& outcome) {
  std::fputs("record\tdisk\titem\tkind\ttarget\twhere\ttext\n", stdout);
  for (const RouteRow& r : outcome.rows) {
    std::printf("route\t%d\t%s\t%s\t%s\t\t%s\n", r.disk, tsv_field(r.item).c_str(), r.kind, r.target,
                tsv_field(r.note).c_str());
  }
  for (const Finding& f : outcome.findings) {
    std::printf("%s\t\t\t\t\t%s\t%s\n", f.problem ? "problem" : "warning", tsv_field(f.where).c_str(),
                tsv_field(f.text).c_str());
  }
}

int run_verify(int argc, char** argv) {
  CommandLine line;
  const int parsed = parse_command_line("verify", HELP_VERIFY, {CAPACITY, QUIET, VERBOSE, FORMAT}, argc, argv, line);
  if (parsed >= 0) return parsed;
  VerifyRequest request;
  request.format = default_disk_format();
  int code;
  Detail detail;
  bool tsv;
  if (!detail_of("verify", line, detail, code) || !tsv_of("verify", line, tsv, code) ||
      !capacity_of("verify", line, request.format, code)) {
    return code;
  }
  if (line.operands.empty()) return usage_error("verify takes an OUTDIR or at least one DISK, disk 1 first");
  request.disks = line.operands;
  if (line.operands.size() == 1) {
    std::vector<std::string> disks;
    std::string error;
    if (set_folder_disks(line.operands[0], disks, error)) request.disks = disks;
    else if (!error.empty()) return failure("verify", error.c_str());
  }
  VerifyOutcome outcome;
  const int result = verify_disk_set(request, outcome);
  if (tsv) {
    print_tsv(outcome);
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
    return failure("verify", (std::to_string(n) + (n == 1 ? " problem" : " problems") + ": the set will not install").c_str());
  }
  if (tsv || detail == Detail::quiet) return EXIT_OK;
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
  return usage_error("unknown command " + std::string(command) + "; see tpk --help");
}
