#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/startup.h"

// The heap as the start-up uses it, seen through malloc and free (linked with -Wl,--wrap for
// both): while watching, each block taken is noted until it is given back, and one request can
// be refused. Fixed storage, so that noting a block takes none.
namespace {
struct HeapWatch {
  bool watching = false;
  int requests = 0;     // malloc calls while watching
  int refused = 0;      // the request to refuse (1 for the first); 0 refuses none
  void* held[16] = {};  // blocks taken while watching and not yet given back
  int held_count = 0;
  bool overflow = false;
};
HeapWatch heap;
} // namespace

extern "C" void* __real_malloc(std::size_t size);
extern "C" void __real_free(void* block);
extern "C" void* __wrap_malloc(std::size_t size) {
  if (!heap.watching) return __real_malloc(size);
  ++heap.requests;
  if (heap.requests == heap.refused) return nullptr;
  void* block = __real_malloc(size);
  if (block != nullptr) {
    if (heap.held_count < 16) heap.held[heap.held_count++] = block;
    else heap.overflow = true;
  }
  return block;
}
extern "C" void __wrap_free(void* block) {
  if (heap.watching && block != nullptr) {
    void** end = heap.held + heap.held_count;
    void** found = std::find(heap.held, end, block);
    if (found != end) {
      *found = end[-1];
      --heap.held_count;
    }
  }
  __real_free(block);
}

namespace {

// The blocks still taken, as a sorted list.
std::vector<void*> held_blocks() {
  std::vector<void*> blocks(heap.held, heap.held + heap.held_count);
  std::sort(blocks.begin(), blocks.end());
  return blocks;
}

// Splits line as the start-up does and checks its heap use against the contract: afterwards the
// program holds exactly the word block (when there is a word) and the pointer array, nothing else,
// so that giving those two back leaves nothing taken. The heap itself needs no leak checker.
std::vector<std::string> split(const char* line) {
  std::int32_t count = -1;
  char** vector = nullptr;
  heap = HeapWatch{};
  heap.watching = true;
  const int result = build_argument_vector(line, &count, &vector);
  heap.watching = false;
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(heap.overflow);
  std::vector<void*> expected = {vector};
  if (count > 0) expected.push_back(vector[0]);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(held_blocks(), expected) << line << ": the words' block and the pointer array are all the split keeps";

  std::vector<std::string> words;
  for (std::int32_t i = 0; i < count; ++i) words.emplace_back(vector[i]);
  // One block, back to back: each word starts right after the previous one's terminator.
  for (std::int32_t i = 1; i < count; ++i) EXPECT_EQ(vector[i], vector[i - 1] + words[i - 1].size() + 1);
  // The installer keeps both blocks for its whole run; here they go back.
  if (count > 0) std::free(vector[0]);
  std::free(vector);
  return words;
}

TEST(ArgumentVector, FromCommandLines) {
  using Words = std::vector<std::string>;
  struct Case { const char* line; Words want; };
  const Case cases[] = {
      {"A:\\setupw32.exe", {"A:\\setupw32.exe"}},
      {"\"C:\\x y\\setupw32.exe\" one  two", {"C:\\x y\\setupw32.exe", "one", "two"}},
      {"setupw32.exe a \"\" b c", {"setupw32.exe", "a"}},
      {"  setupw32.exe   ", {"setupw32.exe"}},
      {"", {}},
      {"prog \"quoted arg\"tail", {"prog", "quoted arg", "tail"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.line), c.want) << c.line;
}

TEST(ArgumentVector, WordsAreCutAt255) {
  const std::string longword(300, 'w');
  const std::string line = "prog " + longword + " next";
  const std::vector<std::string> want = {"prog", std::string(255, 'w'), "next"};
  EXPECT_EQ(split(line.c_str()), want);
}

// Without memory for any of its three blocks (the working copy of the line, the words, the
// pointers) the split gives -8 and an empty result, and gives back what it had taken before.
TEST(ArgumentVector, NoMemoryGivesEverythingBack) {
  for (int refused = 1; refused <= 3; ++refused) {
    std::int32_t count = -1;
    char** vector = reinterpret_cast<char**>(&count);
    heap = HeapWatch{};
    heap.refused = refused;
    heap.watching = true;
    const int result = build_argument_vector("setupw32.exe one two", &count, &vector);
    heap.watching = false;
    EXPECT_EQ(result, -8) << "request " << refused << " refused";
    EXPECT_EQ(count, 0) << "request " << refused << " refused";
    EXPECT_EQ(vector, nullptr) << "request " << refused << " refused";
    EXPECT_GE(heap.requests, refused) << "the split asked for fewer blocks than the case refuses";
    EXPECT_TRUE(held_blocks().empty()) << "request " << refused << " refused: blocks were kept";
  }
}

TEST(PlatformFlags, FromTheVersionValue) {
  struct Case { std::uint32_t version; int win32s; int windows4; const char* what; };
  const Case cases[] = {
      {0x0A280105u, 0, 0, "Windows XP (NT family)"},
      {0x23F00206u, 0, 0, "Windows 10 (NT family)"},
      {0x80000A03u, 1, 0, "Windows 3.1 with Win32s"},
      {0xC0000004u, 0, 1, "Windows 95"},
      {0x80000005u, 0, 1, "family bit with a later major version"},
      {0x00000004u, 0, 0, "NT 4"},
  };
  for (const Case& c : cases) {
    std::uint8_t win32s = 9, windows4 = 9;
    derive_platform_flags(c.version, &win32s, &windows4);
    EXPECT_EQ(win32s, c.win32s) << c.what;
    EXPECT_EQ(windows4, c.windows4) << c.what;
  }
}

// The directory from a command line as the start-up splits it, and the program's real path as the
// system gives it (empty: unknown). The vector is the split's own, so that reading an entry it
// does not have is caught by the address sanitizer.
std::string directory_of(const char* line, const char* module_path, std::size_t size = 256) {
  std::int32_t count = -1;
  char** vector = nullptr;
  EXPECT_EQ(build_argument_vector(line, &count, &vector), 0);
  std::vector<char> dir(size, 'x');
  program_directory(count, vector, module_path, dir.data(), size);
  if (count > 0) std::free(vector[0]);
  std::free(vector);
  return std::string(dir.data());
}

TEST(ProgramDirectory, FromTheFirstWordOrTheRealPath) {
  struct Case { const char* line; const char* module; const char* want; const char* what; };
  const Case cases[] = {
      {"A:\\setupw32.exe", "A:\\SETUPW32.EXE", "A:\\", "the word as it is, not the system's spelling"},
      {"A:\\setupw32.exe x", "", "A:\\", "real path unknown"},
      {"A:setupw32.exe", "A:\\setupw32.exe", "A:", "a drive's current directory stays a drive"},
      {"setupw32.exe", "C:\\elsewhere\\setupw32.exe", "", "a bare name: the current directory stays"},
      {"A:\\setup", "A:\\SETUP.EXE", "A:\\", "the name without its .exe"},
      {"c:/disks/one/setupw32.exe", "c:\\disks\\one\\setupw32.exe", "c:/disks/one/", "slashes"},
      {"\"C:\\x y\\setupw32.exe\" one", "C:\\x y\\setupw32.exe", "C:\\x y\\", "quoted path with a blank"},
      {"\"C:\\x y\\setupw32.exe\"", "", "C:\\x y\\", "quoted, real path unknown: not cut at the blank"},
      {"\"C:\\x y\\setupw32.exe\"", "C:\\XY~1\\SETUPW32.EXE", "C:\\x y\\", "quoted, real path in short names"},
      {"C:\\tarn disks\\setupw32.exe", "C:\\tarn disks\\setupw32.exe", "C:\\tarn disks\\", "unquoted path with a blank"},
      {"C:\\tarn disks\\setupw32.exe", "C:\\TARNDI~1\\SETUPW32.EXE", "C:\\TARNDI~1\\", "unquoted, real path in short names"},
      {"C:\\setupw32 disks\\setupw32.exe", "C:\\setupw32 disks\\setupw32.exe", "C:\\setupw32 disks\\",
       "unquoted, its front named like the program"},
      {"\"\" x", "C:\\x\\setupw32.exe", "", "an empty quoted word first: no word at all"},
      {"", "C:\\x\\setupw32.exe", "", "an empty command line"},
  };
  for (const Case& c : cases) EXPECT_EQ(directory_of(c.line, c.module), c.want) << c.what << ": " << c.line;
}

// A directory that does not fit is unknown, never cut: a cut one would be another directory.
TEST(ProgramDirectory, OneThatDoesNotFitIsUnknown) {
  EXPECT_EQ(directory_of("C:\\tarn\\setupw32.exe", "", 9), "C:\\tarn\\");
  EXPECT_EQ(directory_of("C:\\tarn\\setupw32.exe", "", 8), "");
  const std::string deep = "C:\\" + std::string(300, 'd') + " x\\";
  EXPECT_EQ(directory_of("C:\\ddd", (deep + "setupw32.exe").c_str(), 1024), deep);
  EXPECT_EQ(directory_of("C:\\ddd", (deep + "setupw32.exe").c_str(), 256), "");
}

} // namespace
