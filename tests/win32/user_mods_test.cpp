// Saving the user's tusrmods.e aside and putting it back, from each state a run can find: a first
// run, and a second one after a run that stopped or could not delete tusrmods.$$$, with the
// tusrmods.e it finds kept beside it where that may be the user's. A copy that did not happen ends the run with its message and never costs the saved file.
// The copy's search of its source is linked with -Wl,--wrap (under its C++ name), so that a test
// can make it fail where no file system would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "answered_boxes.h"
#include "box_answerer.h"
#include "file_helpers.h"
#include "file_holder.h"
#include "fslib/search.h"
#include "fslib/text.h"
#include "test_folder.h"
#include "upgrade/backups.h"

// With failing_search set, a search whose path ends in that name fails as a directory that may
// not be listed does.
namespace {
std::string failing_search;
}
extern "C" FsError __real__Z18fs_find_first_pathPiPcj(int* handle, char* path, std::uint32_t filter);
extern "C" FsError __wrap__Z18fs_find_first_pathPiPcj(int* handle, char* path, std::uint32_t filter) {
  const std::string p = path;
  if (!failing_search.empty() && p.size() >= failing_search.size() &&
      equal_nocase(p.c_str() + p.size() - failing_search.size(), failing_search.c_str())) {
    *handle = FS_FIND_NEW_HANDLE;
    return FS_NO_MORE_FILES;
  }
  return __real__Z18fs_find_first_pathPiPcj(handle, path, filter);
}

namespace {

std::uint64_t write_time_of(const std::string& path) { return file_time_value(raw_entry(path).ftLastWriteTime); }

class UserMods : public ::testing::Test {
protected:
  void SetUp() override { failing_search.clear(); }
  void TearDown() override { failing_search.clear(); }

  // A macro directory of its own for each case, with its closing backslash.
  std::string macro_dir(int n) {
    const std::string dir = folder_.dir() + "macros" + std::to_string(n);
    EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr)) << dir;
    return dir + "\\";
  }
  // A file with its text and year.
  void make(const std::string& path, const char* text, int year) {
    ASSERT_TRUE(write_text(path, text)) << path;
    ASSERT_TRUE(set_write_time(path, time_of(year))) << path;
  }
  std::string box_log() const { return folder_.dir() + "boxes.log"; }

  TestFolder folder_{"usermods"};
};

TEST_F(UserMods, WhatTheSaveFindsDecidesWhatComesBack) {
  const std::string block = std::string(512, 'm'); // the comparison's block, exactly
  const std::string none = "(none)";
  // A file's text and year; none: not there.
  struct File {
    std::string text;
    int year;
  };
  const File absent = {none, 0};
  struct Case {
    const char* what;
    File user_mods;          // tusrmods.e before the run
    File saved;              // tusrmods.$$$ an earlier run left
    DWORD saved_attributes;
    File restored;           // tusrmods.e after the run; none: the packaged one (1996) stays
    File kept;               // tusrmods.001 (tusrmods.002 when taken) after the run
    bool first_taken;        // a tusrmods.001 of the user's is there from the start
  };
  // The packaged file fills more than one block of the comparison.
  const File mine = {"my changes", 1995}, packaged = {block + "packaged", 1996};
  const Case cases[] = {
      {"first run", mine, absent, 0, mine, absent, false},
      {"no tusrmods.e, none saved", absent, absent, 0, absent, absent, false},
      {"a stopped run's copy, tusrmods.e the packaged one by now", packaged, {"my changes", 2026}, 0,
       {"my changes", 2026}, absent, false},
      {"a stopped run's copy, tusrmods.e not there", absent, {"my changes", 2026}, 0, {"my changes", 2026}, absent,
       false},
      {"a stopped run's copy that is the beginning of the packaged file", packaged, {block, 1995}, 0, {block, 1995},
       absent, false},
      {"a copy shorter than tusrmods.e, the user's both", mine, {"my ch", 2026}, 0, {"my ch", 2026}, mine, false},
      {"an empty copy", mine, {"", 2026}, 0, {"", 2026}, mine, false},
      {"the same bytes and time", mine, mine, 0, mine, absent, false},
      {"the same bytes and time, read-only", mine, mine, FILE_ATTRIBUTE_READONLY, mine, absent, false},
      {"the same bytes, dated otherwise", mine, {"my changes", 2026}, 0, {"my changes", 2026}, mine, false},
      {"a copy a complete run could not delete, tusrmods.e changed since", {"my later changes", 1997}, mine, 0, mine,
       {"my later changes", 1997}, false},
      {"the same, tusrmods.001 taken", {"my later changes", 1997}, mine, 0, mine, {"my later changes", 1997}, true},
      {"the packaged bytes dated otherwise are kept", {packaged.text, 1997}, mine, 0, mine, {packaged.text, 1997},
       false},
      {"differing after a whole block", {block + "x", 1995}, {block, 2026}, 0, {block, 2026}, {block + "x", 1995},
       false},
      {"a read-only copy kept, then deleted", packaged, {"my changes", 2026}, FILE_ATTRIBUTE_READONLY,
       {"my changes", 2026}, absent, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = macro_dir(++n);
    const std::string user = dir + "tusrmods.e", saved = dir + "tusrmods.$$$";
    const std::string kept_name = c.first_taken ? "tusrmods.002" : "tusrmods.001", kept = dir + kept_name;
    if (c.user_mods.text != none) make(user, c.user_mods.text.c_str(), c.user_mods.year);
    if (c.saved.text != none) {
      make(saved, c.saved.text.c_str(), c.saved.year);
      if (c.saved_attributes != 0) {
        ASSERT_TRUE(SetFileAttributesA(saved.c_str(), c.saved_attributes));
      }
    }
    if (c.first_taken) make(dir + "tusrmods.001", "mine too", 1994);
    BoxAnswerer no_boxes({});
    const int result = save_user_mods(dir.c_str());
    EXPECT_EQ(result, c.restored.text != none ? 1 : 0);
    // The packages put their own file there; the run ends with the restore when there is a copy.
    ASSERT_TRUE(write_text(user, packaged.text));
    ASSERT_TRUE(set_write_time(user, time_of(1996)));
    if (result != 0) {
      EXPECT_EQ(restore_user_mods(dir.c_str()), 0);
    }
    EXPECT_TRUE(no_boxes.boxes().empty());
    const File& restored = c.restored.text != none ? c.restored : packaged;
    EXPECT_EQ(read_text(user), restored.text);
    EXPECT_EQ(write_time_of(user), file_time_value(time_of(restored.year)));
    std::set<std::string> names = {"tusrmods.e"};
    if (c.first_taken) names.insert("tusrmods.001");
    if (c.kept.text != none) {
      names.insert(kept_name);
      EXPECT_EQ(read_text(kept), c.kept.text);
      EXPECT_EQ(write_time_of(kept), file_time_value(time_of(c.kept.year)));
    }
    if (c.first_taken) {
      EXPECT_EQ(read_text(dir + "tusrmods.001"), "mine too");
    }
    EXPECT_EQ(names_in(dir), names);
  }
}

// Where the packages install no tusrmods.e (no macro source), the kept tusrmods.e equals what is
// there at the end only because nothing replaced it: it may be the user's, and stays.
TEST_F(UserMods, AKeptFileStaysWhereThePackagesInstallNoTusrmods) {
  const std::string dir = macro_dir(70);
  make(dir + USER_MODS_NAME, "my later changes", 1997);
  make(dir + USER_MODS_SAVED_NAME, "my changes", 1995);
  BoxAnswerer no_boxes({});
  EXPECT_EQ(save_user_mods(dir.c_str()), 1);
  EXPECT_EQ(restore_user_mods(dir.c_str()), 0);
  EXPECT_EQ(names_in(dir), (std::set<std::string>{USER_MODS_NAME, "tusrmods.001"}));
  EXPECT_EQ(read_text(dir + USER_MODS_NAME), "my changes");
  EXPECT_EQ(read_text(dir + "tusrmods.001"), "my later changes");
  EXPECT_EQ(write_time_of(dir + "tusrmods.001"), file_time_value(time_of(1997)));
  EXPECT_TRUE(no_boxes.boxes().empty());
}

// A run ended during the copy leaves it under the partial name only: tusrmods.$$$ is never a cut
// copy, and the next run makes the copy again.
TEST_F(UserMods, ACopyLeftUnderThePartialNameIsMadeAgain) {
  for (const DWORD attributes : {DWORD{0}, DWORD{FILE_ATTRIBUTE_READONLY}}) {
    const std::string dir = macro_dir(80 + static_cast<int>(attributes));
    make(dir + USER_MODS_NAME, "my changes", 1995);
    make(dir + USER_MODS_PARTIAL_NAME, "my ch", 1995);
    ASSERT_TRUE(SetFileAttributesA((dir + USER_MODS_PARTIAL_NAME).c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL));
    BoxAnswerer no_boxes({});
    EXPECT_EQ(save_user_mods(dir.c_str()), 1);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{USER_MODS_NAME, USER_MODS_SAVED_NAME}));
    EXPECT_EQ(read_text(dir + USER_MODS_SAVED_NAME), "my changes");
    EXPECT_EQ(write_time_of(dir + USER_MODS_SAVED_NAME), file_time_value(time_of(1995)));
    EXPECT_TRUE(no_boxes.boxes().empty());
  }
}

// A death test's child runs the test from its start again, loop included, up to its own case.
// A saved copy that is there but cannot be read just now (another program holds it) is still an
// earlier run's save: it is kept, not written over with the packaged tusrmods.e.
TEST_F(UserMods, ASavedCopyThatCannotBeReadIsKept) {
  const std::string dir = macro_dir(90);
  make(dir + USER_MODS_NAME, "packaged", 1996);
  make(dir + USER_MODS_SAVED_NAME, "my changes", 1995);
  {
    FileHolder holder(dir + USER_MODS_SAVED_NAME);
    ASSERT_TRUE(holder.holding());
    EXPECT_EQ(save_user_mods(dir.c_str()), 1);
  }
  EXPECT_EQ(read_text(dir + USER_MODS_SAVED_NAME), "my changes");
}

TEST_F(UserMods, ACopyThatDidNotHappenEndsTheRunAndKeepsTheSavedFile) {
  struct Case {
    const char* what;
    bool restore;         // the restore at the end, after the packages; else the save
    const char* failing;  // the name whose search fails (null: none)
    bool saved_is_a_dir;  // tusrmods.$$$ is a directory
    std::string message;  // after the macro directory's path
    std::string left_user, left_saved;
  };
  const Case cases[] = {
      {"the save's search of tusrmods.e", false, "tusrmods.e", false,
       "Installation failed while processing %stusrmods.e\n\nerror code -18", "my changes", ""},
      {"the restore's search of tusrmods.$$$", true, "tusrmods.$$$", false,
       "Installation failed while processing %stusrmods.$$$\n\nerror code -18", "packaged", "my changes"},
      {"a directory named tusrmods.$$$", false, nullptr, true,
       "Installation failed.\n\nAccess denied writing to '%stusrmods.$$$'", "my changes", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string dir = macro_dir(++n);
    const std::string user = dir + "tusrmods.e", saved = dir + "tusrmods.$$$";
    if (c.restore) {
      make(user, "packaged", 1996);
      make(saved, "my changes", 1995);
    } else {
      make(user, "my changes", 1995);
    }
    if (c.saved_is_a_dir) {
      ASSERT_TRUE(CreateDirectoryA(saved.c_str(), nullptr));
    }
    DeleteFileA(box_log().c_str());
    const auto run = [&] {
      BoxAnswerer answerer({IDOK}, box_log());
      if (c.failing != nullptr) failing_search = c.failing;
      if (c.restore) {
        restore_user_mods(dir.c_str());
      } else {
        save_user_mods(dir.c_str());
      }
      std::exit(4); // must not be reached
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "") << c.what;
    char message[1024];
    std::snprintf(message, sizeof message, c.message.c_str(), dir.c_str());
    EXPECT_EQ(answered_box_texts(box_log()), std::vector<std::string>{message}) << c.what;
    EXPECT_EQ(read_text(user), c.left_user) << c.what;
    if (c.saved_is_a_dir) {
      EXPECT_TRUE(is_dir(saved)) << c.what;
    } else if (c.left_saved.empty()) {
      EXPECT_FALSE(exists(saved)) << c.what;
    } else {
      EXPECT_EQ(read_text(saved), c.left_saved) << c.what;
    }
  }
}

} // namespace
