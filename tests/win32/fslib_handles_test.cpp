/*
 * Drives the handle calls on real files in temporary folders and checks each result twice: by the
 * number a call returns and, where content matters, by reading the file back from disk. An open
 * that succeeds gives a number of at least 3, since 0 to 2 are the standard slots, and a refusal
 * gives an FS_ code in the same int. The cases compare handles with 3 or with one another, not
 * with exact numbers, so they do not depend on which slots are free. Handles are closed before the
 * files are opened again for the check.
 */
#include <gtest/gtest.h>

#include <string>

#include "file_helpers.h"
#include "file_holder.h"
#include "fslib/handles.h"
#include "test_folder.h"

namespace {

// What each open mode asks and allows. The probe of "others may write" is a second open for
// reading and writing (FS_OPEN_READ_WRITE); every mode lets others read.
struct ModeCase {
  int mode;
  const char* name;
  std::int32_t read_result; // reading up to 8 bytes of the existing "abc" right after the open
  std::int32_t write_result; // then writing "xy"
  const char* content;      // the file afterwards
  bool others_may_write;
  // When false, opening an absent file gives FS_FILE_NOT_FOUND and leaves nothing on disk.
  bool creates_missing;
};

// Reading and writing share one file position. "open read write" reads 3 bytes, so "xy" lands at
// offset 3 and the file becomes "abcxy"; "create read write" empties the file first, so it reads 0
// and ends as "xy".
const ModeCase MODES[] = {
    {FS_OPEN_READ, "read", 3, FS_ACCESS_DENIED, "abc", false, false},
    {FS_CREATE_WRITE, "create write", FS_ACCESS_DENIED, 2, "xy", false, true},
    {FS_CREATE_READ_WRITE, "create read write", 0, 2, "xy", false, true},
    {FS_OPEN_READ_WRITE, "open read write", 3, 2, "abcxy", false, false},
    {FS_OPEN_READ_SHARED, "read shared", 3, FS_ACCESS_DENIED, "abc", true, false},
};

TEST(FileHandles, OpenModesGiveTheirAccessSharingAndTreatmentOfFiles) {
  TestFolder temp("fs-modes");
  const std::string existing = temp.dir() + "existing.txt";
  const std::string missing = temp.dir() + "missing.txt";
  for (const ModeCase& c : MODES) {
    SCOPED_TRACE(c.name);
    // Written anew in each round, because the mode before may have emptied or lengthened the file.
    ASSERT_TRUE(write_text(existing, "abc"));
    const int h = fs_open(existing.c_str(), c.mode);
    ASSERT_GE(h, 3);

    // This probe has to share writing itself: a plain FS_OPEN_READ lets nobody write and would
    // clash with the modes in which h holds write access.
    const int reader = fs_open(existing.c_str(), FS_OPEN_READ_SHARED);
    EXPECT_GE(reader, 3) << "every mode lets others read";
    fs_close(reader);
    const int writer = fs_open(existing.c_str(), FS_OPEN_READ_WRITE);
    if (c.others_may_write) EXPECT_GE(writer, 3);
    else EXPECT_EQ(writer, FS_ACCESS_DENIED);
    // A refused open returned an error code, which is no handle to close.
    if (writer >= 0) fs_close(writer);

    char buffer[8];
    EXPECT_EQ(fs_read(h, buffer, sizeof buffer), c.read_result);
    EXPECT_EQ(fs_write(h, "xy", 2), c.write_result);
    EXPECT_EQ(fs_close(h), FS_OK);
    EXPECT_EQ(read_text(existing), c.content);

    // A creating mode in an earlier round leaves this file behind; when there is none, the failed
    // delete does no harm.
    DeleteFileA(missing.c_str());
    const int m = fs_open(missing.c_str(), c.mode);
    if (c.creates_missing) {
      EXPECT_GE(m, 3);
      EXPECT_EQ(fs_close(m), FS_OK);
      EXPECT_EQ(read_text(missing), "");
    } else {
      EXPECT_EQ(m, FS_FILE_NOT_FOUND);
      EXPECT_FALSE(exists(missing));
    }
  }
  // The file exists here, so the code tells of the mode number alone.
  EXPECT_EQ(fs_open(existing.c_str(), 5), FS_OPEN_FAILED);
  EXPECT_EQ(fs_open(existing.c_str(), -1), FS_OPEN_FAILED);
}

TEST(FileHandles, MissingFileAndMissingDirectoryAreToldApart) {
  TestFolder temp("fs-missing");
  EXPECT_EQ(fs_open((temp.dir() + "none.txt").c_str(), FS_OPEN_READ), FS_FILE_NOT_FOUND);
  EXPECT_EQ(fs_open((temp.dir() + "nodir\\none.txt").c_str(), FS_OPEN_READ), FS_PATH_NOT_FOUND);
  // A creating mode makes a missing file but not the missing directory above it.
  EXPECT_EQ(fs_open((temp.dir() + "nodir\\new.txt").c_str(), FS_CREATE_WRITE), FS_PATH_NOT_FOUND);
}

TEST(FileHandles, FileHeldByAnotherProcessIsAccessDenied) {
  TestFolder temp("fs-held");
  const std::string path = temp.dir() + "held.txt";
  ASSERT_TRUE(write_text(path, "held"));
  {
    // The inner block bounds the holder's life: the open after the closing brace needs the file
    // free again.
    FileHolder holder(path);
    ASSERT_TRUE(holder.holding()) << "file_holder.exe did not take the file";
    EXPECT_EQ(fs_open(path.c_str(), FS_CREATE_WRITE), FS_ACCESS_DENIED);
    EXPECT_EQ(fs_open(path.c_str(), FS_OPEN_READ), FS_ACCESS_DENIED);
  }
  const int h = fs_open(path.c_str(), FS_CREATE_WRITE);
  EXPECT_GE(h, 3) << "free again once the holder has let go";
  fs_close(h);
}

TEST(FileHandles, ReadAtTheEndOfTheFileGivesZero) {
  TestFolder temp("fs-eof");
  const std::string path = temp.dir() + "five.txt";
  ASSERT_TRUE(write_text(path, "hello"));
  const int h = fs_open(path.c_str(), FS_OPEN_READ);
  ASSERT_GE(h, 3);
  char buffer[100] = {};
  EXPECT_EQ(fs_read(h, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  // The end of the file is a count of 0, not an error, and asking again does not change that.
  EXPECT_EQ(fs_read(h, buffer, sizeof buffer), 0);
  EXPECT_EQ(fs_read(h, buffer, sizeof buffer), 0);
  EXPECT_EQ(fs_close(h), FS_OK);
}

TEST(FileHandles, HandlesThatAreNotOpenGiveEachOperationsOwnCode) {
  TestFolder temp("fs-invalid");
  const std::string path = temp.dir() + "closed.txt";
  const int closed = fs_open(path.c_str(), FS_CREATE_WRITE);
  ASSERT_GE(closed, 3);
  ASSERT_EQ(fs_close(closed), FS_OK);

  char buffer[4] = {};
  // One number below the table, one beyond its slots and one inside it whose slot is free. No open
  // may come between the close above and this loop, or the freed number could become valid again.
  for (const int h : {-1, 5000, closed}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(fs_read(h, buffer, sizeof buffer), FS_READ_FAILED);
    EXPECT_EQ(fs_write(h, "abcd", 4), FS_WRITE_FAILED);
    EXPECT_EQ(fs_write_all(h, "abcd", 4), FS_WRITE_FAILED);
    EXPECT_EQ(fs_close(h), FS_CLOSE_FAILED);
    EXPECT_EQ(fs_system_handle(h), INVALID_HANDLE_VALUE);
  }

  // A negative count is refused rather than passed on as a huge one.
  const int h = fs_open(path.c_str(), FS_CREATE_READ_WRITE);
  ASSERT_GE(h, 3);
  // The handle is open for both reading and writing, so only the count can cause these failures.
  EXPECT_EQ(fs_read(h, buffer, -1), FS_READ_FAILED);
  EXPECT_EQ(fs_write(h, buffer, -1), FS_WRITE_FAILED);
  fs_close(h);
}

TEST(FileHandles, ClosingTwiceDoesNotHandOutOneSlotTwice) {
  TestFolder temp("fs-twice");
  const std::string a = temp.dir() + "a.txt", b = temp.dir() + "b.txt", c = temp.dir() + "c.txt";
  const int h = fs_open(a.c_str(), FS_CREATE_WRITE);
  ASSERT_GE(h, 3);
  EXPECT_EQ(fs_close(h), FS_OK);
  EXPECT_EQ(fs_close(h), FS_CLOSE_FAILED);

  // Nothing is closed between these two opens: a slot listed as free twice would give both the
  // same number.
  const int hb = fs_open(b.c_str(), FS_CREATE_WRITE);
  const int hc = fs_open(c.c_str(), FS_CREATE_WRITE);
  ASSERT_GE(hb, 3);
  ASSERT_GE(hc, 3);
  EXPECT_NE(hb, hc);
  EXPECT_EQ(fs_write_all(hb, "bb", 2), FS_OK);
  EXPECT_EQ(fs_write_all(hc, "c", 1), FS_OK);
  fs_close(hb);
  fs_close(hc);
  EXPECT_EQ(read_text(b), "bb");
  EXPECT_EQ(read_text(c), "c");
}

TEST(FileHandles, StandardSlotsFollowTheSystemAndAreNeverHandedOut) {
  TestFolder temp("fs-std");
  EXPECT_EQ(fs_system_handle(0), GetStdHandle(STD_INPUT_HANDLE));
  EXPECT_EQ(fs_system_handle(1), GetStdHandle(STD_OUTPUT_HANDLE));

  const std::string path = temp.dir() + "stderr.txt";
  // Opened without sharing, so the last open of this test can succeed only if fs_close(2) really
  // closed this file.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, file);
  EXPECT_EQ(fs_system_handle(2), file);
  EXPECT_EQ(fs_write_all(2, "to stderr", 9), FS_OK);
  EXPECT_EQ(fs_close(2), FS_OK);
  const int h = fs_open((temp.dir() + "next.txt").c_str(), FS_CREATE_WRITE);
  // Put back before the checks that follow, as the handle set above is closed by now. Nothing
  // before this line may leave the test early once the swap is made.
  SetStdHandle(STD_ERROR_HANDLE, saved);

  EXPECT_GE(h, 3) << "a closed standard slot must not go to a file";
  fs_close(h);
  EXPECT_EQ(read_text(path), "to stderr");
  const int again = fs_open(path.c_str(), FS_CREATE_WRITE);
  EXPECT_GE(again, 3) << "closing slot 2 closed the file it held";
  fs_close(again);
}

} // namespace
