/*
 * Searches temporary folders through two layers. The lower one, fs_find_first and fs_find_next,
 * fills a caller's record and returns plain numbers: 0 for a match, 18 for no more, 2 for a bad
 * place or handle. The upper one, fs_find_first_path and fs_find_next_path, returns FsError codes
 * and writes each match over the pattern in the caller's buffer, so the pattern must be copied in
 * again before another search. A search runs either on the one shared slot, which the next shared
 * search takes over, or on a handle of its own that the caller closes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "file_helpers.h"
#include "fslib/search.h"
#include "test_folder.h"

namespace {

using Names = std::set<std::string>;

constexpr const char* NO_DOS_ATTRIBUTES = "this file system keeps no hidden or system attribute (Wine needs user extended attributes)";

// A folder with ordinary, read-only, hidden and system files and a subdirectory.
class MixedFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running. Without these attributes hidden.txt and
    // system.txt would count as ordinary files and the expected sets would be wrong.
    if (!keeps_dos_attributes(temp_.dir())) GTEST_SKIP() << NO_DOS_ATTRIBUTES;
    for (const char* name : {"a.txt", "b.dat", "readonly.txt", "hidden.txt", "system.txt"}) {
      ASSERT_TRUE(write_text(temp_.dir() + name, name));
    }
    // Attributes go on after the writing, since a read-only file cannot be opened for writing.
    ASSERT_TRUE(SetFileAttributesA((temp_.dir() + "readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(SetFileAttributesA((temp_.dir() + "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesA((temp_.dir() + "system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(CreateDirectoryA((temp_.dir() + "sub").c_str(), nullptr));
  }

  // Every path the upper layer gives for pattern, less the folder in front of it.
  Names search(const std::string& pattern, std::uint32_t filter) {
    Names names;
    char path[FS_FIND_PATH_SIZE];
    lstrcpynA(path, (temp_.dir() + pattern).c_str(), sizeof path);
    int handle = FS_FIND_SHARED_HANDLE;
    // Any result but FS_OK ends the loop, so a first search that fails gives an empty set, just as
    // one without a match does. The shared slot needs no close here: the next search on it ends
    // this one.
    for (FsError e = fs_find_first_path(&handle, path, filter); e == FS_OK; e = fs_find_next_path(handle, path)) {
      const std::string full = path;
      EXPECT_EQ(full.compare(0, temp_.dir().size(), temp_.dir()), 0) << full;
      names.insert(full.substr(temp_.dir().size()));
    }
    return names;
  }

  // The framework builds a new fixture for each test, so each one gets a folder of its own.
  TestFolder temp_{"fs-mixed"};
};

TEST_F(MixedFolder, FilterAdmitsHiddenSystemAndDirectoriesOnlyWhenAsked) {
  // The filter adds to the ordinary files and never narrows them: read-only files come even with
  // 0, and the directory filter still lists files. Directories carry a trailing backslash, and "."
  // and ".." are among them, so a caller that walks a tree must pass over these two itself. 0x27
  // brings the hidden and system files but not "sub".
  const struct {
    std::uint32_t filter;
    Names expected;
  } cases[] = {
      {0, {"a.txt", "b.dat", "readonly.txt"}},
      {FS_ATTR_DIRECTORY, {"a.txt", "b.dat", "readonly.txt", "sub\\", ".\\", "..\\"}},
      {0x27, {"a.txt", "b.dat", "readonly.txt", "hidden.txt", "system.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(search("*.*", c.filter), c.expected);
  }
}

TEST_F(MixedFolder, ADirectoryIsFoundByNameOnlyWithTheDirectoryFilter) {
  EXPECT_EQ(search("sub", FS_ATTR_DIRECTORY), Names{"sub\\"});
  EXPECT_EQ(search("sub", 0), Names{});
  // hidden.txt and system.txt match this pattern too and are held back by the filter alone.
  EXPECT_EQ(search("*.txt", 0), (Names{"a.txt", "readonly.txt"}));
}

TEST(Search, ThreeFilesThenNoMoreFilesWithThePathLeftAsItWas) {
  TestFolder temp("fs-three");
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) ASSERT_TRUE(write_text(temp.dir() + name, name));
  char path[FS_FIND_PATH_SIZE];
  lstrcpynA(path, (temp.dir() + "*").c_str(), sizeof path);
  int handle = FS_FIND_SHARED_HANDLE;
  // A set makes the check independent of the order the system lists files in, and a file given
  // twice would leave it one name short.
  Names names;
  ASSERT_EQ(fs_find_first_path(&handle, path, 0), FS_OK);
  names.insert(path);
  ASSERT_EQ(fs_find_next_path(handle, path), FS_OK);
  names.insert(path);
  ASSERT_EQ(fs_find_next_path(handle, path), FS_OK);
  names.insert(path);
  EXPECT_EQ(names, (Names{temp.dir() + "one.txt", temp.dir() + "two.txt", temp.dir() + "three.txt"}));

  const std::string last = path;
  // A copy, taken before the failing call, because the searches write to the global
  // fs_find_result.
  const FsFindRecord last_record = fs_find_result;
  EXPECT_EQ(fs_find_next_path(handle, path), FS_NO_MORE_FILES);
  EXPECT_EQ(path, last);
  EXPECT_STREQ(fs_find_result.name, last_record.name);
  EXPECT_EQ(handle, FS_FIND_SHARED_HANDLE);
  // Running out does not end the search: the handle still answers FS_NO_MORE_FILES, where one that
  // names no search would give FS_FILE_NOT_FOUND.
  EXPECT_EQ(fs_find_next_path(handle, path), FS_NO_MORE_FILES);
  EXPECT_EQ(path, last);
}

TEST(Search, FailuresOfTheFirstSearch) {
  TestFolder temp("fs-fail");
  ASSERT_TRUE(write_text(temp.dir() + "file.txt", "x"));
  // A directory that can be searched but holds no match is told apart from a place that cannot be
  // searched. Unlike fs_open, the search has no separate code for a missing directory.
  const struct {
    const char* pattern;
    FsError expected;
  } cases[] = {
      {"*.zzz", FS_NO_MORE_FILES},            // no match
      {"nodir\\*.*", FS_FILE_NOT_FOUND},      // missing directory
      {"file.txt\\*.*", FS_FILE_NOT_FOUND},   // a file used as a directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    char path[FS_FIND_PATH_SIZE];
    const std::string pattern = temp.dir() + c.pattern;
    lstrcpynA(path, pattern.c_str(), sizeof path);
    int handle = FS_FIND_SHARED_HANDLE;
    EXPECT_EQ(fs_find_first_path(&handle, path, 0x27), c.expected);
    // A failed start replaces the shared handle with FS_FIND_NEW_HANDLE. A caller that tries again
    // must set FS_FIND_SHARED_HANDLE first, or the next search takes a handle of its own that has
    // to be closed.
    EXPECT_EQ(handle, FS_FIND_NEW_HANDLE);
    EXPECT_EQ(path, pattern);
    EXPECT_EQ(fs_find_next_path(handle, path), FS_FILE_NOT_FOUND) << "-1 names no search";
  }
}

TEST(Search, ThePatternIsShortenedInPlaceOnlyWhenTheSystemCallsTheNameInvalid) {
  TestFolder temp("fs-adjust");
  ASSERT_TRUE(write_text(temp.dir() + "file.txt", "x"));
  // Wine calls a name invalid (system error 123) when a file is used as a directory.
  const struct {
    const char* pattern;
    // In the first case the star behind the eight characters is dropped, and the second try with
    // ABCDEFGH.TXT fails as well.
    const char* after;
    // The system's errors 3 and 123 both come out as 2, while its 2, no match, comes out as 18.
    int status;
  } cases[] = {
      {"file.txt\\ABCDEFGH*.TXT", "file.txt\\ABCDEFGH.TXT", 2}, // 123: adjusted, tried again
      {"nodir\\ABCDEFGH*.TXT", "nodir\\ABCDEFGH*.TXT", 2},      // 3: left alone
      {"ABCDEFGH*.TXT", "ABCDEFGH*.TXT", 18},                     // 2, no match: left alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A writable copy, because the call may edit the pattern where it stands.
    char pattern[1024];
    lstrcpynA(pattern, (temp.dir() + c.pattern).c_str(), sizeof pattern);
    int handle = FS_FIND_NEW_HANDLE;
    FsFindRecord record;
    EXPECT_EQ(fs_find_first(pattern, &handle, 0x27, &record), c.status);
    EXPECT_EQ(pattern, temp.dir() + c.after);
    EXPECT_EQ(handle, FS_FIND_NEW_HANDLE);
  }
}

TEST(Search, ANewSearchOnTheSharedSlotEndsThePreviousOne) {
  TestFolder many("fs-shared-many"), one("fs-shared-one");
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) ASSERT_TRUE(write_text(many.dir() + name, name));
  ASSERT_TRUE(write_text(one.dir() + "only.txt", "x"));
  char path[FS_FIND_PATH_SIZE];
  int handle = FS_FIND_SHARED_HANDLE;
  lstrcpynA(path, (many.dir() + "*.txt").c_str(), sizeof path);
  ASSERT_EQ(fs_find_first_path(&handle, path, 0), FS_OK);
  // Two of the three files are still unread when the second search starts. If the old search lived
  // on, the last call below would find one of them.
  lstrcpynA(path, (one.dir() + "*.txt").c_str(), sizeof path);
  ASSERT_EQ(fs_find_first_path(&handle, path, 0), FS_OK);
  EXPECT_EQ(std::string(path), one.dir() + "only.txt");
  EXPECT_EQ(fs_find_next_path(handle, path), FS_NO_MORE_FILES);
}

// An open search keeps its directory from being removed; closing the shared one lets it go.
TEST(Search, ClosingTheSharedSearchReleasesItsDirectory) {
  TestFolder temp("fs-shared-close");
  const std::string marker = temp.dir() + "marker";
  // The folder stays empty so that it can be removed. Its "." and ".." entries give the search a
  // match all the same, which is why the directory filter is used.
  ASSERT_TRUE(CreateDirectoryA(marker.c_str(), nullptr));
  char path[FS_FIND_PATH_SIZE];
  lstrcpynA(path, (marker + "\\*.*").c_str(), sizeof path);
  int handle = FS_FIND_SHARED_HANDLE;
  ASSERT_EQ(fs_find_first_path(&handle, path, FS_ATTR_DIRECTORY), FS_OK);
  fs_find_close(FS_FIND_SHARED_HANDLE);
  EXPECT_TRUE(RemoveDirectoryA(marker.c_str())) << GetLastError();
  FsFindRecord record;
  EXPECT_EQ(fs_find_next(FS_FIND_SHARED_HANDLE, &record), 2) << "the shared slot holds no search any more";
  lstrcpynA(path, (temp.dir() + "*.*").c_str(), sizeof path);
  EXPECT_EQ(fs_find_first_path(&handle, path, FS_ATTR_DIRECTORY), FS_OK) << "and serves the next search";
}

TEST(Search, OwnHandlesRunSideBySideAndAreGivenBack) {
  TestFolder left("fs-own-left"), right("fs-own-right");
  for (const char* name : {"l1.txt", "l2.txt"}) ASSERT_TRUE(write_text(left.dir() + name, name));
  for (const char* name : {"r1.txt", "r2.txt"}) ASSERT_TRUE(write_text(right.dir() + name, name));
  char left_pattern[1024], right_pattern[1024];
  lstrcpynA(left_pattern, (left.dir() + "*.txt").c_str(), sizeof left_pattern);
  lstrcpynA(right_pattern, (right.dir() + "*.txt").c_str(), sizeof right_pattern);

  // Both searches fill this one record, so each name is copied out before the next call overwrites
  // it.
  FsFindRecord record;
  int missing = FS_FIND_NEW_HANDLE;
  char nowhere[] = "C:\\no\\such\\dir\\*";
  EXPECT_EQ(fs_find_first(nowhere, &missing, 0, &record), 2);
  EXPECT_EQ(missing, FS_FIND_NEW_HANDLE) << "a failed start leaves the handle as it was";

  int l = FS_FIND_NEW_HANDLE, r = FS_FIND_NEW_HANDLE;
  ASSERT_EQ(fs_find_first(left_pattern, &l, 0, &record), 0);
  Names left_names{record.name};
  ASSERT_EQ(fs_find_first(right_pattern, &r, 0, &record), 0);
  Names right_names{record.name};
  EXPECT_GE(l, 2);
  EXPECT_GE(r, 2);
  EXPECT_NE(l, r);
  // The calls alternate between the two searches: a position shared between them would mix the
  // names or end one search early.
  ASSERT_EQ(fs_find_next(l, &record), 0);
  left_names.insert(record.name);
  ASSERT_EQ(fs_find_next(r, &record), 0);
  right_names.insert(record.name);
  EXPECT_EQ(fs_find_next(l, &record), 18);
  EXPECT_EQ(fs_find_next(r, &record), 18);
  EXPECT_EQ(left_names, (Names{"l1.txt", "l2.txt"}));
  EXPECT_EQ(right_names, (Names{"r1.txt", "r2.txt"}));

  fs_find_close(r);
  fs_find_close(r); // a second close must not put the slot on the free list twice
  EXPECT_EQ(fs_find_next(r, &record), 2) << "a given-back handle names no search";
  int again = FS_FIND_NEW_HANDLE, other = FS_FIND_NEW_HANDLE;
  // The pattern buffers can be used again as they are, since the lower layer puts the names it
  // finds into the record. The handle l is still open here, so neither new search may receive its
  // slot; and had the double close listed r twice, both would receive r.
  ASSERT_EQ(fs_find_first(left_pattern, &again, 0, &record), 0);
  ASSERT_EQ(fs_find_first(right_pattern, &other, 0, &record), 0);
  EXPECT_EQ(again, r) << "the slot given back is used first";
  EXPECT_NE(other, again);
  EXPECT_NE(other, l);
  fs_find_close(l);
  fs_find_close(again);
  fs_find_close(other);
}

} // namespace
