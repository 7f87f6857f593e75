#include "run_control.h"

#include <tlhelp32.h>

#include <cctype>
#include <cstring>

#include "win32_files.h"

namespace {

using UnixToDos = WCHAR*(CDECL*)(const char*);
using DosToUnix = char*(CDECL*)(const WCHAR*);

// GetProcAddress gives a generic function pointer; void (*)() converts to any other without a cast
// warning.
template <class Function> Function function_in(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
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

// How often a drive is pointed at its folder again, and how long each try waits for the change.
constexpr int MAP_ATTEMPTS = 3;
constexpr DWORD MAP_WAIT_MS = 10000;

template <class Condition> bool wait_until(Condition done, DWORD limit_ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > limit_ms) return false;
    Sleep(10);
  }
  return true;
}

std::string image_name(HANDLE process) {
  char path[MAX_PATH] = "";
  DWORD size = sizeof path;
  if (!QueryFullProcessImageNameA(process, 0, path, &size)) return std::string();
  const char* base = std::strrchr(path, '\\');
  return base ? base + 1 : path;
}

} // namespace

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

void VersionSetting::set(const std::set<std::string>& programs, const std::string& windows) {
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

std::string MappedDrive::map(const std::string& folder) {
  const std::string prefix = variable("WINEPREFIX");
  const std::string target = unix_path(folder);
  if (prefix.empty() || target.empty())
    return "cannot map drive " + upper() + " (no WINEPREFIX or no Unix path of " + folder + ")";
  ULONGLONG want = 0, got = 0;
  if (!file_index(folder, &want)) return "cannot map drive " + upper() + " to " + folder + ": the folder cannot be opened";
  const std::string link = prefix + "/dosdevices/" + name_;
  // The link is replaced in one step (a new link renamed over the old), so that the drive never
  // goes missing in between. The program that does it is started through Wine and gives no handle
  // to wait on: what shows the change is the drive's root becoming the folder. A start that never
  // took effect (seen under load) is made again.
  const std::string command = dos_path("/bin/sh") + " -c \"ln -sfn '" + target + "' '" + link + ".new' && mv -fT '" +
                              link + ".new' '" + link + "'\"";
  bool shown = false;
  for (int attempt = 1; attempt <= MAP_ATTEMPTS && !shown; ++attempt) {
    if (!start_unix_program(command)) return "cannot start sh to map drive " + upper() + " to " + folder;
    shown = wait_until([&] { return file_index(upper() + "\\", &got) && got == want; }, MAP_WAIT_MS);
  }
  if (!shown)
    return "drive " + upper() + " does not show " + folder + " (" + target + ") after " + std::to_string(MAP_ATTEMPTS) +
           " tries of " + std::to_string(MAP_WAIT_MS / 1000) + " s each";
  return std::string();
}

void MappedDrive::unmap() {
  const std::string prefix = variable("WINEPREFIX");
  if (prefix.empty()) return;
  if (start_unix_program(dos_path("/bin/rm") + " -f \"" + prefix + "/dosdevices/" + name_ + "\""))
    wait_until([this] { return GetFileAttributesA((upper() + "\\").c_str()) == INVALID_FILE_ATTRIBUTES; }, 10000);
}

std::string MappedDrive::upper() const { return std::string(1, static_cast<char>(std::toupper(name_[0]))) + ":"; }

bool WindowHook::load() {
  module_ = LoadLibraryA((own_folder() + "\\tarn_e2e_hook.dll").c_str());
  proc_ = module_ ? function_in<HOOKPROC>(module_, "tarn_e2e_window_hook") : nullptr;
  return proc_ != nullptr;
}

bool WindowHook::hook_thread(DWORD thread_id) {
  if (proc_ == nullptr) return true;
  if (hooked_.count(thread_id)) return true;
  HHOOK h = SetWindowsHookExA(WH_CALLWNDPROC, proc_, module_, thread_id);
  if (h == nullptr) return false;
  hooked_.insert(thread_id);
  hooks_.push_back(h);
  return true;
}

bool WindowHook::hook_process(DWORD pid) {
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

WindowHook::~WindowHook() {
  for (HHOOK h : hooks_) UnhookWindowsHookEx(h);
}

Run::Run(bool editors_keep_running, WindowHook* hook) : editors_keep_running_(editors_keep_running), hook_(hook) {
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

Run::~Run() {
  stop_all();
  for (auto& p : live_) CloseHandle(p.second);
  if (program_.hProcess) CloseHandle(program_.hProcess);
  if (program_.hThread) CloseHandle(program_.hThread);
  CloseHandle(port_);
  CloseHandle(job_);
}

std::string Run::start(const std::string& command_line, const std::string& directory, const std::string& program) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  // Wine puts the program path of a command line it had to search in quotes; named apart, the
  // program gets its command line as written, as on Windows.
  const char* file = program.empty() ? nullptr : program.c_str();
  // Suspended until it is hooked and in the job, so that nothing it shows or starts escapes.
  if (!CreateProcessA(file, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, directory.c_str(), &si,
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

bool Run::owns_process(DWORD pid) {
  if (!seen_.count(pid)) refresh();
  return seen_.count(pid) != 0;
}

bool Run::program_ended() { return WaitForSingleObject(program_.hProcess, 0) == WAIT_OBJECT_0; }

bool Run::ended() {
  refresh();
  if (!done(program_.hProcess)) return false;
  for (auto& p : live_)
    if (!done(p.second)) return false;
  return true;
}

std::string Run::still_running() {
  refresh();
  std::string names;
  for (auto& p : live_)
    if (WaitForSingleObject(p.second, 0) != WAIT_OBJECT_0)
      names += (names.empty() ? "" : ", ") + image_name(p.second) + " (" + std::to_string(p.first) + ")";
  return names.empty() ? "nothing" : names;
}

std::string Run::swap_disk(int disk, int copy) {
  if (disk < 1 || disk > static_cast<int>(disks.size())) return "the scenario has no disk " + std::to_string(disk);
  if (copy == 1) return drive->map(disks[static_cast<std::size_t>(disk - 1)]);
  const auto found = disk_copies.find({disk, copy});
  if (found == disk_copies.end())
    return "the scenario has no copy " + std::to_string(copy) + " of disk " + std::to_string(disk);
  return drive->map(found->second);
}

std::string Run::kill_program() {
  if (!TerminateProcess(program_.hProcess, KILLED_EXIT_CODE))
    return "cannot end the program (error " + std::to_string(GetLastError()) + ")";
  if (WaitForSingleObject(program_.hProcess, 10000) != WAIT_OBJECT_0) return "the program did not end when killed";
  return std::string();
}

ULONGLONG Run::created() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(program_.hProcess, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

DWORD Run::exit_code() {
  DWORD code = 0;
  GetExitCodeProcess(program_.hProcess, &code);
  return code;
}

void Run::stop_all() {
  TerminateJobObject(job_, 1);
  wait_until([this] {
    refresh();
    for (auto& p : live_)
      if (WaitForSingleObject(p.second, 0) != WAIT_OBJECT_0) return false;
    return true;
  }, 10000);
}

void Run::refresh() {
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
      if (HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid))
        live_[pid] = h;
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

bool Run::done(HANDLE process) {
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return true;
  return editors_keep_running_ && lower(image_name(process)) == "tw.exe" && WaitForInputIdle(process, 0) == 0;
}
