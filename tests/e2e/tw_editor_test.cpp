// The stand-in editor's behaviours that no scenario shows directly: holding its own program file
// against writers, and running on until it is told to stop. Scenarios rely on both for the
// installer's retries on a busy tw.exe and for the editor the installer leaves running.
#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include "e2e_protocol.h"

namespace {

std::string bin_dir() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string dir = self;
  return dir.substr(0, dir.find_last_of('\\'));
}

// A copy of tw.exe in a folder of its own, started with the given variables set.
class StandInEditor : public ::testing::Test {
protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    dir_ = std::string(temp) + "tw-editor-test-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir_.c_str(), nullptr);
    program_ = dir_ + "\\tw.exe";
    ASSERT_TRUE(CopyFileA((bin_dir() + "\\tw.exe").c_str(), program_.c_str(), FALSE));
  }
  void TearDown() override {
    if (process_.hProcess) {
      TerminateProcess(process_.hProcess, 0);
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    DeleteFileA(program_.c_str());
    DeleteFileA((dir_ + "\\log.txt").c_str());
    RemoveDirectoryA(dir_.c_str());
  }

  void start(const char* variable, const char* value) {
    SetEnvironmentVariableA(variable, value);
    SetEnvironmentVariableA(TW_LOG_VARIABLE, (dir_ + "\\log.txt").c_str());
    SetEnvironmentVariableA(TW_EXIT_CODE_VARIABLE, "5");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string line = program_;
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, &process_));
    SetEnvironmentVariableA(variable, nullptr);
    // Idle means it has set itself up and waits in its message loop, as a starter sees it.
    ASSERT_EQ(WaitForInputIdle(process_.hProcess, 20000), 0u);
  }

  std::string dir_, program_;
  PROCESS_INFORMATION process_ = {};
};

TEST_F(StandInEditor, HoldsItsProgramFileAgainstWriters) {
  ASSERT_NO_FATAL_FAILURE(start(TW_HOLD_MS_VARIABLE, "600000"));
  const HANDLE h = CreateFileA(program_.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

TEST_F(StandInEditor, KeepsRunningUntilToldToQuitThenEndsWithItsCode) {
  ASSERT_NO_FATAL_FAILURE(start(TW_KEEP_RUNNING_VARIABLE, "1"));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process_.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  ASSERT_TRUE(PostThreadMessageA(process_.dwThreadId, WM_QUIT, 0, 0));
  ASSERT_EQ(WaitForSingleObject(process_.hProcess, 20000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(process_.hProcess, &code));
  EXPECT_EQ(code, 5u);
}

} // namespace
