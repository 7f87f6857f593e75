// The handle table's numbering and growth. Linked with -Wl,--wrap=realloc: the table grows by
// realloc, and the stand-in below counts those calls and can refuse them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "file_helpers.h"
#include "fslib/handles.h"
#include "test_folder.h"

extern "C" void* __real_realloc(void* block, std::size_t size);

namespace {
bool watching = false; // only calls made from within fs_open count
bool refusing = false;
int growths = 0;
} // namespace

extern "C" void* __wrap_realloc(void* block, std::size_t size) {
  if (!watching) return __real_realloc(block, size);
  ++growths;
  return refusing ? nullptr : __real_realloc(block, size);
}

namespace {

// An open that counts the table's growths it causes.
int open_watched(const std::string& path, int* grew) {
  const int before = growths;
  watching = true;
  const int h = fs_open(path.c_str(), FS_CREATE_WRITE);
  watching = false;
  *grew = growths - before;
  return h;
}

// This case needs a table that no open has touched yet; it comes first, and ctest runs every
// case in a process of its own.
TEST(HandleTable, NumbersFollowTheFreeListAndTheTableGrowsInStepsOf100) {
  TestFolder temp("fs-table");
  const std::string a = temp.dir() + "a.txt", b = temp.dir() + "b.txt";
  EXPECT_EQ(fs_open(a.c_str(), FS_CREATE_WRITE), 3);
  EXPECT_EQ(fs_close(3), FS_OK);
  EXPECT_EQ(fs_open(a.c_str(), FS_OPEN_READ), 3);
  EXPECT_EQ(fs_open(b.c_str(), FS_CREATE_WRITE), 4);
  EXPECT_EQ(fs_close(3), FS_OK);
  EXPECT_EQ(fs_close(4), FS_OK);
  EXPECT_EQ(fs_open(a.c_str(), FS_OPEN_READ), 4) << "the last freed comes first";
  EXPECT_EQ(fs_open(b.c_str(), FS_OPEN_READ), 3);
  fs_close(4);
  fs_close(3); // so the opens below take 3, 4 and then new slots in order

  // 100 slots at first, 3 of them standard: the 98th file open at once is in slot 100 and makes
  // the table grow, the 198th in slot 200 makes it grow again.
  std::vector<int> handles;
  for (int i = 1; i <= 198; ++i) {
    int grew = 0;
    const int h = open_watched(temp.dir() + "f" + std::to_string(i) + ".txt", &grew);
    ASSERT_EQ(h, i + 2);
    EXPECT_EQ(grew, i == 98 || i == 198 ? 1 : 0) << "open " << i;
    handles.push_back(h);
  }
  for (const int h : handles) EXPECT_EQ(fs_close(h), FS_OK);
}

TEST(HandleTable, ATableThatCannotGrowRefusesTheOpenAndKeepsWhatIsOpen) {
  TestFolder temp("fs-table-full");
  std::vector<int> handles;
  std::string refused_path;
  int refused = 0;
  refusing = true;
  for (int i = 0; i < 300 && refused == 0; ++i) {
    const std::string path = temp.dir() + "f" + std::to_string(i) + ".txt";
    int grew = 0;
    const int h = open_watched(path, &grew);
    if (grew > 0) {
      refused = h;
      refused_path = path;
    } else {
      ASSERT_GE(h, 3) << "open " << i;
      handles.push_back(h);
    }
  }
  refusing = false;
  ASSERT_FALSE(handles.empty());
  ASSERT_EQ(refused, FS_NOT_ENOUGH_MEMORY) << "no open met a full table";

  const HANDLE alone = CreateFileA(refused_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(alone, INVALID_HANDLE_VALUE) << "the refused open must not keep its file";
  CloseHandle(alone);

  // Files opened before the refusal still work; handles[i] holds f<i>.txt.
  const std::size_t last = handles.size() - 1;
  EXPECT_EQ(fs_write_all(handles.front(), "first", 5), FS_OK);
  EXPECT_EQ(fs_write_all(handles[last], "last", 4), FS_OK);
  int highest = 0;
  for (const int h : handles) highest = h > highest ? h : highest;
  int grew = 0;
  const int next = open_watched(temp.dir() + "next.txt", &grew);
  EXPECT_EQ(next, highest + 1) << "the table was left as it was";
  EXPECT_EQ(grew, 1);
  handles.push_back(next);
  for (const int h : handles) EXPECT_EQ(fs_close(h), FS_OK);
  EXPECT_EQ(read_text(temp.dir() + "f0.txt"), "first");
  EXPECT_EQ(read_text(temp.dir() + "f" + std::to_string(last) + ".txt"), "last");
}

} // namespace
