#include "platform.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/utime.h>
#include <windows.h>

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

std::FILE* create_new_file(const char* path) {
  const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) _close(fd);
  return f;
}

// rename() of the C library refuses an existing target; this replaces it in one step.
int replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}

int set_file_time(const char* path, std::int64_t write_time, std::int64_t access_time) {
  struct _utimbuf times;
  times.actime = static_cast<time_t>(access_time);
  times.modtime = static_cast<time_t>(write_time);
  return _utime(path, &times) == 0 ? 0 : 1;
}

namespace {

// One argument as the C runtime of the child splits its command line again.
std::string quote_argument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

} // namespace

int run_program(const std::vector<std::string>& args) {
  std::vector<std::string> quoted;
  for (const std::string& a : args) quoted.push_back(quote_argument(a));
  std::vector<const char*> argv;
  for (const std::string& q : quoted) argv.push_back(q.c_str());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  // The child's standard output is ours for the time it runs: point it at standard error.
  const int saved = _dup(1);
  _dup2(2, 1);
  const intptr_t code = _spawnvp(_P_WAIT, args[0].c_str(), argv.data());
  _dup2(saved, 1);
  _close(saved);
  return code < 0 ? -1 : static_cast<int>(code);
}

std::FILE* open_installer_text(const char* path, std::string& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return nullptr;
  bytes.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes += static_cast<char>(c);
  std::fclose(f);
  // The installer's own way of reading it: text mode of the same C library.
  return std::fopen(path, "r");
}

void set_environment_default(const char* name, const std::string& value) {
  if (GetEnvironmentVariableA(name, nullptr, 0) == 0) SetEnvironmentVariableA(name, value.c_str());
}

namespace {

std::string interrupt_path;
volatile LONG interrupt_armed = 0;
std::string spool_path; // remove_also_on_interrupt's
volatile LONG spool_armed = 0;

// Ctrl+C and Ctrl+Break run this on a thread of their own, the rest of the program stopped or
// not: removing there is safe, as nothing else frees the path meanwhile.
void remove_tree(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) RemoveDirectoryA(path.c_str());
    else DeleteFileA(path.c_str());
    return;
  }
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") remove_tree(path + "\\" + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

void on_interrupt(int signal_number) {
  if (InterlockedExchange(&spool_armed, 0) != 0) DeleteFileA(spool_path.c_str());
  if (InterlockedExchange(&interrupt_armed, 0) != 0) remove_tree(interrupt_path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void arm_interrupt_path(std::string& slot, volatile LONG& armed, const std::string& path) {
  static bool installed = false;
  InterlockedExchange(&armed, 0);
  slot = path;
  if (!path.empty()) InterlockedExchange(&armed, 1);
  if (!installed) {
    installed = true;
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    std::signal(SIGBREAK, on_interrupt);
  }
}

} // namespace

void remove_on_interrupt(const std::string& path) { arm_interrupt_path(interrupt_path, interrupt_armed, path); }

void remove_also_on_interrupt(const std::string& path) { arm_interrupt_path(spool_path, spool_armed, path); }

void set_binary_mode(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

void guard_member_links(const std::string&) {}

bool names_follow_windows() { return true; }
