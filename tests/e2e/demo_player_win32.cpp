// Plays the demo's installation under Wine: drive A: gets the first of the disk folders, setupw32.exe
// runs from A:\ in the run's job with the window hook set, and the scripted user meets its windows
// (play_demo): it answers each with its default and swaps the disks, or, with --person, watches a
// person answer and swaps the disk a prompt asks for.
//   tarn_demo [--person] [--windows nt|95|31] [--time-limit SECONDS] [--name NAME] [--timing]
//             [--arguments TEXT] [--log PATH] [--outcome FILE] DISK1 DISK2 ...
// --arguments: what follows setupw32.exe's path on its command line (its options).
// --log: the log the installer was told to write (/log=PATH): its failure lines join the verdict,
// and an unattended run's backup line tells whether it was an upgrade.
// --outcome: a file that gets what the run came to, for the words that close a demo or try run:
// "result succeeded|failed|cancelled", "upgrade yes|no", "backup DIR|none" (an upgrade's), and
// "user-mods yes|no|unknown" (whether the macro directory held a tusrmods.e before the run).
// It prints the transcript as it happens (a dialog's fields with what they hold as a comment), then
// setupw32.exe's exit code, how many disks were asked for, the new editor's command line (read from
// the editor's window), every file of the installed folders with its size and time, and the
// verdict: the installation succeeded when setupw32.exe ended with 0 and showed no failure box. The
// installed folders stay. --windows sets the Windows version setupw32.exe sees (Wine's own, NT, by
// default). Screenshots go where TARN_E2E_SCREENSHOTS says, named NAME-NN-what.bmp. Exit code: 0
// when the installation succeeded; otherwise setupw32.exe's code when it is not 0, else 1 (a failure
// box, the play stopped early, the installer did not end or could not start); 2 for a bad command
// line. A failure box that came back (a damaged disk retried) is named once, with its count. --timing is for
// the install benchmark: the installer runs without the window hook (whose call for every message
// would count as the installer's time; the transcript then has no progress window events), the
// scripted user looks for windows every millisecond, and a last line gives the installer's own time:
// from its process's creation to the creation of the editor it starts, less the time the scripted
// user took from finding each window to posting its answer.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "bench_timing.h"
#include "demo_user.h"
#include "dialogs/resource.h"
#include "e2e_protocol.h"
#include "run_control.h"

namespace {

constexpr const char* USAGE =
    "usage: tarn_demo [--person] [--windows nt|95|31] [--time-limit SECONDS] [--name NAME] [--timing] [--arguments TEXT] [--log PATH] [--outcome FILE] DISK1 DISK2 ...\n";

// The proposal of dialog 300 for the macro directory, where an unattended run's tusrmods.e was
// looked for before it started.
constexpr const char* PROPOSED_MACRO_DIRECTORY = "c:\\tarn\\macros\\";

// What the fields of the installer's dialogs are for, as the transcript's comments name them.
std::string field_label(int id) {
  switch (id) {
  case DIRS_CONFIG_EDIT: return "config directory";
  case DIRS_INSTALL_EDIT: return "executables directory";
  case DIRS_MACRO_EDIT: return "macro directory";
  case DIRS_BITMAP_EDIT: return "bitmap directory";
  case BACKUP_EDIT: return "backup directory";
  case DIRS_MACRO_SOURCE_CHECK: return "install macro source";
  default: return std::string();
  }
}

// A transcript line as printed: a field or check box line gets its label as a comment.
std::string with_label(const std::string& line) {
  for (const char* head : {"  field ", "  check "}) {
    const std::size_t n = std::strlen(head);
    if (line.compare(0, n, head) != 0) continue;
    const std::string label = field_label(std::atoi(line.c_str() + n));
    if (!label.empty()) return line + "   # " + label;
  }
  return line;
}

// A box's text on one line, its line breaks as " / ".
std::string one_line(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] != '\n') {
      out += text[i];
      continue;
    }
    std::size_t j = i;
    while (j + 1 < text.size() && (text[j + 1] == '\n' || text[j + 1] == '\r')) ++j;
    out += " / ";
    i = j;
  }
  return out;
}

std::string utc_text(const FILETIME& ft) {
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&ft, &st)) return "(no time)          ";
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                st.wSecond);
  return text;
}

struct Entry {
  std::string path; // relative to the listed folder; a folder ends in a backslash
  bool is_dir = false;
  ULONGLONG size = 0;
  FILETIME written = {};
};

void list_into(const std::string& root, const std::string& relative, std::vector<Entry>* out) {
  WIN32_FIND_DATAA found;
  const HANDLE h = FindFirstFileA((root + relative + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<Entry> here;
  do {
    if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
    Entry e;
    e.is_dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.path = relative + found.cFileName + (e.is_dir ? "\\" : "");
    e.size = (static_cast<ULONGLONG>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    e.written = found.ftLastWriteTime;
    here.push_back(e);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  std::sort(here.begin(), here.end(), [](const Entry& a, const Entry& b) { return lower(a.path) < lower(b.path); });
  for (const Entry& e : here) {
    out->push_back(e);
    if (e.is_dir) list_into(root, e.path, out);
  }
}

std::string with_backslash(const std::string& dir) {
  return dir.empty() || dir.back() == '\\' ? dir : dir + "\\";
}

// dir as dialog 300 holds it may lack its closing backslash.
void print_folder(const std::string& given) {
  const std::string dir = with_backslash(given);
  if (GetFileAttributesA(dir.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::printf("%s   (not there)\n", dir.c_str());
    return;
  }
  std::vector<Entry> entries;
  list_into(dir, "", &entries);
  std::printf("%s\n", dir.c_str());
  for (const Entry& e : entries) {
    if (e.is_dir) std::printf("  %s  %9s  %s\n", utc_text(e.written).c_str(), "", e.path.c_str());
    else std::printf("  %s  %9lu  %s\n", utc_text(e.written).c_str(), static_cast<unsigned long>(e.size), e.path.c_str());
  }
}

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool is_below(const std::string& dir, const std::string& root) {
  const std::string r = lower(with_backslash(root));
  return lower(with_backslash(dir)).compare(0, r.size(), r) == 0;
}

void print_directories(const std::vector<std::string>& directories);

// The editor's command line names the four directories as the arguments of its completion macro:
// "tw.exe +new -x... -r ...oinstmac KIND CONFIG INSTALL MACRO BITMAP PREVIOUS". The config directory
// is listed, and each of the others that does not lie below it.
void print_installed(const std::string& command_line) {
  const std::vector<std::string> w = words_of(command_line);
  if (w.size() < 10) {
    std::printf("the editor's command line does not name the directories: nothing listed\n");
    return;
  }
  print_directories({w[6], w[7], w[8], w[9]});
}

// The config directory and each of the others that does not lie below it.
void print_directories(const std::vector<std::string>& directories) {
  std::printf("\nInstalled files (size in bytes, last written UTC):\n");
  const std::string config = directories[0];
  print_folder(config);
  for (std::size_t i = 1; i < directories.size(); ++i)
    if (!is_below(directories[i], config)) print_folder(directories[i]);
}

// The lines of a text file (CR LF or LF); empty when it cannot be read.
std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return lines;
  std::string line;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == '\r') continue;
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  std::fclose(f);
  return lines;
}

bool starts_with(const std::string& s, const char* head) { return s.compare(0, std::strlen(head), head) == 0; }

// The value of an option /NAME=VALUE (or -NAME=, any case) among setupw32.exe's arguments, its
// quotes dropped; found is false when it is not there.
std::string option_value(const std::string& arguments, const char* name, bool* found) {
  *found = false;
  const std::string key = lower(std::string(name) + "=");
  std::string word;
  bool quoted_part = false;
  for (std::size_t i = 0; i <= arguments.size(); ++i) {
    const char c = i < arguments.size() ? arguments[i] : ' ';
    if (c == '"') quoted_part = !quoted_part;
    else if (c != ' ' || quoted_part) word += c;
    if ((c != ' ' || quoted_part) && i < arguments.size()) continue;
    if (word.size() > key.size() && (word[0] == '/' || word[0] == '-') && lower(word.substr(1, key.size())) == key) {
      *found = true;
      return word.substr(1 + key.size());
    }
    word.clear();
  }
  return std::string();
}

// The directories of the log's line "directories: config=D programs=D macros=D bitmaps=D
// macrosource=..." (a directory may hold blanks), what an unattended run installed into; empty
// when the log has none.
std::vector<std::string> logged_directories(const std::vector<std::string>& log) {
  const char* const keys[] = {"directories: config=", " programs=", " macros=", " bitmaps=", " macrosource="};
  for (const std::string& line : log) {
    if (!starts_with(line, keys[0])) continue;
    std::vector<std::string> directories;
    std::size_t from = std::strlen(keys[0]);
    for (std::size_t k = 1; k < 5; ++k) {
      const std::size_t at = line.find(keys[k], from);
      if (at == std::string::npos) return std::vector<std::string>();
      directories.push_back(line.substr(from, at - from));
      from = at + std::strlen(keys[k]);
    }
    return directories;
  }
  return std::vector<std::string>();
}

// What the run came to, for the closing words of the demo and of try.
struct Outcome {
  std::string result; // succeeded, failed, cancelled
  bool upgrade = false;
  bool backup_known = false;
  std::string backup; // empty: none
  std::string user_mods; // yes, no, unknown
};

void write_outcome(const std::string& path, const Outcome& o) {
  if (path.empty()) return;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "tarn_demo: cannot write %s\n", path.c_str());
    return;
  }
  std::fprintf(f, "result %s\nupgrade %s\n", o.result.c_str(), o.upgrade ? "yes" : "no");
  if (o.upgrade && o.backup_known) std::fprintf(f, "backup %s\n", o.backup.empty() ? "none" : o.backup.c_str());
  std::fprintf(f, "user-mods %s\n", o.user_mods.c_str());
  std::fclose(f);
}

} // namespace

int main(int argc, char** argv) {
  // As in the scenario runner: the player's own connection to the display comes before the
  // installer's.
  GetDesktopWindow();
  if (HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) DeleteDC(display);
  DemoUser who = DemoUser::defaults;
  int time_limit_seconds = 60;
  std::string name = "demo";
  bool timing = false;
  std::string arguments;
  std::string windows = "nt";
  std::string log_path;
  std::string outcome_path;
  std::vector<std::string> disks;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--person") == 0) who = DemoUser::person;
    else if (std::strcmp(argv[i], "--time-limit") == 0 && i + 1 < argc) time_limit_seconds = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) name = argv[++i];
    else if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc) windows = argv[++i];
    else if (std::strcmp(argv[i], "--timing") == 0) timing = true;
    else if (std::strcmp(argv[i], "--arguments") == 0 && i + 1 < argc) arguments = argv[++i];
    else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) log_path = argv[++i];
    else if (std::strcmp(argv[i], "--outcome") == 0 && i + 1 < argc) outcome_path = dos_path(argv[++i]);
    else if (argv[i][0] == '-') {
      std::fputs(USAGE, stderr);
      return 2;
    } else disks.push_back(dos_path(argv[i]));
  }
  if (disks.empty() || time_limit_seconds <= 0 || (windows != "nt" && windows != "95" && windows != "31")) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0); // the transcript shows as it happens

  WindowHook hook;
  if (!timing && !hook.load()) {
    std::fputs("tarn_demo: cannot load the window hook (tarn_e2e_hook.dll beside the player)\n", stderr);
    return 1;
  }
  MappedDrive drive('a');
  const std::string mapped = drive.map(disks.front());
  if (!mapped.empty()) {
    std::fprintf(stderr, "tarn_demo: %s\n", mapped.c_str());
    return 1;
  }
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  PlayOptions options;
  // Named for the run: players of several prefixes that share drive C: run at once.
  options.events_file = std::string(temp) + "tarn-" + name + "-events.log";
  DeleteFileA(options.events_file.c_str());
  SetEnvironmentVariableA(E2E_EVENTS_VARIABLE, options.events_file.c_str());
  options.time_limit_ms = static_cast<DWORD>(time_limit_seconds) * 1000;
  if (timing) options.poll_ms = 1;
  const std::string screenshots = variable("TARN_E2E_SCREENSHOTS");
  if (!screenshots.empty()) {
    options.screenshot_dir = dos_path(screenshots);
    CreateDirectoryA(options.screenshot_dir.c_str(), nullptr);
  }
  options.screenshot_name = name;
  options.echo = [](const std::string& line) { std::printf("%s\n", with_label(line).c_str()); };
  VersionSetting version;
  version.set({"setupw32.exe"}, windows);

  int code = 1;
  {
    Run run(false, &hook);
    run.disks = disks;
    run.drive = &drive;
    const std::string command = arguments.empty() ? "A:\\setupw32.exe" : "A:\\setupw32.exe " + arguments;
    const std::string problem = run.start(command, "A:\\");
    if (!problem.empty()) {
      // Nothing ran, but the verdict is said all the same.
      std::printf("\nverdict: the installation failed\n  %s\n", problem.c_str());
      Outcome outcome;
      outcome.result = "failed";
      outcome.user_mods = "unknown";
      write_outcome(outcome_path, outcome);
      drive.unmap();
      return 1;
    }
    std::printf("%s started from %s\n\n", command.c_str(), disks.front().c_str());
    BenchTiming bench;
    const DemoResult played = play_demo(run, who, options, timing ? &bench : nullptr);
    const bool ended = run.program_ended();
    code = static_cast<int>(run.exit_code());
    run.stop_all();
    std::printf("\n");
    if (!played.stopped.empty()) {
      std::printf("the demo stopped: %s\n", played.stopped.c_str());
      code = 1;
    } else if (!ended) {
      std::printf("setupw32.exe did not end\n");
      code = 1;
    }
    if (ended) std::printf("setupw32.exe ended with exit code %d\n", static_cast<int>(run.exit_code()));
    std::printf("disks used: %d of %d\n", played.last_disk, static_cast<int>(disks.size()));
    const std::string timing_line = bench.line(run.created());
    if (timing && ended && !timing_line.empty()) std::printf("%s\n", timing_line.c_str());
    const std::vector<std::string> log = log_path.empty() ? std::vector<std::string>() : lines_of(log_path);
    if (played.editor_texts.empty()) {
      std::printf("the new editor did not show its window\n");
      const std::vector<std::string> chosen = played.directories.empty() ? logged_directories(log) : played.directories;
      if (!chosen.empty()) print_directories(chosen);
    } else {
      std::printf("the new editor was started as: %s\n", played.editor_texts.back().c_str());
      print_installed(played.editor_texts.back());
    }
    // The verdict: what a user would say of the run, each reason against it named.
    std::vector<std::string> against;
    if (!played.stopped.empty()) against.push_back("the play stopped: " + played.stopped);
    else if (!ended) against.push_back("setupw32.exe did not end");
    if (ended && run.exit_code() != 0)
      against.push_back("setupw32.exe ended with exit code " + std::to_string(static_cast<int>(run.exit_code())));
    // Each box once, in the order first shown: a damaged disk's box comes back at every Retry.
    std::vector<std::string> boxes;
    std::map<std::string, int> shown;
    for (const std::string& box : played.failure_boxes)
      if (shown[box]++ == 0) boxes.push_back(box);
    for (const std::string& box : boxes)
      against.push_back("it showed the failure box \"" + one_line(box) + "\"" +
                        (shown[box] > 1 ? " (" + std::to_string(shown[box]) + " times)" : ""));
    for (const std::string& line : log)
      if (starts_with(line, "failure: ")) against.push_back("its log says \"" + line + "\"");
    Outcome outcome;
    outcome.upgrade = played.earlier_installation;
    outcome.backup_known = played.backup_dialog;
    outcome.backup = played.backup;
    outcome.user_mods = played.user_mods ? "yes" : "no";
    if (!played.backup_dialog) {
      bool given = false;
      const std::string backup = option_value(arguments, "backup", &given);
      outcome.backup_known = given;
      outcome.backup = lower(backup) == "none" ? std::string() : backup;
    }
    // Unattended, the log says what no dialog showed.
    for (const std::string& line : log) {
      if (starts_with(line, "backup: ")) {
        outcome.upgrade = outcome.backup_known = true;
        outcome.backup = line.substr(8) == "none" ? std::string() : line.substr(8);
      }
      const std::size_t macros = line.find(" macros=");
      if (starts_with(line, "directories: ") && macros != std::string::npos &&
          lower(with_backslash(words_of(line.substr(macros + 8)).front())) != PROPOSED_MACRO_DIRECTORY)
        outcome.user_mods = "unknown";
    }
    const bool cancelled = against.size() == 1 && ended && run.exit_code() == 1 && !played.cancelled_at.empty();
    std::printf("\n");
    if (against.empty()) {
      std::printf("verdict: the installation succeeded (setupw32.exe ended with exit code 0, no failure box)\n");
      outcome.result = "succeeded";
      code = 0;
    } else if (cancelled) {
      std::printf("verdict: the installation was cancelled by the user\n");
      std::printf("  Cancel %s; setupw32.exe ended with exit code 1\n", played.cancelled_at.c_str());
      outcome.result = "cancelled";
    } else {
      outcome.result = "failed";
      std::printf("verdict: the installation failed\n");
      for (const std::string& why : against) std::printf("  %s\n", why.c_str());
      if (code == 0) code = 1;
    }
    write_outcome(outcome_path, outcome);
  }
  drive.unmap();
  DeleteFileA(options.events_file.c_str());
  return code;
}
