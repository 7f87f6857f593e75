// The test program's own place and the programs it starts: the helper programs that lie beside it,
// their exit codes, and the environment they inherit.
#pragma once

#include <string>
#include <windows.h>

#include "win32_files.h"

// The folder of the running test program, with a trailing backslash: its helper programs lie there.
inline std::string own_directory() { return own_folder() + "\\"; }

// Runs a command line and returns the program's exit code, or -1 when it cannot start or does not
// end within a minute.
inline long run_program(std::string command) {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  DWORD code = 0;
  const bool ended = WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0 && GetExitCodeProcess(pi.hProcess, &code);
  if (!ended) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ended ? static_cast<long>(code) : -1;
}

// The variable's value, "<unset>" when it is not set (or longer than 1023 characters).
inline std::string env_value(const char* name) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n == 0 || n >= sizeof buffer ? std::string("<unset>") : std::string(buffer);
}
