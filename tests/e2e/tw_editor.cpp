// The stand-in for the editor tw.exe that the installer starts: it records how it was started and
// behaves as a scenario asks, through the variables of e2e_protocol.h.
//   - appends three lines to the log named by TARN_TW_LOG: its command line, its current directory,
//     and whether RADADIRADE is set;
//   - started as "tw.exe +new -p install-update DIR" (the configuration transfer), creates the
//     directory DIR + "semaphor", the sign of completion the installer waits for (unless
//     TARN_TW_NO_MARKER is 1); with TARN_TW_CRASH_IN_TRANSFER 1 it logs a fourth line and crashes
//     instead, by an access violation, before it has made the marker; with TARN_TW_MARKER_FIRST 1
//     it logs and makes the marker before it first takes part in the message loop;
//   - then keeps its own program file open for TARN_TW_HOLD_MS milliseconds (others cannot write it),
//     runs until it is stopped when TARN_TW_KEEP_RUNNING is 1, and ends with TARN_TW_EXIT_CODE.
// It takes part in the message loop from the start, so that a starter waiting for it to become idle
// (WinExec) goes on at once; unless it is to make its marker first, when that starter goes on only
// once the marker is there.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "e2e_protocol.h"

namespace {

std::string variable(const char* name) {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

void append_log(const std::string& text) {
  const std::string path = variable(TW_LOG_VARIABLE);
  if (path.empty()) return;
  const HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

// Handles whatever is queued; returns false once WM_QUIT arrives.
bool pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return true;
}

// Pumps messages for ms milliseconds, or until WM_QUIT.
void pump_for(DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    if (spent >= ms || !pump()) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - spent, QS_ALLINPUT);
  }
}

// The transfer's macro directory when the words after the program are "+new -p install-update DIR".
std::string transfer_directory() {
  if (__argc == 5 && std::strcmp(__argv[1], "+new") == 0 && std::strcmp(__argv[2], "-p") == 0 &&
      std::strcmp(__argv[3], "install-update") == 0)
    return __argv[4];
  return std::string();
}

// No debugger is to be started for the crash: the process ends at once with the exception's code, as
// a crash ends a program where no debugger is registered.
LONG WINAPI end_with_exception(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

[[noreturn]] void crash() {
  SetUnhandledExceptionFilter(end_with_exception);
  // Read back through a volatile, the address is none the compiler can see to be null.
  volatile std::uintptr_t nowhere = 0;
  *reinterpret_cast<volatile int*>(nowhere) = 1;
  TerminateProcess(GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION); // not reached
  for (;;) {
  }
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string dir = transfer_directory();
  const bool marker_first = !dir.empty() && variable(TW_MARKER_FIRST_VARIABLE) == "1";
  if (!marker_first) pump(); // creates the message queue: from here on the editor counts as idle

  char cwd[MAX_PATH] = "";
  GetCurrentDirectoryA(sizeof cwd, cwd);
  char probe[2];
  SetLastError(0); // an empty value reads as 0 characters without an error
  const bool radadirade = GetEnvironmentVariableA("RADADIRADE", probe, sizeof probe) != 0 ||
                          GetLastError() != ERROR_ENVVAR_NOT_FOUND;
  append_log(std::string("command line: ") + GetCommandLineA() + "\ncurrent directory: " + cwd +
             "\nRADADIRADE: " + (radadirade ? "set" : "not set") + "\n");

  if (!dir.empty() && variable(TW_CRASH_VARIABLE) == "1") {
    append_log("crashes by an access violation\n");
    crash();
  }
  if (!dir.empty() && variable(TW_NO_MARKER_VARIABLE) != "1") CreateDirectoryA((dir + "semaphor").c_str(), nullptr);
  if (marker_first) pump();

  const std::string hold = variable(TW_HOLD_MS_VARIABLE);
  if (!hold.empty()) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    // Read sharing only: whoever wants to replace the program now gets a sharing violation.
    const HANDLE h = CreateFileA(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    pump_for(static_cast<DWORD>(std::strtoul(hold.c_str(), nullptr, 10)));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }

  if (variable(TW_KEEP_RUNNING_VARIABLE) == "1") {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  }
  return std::atoi(variable(TW_EXIT_CODE_VARIABLE).c_str());
}
