// The install benchmark's baseline: the work of an installation without the installer. Each line of
// the plan, in order, is one step:
//   extract<TAB>PACKAGE<TAB>DIR   as `tpk extract PACKAGE DIR`: tpk's own command in this process, or
//                                 with --tpk, that program run for it (one program start a package,
//                                 as someone unpacking the disks by hand would run it)
//   copy<TAB>SOURCE<TAB>TARGET    a plain file copied with CopyFile (its time and attributes kept)
//   mkdir<TAB>DIR                 a directory made
// Then it prints "timing: baseline N ms (M ms before the first step)", the time from the creation of
// the process that did the steps to the end of the last one, and how much of it went by before its
// main began, so that Wine's start of a program counts as it does for the
// installer. That process is a second one of this program, created by this one with CreateProcess
// as the player creates setupw32.exe: a process Wine starts from Linux is created later in its
// start-up, and would count less of it.
//   tarn_bench_baseline [--tpk TPK.EXE] PLAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "command_line/commands.h"

namespace {

ULONGLONG ticks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

} // namespace

// Runs command_line and gives back its exit code, or 1 when it cannot be started.
int run_and_wait(std::string command_line) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "tarn_bench_baseline: cannot start %s\n", command_line.c_str());
    return 1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

int main(int argc, char** argv) {
  std::string tpk; // empty: tpk's command in this process
  bool steps_here = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--steps") == 0) {
    steps_here = true;
    ++arg;
  }
  if (arg + 1 < argc && std::strcmp(argv[arg], "--tpk") == 0) {
    tpk = argv[arg + 1];
    arg += 2;
  }
  if (arg + 1 != argc) {
    std::fputs("usage: tarn_bench_baseline [--tpk TPK.EXE] PLAN\n", stderr);
    return 2;
  }
  if (!steps_here) {
    // The steps run in a second process of this program, created as the player creates setupw32.exe.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = quoted(self) + " --steps";
    if (!tpk.empty()) line += " --tpk " + quoted(tpk);
    return run_and_wait(line + " " + quoted(argv[arg]));
  }
  argv += arg - 1;
  FILETIME entered;
  GetSystemTimeAsFileTime(&entered);
  std::FILE* plan = std::fopen(argv[1], "r");
  if (plan == nullptr) {
    std::fprintf(stderr, "tarn_bench_baseline: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<std::vector<std::string>> steps;
  char line[2048];
  while (std::fgets(line, sizeof line, plan) != nullptr) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) steps.push_back(fields_of(text));
  }
  std::fclose(plan);

  int line_number = 0;
  for (std::vector<std::string>& step : steps) {
    ++line_number;
    bool done = false;
    if (step.size() == 3 && step[0] == "extract" && !tpk.empty()) {
      done = run_and_wait(quoted(tpk) + " extract " + quoted(step[1]) + " " + quoted(step[2])) == 0;
    } else if (step.size() == 3 && step[0] == "extract") {
      static char program[] = "tpk", command[] = "extract";
      char* args[] = {program, command, &step[1][0], &step[2][0], nullptr};
      done = tpk_main(4, args) == 0;
    } else if (step.size() == 3 && step[0] == "copy") {
      done = CopyFileA(step[1].c_str(), step[2].c_str(), FALSE) != 0;
    } else if (step.size() == 2 && step[0] == "mkdir") {
      done = CreateDirectoryA(step[1].c_str(), nullptr) != 0;
    } else {
      std::fprintf(stderr, "tarn_bench_baseline: %s:%d: not a step\n", argv[1], line_number);
      return 2;
    }
    if (!done) {
      std::fprintf(stderr, "tarn_bench_baseline: %s:%d: %s %s failed\n", argv[1], line_number, step[0].c_str(),
                   step[1].c_str());
      return 1;
    }
  }

  FILETIME now, created, exited, kernel, user;
  GetSystemTimeAsFileTime(&now);
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 1;
  std::printf("timing: baseline %.1f ms (%.1f ms before the first step)\n",
              static_cast<double>(ticks(now) - ticks(created)) / 10000.0,
              static_cast<double>(ticks(entered) - ticks(created)) / 10000.0);
  return 0;
}
