#include <gtest/gtest.h>

#include <string>

#include "current_directory.h"
#include "driver/startup.h"
#include "process_helpers.h"
#include "state/setup_state.h"
#include "test_folder.h"

namespace {

// Starts the probe as a child and returns its exit code: 1 when it saw RADADIRADE.
long run_env_probe() { return run_program("\"" + own_directory() + "env_probe.exe\""); }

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
  char path[] = "setupw32.exe";
  begin_install(path);
  EXPECT_EQ(run_env_probe(), 0);
}

TEST_F(BeginInstall, FlagsFollowTheRunningVersion) {
  char path[] = "setupw32.exe";
  begin_install(path);
  std::uint8_t win32s = 9, windows4 = 9;
  derive_platform_flags(static_cast<std::uint32_t>(GetVersion()), &win32s, &windows4);
  EXPECT_EQ(setup.on_win32s, win32s);
  EXPECT_EQ(setup.on_windows4, windows4);
}

TEST_F(BeginInstall, ProgramDirectoryBecomesCurrent) {
  std::string program = temp_.dir() + "setupw32.exe";
  begin_install(&program[0]);
  EXPECT_STREQ(current_dir().c_str(), temp_.path().c_str());
}

TEST_F(BeginInstall, BareNameOrMissingDirectoryStaysPut) {
  const std::string before = current_dir();
  char bare[] = "setupw32.exe";
  begin_install(bare);
  EXPECT_EQ(current_dir(), before);
  char missing[] = "C:\\no\\such\\dir\\setupw32.exe";
  begin_install(missing);
  EXPECT_EQ(current_dir(), before);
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

} // namespace
