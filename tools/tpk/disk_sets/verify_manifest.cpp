// The check's manifest: disk 1's disk1 through the installer's own reader, normalisation and walk,
// its lines against what the installer reads of them, the markers, every item where the walk looks
// for it with its route and target, and the developer kit's moves.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/manifest.h"
#include "fslib/text.h"
#include "install_files/item_rules.h"
#include "packages/package_reader.h"
#include "packages/platform.h"
#include "state/setup_state.h"
#include "verify_run.h"

namespace {

const char* target_name(ItemTarget target) {
  switch (target) {
  case ItemTarget::none: return "none";
  case ItemTarget::install_dir: return "install";
  case ItemTarget::config_dir: return "config";
  case ItemTarget::macro_dir: return "macro";
  case ItemTarget::bitmap_dir: return "bitmap";
  }
  return "none";
}

// The directory the installer proposes for a target, ending in a backslash as when it unpacks.
std::string default_directory(ItemTarget target) {
  const char* dir = item_directory(target);
  return std::string(dir != nullptr ? dir : "") + "\\";
}

std::string normalised(const std::string& text) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  normalise_manifest_line(line.data());
  return line.data();
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The manifest's lines as a person reads them, without their line feeds and the carriage return
// before one: what each line says, to hold against what the installer reads of it.
std::vector<std::string> physical_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool has_feed = end != std::string::npos;
    if (!has_feed) end = bytes.size();
    std::string text = bytes.substr(start, end - start);
    if (has_feed && !text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back(text);
    start = end + 1;
  }
  return lines;
}

class ManifestCheck final : public ManifestWalk {
public:
  explicit ManifestCheck(VerifyRun& run) : run_(run) {}

  void check() {
    check_disk1_programs(run_);
    const DiskEntry* entry = run_.find(1, MANIFEST_NAME);
    if (entry == nullptr || entry->is_directory) {
      run_.problem(run_.disks[0].given, "the manifest disk1 is not on disk 1");
      run_.reported_missing.insert({1, MANIFEST_NAME});
      return;
    }
    run_.manifest = run_.path_on(1, *entry);
    std::string bytes;
    std::FILE* file = open_installer_text((run_.disks[0].folder / entry->name).string().c_str(), bytes);
    if (file == nullptr) {
      run_.problem(run_.manifest, std::strerror(errno));
      return;
    }
    std::unique_ptr<char[][MANIFEST_LINE_SIZE]> table(new char[MANIFEST_MAX_LINES][MANIFEST_LINE_SIZE]);
    line_numbers_.assign(MANIFEST_MAX_LINES + 1, 0);
    std::int32_t count = 0;
    const int result = read_manifest_lines(file, table.get(), MANIFEST_MAX_LINES, &count, line_numbers_.data());
    // The installer stops at the first entry over its table; the rest is counted for the message.
    std::int32_t entries = count;
    if (result == MANIFEST_TOO_LONG) {
      constexpr int REST_LINES = 64;
      std::unique_ptr<char[][MANIFEST_LINE_SIZE]> rest(new char[REST_LINES][MANIFEST_LINE_SIZE]);
      std::int32_t more = 0;
      entries += 1;
      while (read_manifest_lines(file, rest.get(), REST_LINES, &more) == MANIFEST_TOO_LONG) entries += more + 1;
      entries += more;
    }
    std::fclose(file);
    if (result == MANIFEST_READ_FAILED) {
      run_.problem(run_.manifest, "read error");
      return;
    }

    const std::size_t ctrl_z = bytes.find('\x1A');
    if (ctrl_z != std::string::npos && bytes.find_first_not_of("\x1A\r\n ", ctrl_z) != std::string::npos) {
      const auto line = 1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ctrl_z), '\n');
      run_.problem(at_line(static_cast<int>(line)),
                   "a Ctrl-Z byte ends the manifest for the installer's C library: what follows it is never read");
    }
    if (result == MANIFEST_TOO_LONG) {
      run_.problem(run_.manifest, "has " + std::to_string(entries) + " lines (a line over 254 characters counts as several); " +
                                  "the installer refuses a manifest of more than " + std::to_string(MANIFEST_MAX_LINES) +
                                  ": put the small files into a package");
    }
    // The lines read whole: all, or those before the line of the first entry left out.
    const std::size_t whole_lines = result == MANIFEST_TOO_LONG ? static_cast<std::size_t>(line_numbers_[count] - 1)
                                                                : std::string::npos;
    check_lines(physical_lines(bytes.substr(0, ctrl_z)), whole_lines, table.get(), count);
    run_.out.disks_reached = 1;
    ::walk_manifest(table.get(), count, *this);
    if (installed_items_ == 0 && result != MANIFEST_TOO_LONG) {
      run_.problem(run_.manifest, "names no item to install: the installer copies nothing and ends with \"Unable to execute "
                              "tw.exe\"");
    } else if (result != MANIFEST_TOO_LONG) {
      check_editor(run_);
    }
  }

  std::string at_line(int line) const { return run_.manifest + ":" + std::to_string(line); }
  std::string at_entry(std::int32_t index) const { return at_line(line_numbers_[index]); }

  static std::string take(const char (*table)[MANIFEST_LINE_SIZE], int index) {
    char line[MANIFEST_WORK_SIZE];
    copy_bounded(line, table[index], sizeof line);
    normalise_manifest_line(line);
    return line;
  }

  // Lines the installer cuts or ignores: what it reads against what the line says.
  void check_lines(const std::vector<std::string>& lines, std::size_t whole_lines,
                   const char (*table)[MANIFEST_LINE_SIZE], std::int32_t count) {
    std::int32_t e = 0;
    for (std::size_t i = 0; i < lines.size() && i < whole_lines; ++i) {
      const std::string& text = lines[i];
      const int number = static_cast<int>(i + 1);
      const std::string meant = normalised(text);
      std::vector<std::string> read;
      int entries = 0;
      for (; e < count && line_numbers_[e] == number; ++e, ++entries) {
        const std::string item = take(table, e);
        if (!item.empty()) read.push_back(item);
      }
      if (read != (meant.empty() ? std::vector<std::string>{} : std::vector<std::string>{meant})) {
        std::string as;
        for (const std::string& r : read) as += (as.empty() ? "" : ", ") + quote_name(r);
        if (read.empty()) as = "nothing";
        // The installer refuses the whole manifest for such a line; what it would have read says
        // what the line turns into.
        run_.problem(at_line(number), "has " + std::to_string(text.size()) + " characters, more than the " +
                                          std::to_string(MANIFEST_LINE_SIZE - 1) + " an entry holds: the installer " +
                                          "refuses the manifest before it installs anything (it would read " +
                                          (entries > 1 ? std::to_string(entries) + " lines: " : "") + as + ")");
        continue;
      }
      const std::string plain = trimmed(text);
      if (meant.empty() && !plain.empty()) {
        run_.warning(at_line(number), "is ignored: " + quote_name(plain) + " names no file");
      } else if (!meant.empty() && plain != meant) {
        run_.warning(at_line(number), "the installer drops the directory part and looks for " + quote_name(meant) +
                                          " on the disk itself");
      }
    }
  }

  // --- the installer's walk, disk by disk -----------------------------------------------------------

  void trailing_separator(std::int32_t index) override {
    run_.warning(at_entry(index), "a '*' on the last line asks for no disk");
  }

  void disk_prompt(int disk, std::int32_t index, const char* marker) override {
    const FindingScope scope(run_, disk, marker);
    marker_index_ = index;
    const std::string where = at_entry(index);
    const std::string item = marker;
    if (item.empty()) {
      run_.problem(where, "the marker of disk " + std::to_string(disk) + " is empty: the installer would ask for disk " +
                              std::to_string(disk) + " again and again");
      run_.out.rows.push_back({disk, "", "marker", "none", "no marker"});
      return;
    }
    if (disk > static_cast<int>(run_.disks.size())) {
      if (!missing_disk_reported_) {
        run_.problem(where, "the manifest asks for disk " + std::to_string(disk) + ", but only " +
                                counted(run_.disks.size(), "disk was", "disks were") + " given");
      }
      missing_disk_reported_ = true;
    } else {
      run_.out.disks_reached = disk;
      if (run_.disks[disk - 1].readable && run_.find(disk, item) == nullptr) {
        run_.problem(where, "marker " + quote_name(item) + " is not on disk " + std::to_string(disk) + " (" +
                                run_.disks[disk - 1].given + "): the installer would ask for disk " + std::to_string(disk) +
                                " until Cancel");
        run_.reported_missing.insert({disk, folded(item)});
      }
    }
  }

  void item(int disk, std::int32_t index, const char* item) override {
    if (item[0] == '\0') return;
    install(disk, index, item, index == marker_index_ ? "marker" : nullptr);
  }

  void install(int disk, std::int32_t entry, const std::string& item, const char* kind) {
    const FindingScope scope(run_, disk, item);
    const std::string where = at_entry(entry);
    const bool package = is_package_name(item.c_str()) != 0;
    if (kind == nullptr) kind = package ? "package" : "file";
    // The box as the run has it: ticked for verify, the caller's answer for unpack.
    const ItemRoute route = route_item(item.c_str(), setup.install_macro_source);
    const ItemRoute unticked = route_item(item.c_str(), 0);
    RouteRow row{disk, item, kind, target_name(route.target), ""};
    ++run_.out.items;
    // The installer hands the name to Windows as it is.
    if (const char* reason = plain_name_problem(item)) run_.problem(where, quote_name(item) + " " + reason);
    if (route.target == ItemTarget::none) {
      row.note = "stays on the disk";
      run_.out.rows.push_back(row);
      return;
    }
    ++installed_items_;
    if (!package) {
      check_target_path(run_, where, quote_name(item), default_directory(route.target) + item);
      note_target(run_, where, quote_name(item), default_directory(route.target) + item);
    }
    if (unticked.target == ItemTarget::none) row.note = "only when the macro-source box is ticked";
    if (route.kit_selector == KIT_AFTER_MACROS) add_note(row, "then developer kit 'M': headers into h\\, the sample into samples\\simple\\");
    if (route.kit_selector == KIT_AFTER_MISC2) add_note(row, "then developer kit '2': into lib\\ and samples\\simple\\ with the macro source, else deleted");
    const bool known_disk = disk <= static_cast<int>(run_.disks.size()) && run_.disks[disk - 1].readable;
    const DiskEntry* entry_on_disk = known_disk ? run_.find(disk, item) : nullptr;
    if (known_disk) {
      run_.listed.insert({disk, folded(item)});
      if (entry_on_disk == nullptr) {
        // A missing marker has been reported as one.
        if (std::strcmp(kind, "marker") != 0) {
          run_.problem(where, quote_name(item) + " is not on disk " + std::to_string(disk) + " (" + run_.disks[disk - 1].given + ")");
          run_.reported_missing.insert({disk, folded(item)});
        }
      } else if (entry_on_disk->is_directory) {
        run_.problem(where, quote_name(item) + " on disk " + std::to_string(disk) + " is a folder, not a file");
        run_.reported_missing.insert({disk, folded(item)});
        entry_on_disk = nullptr;
      }
    }
    if (entry_on_disk != nullptr && !is_short_name(item)) {
      run_.warning(where, quote_name(item) + " has no 8.3 name: under Windows 3.1 with Win32s the installer does not find it");
    }
    std::set<std::string>& delivered = delivered_[route.target];
    const int problems_before = run_.out.problems();
    if (!package) {
      delivered.insert(folded(item));
    } else if (entry_on_disk != nullptr) {
      check_package(run_, disk, *entry_on_disk, default_directory(route.target), delivered, row);
    }
    if (route.target == ItemTarget::install_dir) {
      note_program_dir_item(run_, disk, item, package, entry_on_disk, run_.out.problems() == problems_before);
    }
    run_.out.rows.push_back(row);
    if (route.kit_selector != 0) check_kit(where, item, route.kit_selector);
  }


  static void add_note(RouteRow& row, const std::string& note) { row.note += (row.note.empty() ? "" : "; ") + note; }

  // The developer kit moves files the items before it delivered; one that is not there ends the
  // installation (with the macro source ticked: without it nothing is moved).
  void check_kit(const std::string& where, const std::string& item, char selector) {
    const KitStep* steps = nullptr;
    const std::size_t n = developer_kit_steps(selector, setup.install_macro_source, &steps);
    for (std::size_t i = 0; i < n; ++i) {
      if (steps[i].action != KitAction::move) continue;
      const ItemTarget from = steps[i].from;
      if (delivered_[from].erase(steps[i].file) == 0) {
        run_.problem(where, "after " + quote_name(item) + " the installer moves " + steps[i].file + " out of the " +
                                target_name(from) + " directory, but no item before puts it there: with the macro-source " +
                                "box ticked the installation fails");
      }
    }
  }


private:
  VerifyRun& run_;
  std::vector<std::int32_t> line_numbers_; // the manifest's line of each entry of the table
  std::int32_t marker_index_ = -1;         // the entry of the last disk prompt's marker
  bool missing_disk_reported_ = false;
  int installed_items_ = 0; // items routed to a target directory
  std::map<ItemTarget, std::set<std::string>> delivered_; // folded names installed into each target
};

} // namespace

void check_manifest(VerifyRun& run) {
  ManifestCheck check(run);
  check.check();
}

// A file that would take the place of one of the target directories (or a folder on the way to
// one): the installer has made them before it copies or unpacks anything, so the file cannot be
// written.
void check_target_path(VerifyRun& run, const std::string& where, const std::string& what, const std::string& path) {
  for (ItemTarget t : {ItemTarget::install_dir, ItemTarget::config_dir, ItemTarget::macro_dir, ItemTarget::bitmap_dir}) {
    const std::string dir = item_directory(t);
    for (std::size_t i = 3; i <= dir.size(); ++i) {
      if (i < dir.size() && dir[i] != '\\') continue;
      if (!equal_nocase(dir.substr(0, i).c_str(), path.c_str())) continue;
      run.problem(where, what + " would be written as " + path + ", which is " +
                             (i == dir.size() ? std::string("the ") + target_name(t) + " directory"
                                              : "a folder on the way to the " + std::string(target_name(t)) + " directory") +
                             ": the installer cannot create the file and fails");
      return;
    }
  }
}

// Two items that the installer writes under one path (two plain files, a plain file and a member,
// two members of one package or of two), names compared in any case: the later one's bytes are
// what is installed.
void note_target(VerifyRun& run, const std::string& where, const std::string& what, const std::string& path) {
  const auto added = run.targets.emplace(folded(path), what);
  if (!added.second) {
    run.warning(where, added.first->second + " and " + what + " are both installed as " + path +
                           ": the later replaces the earlier");
  }
}
