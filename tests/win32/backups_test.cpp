// Where the backup takes the earlier settings file tarn.ini from. The installation puts the new
// tarn.ini into the install directory, so the earlier one there is the one it overwrites and the
// one to keep; only where an older layout kept it in the config directory alone is that one taken.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "file_helpers.h"
#include "fslib/text.h"
#include "state/setup_state.h"
#include "test_folder.h"
#include "upgrade/backups.h"

namespace {

TEST(Backup, TakesTarnIniFromWhereTheInstallationOverwritesIt) {
  struct Case {
    const char* what;
    const char* in_install; // the earlier tarn.ini's text there; null: none
    const char* in_config;
    const char* backed_up;  // what old\tarn.ini holds afterwards; null: none
  };
  const Case cases[] = {
      {"install directory only", "[win]", nullptr, "[win]"},
      {"config directory only, an older layout", nullptr, "[config]", "[config]"},
      {"both: the one the installation overwrites", "[win]", "[config]", "[win]"},
      {"neither", nullptr, nullptr, nullptr},
  };
  TestFolder folder("backup");
  int n = 0;
  for (const Case& c : cases) {
    const std::string top = folder.dir() + std::to_string(++n) + "\\";
    const std::string install = top + "win\\", config = top, macros = top + "macros\\", old = top + "old\\";
    for (const std::string& dir : {top, install, macros, old})
      ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    if (c.in_install != nullptr) {
      ASSERT_TRUE(write_text(install + "tarn.ini", c.in_install));
    }
    if (c.in_config != nullptr) {
      ASSERT_TRUE(write_text(config + "tarn.ini", c.in_config));
    }
    copy_bounded(setup.config_dir, config.c_str(), sizeof setup.config_dir);

    EXPECT_EQ(backup_previous_installation(install.c_str(), ("." + old).c_str(), macros.c_str()), 0) << c.what;

    if (c.backed_up == nullptr) {
      EXPECT_EQ(names_in(old), std::set<std::string>{}) << c.what;
    } else {
      EXPECT_EQ(names_in(old), std::set<std::string>{"tarn.ini"}) << c.what;
      EXPECT_EQ(read_text(old + "tarn.ini"), c.backed_up) << c.what;
    }
    // A backup copies; the earlier files stay where they were.
    if (c.in_install != nullptr) {
      EXPECT_EQ(read_text(install + "tarn.ini"), c.in_install) << c.what;
    }
    if (c.in_config != nullptr) {
      EXPECT_EQ(read_text(config + "tarn.ini"), c.in_config) << c.what;
    }
  }
}

} // namespace
