// Runs one end-to-end scenario in the test prefix and says whether the run went as it describes.
//   tarn_e2e [--bin DIR] [--windows nt|95|31] [--name NAME] [--expect-failure] [--disks-into DIR] SCENARIO
// It makes the scenario's disks and folders, maps disk 1 to drive A:, sets the Windows version (one
// the scenario lists; without --windows its first), starts the program with the window hook set,
// lets the scripted user play, and compares the transcript, the editor's log, the exit code and
// the folders with what the scenario expects. Everything it made is removed again before and
// after. Its work folder and screenshots are named NAME (default: the scenario file's name). Exit
// code 0 when the run matched, 1 when it did not, 2 for a scenario that cannot be run, 77 when a
// tool it needs is not built (skipped).
// With --disks-into DIR it makes the scenario's disks only, as DIR\disk1, DIR\disk2, ... (their
// checksum lists and damage too), and ends: a set for other tools to read as the installer would.
// With --expect-failure the scenario is a self-test of the harness: 0 when the run is reported as
// not matching, with every text of the scenario's "# fails with: TEXT" lines in the report.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "e2e_protocol.h"
#include "file_tree.h"
#include "line_diff.h"
#include "run_control.h"
#include "scenario.h"
#include "scenario_player.h"
#include "win32_files.h"

namespace {

constexpr int EXIT_MATCHED = 0;
constexpr int EXIT_DIFFERS = 1;
constexpr int EXIT_UNUSABLE = 2;
constexpr int EXIT_SKIPPED = 77;

// The Linux folder of a small tmpfs that small_drive.sh has mounted for a scenario that needs one.
constexpr const char* SMALL_DRIVE_VARIABLE = "TARN_E2E_SMALL_DRIVE";
// Set to 1 by confined.sh, which runs a scenario that needs confined: file permissions hold for root.
constexpr const char* CONFINED_VARIABLE = "TARN_E2E_CONFINED";
// Set to 1 by x_input.sh, which runs a scenario that needs x-input on an X server of its own.
constexpr const char* X_INPUT_VARIABLE = "TARN_E2E_X_INPUT";

// Where every scenario keeps its disks, logs and staged packages: C:\e2e\<scenario name>.
constexpr const char* WORK_ROOT = "C:\\e2e";
// The disks of the scenario that holds drive A: (one at a time, under the installer lock). Their
// path does not grow with the scenario's name: under Wine a program started from a drive whose
// link target is long enough came up with a thread that no window hook could be set on (error 6).
constexpr const char* DISKS_ROOT = "C:\\e2e\\_disks";

// A folder a scenario may have removed before and after its run: never a drive's root or a folder
// of the prefix's own Windows.
bool may_clear(const std::string& folder) {
  const std::string f = lower(folder);
  if (f.size() < 4 || f[1] != ':' || f[2] != '\\') return false;
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, sizeof windows);
  const std::string w = lower(windows);
  for (const char* system : {w.c_str(), "c:\\users", "c:\\program files", "c:\\programdata"}) {
    const std::string s = system;
    if (f.compare(0, s.size(), s) == 0 || s.compare(0, f.size(), f) == 0) return false;
  }
  return true;
}

struct Options {
  std::string bin_dir;
  std::string scenario_path;
  std::string screenshot_dir;
  std::string windows; // the version to run it in; empty: the scenario's first
  std::string name;    // of the work folder and the screenshots; empty: the file's name
  std::string disks_into; // make only the disks, into this folder
};

// A disk's files, then its checksum list made from them, then its damage: the list records the
// disk as it was made, before it went bad.
std::string make_disk_files(const std::string& folder, const FileSet& d, const TreeContext& context) {
  std::string error = make_files(folder, d.files, context);
  if (error.empty() && d.checksums) error = write_checksum_list(folder, d.files, d.disk);
  for (const DamageSpec& damage : d.damages)
    if (error.empty()) error = damage_file(folder, damage);
  return error;
}

class ScenarioRun {
public:
  ScenarioRun(const Scenario& s, const Options& o, const std::string& name, const std::string& windows)
      : s_(s), o_(o), name_(name), windows_(windows) {
    work_ = std::string(WORK_ROOT) + "\\" + name;
    context_.bin_dir = o.bin_dir;
    context_.work_dir = work_;
    programs_ = {started_program_name(s)};
    if (!s.small_drive.empty()) small_drive_ = MappedDrive(s.small_drive[0]);
    // The launcher's setupw32.exe is told the version too; only a scenario that holds the lock may
    // touch that setting, which every run of the installer reads.
    if (s.needs_lock) programs_.insert("setupw32.exe");
  }

  int run() {
    std::string problem = check_folders();
    if (problem.empty()) problem = clean();
    if (problem.empty()) problem = prepare();
    int code = EXIT_UNUSABLE;
    if (problem.empty()) code = play_and_compare(&problem);
    if (!problem.empty()) text += "scenario " + name_ + " cannot be run: " + problem + "\n";
    const std::string after = clean();
    if (!after.empty()) text += "scenario " + name_ + ": cleaning up: " + after + "\n";
    return code;
  }

  std::string text; // the report

private:
  std::vector<std::string> cleared_folders() const {
    std::vector<std::string> all;
    for (const FileSet& f : s_.folders) all.push_back(f.folder);
    for (const FileSet& f : s_.expected_folders) all.push_back(f.folder);
    for (const std::string& p : s_.expected_absent) all.push_back(p);
    return all;
  }

  std::string check_folders() const {
    for (const std::string& f : cleared_folders())
      if (!may_clear(f)) return f + " is not a folder a scenario may remove";
    return std::string();
  }

  std::string clean() {
    release_held();
    if (!s_.disks.empty()) drive_.unmap();
    version_.set(programs_, "nt");
    std::string problem;
    for (const std::string& f : cleared_folders())
      if (!remove_tree(f)) problem += f + " cannot be removed; ";
    if (!remove_tree(work_)) problem += work_ + " cannot be removed; ";
    if (!s_.disks.empty() && !remove_tree(DISKS_ROOT)) problem += std::string(DISKS_ROOT) + " cannot be removed; ";
    // Last: its folders have just been cleared through it.
    if (!s_.small_drive.empty()) small_drive_.unmap();
    return problem;
  }

  std::string prepare() {
    CreateDirectoryA(WORK_ROOT, nullptr);
    if (!CreateDirectoryA(work_.c_str(), nullptr)) return "cannot create " + work_;
    // First: folders before the run may lie on it.
    if (!s_.small_drive.empty()) {
      const std::string error = small_drive_.map(dos_path(variable(SMALL_DRIVE_VARIABLE)));
      if (!error.empty()) return error;
    }
    for (const FileSet& d : s_.disks) {
      disks_.push_back(std::string(DISKS_ROOT) + "\\" + std::to_string(d.disk));
      const std::string error = make_disk(disks_.back(), d);
      if (!error.empty()) return error;
    }
    for (const FileSet& d : s_.disk_copies) {
      const std::string folder = std::string(DISKS_ROOT) + "\\" + std::to_string(d.disk) + "." + std::to_string(d.copy);
      disk_copies_[{d.disk, d.copy}] = folder;
      const std::string error = make_disk(folder, d);
      if (!error.empty()) return error;
    }
    for (const FileSet& f : s_.folders) {
      const std::string error = make_files(f.folder, f.files, context_);
      if (!error.empty()) return error;
    }
    if (!disks_.empty()) {
      const std::string error = drive_.map(disks_.front());
      if (!error.empty()) return error;
    }
    version_.set(programs_, windows_);
    return std::string();
  }

  std::string make_disk(const std::string& folder, const FileSet& d) {
    CreateDirectoryA(DISKS_ROOT, nullptr);
    std::string error = make_disk_files(folder, d, context_);
    for (const HeldSpec& h : d.held) {
      if (!error.empty()) break;
      const std::string path = folder + "\\" + h.name;
      const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE) error = "line " + std::to_string(h.line) + ": cannot hold " + path;
      else held_.push_back(file);
    }
    return error;
  }

  // Before the disks are removed: a held file could not be.
  void release_held() {
    for (const HANDLE file : held_) CloseHandle(file);
    held_.clear();
  }

  void set_environment() {
    SetEnvironmentVariableA(E2E_EVENTS_VARIABLE, events_file().c_str());
    SetEnvironmentVariableA(TW_LOG_VARIABLE, editor_log().c_str());
    SetEnvironmentVariableA(TW_EXIT_CODE_VARIABLE, std::to_string(s_.editor_exit_code).c_str());
    SetEnvironmentVariableA(TW_HOLD_MS_VARIABLE, s_.editor_hold_ms >= 0 ? std::to_string(s_.editor_hold_ms).c_str() : nullptr);
    SetEnvironmentVariableA(TW_KEEP_RUNNING_VARIABLE, s_.editor_keeps_running ? "1" : nullptr);
    SetEnvironmentVariableA(TW_NO_MARKER_VARIABLE, s_.editor_makes_no_marker ? "1" : nullptr);
    SetEnvironmentVariableA(TW_CRASH_VARIABLE, s_.editor_crashes_in_transfer ? "1" : nullptr);
    SetEnvironmentVariableA(TW_MARKER_FIRST_VARIABLE, s_.editor_marker_first ? "1" : nullptr);
    for (const auto& v : s_.environment) SetEnvironmentVariableA(v.first.c_str(), v.second.c_str());
  }

  std::string events_file() const { return work_ + "\\events.log"; }
  std::string editor_log() const { return work_ + "\\editor.log"; }

  // A bare program name at the front of the command line is a program of the build.
  std::string command_line() const {
    const std::string& run = s_.run;
    const std::size_t end = run.find(' ');
    const std::string first = run.substr(0, end);
    if (first.find_first_of("\\/:\"") != std::string::npos) return run;
    return "\"" + o_.bin_dir + "\\" + first + "\"" + (end == std::string::npos ? std::string() : run.substr(end));
  }

  int play_and_compare(std::string* problem) {
    set_environment();
    WindowHook hook;
    if (!hook.load()) {
      *problem = "cannot load the window hook (tarn_e2e_hook.dll beside the runner)";
      return EXIT_UNUSABLE;
    }
    Run run(s_.editor_keeps_running, &hook);
    run.disks = disks_;
    run.disk_copies = disk_copies_;
    run.drive = &drive_;
    *problem = run.start(command_line(), s_.directory.empty() ? work_ : s_.directory, s_.program);
    if (!problem->empty()) return EXIT_UNUSABLE;

    PlayOptions options;
    options.events_file = events_file();
    options.time_limit_ms = static_cast<DWORD>(s_.time_limit_seconds) * 1000;
    options.screenshot_dir = o_.screenshot_dir;
    options.screenshot_name = name_;
    const PlayResult played = play(s_, run, options);
    const bool program_ended = run.program_ended();
    const DWORD exit_code = run.exit_code();
    run.stop_all();
    return report(played, program_ended, exit_code);
  }

  int report(const PlayResult& played, bool program_ended, DWORD exit_code) {
    std::string out;
    if (!played.stopped.empty()) out += "  the run stopped: " + played.stopped + "\n";
    const std::string transcript = line_diff(expected_transcript(s_), played.transcript, "    ");
    if (!transcript.empty()) {
      out += "  transcript (- expected, + shown by the run):\n" + transcript;
    } else if (!played.stopped.empty()) {
      out += "  transcript so far (as expected):\n";
      for (const std::string& line : played.transcript) out += "      " + line + "\n";
    }
    if (s_.check_exit_code) {
      if (!program_ended) out += "  exit code: expected " + std::to_string(s_.exit_code) + ", the program did not end\n";
      else if (exit_code != static_cast<DWORD>(s_.exit_code))
        out += "  exit code: expected " + std::to_string(s_.exit_code) + ", found " + std::to_string(exit_code) + "\n";
    }
    std::string log;
    std::vector<std::string> log_lines;
    if (read_whole_file(editor_log(), &log)) {
      std::istringstream in(log);
      for (std::string line; std::getline(in, line);) log_lines.push_back(line);
    }
    const std::string log_diff = line_diff(s_.editor_log, log_lines, "    ");
    if (!log_diff.empty()) out += "  editor log (- expected, + written):\n" + log_diff;
    std::vector<std::string> files;
    for (const FileSet& f : s_.expected_folders) {
      const std::vector<std::string> d = compare_files(f.folder, f.files, context_);
      files.insert(files.end(), d.begin(), d.end());
    }
    for (const std::string& p : s_.expected_absent) {
      bool is_dir = false;
      if (path_exists(p, &is_dir)) files.push_back(p + ": expected absent, found a " + (is_dir ? "folder" : "file"));
    }
    if (!files.empty()) {
      out += "  files:\n";
      for (const std::string& f : files) out += "    " + f + "\n";
    }
    if (out.empty()) {
      text += "scenario " + name_ + ": passed (" + std::to_string(played.transcript.size()) + " transcript lines)\n";
      return EXIT_MATCHED;
    }
    text += "scenario " + name_ + " (" + o_.scenario_path + "): FAILED\n" + out;
    return EXIT_DIFFERS;
  }

  const Scenario& s_;
  const Options& o_;
  std::string name_;
  std::string windows_;
  std::string work_;
  TreeContext context_;
  std::set<std::string> programs_;
  std::vector<std::string> disks_;
  std::vector<HANDLE> held_; // the disks' files held open during the run
  std::map<std::pair<int, int>, std::string> disk_copies_;
  MappedDrive drive_{'a'};
  MappedDrive small_drive_{'t'}; // replaced by the scenario's letter
  VersionSetting version_;
};

// Reads, checks and runs the scenario; *text receives the report.
int run_scenario(const Options& o, std::string* text) {
  const std::string path = dos_path(o.scenario_path);
  std::string source, error;
  if (!read_whole_file(path, &source)) {
    *text = "cannot read the scenario " + o.scenario_path + "\n";
    return EXIT_UNUSABLE;
  }
  std::string name = o.name;
  if (name.empty()) {
    name = path.substr(path.find_last_of("\\/") + 1);
    name = name.substr(0, name.find('.'));
  }
  Scenario s;
  if (!parse_scenario(source, &s, &error)) {
    *text = o.scenario_path + ": " + error + "\n";
    return EXIT_UNUSABLE;
  }
  const std::string windows = o.windows.empty() ? s.windows.front() : o.windows;
  if (std::find(s.windows.begin(), s.windows.end(), windows) == s.windows.end()) {
    *text = o.scenario_path + ": the scenario is not run in Windows " + windows + "\n";
    return EXIT_UNUSABLE;
  }
  const std::string program = started_program_name(s);
  if (windows != "nt" && program != "setupw32.exe" && program != "install.exe") {
    *text = o.scenario_path + ": a Windows version other than nt is for runs of setupw32.exe or install.exe\n";
    return EXIT_UNUSABLE;
  }
  if (!s.small_drive.empty() && variable(SMALL_DRIVE_VARIABLE).empty()) {
    *text = "scenario " + name + " skipped: it needs a small drive, which tests/e2e/small_drive.sh mounts (as root)\n";
    return EXIT_SKIPPED;
  }
  if (s.confined && variable(CONFINED_VARIABLE) != "1") {
    *text = "scenario " + name + " skipped: it needs file permissions that hold for root too, which "
            "tests/e2e/confined.sh sets up\n";
    return EXIT_SKIPPED;
  }
  if (s.x_input && variable(X_INPUT_VARIABLE) != "1") {
    *text = "scenario " + name + " skipped: its keys and clicks need an X server, which tests/e2e/x_input.sh starts\n";
    return EXIT_SKIPPED;
  }
  if (s.uses_packages() && GetFileAttributesA((o.bin_dir + "\\tpk.exe").c_str()) == INVALID_FILE_ATTRIBUTES) {
    *text = "scenario " + name + " skipped: it makes packages and the build has no tpk.exe\n";
    return EXIT_SKIPPED;
  }
  if (!o.disks_into.empty()) {
    TreeContext context{o.bin_dir, o.disks_into + "\\_work"};
    CreateDirectoryA(o.disks_into.c_str(), nullptr);
    CreateDirectoryA(context.work_dir.c_str(), nullptr);
    for (const FileSet& d : s.disks) {
      const std::string made = make_disk_files(o.disks_into + "\\disk" + std::to_string(d.disk), d, context);
      if (!made.empty()) {
        *text = o.scenario_path + ": " + made + "\n";
        return EXIT_UNUSABLE;
      }
    }
    remove_tree(context.work_dir);
    return EXIT_MATCHED;
  }
  ScenarioRun run(s, o, name, windows);
  const int code = run.run();
  *text = run.text;
  return code;
}

// A self-test scenario describes a run wrongly on purpose: the runner must report it, and its
// report must hold every text the scenario's "# fails with: TEXT" lines name.
int check_expected_failure(const Options& o, int code, const std::string& text) {
  std::string source;
  read_whole_file(dos_path(o.scenario_path), &source);
  std::vector<std::string> wanted;
  std::istringstream in(source);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 14, "# fails with: ") == 0) wanted.push_back(line.substr(14));
  }
  std::string missing;
  for (const std::string& w : wanted)
    if (text.find(w) == std::string::npos) missing += "  not in the report: " + w + "\n";
  if (code != EXIT_MATCHED && code != EXIT_SKIPPED && !wanted.empty() && missing.empty()) {
    std::printf("self-test %s: the runner reported the run as it should\n%s", o.scenario_path.c_str(), text.c_str());
    return EXIT_MATCHED;
  }
  std::printf("self-test %s: FAILED%s\n%s%s", o.scenario_path.c_str(),
              code == EXIT_MATCHED ? " (the run was taken as matching)" : "",
              wanted.empty() ? "  the scenario has no \"# fails with:\" lines\n" : missing.c_str(), text.c_str());
  return code == EXIT_SKIPPED ? EXIT_SKIPPED : EXIT_DIFFERS;
}

} // namespace

int main(int argc, char** argv) {
  // The runner's own connection to the desktop and display comes first: made while the program
  // under test makes its own, Wine's display set-up can deadlock the runner (seen as a runner
  // stuck in CreateDC below a LoadImage callback while the program waited in its first dialog).
  GetDesktopWindow();
  if (HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) DeleteDC(display);
  constexpr const char* USAGE =
      "usage: tarn_e2e [--bin DIR] [--windows nt|95|31] [--name NAME] [--expect-failure] [--disks-into DIR] SCENARIO\n";
  Options o;
  bool expect_failure = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bin") == 0 && i + 1 < argc) o.bin_dir = dos_path(argv[++i]);
    else if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc) o.windows = argv[++i];
    else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) o.name = argv[++i];
    else if (std::strcmp(argv[i], "--disks-into") == 0 && i + 1 < argc) o.disks_into = dos_path(argv[++i]);
    else if (std::strcmp(argv[i], "--expect-failure") == 0) expect_failure = true;
    else if (o.scenario_path.empty()) o.scenario_path = argv[i];
    else {
      std::fputs(USAGE, stderr);
      return EXIT_UNUSABLE;
    }
  }
  if (o.scenario_path.empty()) {
    std::fputs(USAGE, stderr);
    return EXIT_UNUSABLE;
  }
  if (o.bin_dir.empty()) o.bin_dir = own_folder();
  const std::string screenshots = variable("TARN_E2E_SCREENSHOTS");
  if (!screenshots.empty()) {
    o.screenshot_dir = dos_path(screenshots);
    CreateDirectoryA(o.screenshot_dir.c_str(), nullptr);
  }
  std::string text;
  const int code = run_scenario(o, &text);
  if (expect_failure) return check_expected_failure(o, code, text);
  std::fputs(text.c_str(), stdout);
  return code;
}
