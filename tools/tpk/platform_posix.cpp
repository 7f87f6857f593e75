#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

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
