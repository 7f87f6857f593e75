// Runs one end-to-end scenario in the test prefix and says whether the run went as it describes.
//   tarn_e2e [--bin DIR] [--expect-failure] SCENARIO
// It makes the scenario's disks and folders, maps disk 1 to drive A:, sets the Windows version,
// starts the program with the window hook set, lets the scripted user play, and compares the
// transcript, the editor's log, the exit code and the folders with what the scenario expects.
// Everything it made is removed again before and after. Exit code 0 when the run matched, 1 when
// it did not, 2 for a scenario that cannot be run, 77 when a tool it needs is not built (skipped).
// With --expect-failure the scenario is a self-test of the harness: 0 when the run is reported as
// not matching, with every text of the scenario's "# fails with: TEXT" lines in the report.
#include <windows.h>
#include <tlhelp32.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "e2e_protocol.h"
#include "file_tree.h"
#include "line_diff.h"
#include "scenario.h"
#include "scripted_user.h"

namespace {

constexpr int EXIT_MATCHED = 0;
constexpr int EXIT_DIFFERS = 1;
constexpr int EXIT_UNUSABLE = 2;
constexpr int EXIT_SKIPPED = 77;

// The Linux folder of a small tmpfs that small_drive.sh has mounted for a "small drive" scenario.
constexpr const char* SMALL_DRIVE_VARIABLE = "TARN_E2E_SMALL_DRIVE";

// Where every scenario keeps its disks, logs and staged packages: C:\e2e\<scenario name>.
constexpr const char* WORK_ROOT = "C:\\e2e";
// The disks of the scenario that holds drive A: (one at a time, under the installer lock). Their
// path does not grow with the scenario's name: under Wine a program started from a drive whose
// link target is long enough came up with a thread that no window hook could be set on (error 6).
constexpr const char* DISKS_ROOT = "C:\\e2e\\_disks";

using UnixToDos = WCHAR*(CDECL*)(const char*);
using DosToUnix = char*(CDECL*)(const WCHAR*);

// GetProcAddress gives a generic function pointer; void (*)() converts to any other without a cast
// warning.
template <class Function> Function function_in(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Paths handed over by ctest are Linux paths; Wine knows their Windows names.
std::string dos_path(const std::string& path) {
  if (path.empty() || path[0] != '/') return path;
  const auto convert = function_in<UnixToDos>(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name");
  if (convert == nullptr) return path;
  WCHAR* wide = convert(path.c_str());
  if (wide == nullptr) return path;
  char narrow[MAX_PATH * 2];
  WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
  HeapFree(GetProcessHeap(), 0, wide);
  return narrow;
}

std::string unix_path(const std::string& path) {
  const auto convert = function_in<DosToUnix>(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
  if (convert == nullptr) return std::string();
  WCHAR wide[MAX_PATH * 2];
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 2);
  char* narrow = convert(wide);
  if (narrow == nullptr) return std::string();
  std::string out = narrow;
  HeapFree(GetProcessHeap(), 0, narrow);
  return out;
}

std::string variable(const char* name) {
  char buffer[2048];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool read_text_file(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

// Identity of a folder: Wine gives the Unix inode as the file index, so drive A: and the disk folder
// it is mapped to read the same.
bool file_index(const std::string& path, ULONGLONG* index) {
  const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  *index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return ok;
}

// Runs a Linux program (Wine starts Unix executables too). There is no handle to wait on: callers
// wait for its effect.
bool start_unix_program(const std::string& command) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  if (pi.hProcess) CloseHandle(pi.hProcess);
  if (pi.hThread) CloseHandle(pi.hThread);
  return true;
}

template <class Condition> bool wait_until(Condition done, DWORD limit_ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limit_ms) return false;
    Sleep(10);
  }
  return true;
}

// A drive of the prefix: the symbolic link dosdevices/<letter>:, pointed at a folder. Drive A: holds
// the disks; repointing it is a disk change the running program sees at once.
class MappedDrive {
public:
  explicit MappedDrive(char letter) : name_(std::string(1, letter) + ":") {}

  std::string map(const std::string& folder) {
    const std::string prefix = variable("WINEPREFIX");
    const std::string target = unix_path(folder);
    if (prefix.empty() || target.empty())
      return "cannot map drive " + upper() + " (no WINEPREFIX or no Unix path of " + folder + ")";
    if (!start_unix_program(dos_path("/bin/ln") + " -sfn \"" + target + "\" \"" + prefix + "/dosdevices/" + name_ + "\""))
      return "cannot start ln to map drive " + upper();
    ULONGLONG want = 0, got = 1;
    file_index(folder, &want);
    if (!wait_until([&] { return file_index(upper() + "\\", &got) && got == want; }, 10000))
      return "drive " + upper() + " does not show " + folder;
    return std::string();
  }

  void unmap() {
    const std::string prefix = variable("WINEPREFIX");
    if (prefix.empty()) return;
    if (start_unix_program(dos_path("/bin/rm") + " -f \"" + prefix + "/dosdevices/" + name_ + "\""))
      wait_until([this] { return GetFileAttributesA((upper() + "\\").c_str()) == INVALID_FILE_ATTRIBUTES; }, 10000);
  }

private:
  std::string upper() const { return std::string(1, static_cast<char>(std::toupper(name_[0]))) + ":"; }
  std::string name_; // "a:", as the link is named
};

// The Windows version Wine reports to a program, set per program name.
class VersionSetting {
public:
  void set(const std::set<std::string>& programs, const std::string& windows) {
    for (const std::string& p : programs) {
      HKEY key;
      const std::string path = "Software\\Wine\\AppDefaults\\" + p;
      if (windows == "nt") {
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
          RegDeleteValueA(key, "Version");
          RegCloseKey(key);
        }
        continue;
      }
      const std::string value = windows == "95" ? "win95" : "win31";
      if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
          ERROR_SUCCESS) {
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
      }
    }
  }
};

// The window hook that reports the progress window's events. It is set on the threads of the
// run's own processes only: a hook for the whole desktop is loaded into every program of the
// prefix, other tests' included, and made their exits wait on each other.
class WindowHook {
public:
  bool load() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string dll = self;
    dll = dll.substr(0, dll.find_last_of('\\') + 1) + "tarn_e2e_hook.dll";
    module_ = LoadLibraryA(dll.c_str());
    proc_ = module_ ? function_in<HOOKPROC>(module_, "tarn_e2e_window_hook") : nullptr;
    return proc_ != nullptr;
  }

  // True once the thread is hooked. A thread the window system refuses (error 6) is tried again
  // later.
  bool hook_thread(DWORD thread_id) {
    if (hooked_.count(thread_id)) return true;
    HHOOK h = SetWindowsHookExA(WH_CALLWNDPROC, proc_, module_, thread_id);
    if (h == nullptr) return false;
    hooked_.insert(thread_id);
    hooks_.push_back(h);
    return true;
  }

  // True when every thread of the process is hooked.
  bool hook_process(DWORD pid) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    THREADENTRY32 t = {};
    t.dwSize = sizeof t;
    bool all = true;
    for (BOOL more = Thread32First(snapshot, &t); more; more = Thread32Next(snapshot, &t))
      if (t.th32OwnerProcessID == pid && !hook_thread(t.th32ThreadID)) all = false;
    CloseHandle(snapshot);
    return all;
  }

  ~WindowHook() {
    for (HHOOK h : hooks_) UnhookWindowsHookEx(h);
  }

private:
  HMODULE module_ = nullptr;
  HOOKPROC proc_ = nullptr;
  std::set<DWORD> hooked_;
  std::vector<HHOOK> hooks_;
};

// The processes of the run: the program and whatever it starts, held together in a job.
class Run : public RunView {
public:
  Run(bool editors_keep_running, WindowHook* hook) : editors_keep_running_(editors_keep_running), hook_(hook) {
    job_ = CreateJobObjectA(nullptr, nullptr);
    port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT link = {};
    link.CompletionKey = job_;
    link.CompletionPort = port_;
    SetInformationJobObject(job_, JobObjectAssociateCompletionPortInformation, &link, sizeof link);
    // Should the runner itself die, nothing of the run outlives it.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }

  ~Run() override {
    stop_all();
    for (auto& p : live_) CloseHandle(p.second);
    if (program_.hProcess) CloseHandle(program_.hProcess);
    if (program_.hThread) CloseHandle(program_.hThread);
    CloseHandle(port_);
    CloseHandle(job_);
  }

  std::string start(const std::string& command_line, const std::string& directory) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::vector<char> line(command_line.begin(), command_line.end());
    line.push_back('\0');
    // Suspended until it is hooked and in the job, so that nothing it shows or starts escapes.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, directory.c_str(), &si,
                        &program_))
      return "cannot start " + command_line + " (error " + std::to_string(GetLastError()) + ")";
    if (!AssignProcessToJobObject(job_, program_.hProcess)) {
      TerminateProcess(program_.hProcess, 1);
      return "cannot put the program into a job (error " + std::to_string(GetLastError()) + ")";
    }
    const bool hooked = hook_->hook_thread(program_.dwThreadId);
    ResumeThread(program_.hThread);
    // Refused while suspended: hooked as soon as the running thread is accepted, long before it
    // can show a window of the installer's.
    for (int i = 0; !hooked && i < 5000 && !hook_->hook_thread(program_.dwThreadId); ++i) Sleep(1);
    return std::string();
  }

  bool owns_process(DWORD pid) override {
    if (!seen_.count(pid)) refresh();
    return seen_.count(pid) != 0;
  }

  bool program_ended() override { return WaitForSingleObject(program_.hProcess, 0) == WAIT_OBJECT_0; }

  bool ended() override {
    refresh();
    if (!done(program_.hProcess)) return false;
    for (auto& p : live_)
      if (!done(p.second)) return false;
    return true;
  }

  std::string still_running() override {
    refresh();
    std::string names;
    for (auto& p : live_)
      if (WaitForSingleObject(p.second, 0) != WAIT_OBJECT_0)
        names += (names.empty() ? "" : ", ") + image_name(p.second) + " (" + std::to_string(p.first) + ")";
    return names.empty() ? "nothing" : names;
  }

  std::string swap_disk(int disk) override {
    if (disk < 1 || disk > static_cast<int>(disks.size())) return "the scenario has no disk " + std::to_string(disk);
    return drive->map(disks[static_cast<std::size_t>(disk - 1)]);
  }

  DWORD exit_code() {
    DWORD code = 0;
    GetExitCodeProcess(program_.hProcess, &code);
    return code;
  }

  // Ends whatever of the run still runs, and waits until it is gone.
  void stop_all() {
    TerminateJobObject(job_, 1);
    wait_until([this] {
      refresh();
      for (auto& p : live_)
        if (WaitForSingleObject(p.second, 0) != WAIT_OBJECT_0) return false;
      return true;
    }, 10000);
  }

  std::vector<std::string> disks; // disk folders, disk 1 first
  MappedDrive* drive = nullptr;

private:
  void refresh() {
    DWORD message = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED data = nullptr;
    while (GetQueuedCompletionStatus(port_, &message, &key, &data, 0)) {
      const DWORD pid = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(data));
      if (message == JOB_OBJECT_MSG_NEW_PROCESS) {
        // A program the run starts later (setupw32.exe from the launcher) shows its progress window
        // only after the user has answered a dialog, and every answer comes after this refresh.
        if (!hook_->hook_process(pid)) unhooked_.insert(pid);
        seen_.insert(pid);
        if (HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) live_[pid] = h;
      } else if (message == JOB_OBJECT_MSG_EXIT_PROCESS || message == JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS) {
        const auto it = live_.find(pid);
        if (it != live_.end()) {
          CloseHandle(it->second);
          live_.erase(it);
        }
        unhooked_.erase(pid);
      }
    }
    // Threads the window system did not accept yet are tried again on every look.
    for (auto it = unhooked_.begin(); it != unhooked_.end();) it = hook_->hook_process(*it) ? unhooked_.erase(it) : std::next(it);
  }

  // Ended, or an editor asked to keep running that waits for input: by then it has written its log.
  bool done(HANDLE process) {
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return true;
    return editors_keep_running_ && lower(image_name(process)) == "tw.exe" && WaitForInputIdle(process, 0) == 0;
  }

  static std::string image_name(HANDLE process) {
    char path[MAX_PATH] = "";
    DWORD size = sizeof path;
    if (!QueryFullProcessImageNameA(process, 0, path, &size)) return std::string();
    const char* base = std::strrchr(path, '\\');
    return base ? base + 1 : path;
  }

  HANDLE job_ = nullptr;
  HANDLE port_ = nullptr;
  PROCESS_INFORMATION program_ = {};
  std::set<DWORD> seen_;
  std::set<DWORD> unhooked_; // processes with a thread the hook could not be set on yet
  std::map<DWORD, HANDLE> live_;
  bool editors_keep_running_;
  WindowHook* hook_;
};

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
};

class ScenarioRun {
public:
  ScenarioRun(const Scenario& s, const Options& o, const std::string& name) : s_(s), o_(o), name_(name) {
    work_ = std::string(WORK_ROOT) + "\\" + name;
    context_.bin_dir = o.bin_dir;
    context_.work_dir = work_;
    programs_ = {program_name(s.run)};
    if (!s.small_drive.empty()) small_drive_ = MappedDrive(s.small_drive[0]);
    if (s.shares_installer_resources()) programs_.insert("setupw32.exe");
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
      CreateDirectoryA(DISKS_ROOT, nullptr);
      disks_.push_back(std::string(DISKS_ROOT) + "\\" + std::to_string(d.disk));
      const std::string error = make_files(disks_.back(), d.files, context_);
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
    version_.set(programs_, s_.windows);
    return std::string();
  }

  void set_environment() {
    SetEnvironmentVariableA(E2E_EVENTS_VARIABLE, events_file().c_str());
    SetEnvironmentVariableA(TW_LOG_VARIABLE, editor_log().c_str());
    SetEnvironmentVariableA(TW_EXIT_CODE_VARIABLE, std::to_string(s_.editor_exit_code).c_str());
    SetEnvironmentVariableA(TW_HOLD_MS_VARIABLE, s_.editor_hold_ms >= 0 ? std::to_string(s_.editor_hold_ms).c_str() : nullptr);
    SetEnvironmentVariableA(TW_KEEP_RUNNING_VARIABLE, s_.editor_keeps_running ? "1" : nullptr);
    SetEnvironmentVariableA(TW_NO_MARKER_VARIABLE, s_.editor_makes_no_marker ? "1" : nullptr);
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
    run.drive = &drive_;
    *problem = run.start(command_line(), s_.directory.empty() ? work_ : s_.directory);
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
    if (read_text_file(editor_log(), &log)) {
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
  std::string work_;
  TreeContext context_;
  std::set<std::string> programs_;
  std::vector<std::string> disks_;
  MappedDrive drive_{'a'};
  MappedDrive small_drive_{'t'}; // replaced by the scenario's letter
  VersionSetting version_;
};

// Reads, checks and runs the scenario; *text receives the report.
int run_scenario(const Options& o, std::string* text) {
  const std::string path = dos_path(o.scenario_path);
  std::string source, error;
  if (!read_text_file(path, &source)) {
    *text = "cannot read the scenario " + o.scenario_path + "\n";
    return EXIT_UNUSABLE;
  }
  std::string name = path.substr(path.find_last_of("\\/") + 1);
  name = name.substr(0, name.find('.'));
  Scenario s;
  if (!parse_scenario(source, &s, &error)) {
    *text = o.scenario_path + ": " + error + "\n";
    return EXIT_UNUSABLE;
  }
  const std::string program = program_name(s.run);
  if (s.windows != "nt" && program != "setupw32.exe" && program != "install.exe") {
    *text = o.scenario_path + ": a Windows version other than nt is for runs of setupw32.exe or install.exe\n";
    return EXIT_UNUSABLE;
  }
  // ctest runs scenarios side by side; those that share drive A:, the version setting or the
  // installer's folders must have been given the lock that keeps them apart.
  if (s.shares_installer_resources() && variable("TARN_E2E_INSTALLER_LOCK") != "1") {
    *text = o.scenario_path + ": this scenario shares drive A:, the Windows version or the installer; register it "
            "with the lock (tests/e2e/CMakeLists.txt) or set TARN_E2E_INSTALLER_LOCK=1 when nothing else runs\n";
    return EXIT_UNUSABLE;
  }
  if (!s.small_drive.empty() && variable(SMALL_DRIVE_VARIABLE).empty()) {
    *text = "scenario " + name + " skipped: it needs a small drive, which tests/e2e/small_drive.sh mounts (as root)\n";
    return EXIT_SKIPPED;
  }
  if (s.uses_packages() && GetFileAttributesA((o.bin_dir + "\\tpk.exe").c_str()) == INVALID_FILE_ATTRIBUTES) {
    *text = "scenario " + name + " skipped: it makes packages and the build has no tpk.exe\n";
    return EXIT_SKIPPED;
  }
  ScenarioRun run(s, o, name);
  const int code = run.run();
  *text = run.text;
  return code;
}

// A self-test scenario describes a run wrongly on purpose: the runner must report it, and its
// report must hold every text the scenario's "# fails with: TEXT" lines name.
int check_expected_failure(const Options& o, int code, const std::string& text) {
  std::string source;
  read_text_file(dos_path(o.scenario_path), &source);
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
  constexpr const char* USAGE = "usage: tarn_e2e [--bin DIR] [--expect-failure] SCENARIO\n";
  Options o;
  bool expect_failure = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--bin") == 0 && i + 1 < argc) o.bin_dir = dos_path(argv[++i]);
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
  if (o.bin_dir.empty()) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    o.bin_dir = self;
    o.bin_dir.erase(o.bin_dir.find_last_of('\\'));
  }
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
