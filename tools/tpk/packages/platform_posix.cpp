#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "extractor/file_calls.h"

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

std::FILE* create_new_file(const char* path) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return f;
}

int replace_file(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : 1; }

int set_file_time(const char* path, std::int64_t write_time, std::int64_t access_time) {
  struct utimbuf times;
  times.actime = static_cast<time_t>(access_time);
  times.modtime = static_cast<time_t>(write_time);
  return utime(path, &times) == 0 ? 0 : 1;
}

int run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // No questions: mtools asks on a terminal what to do about a name clash, and an answer
    // there could leave an image without a file the manifest lists.
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, STDIN_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFEXITED(status)) return -1;
  // The shell's convention for a program that could not be run.
  return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

std::FILE* open_installer_text(const char* path, std::string& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return nullptr;
  bytes.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes += static_cast<char>(c);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    errno = EIO;
    return nullptr;
  }
  const std::size_t end = bytes.find('\x1A');
  const std::size_t length = end == std::string::npos ? bytes.size() : end;
  // A stream over no bytes at all is not to be had from every C library.
  if (length == 0) return std::fopen("/dev/null", "rb");
  return fmemopen(&bytes[0], length, "rb");
}

void set_environment_default(const char* name, const std::string& value) { setenv(name, value.c_str(), 0); }

namespace {

// The signals that end tpk with its partial output removed. SIGXFSZ is among them: it ends the
// process as the others do, and would leave a cut member or a partial package.
constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// The path to remove, set outside the handler with the signals blocked so that the handler never
// reads half of it.
char interrupt_path[4096];
volatile sig_atomic_t interrupt_armed = 0;
// remove_also_on_interrupt's: a plain file, so no tree walk needs its buffer.
char spool_path[4096];
volatile sig_atomic_t spool_armed = 0;

// Removes path and, for a folder, everything below it, by calls that are safe in a signal handler
// (no allocation, no stdio): the handler may have interrupted either.
void remove_tree(char* path, std::size_t length, int depth) {
  struct stat st;
  if (lstat(path, &st) != 0) return;
  if (!S_ISDIR(st.st_mode) || depth > 16) {
    unlink(path);
    return;
  }
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (dir >= 0) {
    alignas(8) char buffer[4096];
    // A second pass finds what a file system may skip while entries go; one that removes nothing
    // ends the loop.
    for (int pass = 0; pass < 4; ++pass) {
      bool removed = false;
      lseek(dir, 0, SEEK_SET);
      long got;
      while ((got = syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < got;) {
          const struct linux_dirent64 {
            ino64_t d_ino;
            off64_t d_off;
            unsigned short d_reclen;
            unsigned char d_type;
            char d_name[1];
          }* entry = reinterpret_cast<const linux_dirent64*>(buffer + at);
          at += entry->d_reclen;
          const char* name = entry->d_name;
          if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
          const std::size_t n = std::strlen(name);
          if (length + 1 + n + 1 > sizeof interrupt_path) continue;
          path[length] = '/';
          std::memcpy(path + length + 1, name, n + 1);
          remove_tree(path, length + 1 + n, depth + 1);
          path[length] = '\0';
          removed = true;
        }
      }
      if (!removed) break;
    }
    close(dir);
  }
  rmdir(path);
}

void on_interrupt(int signal_number) {
  if (spool_armed) {
    spool_armed = 0;
    unlink(spool_path);
  }
  if (interrupt_armed) {
    interrupt_armed = 0;
    remove_tree(interrupt_path, std::strlen(interrupt_path), 0);
  }
  // Blocked while the handler runs: delivered, with the default action, as the handler returns.
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Sets one of the paths with the signals blocked, the handlers installed first.
void arm_interrupt_path(char* buffer, std::size_t size, volatile sig_atomic_t& armed, const std::string& path) {
  static bool installed = false;
  sigset_t block, saved;
  sigemptyset(&block);
  for (int s : INTERRUPT_SIGNALS) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &saved);
  if (!installed) {
    installed = true;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (int s : INTERRUPT_SIGNALS) sigaddset(&action.sa_mask, s);
    for (int s : INTERRUPT_SIGNALS) {
      // A signal ignored when tpk started (nohup, a background job) stays ignored.
      struct sigaction old {};
      sigaction(s, nullptr, &old);
      if (old.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
    }
  }
  armed = 0;
  if (!path.empty() && path.size() < size) {
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    armed = 1;
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

} // namespace

void remove_on_interrupt(const std::string& path) {
  arm_interrupt_path(interrupt_path, sizeof interrupt_path, interrupt_armed, path);
}

void remove_also_on_interrupt(const std::string& path) {
  arm_interrupt_path(spool_path, sizeof spool_path, spool_armed, path);
}

void set_binary_mode(std::FILE*) {}

void guard_member_links(const std::string& destination) { guard_links_below(destination.c_str()); }

bool names_follow_windows() { return false; }
