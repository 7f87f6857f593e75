#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "current_directory.h"
#include "driver/startup.h"
#include "process_helpers.h"
#include "state/setup_state.h"
#include "test_folder.h"

namespace {

// Starts the probe as a child and returns its exit code: 1 when it saw RADADIRADE.
long run_env_probe() { return run_program("\"" + own_directory() + "env_probe.exe\""); }

// The start-up's first steps for a command line, split as the installer splits it, and the
// program's real path as the system would give it.
void begin_with(const std::string& line, const std::string& module_path) {
  std::int32_t count = 0;
  char** vector = nullptr;
  ASSERT_EQ(build_argument_vector(line.c_str(), &count, &vector), 0) << line;
  begin_install(count, vector, module_path.c_str());
  if (count > 0) std::free(vector[0]);
  std::free(vector);
}

// Start-up moves the process: each test puts it back, before its folder goes.
class BeginInstall : public ::testing::Test {
protected:
  TestFolder temp_{"startup"};
  KeepCurrentDirectory keep_;
};

TEST_F(BeginInstall, ChildrenNoLongerSeeRadadirade) {
  // ctest also hands the variable in from the Linux side; make sure it is there either way.
  SetEnvironmentVariableA("RADADIRADE", "1");
  ASSERT_EQ(run_env_probe(), 1) << "the probe must see the variable before start-up";
  begin_with("setupw32.exe", "");
  EXPECT_EQ(run_env_probe(), 0);
}

// The Windows version Wine reports to platform_probe.exe, set in the test prefix for that name
// only while the object lives; a null name is the prefix's own default.
class ProbeVersion {
public:
  explicit ProbeVersion(const char* windows) {
    RegDeleteKeyA(HKEY_CURRENT_USER, KEY); // whatever an interrupted run left
    if (windows == nullptr) return;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) return;
    set_ = RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(windows),
                          static_cast<DWORD>(std::strlen(windows) + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
  ~ProbeVersion() { RegDeleteKeyA(HKEY_CURRENT_USER, KEY); }
  ProbeVersion(const ProbeVersion&) = delete;
  ProbeVersion& operator=(const ProbeVersion&) = delete;
  bool set() const { return set_; }

private:
  static constexpr const char* KEY = "Software\\Wine\\AppDefaults\\platform_probe.exe";
  bool set_ = true;
};

// The start-up's flags in a process of each Windows version: Win32s is the family bit with a major
// version below 4, Windows 95 the family bit with 4; the NT family has no family bit.
TEST(PlatformFlags, FollowTheVersionTheProcessRunsOn) {
  struct Case { const char* windows; unsigned long version; unsigned win32s, windows4; };
  const Case cases[] = {
      {"win31", 0x80000A03ul, 1, 0}, // 3.10 with Win32s
      {"win95", 0xC0000004ul, 0, 1}, // 4.0
      {"win98", 0xC0000A04ul, 0, 1}, // 4.10
      {"winxp", 0x0A280105ul, 0, 0}, // 5.1, build 2600
      {nullptr, 0x1DB10106ul, 0, 0}, // the prefix's default: 6.1, build 7601
      {"win10", 0x23F00206ul, 0, 0}, // 6.2, build 9200, as a program without a manifest sees it
  };
  TestFolder temp("platform");
  const std::string out = temp.dir() + "flags.txt";
  for (const Case& c : cases) {
    const char* what = c.windows != nullptr ? c.windows : "default";
    DeleteFileA(out.c_str());
    ProbeVersion version(c.windows);
    ASSERT_TRUE(version.set()) << what;
    ASSERT_EQ(run_program("\"" + own_directory() + "platform_probe.exe\" \"" + out + "\""), 0) << what;
    unsigned long reported = 0;
    unsigned win32s = 9, windows4 = 9;
    std::FILE* f = std::fopen(out.c_str(), "r");
    ASSERT_NE(f, nullptr) << what;
    const int fields = std::fscanf(f, "%lx %u %u", &reported, &win32s, &windows4);
    std::fclose(f);
    ASSERT_EQ(fields, 3) << what;
    EXPECT_EQ(reported, c.version) << what << ": Wine reported another version than the case is about";
    EXPECT_EQ(win32s, c.win32s) << what;
    EXPECT_EQ(windows4, c.windows4) << what;
  }
}

// The program's directory, also one whose path holds a blank, whether the command line quotes it
// or gives it as typed; the real path decides only where the command line shows the path in part.
TEST_F(BeginInstall, ProgramDirectoryBecomesCurrent) {
  const std::string blank = temp_.dir() + "tarn disks";
  ASSERT_TRUE(CreateDirectoryA(blank.c_str(), nullptr)) << blank;
  const std::string program = blank + "\\setupw32.exe";
  struct Case { std::string line, module, want; const char* what; };
  const Case cases[] = {
      {temp_.dir() + "setupw32.exe", temp_.dir() + "setupw32.exe", temp_.path(), "a path without a blank"},
      {temp_.dir() + "setupw32.exe", "", temp_.path(), "real path unknown"},
      {program + " one", program, blank, "unquoted, with a blank"},
      {"\"" + program + "\" one", program, blank, "quoted, with a blank"},
      {"\"" + program + "\"", "", blank, "quoted, real path unknown"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SetCurrentDirectoryA(keep_.start().c_str()));
    begin_with(c.line, c.module);
    EXPECT_EQ(current_dir(), c.want) << c.what << ": " << c.line;
  }
}

// Where the program's directory is unknown or missing, the run goes on where it was started.
TEST_F(BeginInstall, UnknownOrMissingDirectoryStaysPut) {
  const std::string before = current_dir();
  const std::string module = temp_.dir() + "setupw32.exe";
  struct Case { std::string line, module; const char* what; };
  const Case cases[] = {
      {"setupw32.exe", module, "a bare name, found wherever"},
      {"C:\\no\\such\\dir\\setupw32.exe", "C:\\no\\such\\dir\\setupw32.exe", "a missing directory"},
      {"\"\" " + module, module, "an empty quoted word first: no word"},
      {"", module, "an empty command line"},
  };
  for (const Case& c : cases) {
    begin_with(c.line, c.module);
    EXPECT_EQ(current_dir(), before) << c.what << ": " << c.line;
  }
}

TEST(MeasureDisplay, MatchesTheScreen) {
  measure_display();
  std::int32_t w = 0, h = 0;
  get_screen_size(&w, &h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_EQ(w, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(h, GetSystemMetrics(SM_CYSCREEN));
}

// The process's error mode, read without changing it.
UINT error_mode() {
  const UINT mode = SetErrorMode(0);
  SetErrorMode(mode);
  return mode;
}

// Wine never shows the system's box for a drive without a disk, so what the run asks of the system
// is what can be seen: the flag only unattended, the bits the process had kept, and all of it given
// back for the editor.
TEST(RunErrorMode, OnlyAnUnattendedRunFailsADriveWithoutADiskInsteadOfAsking) {
  const UINT before = error_mode();
  struct Case {
    UINT started;
    std::uint8_t unattended;
    UINT during;
  } cases[] = {
      {0, 0, 0},
      {0, 1, SEM_FAILCRITICALERRORS},
      {SEM_NOGPFAULTERRORBOX, 0, SEM_NOGPFAULTERRORBOX},
      {SEM_NOGPFAULTERRORBOX, 1, SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS},
  };
  for (const Case& c : cases) {
    SetErrorMode(c.started);
    set_run_error_mode(c.unattended);
    EXPECT_EQ(error_mode(), c.during) << "started " << c.started << ", unattended " << int(c.unattended);
    restore_error_mode();
    EXPECT_EQ(error_mode(), c.started) << "given back, started " << c.started;
  }
  SetErrorMode(before);
}

} // namespace
