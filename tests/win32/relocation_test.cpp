// The OS/2 relocation against a scratch config directory: more matching files than one table of
// names holds, some of them read-only (they cannot be deleted after their copy), a program, a
// help file without an ini file, and a subdirectory that matches the pattern.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "box_answerer.h"
#include "driver/startup.h"
#include "file_helpers.h"
#include "state/setup_state.h"
#include "test_folder.h"
#include "upgrade/relocation.h"

namespace {

TEST(Os2Relocation, EveryMatchingFileMovedInBatches) {
  TestFolder temp("relocation");
  ASSERT_TRUE(exists(temp.path())) << temp.path();
  const std::string config = temp.dir();
  std::set<std::string> dlls, read_only;
  for (int i = 0; i < 150; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.dll", i);
    ASSERT_TRUE(write_text(config + name, name));
    dlls.insert(name);
    // One in ten: at least five of them land in the first table of 100, whatever the order.
    if (i % 10 == 0) {
      SetFileAttributesA((config + name).c_str(), FILE_ATTRIBUTE_READONLY);
      read_only.insert(name);
    }
  }
  ASSERT_TRUE(write_text(config + "tw.exe", "program"));
  ASSERT_TRUE(write_text(config + "tarn.hlp", "help"));
  ASSERT_TRUE(CreateDirectoryA((config + "sub.exe").c_str(), nullptr));

  setup.instance_handle = GetModuleHandleA(nullptr);
  measure_display();
  snprintf(setup.config_dir, sizeof setup.config_dir, "%s", config.c_str());
  snprintf(setup.previous_editor_spec, sizeof setup.previous_editor_spec, "%s", ".");
  {
    BoxAnswerer answerer({IDOK});
    relocate_os2_installation();
    const auto boxes = answerer.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "IMPORTANT: Your Tarnwell for OS/2 executables have been moved.  You may need to update "
                             "your Tarnwell icons in program manager to " + config + "os2\\.");
  }

  std::set<std::string> moved = dlls;
  moved.insert("tw.exe");
  moved.insert("tarn.hlp");
  EXPECT_EQ(names_in(config + "os2\\"), moved);
  std::set<std::string> left = read_only;
  left.insert("os2");
  left.insert("sub.exe");
  EXPECT_EQ(names_in(config), left);
  EXPECT_EQ(read_text(config + "os2\\f123.dll"), "f123.dll");
  EXPECT_EQ(std::string(setup.previous_editor_spec), "." + config + "os2\\");

  ASSERT_NE(setup.progress_window, nullptr);
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(setup.progress_window)));
  EXPECT_FALSE(IsWindowVisible(static_cast<HWND>(setup.cancel_button)));
  DestroyWindow(static_cast<HWND>(setup.progress_window));
  setup.progress_window = nullptr;
}

} // namespace
