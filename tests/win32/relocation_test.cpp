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

// Writes config + NAME for each name from format and 0 <= i < count (its own name as its text),
// read-only where read_only(i) says so; adds the names to all and the read-only ones to kept.
template <typename ReadOnly>
void write_files(const std::string& config, const char* format, int count, ReadOnly read_only,
                 std::set<std::string>* all, std::set<std::string>* kept) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, format, i);
    ASSERT_TRUE(write_text(config + name, name));
    all->insert(name);
    if (read_only(i)) {
      ASSERT_TRUE(SetFileAttributesA((config + name).c_str(), FILE_ATTRIBUTE_READONLY));
      kept->insert(name);
    }
  }
}

// Runs the relocation of config as the detection would, answers its closing box, and checks the
// box, the progress window with its Cancel button hidden and the previous editor's directory the new editor is given.
void relocate(const std::string& config) {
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
  EXPECT_EQ(std::string(setup.previous_editor_spec), "." + config + "os2\\");
  ASSERT_NE(setup.progress_window, nullptr);
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(setup.progress_window)));
  EXPECT_FALSE(IsWindowVisible(static_cast<HWND>(setup.cancel_button)));
  DestroyWindow(static_cast<HWND>(setup.progress_window));
  setup.progress_window = nullptr;
}

TEST(Os2Relocation, EveryMatchingFileMovedInBatches) {
  TestFolder temp("relocation");
  ASSERT_TRUE(exists(temp.path())) << temp.path();
  const std::string config = temp.dir();
  std::set<std::string> moved, left;
  // One in ten read-only: at least five of them land in the first table of 100, whatever the order.
  write_files(config, "f%03d.dll", 150, [](int i) { return i % 10 == 0; }, &moved, &left);
  ASSERT_TRUE(write_text(config + "tw.exe", "program"));
  ASSERT_TRUE(write_text(config + "tarn.hlp", "help"));
  ASSERT_TRUE(CreateDirectoryA((config + "sub.exe").c_str(), nullptr));

  relocate(config);

  moved.insert("tw.exe");
  moved.insert("tarn.hlp");
  EXPECT_EQ(names_in(config + "os2\\"), moved);
  left.insert("os2");
  left.insert("sub.exe");
  EXPECT_EQ(names_in(config), left);
  EXPECT_EQ(read_text(config + "os2\\f123.dll"), "f123.dll");
}

// More files that cannot be deleted than a table holds, of both patterns: each is still copied,
// and the files after them are moved.
TEST(Os2Relocation, FilesThatStayDoNotEndIt) {
  TestFolder temp("relocation");
  ASSERT_TRUE(exists(temp.path())) << temp.path();
  const std::string config = temp.dir();
  std::set<std::string> copied, left;
  write_files(config, "r%03d.dll", 130, [](int) { return true; }, &copied, &left);
  write_files(config, "s%03d.dll", 40, [](int) { return false; }, &copied, &left);
  write_files(config, "r%03d.exe", 120, [](int) { return true; }, &copied, &left);
  write_files(config, "s%03d.exe", 10, [](int) { return false; }, &copied, &left);

  relocate(config);

  EXPECT_EQ(names_in(config + "os2\\"), copied);
  left.insert("os2");
  EXPECT_EQ(names_in(config), left);
  EXPECT_EQ(read_text(config + "os2\\r129.dll"), "r129.dll");
  EXPECT_EQ(read_text(config + "os2\\s039.dll"), "s039.dll");
  EXPECT_EQ(read_text(config + "os2\\r119.exe"), "r119.exe");
}

} // namespace
