// The PATH search for an earlier editor, against folders made here: blanks in front of entries,
// empty entries, entries too long to hold the name, and no PATH at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "current_directory.h"
#include "test_folder.h"
#include "upgrade/path_search.h"

namespace {

namespace fs = std::filesystem;

// Sets PATH (or removes it) for one test and puts the old value back afterwards.
class PathVariable {
public:
  PathVariable() {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (had_) old_ = old;
  }
  ~PathVariable() {
    if (had_) set(old_);
    else unset();
  }
  void set(const std::string& value) {
#ifdef _WIN32
    _putenv(("PATH=" + value).c_str()); // an empty value removes the variable here
#else
    setenv("PATH", value.c_str(), 1);
#endif
  }
  void unset() {
#ifdef _WIN32
    _putenv("PATH=");
#else
    unsetenv("PATH");
#endif
  }

private:
  bool had_ = false;
  std::string old_;
};

class PathSearch : public testing::Test {
protected:
  // A folder below the scratch root, holding the given file when one is named.
  std::string folder(const std::string& name, const char* file = nullptr) {
    const fs::path dir = fs::path(root_.path()) / name;
    fs::create_directories(dir);
    if (file != nullptr) {
      std::FILE* f = std::fopen((dir / file).string().c_str(), "wb");
      EXPECT_NE(f, nullptr);
      if (f != nullptr) std::fclose(f);
    }
    return dir.string();
  }
  TestFolder root_{"path"};
  KeepCurrentDirectory keep_; // made after the folder, so that the process has left it when it goes
  PathVariable path_;
};

TEST_F(PathSearch, EntriesInTurn) {
  const std::string a = folder("a", "tw.exe"), b = folder("b", "tw.exe"), none = folder("none");
  const struct {
    std::string path;
    int want;
    std::string found;
  } cases[] = {
      {"   " + a, 0, a + "\\tw.exe"},                      // leading blanks are not part of the entry
      {none + ";  " + b, 0, b + "\\tw.exe"},
      {a + "\\", 0, a + "\\tw.exe"},                       // no second backslash
      {b + ";" + a, 0, b + "\\tw.exe"},                    // the first match wins
      {";;" + none + ";;" + a + ";", 0, a + "\\tw.exe"},   // empty entries are passed over
      {none, 1, ""},
      {"", 1, ""},
  };
  for (const auto& c : cases) {
    path_.set(c.path);
    char result[256] = "";
    EXPECT_EQ(search_path_for_file(result, "tw.exe"), c.want) << c.path;
    if (c.want == 0) {
      EXPECT_EQ(std::string(result), c.found) << c.path;
    }
  }
}

TEST_F(PathSearch, EmptyEntriesDoNotSearchTheCurrentDirectory) {
  fs::current_path(folder("here", "tw.exe"));
  for (const char* value : {";", " ; ;", "  "}) {
    path_.set(value);
    char result[256];
    EXPECT_EQ(search_path_for_file(result, "tw.exe"), 1) << "\"" << value << "\"";
  }
}

TEST_F(PathSearch, NoPathVariable) {
  folder("a", "tw.exe");
  path_.unset();
  char result[256];
  EXPECT_EQ(search_path_for_file(result, "tw.exe"), 1);
}

TEST_F(PathSearch, EntryThatCannotHoldTheNameIsSkipped) {
  // Entry, backslash and name of exactly 255 characters still fit; one more and the cut name
  // "tw.ex" would be found in its place.
  const std::size_t base = root_.dir().size();
  ASSERT_LT(base, 200u);
  const std::string fits = folder(std::string(255 - 7 - base, 'f'), "tw.exe");
  const std::string too_long = folder(std::string(256 - 7 - base, 'g'), "tw.ex");
  ASSERT_EQ(fits.size() + 7, 255u);
  path_.set(too_long + ";" + fits);
  char result[256];
  EXPECT_EQ(search_path_for_file(result, "tw.exe"), 0);
  EXPECT_EQ(std::string(result), fits + "\\tw.exe");
  path_.set(too_long);
  EXPECT_EQ(search_path_for_file(result, "tw.exe"), 1);
}

} // namespace
