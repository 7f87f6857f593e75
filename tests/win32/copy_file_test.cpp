// The copy with times and attributes and the failure messages, against files on the test prefix's
// disk. A failure ends the process, so those cases run as death tests: their message boxes are
// answered and logged by the dying child and read back here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "answered_boxes.h"
#include "dialogs/ui.h"
#include "box_answerer.h"
#include "file_helpers.h"
#include "file_holder.h"
#include "fslib/crc32.h"
#include "fslib/file_ops.h"
#include "fslib/handles.h"
#include "install_files/copy_file.h"
#include "install_files/failure_messages.h"
#include "install_files/install_item.h"
#include "extractor/extract_messages.h"
#include "fslib/text.h"
#include "test_folder.h"

// The heap stand-in: with refusing set, a request of the copy's block size fails, as on a machine
// whose heap has no 32000 bytes left. Linked with -Wl,--wrap=malloc.
namespace {
bool refusing_copy_block = false;
}
extern "C" void* __real_malloc(std::size_t size);
extern "C" void* __wrap_malloc(std::size_t size) {
  if (refusing_copy_block && size == 32000) return nullptr;
  return __real_malloc(size);
}

// The copy's attempts to open its target, counted where the copy makes them: fs_open is linked
// with -Wl,--wrap (under its C++ name), so that a retry is seen as an attempt, not guessed from
// the time it took.
namespace {
struct TargetOpens {
  std::string target;                     // the path watched; empty watches nothing
  std::string log;                        // each attempt also appends a line here, for a dying child
  int attempts = 0;                       // attempts to create the target for writing
  std::function<void(int)> after_refusal; // called with the count after each refused attempt
};
TargetOpens target_opens;
} // namespace
extern "C" int __real__Z7fs_openPKci(const char* path, int mode);
extern "C" int __wrap__Z7fs_openPKci(const char* path, int mode) {
  const int handle = __real__Z7fs_openPKci(path, mode);
  if (mode != FS_CREATE_WRITE || target_opens.target.empty() || target_opens.target != path) return handle;
  ++target_opens.attempts;
  if (!target_opens.log.empty()) {
    if (std::FILE* f = std::fopen(target_opens.log.c_str(), "ab")) {
      std::fprintf(f, "open %d\n", handle);
      std::fclose(f);
    }
  }
  if (handle < 0 && target_opens.after_refusal) target_opens.after_refusal(target_opens.attempts);
  return handle;
}

// Deletions refused while refusing_delete is set, as for a file that another program still holds:
// fs_delete is linked with -Wl,--wrap under its C++ name. install_item_test.cpp sets it too.
bool refusing_delete = false;
extern "C" FsError __real__Z9fs_deletePKc(const char* path);
extern "C" FsError __wrap__Z9fs_deletePKc(const char* path) {
  return refusing_delete ? FS_ACCESS_DENIED : __real__Z9fs_deletePKc(path);
}

namespace {

// 1996-05-04 10:00:00.250 UTC, a time with whole milliseconds, which every step keeps.
FILETIME distribution_time() {
  SYSTEMTIME st = {};
  st.wYear = 1996, st.wMonth = 5, st.wDay = 4, st.wHour = 10, st.wMinute = 0, st.wSecond = 0, st.wMilliseconds = 250;
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

// Bytes that differ from block to block, so that a lost or repeated block shows.
std::string pattern_bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 2000) & 0xFF);
  return s;
}

// Wine reports the archive bit on every file and cannot clear it, so only these are compared.
constexpr DWORD KEPT_BITS = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The number of attempts an opens log holds.
int logged_attempts(const std::string& log) {
  std::FILE* f = std::fopen(log.c_str(), "rb");
  if (f == nullptr) return 0;
  int lines = 0;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) lines += c == '\n';
  std::fclose(f);
  return lines;
}

// A folder named for the test, the same in a death test's child, which makes its files again;
// the parent then sees what the child left.
class FileCopy : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(exists(folder_.path())) << folder_.path();
    refusing_copy_block = false;
    target_opens = TargetOpens{};
  }
  void TearDown() override { target_opens = TargetOpens{}; }

  std::string dir() const { return folder_.dir(); }
  std::string box_log() const { return dir() + "boxes.log"; }
  std::string opens_log() const { return dir() + "opens.log"; }

  // A source file with the distribution's time and the given attributes.
  void make_source(const std::string& path, const std::string& bytes, DWORD attributes) {
    ASSERT_TRUE(write_text(path, bytes)) << path;
    ASSERT_TRUE(set_write_time(path, distribution_time())) << path;
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes)) << path;
  }

  // Makes the source name (size bytes, attributes) and copies it into out\, over a longer file
  // there that must be emptied first; checks what arrived: the bytes, the source's time, and its
  // attributes without the archive bit.
  void copy_and_check(const std::string& name, std::size_t size, DWORD attributes) {
    SCOPED_TRACE(name);
    CreateDirectoryA((dir() + "out").c_str(), nullptr);
    const std::string from = dir() + name, to = dir() + "out\\" + name;
    const std::string bytes = pattern_bytes(size);
    make_source(from, bytes, attributes);
    ASSERT_TRUE(write_text(to, std::string(70000, 'x')));
    char source[256], target[256];
    std::strcpy(source, from.c_str());
    std::strcpy(target, to.c_str());
    EXPECT_EQ(copy_file_with_times(source, target), 0);
    EXPECT_TRUE(read_text(to) == bytes) << "the bytes differ";
    const WIN32_FIND_DATAA entry = raw_entry(to);
    EXPECT_EQ(file_time_value(entry.ftLastWriteTime), file_time_value(distribution_time()));
    EXPECT_EQ(entry.dwFileAttributes & KEPT_BITS, attributes & KEPT_BITS);
    if (!under_wine()) {
      EXPECT_EQ(entry.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE, 0u);
    }
  }

  TestFolder folder_{"copy"};
};

TEST_F(FileCopy, BytesTimeAndAttributesArriveArchiveBitCleared) {
  struct Case { const char* name; std::size_t size; DWORD attributes; };
  const Case cases[] = {
      {"plain.txt", 100, FILE_ATTRIBUTE_ARCHIVE},
      {"readonly.txt", 10, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
      {"empty.dat", 0, 0},
      {"exact.bin", 32000, 0},   // one whole block, then a read that gives 0
      {"large.bin", 64001, 0},   // two blocks and one byte
  };
  for (const Case& c : cases) copy_and_check(c.name, c.size, c.attributes);
}

TEST_F(FileCopy, HiddenAndSystemAttributesArrive) {
  if (!keeps_dos_attributes(dir())) {
    GTEST_SKIP() << "this file system keeps no hidden or system attribute (Wine needs user extended attributes)";
  }
  copy_and_check("hidden.sys", 5, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
}

TEST_F(FileCopy, QuotedPathsAreTrimmedAndTheSourceTakesTheStoredName) {
  make_source(dir() + "My File.txt", "quoted", 0);
  char source[256], target[256];
  std::snprintf(source, sizeof source, "  \"%sMY FILE.TXT\"  ", dir().c_str());
  std::snprintf(target, sizeof target, " \"%scopy of it.txt", dir().c_str());
  EXPECT_EQ(copy_file_with_times(source, target), 0);
  EXPECT_EQ(std::string(source), dir() + "My File.txt") << "rewritten by the search to the name on the disk";
  EXPECT_EQ(std::string(target), dir() + "copy of it.txt");
  EXPECT_EQ(read_text(dir() + "copy of it.txt"), "quoted");
}

TEST_F(FileCopy, WithoutHeapRoomTheSmallBlockCopiesEverything) {
  const std::string bytes = pattern_bytes(70001); // 35 small blocks and one byte
  make_source(dir() + "big.bin", bytes, 0);
  char source[256], target[256];
  std::strcpy(source, (dir() + "big.bin").c_str());
  std::strcpy(target, (dir() + "copy.bin").c_str());
  refusing_copy_block = true;
  EXPECT_EQ(copy_file_with_times(source, target), 0);
  refusing_copy_block = false;
  EXPECT_TRUE(read_text(dir() + "copy.bin") == bytes);
  EXPECT_EQ(file_time_value(raw_entry(dir() + "copy.bin").ftLastWriteTime), file_time_value(distribution_time()));
}

// A checked copy measures the bytes it copies: one that matches is an ordinary copy, one that does
// not leaves no target, not even a read-only one, nor one that was there before.
TEST_F(FileCopy, ACheckedCopyThatDoesNotMatchLeavesNoTarget) {
  constexpr std::size_t ALL = ~std::size_t{0};
  struct Case {
    const char* what;
    std::size_t size;
    DWORD attributes;
    bool small_blocks;     // no heap room: the sums run over blocks of 2000 bytes
    long size_off;         // added to the true size in the check
    std::size_t crc_bytes; // the recorded CRC is that of the first so many bytes (ALL: of every byte)
    std::uint32_t crc_xor; // and has these bits flipped
    bool refuse_delete;
    int want;
  };
  const Case cases[] = {
      {"matching", 100, FILE_ATTRIBUTE_READONLY, false, 0, ALL, 0, false, 0},
      {"matching, empty", 0, 0, false, 0, ALL, 0, false, 0},
      {"matching over several blocks", 70001, 0, false, 0, ALL, 0, false, 0},
      {"matching over small blocks", 70001, 0, true, 0, ALL, 0, false, 0},
      {"one bit of the CRC", 100, FILE_ATTRIBUTE_READONLY, false, 0, ALL, 1, false, COPY_DAMAGED},
      {"the CRC of the first block only", 70001, 0, true, 0, 2000, 0, false, COPY_DAMAGED},
      {"the CRC of all but the last block", 70001, 0, false, 0, 64000, 0, false, COPY_DAMAGED},
      {"a byte more recorded", 100, 0, false, 1, ALL, 0, false, COPY_DAMAGED},
      {"a byte less recorded", 100, 0, false, -1, ALL, 0, false, COPY_DAMAGED},
      {"the target cannot be deleted", 100, 0, false, 0, ALL, 1, true, COPY_DAMAGED_LEFT},
  };
  CreateDirectoryA((dir() + "out").c_str(), nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = dir() + "src" + std::to_string(++n) + ".bin", to = dir() + "out\\copy" + std::to_string(n) + ".bin";
    const std::string bytes = pattern_bytes(c.size);
    make_source(from, bytes, c.attributes);
    ASSERT_TRUE(write_text(to, std::string(70000, 'x'))); // an earlier file there
    const CopyCheck check = {static_cast<std::uint32_t>(static_cast<long>(c.size) + c.size_off),
                             crc32_update(0, bytes.data(), std::min(c.crc_bytes, bytes.size())) ^ c.crc_xor};
    char source[256], target[256];
    std::strcpy(source, from.c_str());
    std::strcpy(target, to.c_str());
    refusing_copy_block = c.small_blocks;
    refusing_delete = c.refuse_delete;
    BoxAnswerer none({});
    EXPECT_EQ(copy_file_with_times(source, target, &check), c.want);
    refusing_copy_block = false;
    refusing_delete = false;
    EXPECT_TRUE(none.boxes().empty()) << "a damaged copy is the caller's to report";
    if (c.want == COPY_DAMAGED) {
      EXPECT_FALSE(exists(to));
      continue;
    }
    EXPECT_TRUE(read_text(to) == bytes) << "the bytes differ";
    if (c.want == COPY_DAMAGED_LEFT) {
      EXPECT_EQ(raw_entry(to).dwFileAttributes & KEPT_BITS, 0u) << "a damaged copy gets no attributes";
      continue;
    }
    const WIN32_FIND_DATAA entry = raw_entry(to);
    EXPECT_EQ(file_time_value(entry.ftLastWriteTime), file_time_value(distribution_time()));
    EXPECT_EQ(entry.dwFileAttributes & KEPT_BITS, c.attributes & KEPT_BITS);
    if (c.attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(FileCopy, AnEditorTargetHeldForLessThanTheRetriesIsWaitedFor) {
  make_source(dir() + "new.exe", "new editor", 0);
  const std::string held = dir() + "tw.exe";
  FileHolder holder(held);
  ASSERT_TRUE(holder.holding()) << "file_holder.exe did not take the file";
  // The editor closes once the copy has met it twice: the first attempt and the first retry.
  target_opens.target = held;
  bool released = false;
  target_opens.after_refusal = [&](int attempts) {
    if (attempts == 2) released = holder.release();
  };
  char source[256], target[256];
  std::strcpy(source, (dir() + "new.exe").c_str());
  std::strcpy(target, held.c_str());
  BoxAnswerer none({});
  const FsError result = copy_file_with_times(source, target);
  EXPECT_TRUE(released) << "the holder did not end when told to";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(target_opens.attempts, 3) << "two refused, then the second retry takes the file";
  EXPECT_EQ(read_text(held), "new editor");
  EXPECT_TRUE(none.boxes().empty());
}

// Each failure ends the run with exit code 1 after exactly one message. A death test's child runs
// the test from its start again, loop included, up to its own case.
TEST_F(FileCopy, EachFailureShowsItsMessageAndEndsTheRun) {
  make_source(dir() + "src.txt", "source", 0);
  CreateDirectoryA((dir() + "win").c_str(), nullptr);
  struct Case {
    const char* what;
    std::string source, target;
    bool hold_target;
    std::string message;
    int attempts; // to open the target: an editor program gets five retries after the first
  };
  const Case cases[] = {
      {"missing source", dir() + "missing.txt", dir() + "out.txt", false,
       "Installation failed.\n\nFile '" + dir() + "missing.txt' not found", 0},
      {"missing target directory", dir() + "src.txt", dir() + "nowhere\\out.txt", false,
       "Installation failed.\n\nPath not found", 1},
      {"editor held for good", dir() + "src.txt", dir() + "win\\tw.exe", true,
       "Installation failed.\n\nAccess denied writing to '" + dir() + "win\\tw.exe'", 6},
      {"upper-case editor name held", dir() + "src.txt", dir() + "win\\TW.EXE", true,
       "Installation failed.\n\nAccess denied writing to '" + dir() + "win\\TW.EXE'", 1},
  };
  for (const Case& c : cases) {
    DeleteFileA(box_log().c_str());
    DeleteFileA(opens_log().c_str());
    const auto copy = [&] {
      std::unique_ptr<FileHolder> holder;
      if (c.hold_target) {
        holder.reset(new FileHolder(c.target));
        if (!holder->holding()) std::exit(3);
      }
      char source[256], target[256];
      std::strcpy(source, c.source.c_str());
      std::strcpy(target, c.target.c_str());
      target_opens.target = c.target;
      target_opens.log = opens_log();
      BoxAnswerer answerer({IDOK}, box_log());
      copy_file_with_times(source, target);
      std::exit(4); // must not be reached
    };
    EXPECT_EXIT(copy(), ::testing::ExitedWithCode(1), "") << c.what;
    // No ASSERT here: the child runs this loop too, up to its own case.
    EXPECT_EQ(answered_box_texts(box_log()), std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(logged_attempts(opens_log()), c.attempts) << c.what;
  }
}

TEST_F(FileCopy, TheClibErrorNumberChoosesTheMessage) {
  struct Case { int error_number; const char* message; };
  const Case cases[] = {
      {9, "Installation failed while processing disk1\n\nerror code 9"},
      {2, "Installation failed.\n\nFile 'disk1' not found"},
      {13, "Installation failed.\n\nAccess denied writing to 'second'"},
  };
  for (const Case& c : cases) {
    DeleteFileA(box_log().c_str());
    const auto report = [&] {
      BoxAnswerer answerer({IDOK}, box_log());
      errno = c.error_number;
      report_clib_error("disk1", "second");
    };
    EXPECT_EXIT(report(), ::testing::ExitedWithCode(1), "") << c.error_number;
    EXPECT_EQ(answered_box_texts(box_log()), std::vector<std::string>{c.message}) << c.error_number;
  }
}

// Each message the installer shows with a path, given one of 255 characters, shows it whole: the
// failure boxes as the run shows them (a dying child logs each), the status line of a copy.
TEST_F(FileCopy, EveryMessageWithAPathHoldsALongestPathWhole) {
  const std::string path = dir() + std::string(255 - dir().size(), 'p');
  const std::string extractor_text = "Error writing to file " + path + ".  Could be out of disk space.";
  ASSERT_LT(extractor_text.size(), EXTRACT_MESSAGES_SIZE);
  const char* p = path.c_str();
  struct Case {
    const char* what;
    std::function<void()> fail;
    std::string message;
  };
  const Case cases[] = {
      {"file not found", [&] { report_file_error(FS_FILE_NOT_FOUND, p, p); },
       "Installation failed.\n\nFile '" + path + "' not found"},
      {"access denied", [&] { report_file_error(FS_ACCESS_DENIED, "a", p); },
       "Installation failed.\n\nAccess denied writing to '" + path + "'"},
      {"any other code", [&] { report_file_error(-2147483647 - 1, p, p); },
       "Installation failed while processing " + path + "\n\nerror code -2147483648"},
      {"date and time", [&] { fail_setup(BOX_WARNING, MSG_FAILED_SETTING_TIME, p); },
       "Installation failed.\n\nError setting date/time of file '" + path + "' not found"},
      {"a directory", [&] { fail_setup(BOX_NOTICE, MSG_FAILED_CREATING_DIRECTORY, p); },
       "Installation failed\n\nUnable to create directory " + path},
      {"a package member", [&] { fail_setup(BOX_WARNING, MSG_FAILED_DECOMPRESSING, "macrop.tpk", extractor_text.c_str()); },
       "Installation failed while decompressing macrop.tpk.\n\n" + extractor_text},
  };
  for (const Case& c : cases) {
    DeleteFileA(box_log().c_str());
    const auto run = [&] {
      BoxAnswerer answerer({IDOK}, box_log());
      c.fail();
      std::exit(4); // must not be reached
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "") << c.what;
    EXPECT_EQ(answered_box_texts(box_log()), std::vector<std::string>{c.message}) << c.what;
  }
  char status[ITEM_MESSAGE_SIZE];
  format_text(status, sizeof status, MSG_COPYING, p, p);
  EXPECT_EQ(std::string(status), "Copying " + path + " to " + path);
}

} // namespace
