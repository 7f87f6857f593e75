#include "layout.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "extractor/archive_reader.h"
#include "extractor/lzw_decoder.h"
#include "fslib/reserved_names.h"
#include "install_files/item_rules.h"
#include "packages/names.h"
#include "state/setup_state.h"

namespace fs = std::filesystem;

namespace {

// What the installer keeps of a manifest line: an item name must survive it whole.
constexpr std::size_t ITEM_NAME_MAX = MANIFEST_LINE_SIZE - 1;
constexpr std::size_t MEMBER_NAME_MAX = PACKAGE_NAME_SIZE - 1;

struct Word {
  std::string text;
  bool quoted;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line into words; false with a reason for a quote that does not close or stands inside
// a word.
bool split_words(const std::string& line, std::vector<Word>& words, std::string& error) {
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) return true;
    Word word{"", line[i] == '"'};
    if (word.quoted) {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        error = "a double quote that is not closed";
        return false;
      }
      word.text = line.substr(i + 1, close - i - 1);
      i = close + 1;
      if (i < line.size() && !is_blank(line[i])) {
        error = "text right after a closing double quote";
        return false;
      }
    } else {
      while (i < line.size() && !is_blank(line[i])) {
        if (line[i] == '"') {
          error = "a double quote inside a word (quote the whole word)";
          return false;
        }
        word.text += line[i++];
      }
    }
    words.push_back(word);
  }
}

bool is_word(const Word& w, const char* text) { return !w.quoted && w.text == text; }

class Reader {
public:
  Reader(const std::string& layout_path, std::vector<LayoutItem>& items, std::vector<LayoutError>& errors)
      : base_(fs::path(layout_path).parent_path()), items_(items), errors_(errors) {}

  void line(int number, const std::string& text) {
    std::vector<Word> words;
    std::string error;
    if (!split_words(text, words, error)) return add(number, error);
    if (words.empty() || (!words[0].quoted && words[0].text[0] == '#')) return;
    if (is_blank(text[0])) return member(number, words);
    end_package();
    const std::size_t faults = errors_.size();
    if (is_word(words[0], "file")) {
      file(number, words);
    } else if (is_word(words[0], "package")) {
      package(number, words);
    } else {
      add(number, "unknown word " + quote_name(words[0].text) +
                      ": a line begins with file or package, or is indented as a member of the package above");
    }
    // The indented lines below a refused line are its own: one fault is enough.
    skip_members_ = errors_.size() > faults;
  }

  void end() { end_package(); }

private:
  void add(int number, const std::string& text) { errors_.push_back({number, text}); }

  std::string source(const std::string& path) const { return (base_ / fs::path(path)).string(); }

  // PATH [as NAME] from words[first]: the source and the name it goes under. False after an error.
  bool path_and_name(int number, const std::vector<Word>& words, std::size_t first, std::string& path,
                     std::string& name) {
    if (words.size() <= first) {
      add(number, "a PATH is missing");
      return false;
    }
    path = words[first].text;
    if (words.size() == first + 1) {
      name = fs::path(path).filename().string();
      // Where a backslash is no separator the name would keep the folder and be refused as a name.
      if (name.find('\\') != std::string::npos) {
        std::string slashed = path;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        add(number, quote_name(path) + ": a backslash separates no folders here; write the folder with / (" + slashed + ")");
        return false;
      }
      if (name.empty()) {
        add(number, quote_name(path) + " names no file");
        return false;
      }
      return true;
    }
    if (!is_word(words[first + 1], "as") || words.size() != first + 3) {
      add(number, "after the PATH only \"as NAME\" may follow, not " + quote_name(words[first + 1].text));
      return false;
    }
    name = words[first + 2].text;
    return true;
  }

  bool check_name(int number, const std::string& name, std::size_t longest, const char* what) {
    if (const char* problem = plain_name_problem(name)) {
      add(number, quote_name(name) + " " + problem + "; " + what + " must be a plain file name");
      return false;
    }
    if (name.size() > longest) {
      add(number, quote_name(name) + ": longer than the " + std::to_string(longest) + " characters " + what +
                      (longest == ITEM_NAME_MAX ? " may have (the installer keeps 99 of a manifest line)"
                                                : " may have"));
      return false;
    }
    return true;
  }

  bool check_item_name(int number, const std::string& name) {
    if (!check_name(number, name, ITEM_NAME_MAX, "an item's name")) return false;
    const NameRefusal refusal = name_refusal(name.c_str(), NAME_SET_PROGRAM | NAME_DISK_SUMS);
    if (refusal != NameRefusal::none) {
      add(number, quote_name(name) + " " + name_refusal_text(refusal) + ", which tpk disks writes itself");
      return false;
    }
    if (is_marker_name(name)) {
      add(number, quote_name(name) + " is the name of the set's own files (the manifest disk1 and the markers disk2, "
                                 "disk3, ...)");
      return false;
    }
    const auto taken = item_lines_.emplace(folded(name), number);
    if (!taken.second) {
      add(number, quote_name(name) + " is already the name of the item on line " + std::to_string(taken.first->second) +
                      " (names are compared in any case, as on the floppy)");
      return false;
    }
    return true;
  }

  void file(int number, const std::vector<Word>& words) {
    LayoutItem item{false, "", "", 0, number, {}};
    std::string path;
    if (!path_and_name(number, words, 1, path, item.name) || !check_item_name(number, item.name)) return;
    item.path = source(path);
    items_.push_back(item);
  }

  void package(int number, const std::vector<Word>& words) {
    if (words.size() < 2) return add(number, "a package line names its package: package NAME.tpk [bits N]");
    LayoutItem item{true, words[1].text, "", 16, number, {}};
    if (words.size() == 4 && is_word(words[2], "bits")) {
      char* end = nullptr;
      const long bits = std::strtol(words[3].text.c_str(), &end, 10);
      if (words[3].text.empty() || *end != '\0' || bits < 9 || bits > LZW_MAX_WIDTH) {
        return add(number, "bits must be 9 to 16, not " + words[3].text);
      }
      item.bits = static_cast<int>(bits);
    } else if (words.size() != 2) {
      return add(number, "after the package's name only \"bits N\" may follow, not " + quote_name(words[2].text));
    }
    if (!check_item_name(number, item.name)) return;
    if (!is_package_name(item.name.c_str())) {
      return add(number, quote_name(item.name) + ": a package's name ends in .tpk, or the installer copies it unpacked");
    }
    items_.push_back(item);
    open_package_ = true;
    member_lines_.clear();
  }

  void member(int number, const std::vector<Word>& words) {
    if (skip_members_) return;
    if (!open_package_) {
      return add(number, "an indented line is a member of a package, but no package line stands above it");
    }
    LayoutMember m{"", "", number};
    std::string path;
    if (!path_and_name(number, words, 0, path, m.name) || !check_name(number, m.name, MEMBER_NAME_MAX, "a member's name"))
      return;
    const auto taken = member_lines_.emplace(folded(m.name), number);
    if (!taken.second) {
      return add(number, quote_name(m.name) + " is already the name of the member on line " +
                             std::to_string(taken.first->second) + "; unpacked, one would replace the other");
    }
    m.path = source(path);
    items_.back().members.push_back(m);
  }

  void end_package() {
    if (open_package_ && items_.back().members.empty()) {
      add(items_.back().line, "package " + quote_name(items_.back().name) + " has no members");
    }
    open_package_ = false;
  }

  fs::path base_;
  std::vector<LayoutItem>& items_;
  std::vector<LayoutError>& errors_;
  bool open_package_ = false;
  bool skip_members_ = false;
  std::map<std::string, int> item_lines_;   // folded names of the items so far
  std::map<std::string, int> member_lines_; // of the open package's members
};

} // namespace

bool is_marker_name(const std::string& name) {
  const std::string f = folded(name);
  if (f.size() <= 4 || f.compare(0, 4, "disk") != 0) return false;
  for (std::size_t i = 4; i < f.size(); ++i) {
    if (f[i] < '0' || f[i] > '9') return false;
  }
  return true;
}

bool read_layout(const std::string& path, std::vector<LayoutItem>& items, std::vector<LayoutError>& errors) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    errors.push_back({0, std::strerror(errno)});
    return false;
  }
  Reader reader(path, items, errors);
  std::string text;
  int number = 0;
  bool more = true;
  while (more) {
    const int c = std::fgetc(f);
    if (c != EOF && c != '\n') {
      text += static_cast<char>(c);
      continue;
    }
    more = c != EOF;
    if (!more && text.empty()) break;
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    reader.line(number, text);
    text.clear();
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) errors.push_back({0, "read error"});
  reader.end();
  return errors.empty();
}
