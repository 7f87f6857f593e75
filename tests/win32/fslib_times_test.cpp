#include <gtest/gtest.h>

#include <string>

#include "file_helpers.h"
#include "fslib/file_attributes.h"
#include "fslib/file_ops.h"
#include "fslib/file_times.h"
#include "fslib/handles.h"
#include "fslib/search.h"
#include "test_folder.h"

namespace {

std::string show(const FsDateTime& t) {
  char text[64];
  wsprintfA(text, "%04u-%02u-%02u %02u:%02u %05u", t.year, t.month, t.day, t.hour, t.minute, t.millisecond_of_minute);
  return text;
}

// The record a search of path gives (filter 0x27: any file).
FsFindRecord found_record(const std::string& path) {
  char buffer[FS_FIND_PATH_SIZE];
  lstrcpynA(buffer, path.c_str(), sizeof buffer);
  int handle = FS_FIND_SHARED_HANDLE;
  const FsError e = fs_find_first_path(&handle, buffer, 0x27);
  EXPECT_EQ(e, FS_OK) << path;
  return e == FS_OK ? fs_find_result : FsFindRecord{};
}

// The universal file time the system makes of a local calendar time, without the code under test.
std::uint64_t local_file_time(const FsDateTime& t) {
  SYSTEMTIME s = {};
  s.wYear = t.year;
  s.wMonth = t.month;
  s.wDay = t.day;
  s.wHour = t.hour;
  s.wMinute = t.minute;
  s.wSecond = static_cast<WORD>(t.millisecond_of_minute / 1000);
  s.wMilliseconds = static_cast<WORD>(t.millisecond_of_minute % 1000);
  FILETIME f;
  SystemTimeToFileTime(&s, &f);
  return file_time_value(f);
}

// The zone's present distance from universal time in minutes, from the system's own zone record:
// local time is universal time less the bias. Berlin in winter gives -60.
long present_bias() {
  TIME_ZONE_INFORMATION zone;
  switch (GetTimeZoneInformation(&zone)) {
    case TIME_ZONE_ID_STANDARD: return zone.Bias + zone.StandardBias;
    case TIME_ZONE_ID_DAYLIGHT: return zone.Bias + zone.DaylightBias;
    default: return zone.Bias;
  }
}

constexpr long long FILE_TIME_STEPS_PER_MINUTE = 60LL * 10000000LL;

// The calendar of a file time, broken down by the system as it stands, no zone applied.
std::string calendar_of(std::uint64_t file_time) {
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(file_time);
  f.dwHighDateTime = static_cast<DWORD>(file_time >> 32);
  SYSTEMTIME s = {};
  FileTimeToSystemTime(&f, &s);
  const FsDateTime t = {static_cast<std::uint16_t>(s.wSecond * 1000 + s.wMilliseconds), static_cast<std::uint8_t>(s.wMinute),
                        static_cast<std::uint8_t>(s.wHour), static_cast<std::uint8_t>(s.wDay),
                        static_cast<std::uint8_t>(s.wMonth), s.wYear};
  return show(t);
}

bool can_take_the_file_alone(const std::string& path) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

TEST(FileTimes, SetTimeComesBackFromASearchInBothHalvesOfTheYear) {
  TestFolder temp("fs-times");
  const std::string path = temp.dir() + "dated.txt";
  ASSERT_TRUE(write_text(path, "dated"));
  SYSTEMTIME now;
  GetLocalTime(&now);
  const auto this_month = static_cast<std::uint8_t>(now.wMonth);
  const auto other_month = static_cast<std::uint8_t>((now.wMonth + 5) % 12 + 1); // six months on
  const FsDateTime times[] = {
      {59 * 1000 + 999, 59, 23, 10, this_month, 2021}, // second 59, millisecond 999
      {0, 5, 3, 20, other_month, 2021},                // second 0
      {12345, 30, 12, 28, 2, 1994},
  };
  for (const FsDateTime& t : times) {
    SCOPED_TRACE(show(t));
    ASSERT_EQ(fs_set_file_time(path.c_str(), &t), FS_OK);
    const FsFindRecord r = found_record(path);
    EXPECT_EQ(show(r.written), show(t));
    EXPECT_EQ(r.size, 5u);
    EXPECT_STREQ(r.name, "dated.txt");
  }
  EXPECT_TRUE(can_take_the_file_alone(path)) << "fs_set_file_time must close the file";
}

// Both directions convert with the zone's present bias, whatever the date's own half of the year:
// the file keeps universal time, callers see local time. A round trip alone would not show a
// conversion lost both ways, so each direction is held against the bias on its own.
TEST(FileTimes, StoredAndReadAtTheZonesPresentBias) {
  const long bias = present_bias();
  if (bias == 0) {
    GTEST_SKIP() << "the zone is at universal time, where a lost conversion cannot show: tests/wine/env.sh sets TZ";
  }
  TestFolder temp("fs-bias");
  const std::string path = temp.dir() + "dated.txt";
  ASSERT_TRUE(write_text(path, "dated"));
  const FsDateTime times[] = {
      {30000, 0, 12, 15, 1, 2021}, // winter
      {30000, 0, 12, 15, 7, 2021}, // summer
      {999, 59, 23, 31, 12, 1999}, // the last minute of a year, which a bias moves into the next one
  };
  for (const FsDateTime& t : times) {
    SCOPED_TRACE(show(t));
    ASSERT_EQ(fs_set_file_time(path.c_str(), &t), FS_OK);
    const std::uint64_t stored = file_time_value(raw_entry(path).ftLastWriteTime);
    EXPECT_EQ(static_cast<long long>(local_file_time(t) - stored), -bias * FILE_TIME_STEPS_PER_MINUTE)
        << "stored as universal time: the local time plus the bias";

    // Reading: a universal time given by the system comes back as that time less the bias.
    const std::uint64_t universal = local_file_time(t); // this calendar taken as universal time
    FsDateTime read = {};
    fs_date_time_from_file_time(universal, &read);
    EXPECT_EQ(show(read), calendar_of(universal - bias * FILE_TIME_STEPS_PER_MINUTE));
  }
}

TEST(FileTimes, OnlyTheLastWrittenTimeChanges) {
  TestFolder temp("fs-only-written");
  const std::string path = temp.dir() + "file.txt";
  ASSERT_TRUE(write_text(path, "x"));
  const WIN32_FIND_DATAA before = raw_entry(path);
  const FsDateTime t = {0, 0, 12, 1, 6, 2001};
  ASSERT_EQ(fs_set_file_time(path.c_str(), &t), FS_OK);
  const WIN32_FIND_DATAA after = raw_entry(path);

  EXPECT_NE(file_time_value(after.ftLastWriteTime), file_time_value(before.ftLastWriteTime));
  EXPECT_EQ(file_time_value(after.ftLastAccessTime), file_time_value(before.ftLastAccessTime));
  if (under_wine()) {
    // Wine reports a Linux file's modification time as its creation time too, so the creation
    // time follows the written one there; Windows keeps it.
    EXPECT_EQ(file_time_value(after.ftCreationTime), file_time_value(after.ftLastWriteTime));
  } else {
    EXPECT_EQ(file_time_value(after.ftCreationTime), file_time_value(before.ftCreationTime));
  }
}

TEST(FileTimes, FailuresLeaveTheFileClosedAndUnchanged) {
  TestFolder temp("fs-time-fail");
  const FsDateTime good = {0, 0, 12, 1, 6, 2001};
  EXPECT_EQ(fs_set_file_time((temp.dir() + "none.txt").c_str(), &good), FS_FILE_NOT_FOUND);

  const std::string path = temp.dir() + "file.txt";
  ASSERT_TRUE(write_text(path, "x"));
  const std::uint64_t written = file_time_value(raw_entry(path).ftLastWriteTime);
  const FsDateTime no_dates[] = {{0, 0, 12, 1, 13, 2001}, {0, 0, 12, 0, 6, 2001}, {60000, 0, 12, 1, 6, 2001}};
  for (const FsDateTime& t : no_dates) {
    SCOPED_TRACE(show(t));
    EXPECT_EQ(fs_set_file_time(path.c_str(), &t), FS_WRITE_FAILED);
    EXPECT_EQ(file_time_value(raw_entry(path).ftLastWriteTime), written);
    EXPECT_TRUE(can_take_the_file_alone(path));
  }
}

TEST(FileAttributes, TheWordGoesToTheSystemAndComesBackFromASearch) {
  TestFolder temp("fs-attr");
  if (!keeps_dos_attributes(temp.dir())) {
    GTEST_SKIP() << "this file system keeps no hidden or system attribute (Wine needs user extended attributes)";
  }
  const std::string path = temp.dir() + "file.txt";
  ASSERT_TRUE(write_text(path, "x"));
  ASSERT_EQ(fs_set_attributes(path.c_str(), FS_ATTR_READONLY | FS_ATTR_HIDDEN | FS_ATTR_SYSTEM), FS_OK);
  const std::uint32_t expected = FS_ATTR_READONLY | FS_ATTR_HIDDEN | FS_ATTR_SYSTEM;
  // Wine reports the archive bit on every file and cannot clear it; Windows gives the word as set.
  EXPECT_EQ(found_record(path).attributes, under_wine() ? expected | FS_ATTR_ARCHIVE : expected);
  EXPECT_EQ(fs_set_attributes((temp.dir() + "none.txt").c_str(), FS_ATTR_HIDDEN), FS_FILE_NOT_FOUND);
}

TEST(DeleteAndMove, Results) {
  TestFolder temp("fs-delete");
  const std::string plain = temp.dir() + "plain.txt", locked = temp.dir() + "readonly.txt";
  ASSERT_TRUE(write_text(plain, "p"));
  ASSERT_TRUE(write_text(locked, "r"));
  ASSERT_TRUE(SetFileAttributesA(locked.c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(fs_delete((temp.dir() + "none.txt").c_str()), FS_FILE_NOT_FOUND);
  EXPECT_EQ(fs_delete(locked.c_str()), FS_ACCESS_DENIED);
  EXPECT_TRUE(exists(locked));
  EXPECT_EQ(fs_delete(plain.c_str()), FS_OK);
  EXPECT_FALSE(exists(plain));

  const std::string old_name = temp.dir() + "old.txt", new_name = temp.dir() + "new.txt";
  ASSERT_TRUE(write_text(old_name, "moved"));
  EXPECT_EQ(fs_move(new_name.c_str(), old_name.c_str()), FS_OK) << "the new name comes first";
  EXPECT_FALSE(exists(old_name));
  EXPECT_EQ(read_text(new_name), "moved");
  EXPECT_EQ(fs_move(new_name.c_str(), old_name.c_str()), FS_FILE_NOT_FOUND);
  EXPECT_EQ(fs_move(locked.c_str(), new_name.c_str()), FS_ACCESS_DENIED) << "the target exists";
  EXPECT_EQ(read_text(new_name), "moved");
}

} // namespace
