// The stand-in editor's behaviours that no scenario shows directly: holding its own program file
// against writers, running on until it is told to stop, crashing when started for the
// configuration transfer, and making its marker before it is idle. Scenarios rely on them for the
// installer's retries on a busy tw.exe, for the editor the installer leaves running, for an earlier
// editor that dies during the transfer, and for one that is done by the time WinExec returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <windows.h>

#include "e2e_protocol.h"
#include "test_folder.h"
#include "win32_files.h"

namespace {

// A copy of tw.exe in a folder of its own, started with the given variables set.
class StandInEditor : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::is_directory(folder_.path())) << folder_.path();
    dir_ = folder_.path();
    program_ = dir_ + "\\tw.exe";
    ASSERT_TRUE(CopyFileA((own_folder() + "\\tw.exe").c_str(), program_.c_str(), FALSE));
  }
  // The editor goes first: the folder cannot go while its program runs.
  void TearDown() override {
    if (process_.hProcess) {
      TerminateProcess(process_.hProcess, 0);
      WaitForSingleObject(process_.hProcess, 10000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
  }

  // A started editor that is to end by itself is not waited for to become idle: it may be gone by then.
  void start(const char* variable, const char* value, const std::string& arguments = std::string(),
             bool runs_on = true) {
    SetEnvironmentVariableA(variable, value);
    SetEnvironmentVariableA(TW_LOG_VARIABLE, (dir_ + "\\log.txt").c_str());
    SetEnvironmentVariableA(TW_EXIT_CODE_VARIABLE, "5");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    std::string line = program_ + arguments;
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, &process_));
    SetEnvironmentVariableA(variable, nullptr);
    // Idle means it has set itself up and waits in its message loop, as a starter sees it.
    if (runs_on) {
      ASSERT_EQ(WaitForInputIdle(process_.hProcess, 20000), 0u);
    }
  }

  TestFolder folder_{"tw-editor"};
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

std::string file_text(const std::string& path) {
  std::string text;
  read_whole_file(path, &text);
  return text;
}

// The installer sees the crash only through the exit code, so that is what must be a crash's.
TEST_F(StandInEditor, CrashesInTheTransferWithAnAccessViolationBeforeMakingTheMarker) {
  ASSERT_NO_FATAL_FAILURE(start(TW_CRASH_VARIABLE, "1", " +new -p install-update " + dir_ + "\\", false));
  ASSERT_EQ(WaitForSingleObject(process_.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process_.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_EQ(GetFileAttributesA((dir_ + "\\semaphor").c_str()), INVALID_FILE_ATTRIBUTES);
  const std::string log = file_text(dir_ + "\\log.txt");
  EXPECT_NE(log.find("command line: " + program_ + " +new -p install-update "), std::string::npos) << log;
  EXPECT_NE(log.find("\ncrashes by an access violation\n"), std::string::npos) << log;
}

// Asked to, it has made the marker by the time a starter sees it idle, and only then.
TEST_F(StandInEditor, MakesTheMarkerBeforeItIsIdleWhenAsked) {
  SetEnvironmentVariableA(TW_KEEP_RUNNING_VARIABLE, "1");
  ASSERT_NO_FATAL_FAILURE(start(TW_MARKER_FIRST_VARIABLE, "1", " +new -p install-update " + dir_ + "\\"));
  SetEnvironmentVariableA(TW_KEEP_RUNNING_VARIABLE, nullptr);
  EXPECT_NE(GetFileAttributesA((dir_ + "\\semaphor").c_str()), INVALID_FILE_ATTRIBUTES);
  const std::string log = file_text(dir_ + "\\log.txt");
  EXPECT_NE(log.find("command line: " + program_ + " +new -p install-update "), std::string::npos) << log;
}

// Started for anything but the transfer (the new editor at the end), it runs as always.
TEST_F(StandInEditor, CrashesOnlyWhenStartedForTheTransfer) {
  ASSERT_NO_FATAL_FAILURE(start(TW_CRASH_VARIABLE, "1", " +new -xc:\\tarn\\tarn.sta", false));
  ASSERT_EQ(WaitForSingleObject(process_.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(process_.hProcess, &code));
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(file_text(dir_ + "\\log.txt").find("crashes"), std::string::npos);
}

} // namespace
