// Writing over a file that is there hidden or system. Windows refuses to create such a file anew
// with normal attributes (CreateFile with CREATE_ALWAYS, and the C library's "wb", which asks for
// just that); Wine lets it through. Both openings are stood in for here with that rule of
// Windows: the program's CreateFileA through its import slot, the C library's fopen with
// -Wl,--wrap. Each records what it was asked, so the tests show how the target is opened.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

#include "box_answerer.h"
#include "extractor/extract_package.h"
#include "install_files/copy_file.h"
#include "package_builder.h"
#include "test_folder.h"

namespace {

constexpr DWORD HIDDEN_OR_SYSTEM = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Windows' rule for a file opened to be created anew: refused when it is there with a hidden or
// system attribute that the open does not ask for.
bool windows_refuses(const char* path, DWORD asked) {
  const DWORD existing = GetFileAttributesA(path);
  if (existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  return (existing & HIDDEN_OR_SYSTEM & ~asked) != 0;
}

struct Open {
  std::string path;
  DWORD asked;    // the attributes the open asked for (the C library: normal, 0)
  DWORD existing; // the file's attributes at that moment
};
std::vector<Open> creating_opens; // every open that creates anew, in order

using CreateFileFunction = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
CreateFileFunction system_create_file = nullptr;

HANDLE WINAPI windows_create_file(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                  DWORD disposition, DWORD flags, HANDLE model) {
  if (disposition == CREATE_ALWAYS) {
    creating_opens.push_back({path, flags, GetFileAttributesA(path)});
    if (windows_refuses(path, flags)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  return system_create_file(path, access, share, security, disposition, flags, model);
}

} // namespace

// The program's import slot of CreateFileA, which every call of it in the program goes through.
extern "C" CreateFileFunction create_file_slot __asm__("__imp__CreateFileA@28");

extern "C" std::FILE* __real_fopen(const char* path, const char* mode);
extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
  if (system_create_file != nullptr && std::strchr(mode, 'w') != nullptr) {
    creating_opens.push_back({path, 0, GetFileAttributesA(path)});
    if (windows_refuses(path, 0)) {
      errno = EACCES;
      return nullptr;
    }
  }
  return __real_fopen(path, mode);
}

namespace {

// Puts the stand-in into the import slot while the test runs.
class HiddenTargets : public ::testing::Test {
protected:
  void SetUp() override {
    creating_opens.clear();
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(&create_file_slot, sizeof create_file_slot, PAGE_READWRITE, &old));
    system_create_file = create_file_slot;
    create_file_slot = windows_create_file;
    VirtualProtect(&create_file_slot, sizeof create_file_slot, old, &old);
  }
  void TearDown() override {
    DWORD old = 0;
    VirtualProtect(&create_file_slot, sizeof create_file_slot, PAGE_READWRITE, &old);
    create_file_slot = system_create_file;
    VirtualProtect(&create_file_slot, sizeof create_file_slot, old, &old);
    system_create_file = nullptr;
  }

  // Whether this file system keeps a hidden attribute (Wine needs user extended attributes).
  bool keeps_attributes() {
    const std::string probe = folder_.file("probe.tmp");
    write_file(probe, Bytes{});
    SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_HIDDEN);
    const DWORD a = GetFileAttributesA(probe.c_str());
    SetFileAttributesA(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(probe.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN) != 0;
  }

  // An earlier file with the attributes given (0: normal).
  void make_target(const std::string& path, DWORD attributes) {
    write_file(path, Bytes{'o', 'l', 'd', ' ', 'o', 'n', 'e'});
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL)) << path;
  }

  // The creating opens of path that were recorded.
  std::vector<Open> opens_of(const std::string& path) const {
    std::vector<Open> found;
    for (const Open& o : creating_opens) {
      if (o.path == path) found.push_back(o);
    }
    return found;
  }

  TestFolder folder_{"hidden"};
};

struct TargetCase {
  const char* what;
  DWORD attributes;
};
const TargetCase TARGET_CASES[] = {
    {"normal", 0},
    {"hidden", FILE_ATTRIBUTE_HIDDEN},
    {"system", FILE_ATTRIBUTE_SYSTEM},
    {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
};

// The stand-in refuses as Windows does: without it the tests below would show nothing.
TEST_F(HiddenTargets, TheStandInRefusesAsWindowsDoes) {
  if (!keeps_attributes()) GTEST_SKIP() << "this file system keeps no hidden or system attribute";
  const std::string path = folder_.file("h.txt");
  make_target(path, FILE_ATTRIBUTE_HIDDEN);
  const HANDLE refused = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(refused, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(std::fopen(path.c_str(), "wb"), nullptr);
  const HANDLE taken =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  EXPECT_NE(taken, INVALID_HANDLE_VALUE);
  if (taken != INVALID_HANDLE_VALUE) CloseHandle(taken);
}

// The copy opens its target with the target's own hidden and system attributes, normal ones for a
// normal file as always; afterwards it carries the source's attributes, as every copy does.
TEST_F(HiddenTargets, TheCopyOpensTheTargetWithItsOwnAttributes) {
  if (!keeps_attributes()) GTEST_SKIP() << "this file system keeps no hidden or system attribute";
  const std::string from = folder_.file("source.txt");
  write_file(from, Bytes{'n', 'e', 'w'});
  for (const TargetCase& c : TARGET_CASES) {
    SCOPED_TRACE(c.what);
    const std::string to = folder_.file(std::string("target ") + c.what + ".txt");
    make_target(to, c.attributes);
    creating_opens.clear();
    char source[256], target[256];
    std::strcpy(source, from.c_str());
    std::strcpy(target, to.c_str());
    BoxAnswerer none({});
    EXPECT_EQ(copy_file_with_times(source, target), 0);
    EXPECT_TRUE(none.boxes().empty());
    const std::vector<Open> opens = opens_of(to);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].asked, c.attributes);
    EXPECT_EQ(read_text(to), "new");
    EXPECT_EQ(GetFileAttributesA(to.c_str()) & HIDDEN_OR_SYSTEM, 0u);
  }
}

// A package member over such a file: the C library's open finds the target without its hidden
// and system attributes, and the member keeps them afterwards, as an open with the file's own
// attributes leaves it.
TEST_F(HiddenTargets, AMemberIsWrittenOverAHiddenOrSystemFileAndKeepsItsAttributes) {
  if (!keeps_attributes()) GTEST_SKIP() << "this file system keeps no hidden or system attribute";
  TestFolder out{"hidden-out"};
  const std::string package = folder_.file("p.tpk");
  int n = 0;
  for (const TargetCase& c : TARGET_CASES) {
    SCOPED_TRACE(c.what);
    const std::string name = "m" + std::to_string(++n) + ".txt";
    write_file(package, make_package(literal_stream("member"), {{name, 6}}));
    const std::string to = out.file(name);
    make_target(to, c.attributes);
    creating_opens.clear();
    std::string args[] = {"slot", package, out.path()};
    char* argv[] = {&args[0][0], &args[1][0], &args[2][0]};
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    EXPECT_EQ(extract_package(3, argv, [](const char*) -> std::intptr_t { return 0; }, messages), 0) << messages;
    const std::vector<Open> opens = opens_of(to);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].existing & HIDDEN_OR_SYSTEM, 0u) << "opened with the attributes still on";
    EXPECT_EQ(read_text(to), "member");
    EXPECT_EQ(GetFileAttributesA(to.c_str()) & HIDDEN_OR_SYSTEM, c.attributes);
  }
}

} // namespace
