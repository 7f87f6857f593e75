#include "verify.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "disk_checksums.h"
#include "driver/manifest.h"
#include "extractor/archive_reader.h"
#include "extractor/extract_messages.h"
#include "fslib/native_path.h"
#include "fslib/reserved_names.h"
#include "fslib/text.h"
#include "install_files/disk_sums.h"
#include "install_files/item_rules.h"
#include "packages/names.h"
#include "packages/package_reader.h"
#include "packages/platform.h"
#include "set_programs.h"
#include "state/setup_state.h"

namespace fs = std::filesystem;

namespace {


struct DiskEntry {
  std::string name; // as the folder holds it
  bool is_directory;
  std::uint64_t size;
};

// A disk as the installer sees it: names compared in any case.
struct Disk {
  std::string source; // the argument: a folder or an image
  std::string given;  // how the findings name it
  fs::path folder;    // the folder, or where an image was unpacked
  DiskFormat format;
  std::map<std::string, DiskEntry> entries; // by folded name
  bool readable = false;
};

// An image's files, unpacked for the time of the check.
class ScratchFolder {
public:
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  bool make() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return false;
    const std::string stem = "tpk-verify-" + std::to_string(static_cast<long long>(std::time(nullptr))) + "-";
    for (int i = 0; i < 1000; ++i) {
      const fs::path candidate = base / (stem + std::to_string(i));
      if (fs::create_directory(candidate, ec)) {
        path_ = candidate;
        return true;
      }
    }
    return false;
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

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

bool ends_with_nocase(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() >= n && equal_nocase(text.c_str() + text.size() - n, tail);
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

class Verifier final : public ManifestWalk {
public:
  Verifier(const VerifyRequest& request, VerifyOutcome& outcome) : request_(request), out_(outcome) {}

  int run() {
    // One check is one installer run: the time warning holds from its first package on.
    reset_dates_disabled();
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    if (allocate_decoder_tables(tables_, messages) != 0) {
      problem("tpk", messages);
      return 1;
    }
    disks_.resize(request_.disks.size());
    scratch_.resize(request_.disks.size());
    for (std::size_t i = 0; i < disks_.size(); ++i) load_disk(i);
    for (std::size_t i = 0; i < disks_.size(); ++i) {
      ListedFiles listed;
      const ListState state = disks_[i].readable ? read_list(static_cast<int>(i + 1), listed) : ListState::absent;
      if (state == ListState::sound || state == ListState::damaged) some_lists_ = true;
    }
    if (disks_[0].readable) check_manifest();
    for (std::size_t i = 0; i < disks_.size(); ++i) {
      if (!disks_[i].readable) continue;
      check_capacity(disks_[i]);
      check_sums(i);
      if (static_cast<int>(i) >= out_.disks_reached) {
        warning(disks_[i].given, "given as disk " + std::to_string(i + 1) + ", but the manifest never asks for it");
      } else {
        report_unlisted(static_cast<int>(i));
      }
    }
    return out_.problems() > 0 ? 1 : 0;
  }

private:
  void problem(const std::string& where, const std::string& text) { out_.findings.push_back({true, where, text}); }
  void warning(const std::string& where, const std::string& text) { out_.findings.push_back({false, where, text}); }

  // --- the disks -----------------------------------------------------------------------------------

  void load_disk(std::size_t index) {
    Disk& disk = disks_[index];
    disk.source = request_.disks[index];
    disk.given = index < request_.shown.size() ? request_.shown[index] : disk.source;
    disk.format = request_.format;
    std::error_code ec;
    switch (disk_source(disk.source)) {
    case DiskSource::image:
      if (!unpack_image(index)) return;
      break;
    case DiskSource::folder: disk.folder = disk.source; break;
    case DiskSource::neither: problem(disk.given, MSG_NOT_A_DISK); return;
    }
    std::map<std::string, std::string> seen;
    for (fs::directory_iterator it(disk.folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      DiskEntry entry{name, it->is_directory(ec), 0};
      if (!entry.is_directory) entry.size = it->file_size(ec);
      const auto added = disk.entries.emplace(folded(name), entry);
      if (!added.second) {
        problem(disk.given, quote_name(added.first->second.name) + " and " + quote_name(name) +
                                " differ only in case: on a floppy they are one name");
      }
    }
    if (ec) {
      problem(disk.given, ec.message());
      return;
    }
    disk.readable = true;
  }

  bool unpack_image(std::size_t index) {
    Disk& disk = disks_[index];
    if (!read_image_format(disk.source.c_str(), disk.format)) {
      problem(disk.given, "no FAT floppy image: its boot sector holds no disk format");
      return false;
    }
    scratch_[index].reset(new ScratchFolder);
    if (!scratch_[index]->make()) {
      problem(disk.given, "no scratch folder to unpack the image into");
      return false;
    }
    disk.folder = scratch_[index]->path();
    const int code = run_program({"mcopy", "-s", "-m", "-n", "-i", disk.source, "::*", disk.folder.string() + "/"});
    // An empty image makes mcopy complain about the pattern: only a failure if files came out wrong.
    std::error_code ec;
    if (code == -1) {
      problem(disk.given, "mcopy cannot be run; reading an image needs mtools");
      return false;
    }
    if (code != 0 && !fs::is_empty(disk.folder, ec)) {
      problem(disk.given, "mcopy could not read the image (exit code " + std::to_string(code) + ")");
      return false;
    }
    return true;
  }

  const DiskEntry* find(int disk, const std::string& name) const {
    const auto it = disks_[disk - 1].entries.find(folded(name));
    return it == disks_[disk - 1].entries.end() ? nullptr : &it->second;
  }

  std::string path_on(int disk, const DiskEntry& entry) const {
    return (fs::path(disks_[disk - 1].given) / entry.name).string();
  }

  // Clusters and root-directory slots of a folder's contents, subfolders with their own clusters.
  void count(const fs::path& folder, const DiskFormat& format, std::uint64_t& clusters, std::uint32_t& slots) const {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      slots += root_slots_for(it->path().filename().string());
      if (it->is_directory(ec)) {
        std::uint64_t inner_clusters = 0;
        std::uint32_t inner_slots = 2; // "." and ".."
        count(it->path(), format, inner_clusters, inner_slots);
        clusters += inner_clusters + clusters_for(std::uint64_t{inner_slots} * 32, format);
      } else {
        clusters += clusters_for(it->file_size(ec), format);
      }
    }
  }

  void check_capacity(const Disk& disk) {
    std::uint64_t clusters = 0;
    std::uint32_t slots = VOLUME_LABEL_SLOTS;
    count(disk.folder, disk.format, clusters, slots);
    DiskDetail detail;
    detail.given = disk.given;
    for (const auto& e : disk.entries) detail.files += e.second.is_directory ? 0 : 1;
    detail.clusters = clusters;
    detail.root_slots = slots;
    detail.format = disk.format;
    out_.details.push_back(detail);
    if (clusters > disk.format.clusters) {
      problem(disk.given, "takes " + std::to_string(clusters) + " clusters of " + std::to_string(disk.format.cluster_size) +
                              " bytes, " + std::to_string(clusters - disk.format.clusters) + " more than the disk's " +
                              std::to_string(disk.format.clusters));
    }
    if (slots > disk.format.root_entries) {
      problem(disk.given, "takes " + std::to_string(slots) + " root-directory entries (long names and the volume "
                          "label included), more than the disk's " + std::to_string(disk.format.root_entries));
    }
  }

  void report_unlisted(int disk) {
    for (const auto& e : disks_[disk].entries) {
      if (listed_.count({disk + 1, e.first}) != 0 || e.first == disk_sums_file_name(disk + 1)) continue;
      if (disk == 0 && (name_refusal(e.first.c_str(), NAME_SET_PROGRAM) != NameRefusal::none || e.first == MANIFEST_NAME))
        continue;
      warning(path_on(disk + 1, e.second), "on disk " + std::to_string(disk + 1) + ", but not in the manifest");
    }
  }

  // --- the checksum lists ---------------------------------------------------------------------------

  static std::string on_disk(int disk) { return "disk " + std::to_string(disk) + ": "; }

  struct ListedFile {
    std::string name;
    std::uint32_t size;
    std::uint32_t crc;
  };
  struct ListedFiles final : DiskSumVisitor {
    std::vector<ListedFile> files;
    void file(const char* name, std::uint32_t size, std::uint32_t crc) override { files.push_back({name, size, crc}); }
  };

  // What the installer makes of the disk's list: it opens tpksums.N as a file, and takes it for a
  // list only when it begins as one.
  enum class ListState { absent, folder, unreadable, not_a_list, damaged, sound };
  ListState read_list(int number, ListedFiles& listed) const {
    const DiskEntry* entry = find(number, disk_sums_file_name(number));
    if (entry == nullptr) return ListState::absent;
    if (entry->is_directory) return ListState::folder;
    std::FILE* f = std::fopen((disks_[number - 1].folder / entry->name).string().c_str(), "rb");
    if (f == nullptr) return ListState::unreadable;
    const int read = read_disk_sums(f, listed);
    std::fclose(f);
    return read == 0 ? ListState::sound : read == DISK_SUMS_NOT_A_LIST ? ListState::not_a_list : ListState::damaged;
  }

  // Every file of the disk against the disk's checksum list, when it has one. A file whose package
  // has been found damaged, or one whose absence has been reported, is not reported again.
  void check_sums(std::size_t index) {
    const Disk& disk = disks_[index];
    const int number = static_cast<int>(index + 1);
    const std::string list = disk_sums_file_name(number);
    const std::string on = on_disk(number);
    const std::string unchecked = ": the installer takes it for none and installs the disk's files unchecked";
    ListedFiles listed;
    switch (read_list(number, listed)) {
    case ListState::absent:
      if (some_lists_) {
        warning(disk.given, on + "no checksum list " + list + ", which the set's other disks have: its files are not "
                                 "checked");
      }
      return;
    case ListState::folder: warning(disk.given, on + list + " is a folder, not a checksum list" + unchecked); return;
    case ListState::unreadable:
      warning(disk.given, on + "the checksum list " + list + " cannot be opened (" + std::strerror(errno) + ")" + unchecked);
      return;
    case ListState::not_a_list:
      warning(disk.given, on + list + " does not begin as a checksum list (\"" + DISK_SUMS_SIGNATURE + "\")" + unchecked);
      return;
    case ListState::damaged:
      problem(disk.given, on + "the checksum list " + list + " is damaged: the disk's files cannot be checked against it");
      return;
    case ListState::sound: break;
    }
    std::set<std::string> names;
    for (const ListedFile& l : listed.files) {
      const std::string key = folded(l.name);
      // The installer looks a file up by its first entry.
      if (!names.insert(key).second) {
        warning(disk.given, on + l.name + " is in the checksum list " + list + " again: the installer checks the file "
                                 "against its first entry only");
        continue;
      }
      const DiskEntry* e = find(number, l.name);
      if (e == nullptr || e->is_directory) {
        if (reported_missing_.count({number, key}) == 0) {
          problem(disk.given, on + l.name + (e == nullptr ? " is in the checksum list " + list + " but not on the disk"
                                                          : " is a folder, where the checksum list " + list +
                                                                " records a file"));
        }
        continue;
      }
      if (damaged_.count({number, key}) != 0) continue;
      std::uint32_t crc = 0;
      std::uint64_t size = 0;
      if (!file_crc32((disk.folder / e->name).string(), crc, size)) {
        problem(disk.given, on + e->name + " cannot be read: " + std::strerror(errno));
      } else if (size != l.size) {
        problem(disk.given, on + e->name + " has " + with_commas(size) + " bytes, where its checksum list records " +
                                with_commas(l.size) + " (the file is damaged)");
      } else if (crc != l.crc) {
        problem(disk.given, on + e->name + " does not match its checksum (the file is damaged)");
      } else {
        ++out_.matching_files;
      }
    }
    for (const auto& e : disk.entries) {
      if (e.second.is_directory || e.first == folded(list) || names.count(e.first) != 0) continue;
      warning(disk.given, on + e.second.name + " is not in the checksum list " + list + ": its bytes are not checked");
    }
  }

  // --- the manifest --------------------------------------------------------------------------------

  void check_manifest() {
    const struct {
      const char* name;
      SetProgram role;
    } programs[] = {{LAUNCHER_PROGRAM, SetProgram::launcher}, {INSTALLER_PROGRAM, SetProgram::installer}};
    for (const auto& program : programs) {
      if (const DiskEntry* entry = find(1, program.name)) {
        check_program(path_on(1, *entry), disks_[0].folder / entry->name, program.role);
        continue;
      }
      problem(disks_[0].given, std::string(program.name) + " is not on disk 1");
      reported_missing_.insert({1, program.name});
    }
    const DiskEntry* entry = find(1, MANIFEST_NAME);
    if (entry == nullptr || entry->is_directory) {
      problem(disks_[0].given, "the manifest disk1 is not on disk 1");
      reported_missing_.insert({1, MANIFEST_NAME});
      return;
    }
    manifest_ = path_on(1, *entry);
    std::string bytes;
    std::FILE* file = open_installer_text((disks_[0].folder / entry->name).string().c_str(), bytes);
    if (file == nullptr) {
      problem(manifest_, std::strerror(errno));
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
      problem(manifest_, "read error");
      return;
    }

    const std::size_t ctrl_z = bytes.find('\x1A');
    if (ctrl_z != std::string::npos && bytes.find_first_not_of("\x1A\r\n ", ctrl_z) != std::string::npos) {
      const auto line = 1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(ctrl_z), '\n');
      problem(at_line(static_cast<int>(line)),
              "a Ctrl-Z byte ends the manifest for the installer's C library: what follows it is never read");
    }
    if (result == MANIFEST_TOO_LONG) {
      problem(manifest_, "has " + std::to_string(entries) + " lines (a line over 254 characters counts as several); " +
                             "the installer refuses a manifest of more than " + std::to_string(MANIFEST_MAX_LINES));
    }
    // The lines read whole: all, or those before the line of the first entry left out.
    const std::size_t whole_lines = result == MANIFEST_TOO_LONG ? static_cast<std::size_t>(line_numbers_[count] - 1)
                                                                : std::string::npos;
    check_lines(physical_lines(bytes.substr(0, ctrl_z)), whole_lines, table.get(), count);
    out_.disks_reached = 1;
    ::walk_manifest(table.get(), count, *this);
    if (installed_items_ == 0 && result != MANIFEST_TOO_LONG) {
      problem(manifest_, "names no item to install: the installer copies nothing and ends with \"Unable to execute "
                         "tw.exe\"");
    } else if (result != MANIFEST_TOO_LONG) {
      check_editor();
    }
  }

  std::string at_line(int line) const { return manifest_ + ":" + std::to_string(line); }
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
        problem(at_line(number), "has " + std::to_string(text.size()) + " characters, more than the " +
                                     std::to_string(MANIFEST_LINE_SIZE - 1) + " an entry holds: the installer " +
                                     "refuses the manifest before it installs anything (it would read " +
                                     (entries > 1 ? std::to_string(entries) + " lines: " : "") + as + ")");
        continue;
      }
      const std::string plain = trimmed(text);
      if (meant.empty() && !plain.empty()) {
        warning(at_line(number), "is ignored: " + quote_name(plain) + " names no file");
      } else if (!meant.empty() && plain != meant) {
        warning(at_line(number), "the installer drops the directory part and looks for " + quote_name(meant) +
                                     " on the disk itself");
      }
    }
  }

  // --- the installer's walk, disk by disk -----------------------------------------------------------

  void trailing_separator(std::int32_t index) override {
    warning(at_entry(index), "a '*' on the last line asks for no disk");
  }

  void disk_prompt(int disk, std::int32_t index, const char* marker) override {
    marker_index_ = index;
    const std::string where = at_entry(index);
    const std::string item = marker;
    if (item.empty()) {
      problem(where, "the marker of disk " + std::to_string(disk) + " is empty: the installer would ask for disk " +
                         std::to_string(disk) + " again and again");
      out_.rows.push_back({disk, "", "marker", "none", "no marker"});
      return;
    }
    if (disk > static_cast<int>(disks_.size())) {
      if (!missing_disk_reported_) {
        problem(where, "the manifest asks for disk " + std::to_string(disk) + ", but only " +
                           std::to_string(disks_.size()) + " disks were given");
      }
      missing_disk_reported_ = true;
    } else {
      out_.disks_reached = disk;
      if (disks_[disk - 1].readable && find(disk, item) == nullptr) {
        problem(where, "marker " + quote_name(item) + " is not on disk " + std::to_string(disk) + " (" +
                           disks_[disk - 1].given + "): the installer would ask for disk " + std::to_string(disk) +
                           " until Cancel");
        reported_missing_.insert({disk, folded(item)});
      }
    }
  }

  void item(int disk, std::int32_t index, const char* item) override {
    if (item[0] == '\0') return;
    install(disk, index, item, index == marker_index_ ? "marker" : nullptr);
  }

  void install(int disk, std::int32_t entry, const std::string& item, const char* kind) {
    const std::string where = at_entry(entry);
    const bool package = is_package_name(item.c_str()) != 0;
    if (kind == nullptr) kind = package ? "package" : "file";
    const ItemRoute route = route_item(item.c_str(), 1);
    const ItemRoute unticked = route_item(item.c_str(), 0);
    RouteRow row{disk, item, kind, target_name(route.target), ""};
    ++out_.items;
    // The installer hands the name to Windows as it is.
    if (const char* reason = plain_name_problem(item)) problem(where, quote_name(item) + " " + reason);
    if (route.target == ItemTarget::none) {
      row.note = "stays on the disk";
      out_.rows.push_back(row);
      return;
    }
    ++installed_items_;
    if (!package) {
      check_target_path(where, quote_name(item), default_directory(route.target) + item);
      note_target(where, quote_name(item), default_directory(route.target) + item);
    }
    if (unticked.target == ItemTarget::none) row.note = "only when the macro-source box is ticked";
    if (route.kit_selector == KIT_AFTER_MACROS) add_note(row, "then developer kit 'M': headers into h\\, the sample into samples\\simple\\");
    if (route.kit_selector == KIT_AFTER_MISC2) add_note(row, "then developer kit '2': into lib\\ and samples\\simple\\ with the macro source, else deleted");
    const bool known_disk = disk <= static_cast<int>(disks_.size()) && disks_[disk - 1].readable;
    const DiskEntry* entry_on_disk = known_disk ? find(disk, item) : nullptr;
    if (known_disk) {
      listed_.insert({disk, folded(item)});
      if (entry_on_disk == nullptr) {
        // A missing marker has been reported as one.
        if (std::strcmp(kind, "marker") != 0) {
          problem(where, quote_name(item) + " is not on disk " + std::to_string(disk) + " (" + disks_[disk - 1].given + ")");
          reported_missing_.insert({disk, folded(item)});
        }
      } else if (entry_on_disk->is_directory) {
        problem(where, quote_name(item) + " on disk " + std::to_string(disk) + " is a folder, not a file");
        reported_missing_.insert({disk, folded(item)});
        entry_on_disk = nullptr;
      }
    }
    if (entry_on_disk != nullptr && !is_short_name(item)) {
      warning(where, quote_name(item) + " has no 8.3 name: under Windows 3.1 with Win32s the installer does not find it");
    }
    std::set<std::string>& delivered = delivered_[route.target];
    const int problems_before = out_.problems();
    if (!package) {
      delivered.insert(folded(item));
    } else if (entry_on_disk != nullptr) {
      check_package(disk, *entry_on_disk, route.target, delivered, row);
    }
    if (route.target == ItemTarget::install_dir) {
      note_program_dir_item(disk, item, package, entry_on_disk, out_.problems() == problems_before);
    }
    out_.rows.push_back(row);
    if (route.kit_selector != 0) check_kit(where, item, route.kit_selector);
  }

  static void add_note(RouteRow& row, const std::string& note) { row.note += (row.note.empty() ? "" : "; ") + note; }

  // The package read once through the installer's own member writer as install_item unpacks it:
  // without -T, into the proposed directory, which decides its members' paths. The writer counts
  // instead of writing: it takes every member, checks and names it and judges its date exactly as
  // when it writes, and only the file calls are left out, whose outcome on this host would say
  // nothing of Windows. What Windows would refuse of a name is judged by the member names below.
  void check_package(int disk, const DiskEntry& entry, ItemTarget target, std::set<std::string>& delivered, RouteRow& row) {
    const std::string where = path_on(disk, entry);
    const std::string file = (disks_[disk - 1].folder / entry.name).string();
    const std::string directory = default_directory(target);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
      problem(where, std::string("cannot be read: ") + std::strerror(errno));
      return;
    }
    MemberChoice choice;
    choice.destination = directory.c_str();
    choice.status = note_status;
    time_warnings = 0;
    PackageContents contents;
    char sums[EXTRACT_MESSAGES_SIZE] = "";
    (void)read_package_contents(f, tables_, choice, contents, sums);
    std::fclose(f);
    const bool undated = time_warnings > 0;
    row.note = std::to_string(contents.members.size()) + " members" + (row.note.empty() ? "" : "; ") + row.note;
    // A package that its checksums find damaged is that one problem: what else it would show
    // follows from the damage. Its members still count as delivered, so that the kit's checks
    // after it do not report the same damage again.
    if (contents.reading == PackageReading::damaged) {
      problem(disks_[disk - 1].given, on_disk(disk) + entry.name + ": " + sums);
      damaged_.insert({disk, folded(entry.name)});
      for (const PackageMember& m : contents.members) delivered.insert(folded(member_relative_name(m.name.c_str(), false)));
      return;
    }
    bool names_written = true;
    for (const PackageMember& m : contents.members) {
      const std::string& name = m.name;
      // Unpacked without keeping directories: the name's last part is the file.
      const std::string base = member_relative_name(name.c_str(), false);
      const std::string member = "member " + quote_name(name);
      if (!check_member_name(where, member, base)) {
        names_written = false;
        continue;
      }
      check_target_path(where, member, directory + base);
      if (base != name) warning(where, member + " is unpacked as " + quote_name(base) + ": its directory part is dropped");
      note_target(where, member + " of " + quote_name(entry.name), directory + base);
      if (equal_nocase(base.c_str(), EDITOR_PROGRAM)) {
        warning(where, "holds tw.exe: the installer retries only a plain file's copy while an earlier editor still "
                       "holds tw.exe, so ship it as a plain file");
      }
      if (!is_short_name(base)) {
        warning(where, member + " has no 8.3 name: Windows 3.1 with Win32s would store it under a cut name");
      }
      delivered.insert(folded(base));
    }
    // A stream that ends early is named as such, whatever the extraction says of it. A name the
    // installer refuses has been reported as a name.
    const MemberReport& stop = contents.report;
    if (stop.fault == MemberFault::ends_early) {
      problem(where, "the code stream ends early: it holds " + with_commas(stop.decoded) + " bytes, the members " +
                         with_commas(contents.member_bytes) + "; the installer fails on the package at the member left "
                                                              "short");
    } else if (contents.reading == PackageReading::faulty && (names_written || stop.fault != MemberFault::refused_name)) {
      problem(where, "the installer cannot unpack it: " + contents.installer_says);
    }
    if (undated) {
      warning(where, "a member has no valid time stamp: the installer says \"" + std::string(MSG_TIME_WARNING) +
                         "\" and dates no later member of the run");
    }
  }

  static int time_warnings;
  static std::intptr_t note_status(const char* text) {
    if (text != nullptr && std::strcmp(text, MSG_TIME_WARNING) == 0) ++time_warnings;
    return 0;
  }

  // What Windows and the installer make of a member's file name. False when it is not unpacked
  // under that name at all (a problem has been reported).
  bool check_member_name(const std::string& where, const std::string& member, const std::string& base) {
    if (base.empty() || base == "." || base == "..") {
      problem(where, member + ": no file name after its directory part; the installer cannot create the file and fails");
      return false;
    }
    const NameRefusal refusal = name_refusal(base.c_str(), NAME_NEVER_WRITTEN | NAME_WINDOWS);
    const std::string why = member + " " + name_refusal_text(refusal);
    switch (refusal) {
    case NameRefusal::none: return true;
    case NameRefusal::trailing_dot_or_blank:
      warning(where, why + ": the file is written under the name without it");
      return true;
    case NameRefusal::forbidden_character:
      problem(where, why + "; the installer cannot create the file and fails");
      return false;
    default: // what the installer never writes
      problem(where, why + "; the installer refuses the package");
      return false;
    }
  }

  // A file that would take the place of one of the target directories (or a folder on the way to
  // one): the installer has made them before it copies or unpacks anything, so the file cannot be
  // written.
  void check_target_path(const std::string& where, const std::string& what, const std::string& path) {
    for (ItemTarget t : {ItemTarget::install_dir, ItemTarget::config_dir, ItemTarget::macro_dir, ItemTarget::bitmap_dir}) {
      const std::string dir = item_directory(t);
      for (std::size_t i = 3; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != '\\') continue;
        if (!equal_nocase(dir.substr(0, i).c_str(), path.c_str())) continue;
        problem(where, what + " would be written as " + path + ", which is " +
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
  void note_target(const std::string& where, const std::string& what, const std::string& path) {
    const auto added = targets_.emplace(folded(path), what);
    if (!added.second) {
      warning(where, added.first->second + " and " + what + " are both installed as " + path +
                         ": the later replaces the earlier");
    }
  }

  // The developer kit moves files the items before it delivered; one that is not there ends the
  // installation (with the macro source ticked: without it nothing is moved).
  void check_kit(const std::string& where, const std::string& item, char selector) {
    const KitStep* steps = nullptr;
    const std::size_t n = developer_kit_steps(selector, 1, &steps);
    for (std::size_t i = 0; i < n; ++i) {
      if (steps[i].action != KitAction::move) continue;
      const ItemTarget from = steps[i].from;
      if (delivered_[from].erase(steps[i].file) == 0) {
        problem(where, "after " + quote_name(item) + " the installer moves " + steps[i].file + " out of the " +
                           target_name(from) + " directory, but no item before puts it there: with the macro-source " +
                           "box ticked the installation fails");
      }
    }
  }

  // --- the set's programs ---------------------------------------------------------------------------

  void check_program(const std::string& where, const fs::path& file, SetProgram role) {
    const std::string text = program_problem(file.string(), role);
    if (!text.empty()) problem(where, text);
  }

  // An item the installer writes into the program directory, in the order of the walk: a plain
  // tw.exe, or a package, which may hold one.
  struct ProgramDirItem {
    int disk;
    bool package;
    const DiskEntry* entry; // null when it is not on its disk (reported) or the disk was not given
    bool sound;             // no problem was found with it
  };

  void note_program_dir_item(int disk, const std::string& item, bool package, const DiskEntry* entry, bool sound) {
    if (package || equal_nocase(item.c_str(), EDITOR_PROGRAM)) program_dir_items_.push_back({disk, package, entry, sound});
  }

  // The installer starts the tw.exe of the program directory at the end: the one the last item
  // that writes it put there. An item that cannot be read has had its problem reported; what it
  // would have written is not known, so nothing more is said.
  void check_editor() {
    for (auto it = program_dir_items_.rbegin(); it != program_dir_items_.rend(); ++it) {
      if (it->entry == nullptr) return;
      const std::string where = path_on(it->disk, *it->entry);
      const fs::path file = disks_[it->disk - 1].folder / it->entry->name;
      if (!it->package) {
        check_program(where, file, SetProgram::editor);
        return;
      }
      std::string member;
      if (!editor_member(file.string(), member)) return;
      if (member.empty()) continue;
      if (!it->sound) return;
      check_packed_editor(where, file.string(), member);
      return;
    }
    problem(manifest_, missing_editor_problem());
  }

  struct EditorMember final : DirectoryVisitor {
    std::string last; // the stored name of the last member unpacked as tw.exe
    void member(const MemberEntry&, const char* name) override {
      if (equal_nocase(name + name_offset(name), EDITOR_PROGRAM)) last = name;
    }
  };

  // The stored name of the package's last member that is unpacked as tw.exe, empty for none. False
  // when its directory cannot be read (the package's problem has been reported).
  bool editor_member(const std::string& file, std::string& member) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return false;
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    PackageHeader header;
    EditorMember found;
    const bool read = read_package_header(f, header, messages) == 0 && walk_directory(f, header, found, messages) == 0;
    std::fclose(f);
    member = found.last;
    return read;
  }

  // The package unpacked by the installer's extractor into a scratch folder, without dates, for
  // the kind of its tw.exe.
  void check_packed_editor(const std::string& where, const std::string& file, const std::string& member) {
    ScratchFolder scratch;
    if (!scratch.make()) {
      problem(where, "no scratch folder to unpack the package into");
      return;
    }
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return;
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    const std::string destination = scratch.path().string();
    MemberChoice choice;
    choice.destination = destination.c_str();
    choice.skip_dates = true;
    MemberReport report;
    const int result = extract_members(f, choice, tables_, messages, report);
    std::fclose(f);
    if (result != 0) return;
    const std::string text = program_problem((scratch.path() / member.substr(name_offset(member.c_str()))).string(),
                                             SetProgram::editor);
    if (!text.empty()) problem(where, "member " + quote_name(member) + ": " + text);
  }

  const VerifyRequest& request_;
  VerifyOutcome& out_;
  DecoderTables tables_;
  std::vector<Disk> disks_;
  std::vector<std::unique_ptr<ScratchFolder>> scratch_;
  std::string manifest_;
  std::vector<std::int32_t> line_numbers_; // the manifest's line of each entry of the table
  std::int32_t marker_index_ = -1;         // the entry of the last disk prompt's marker
  bool missing_disk_reported_ = false;
  int installed_items_ = 0; // items routed to a target directory
  std::set<std::pair<int, std::string>> listed_;           // (disk, folded item) the manifest names
  std::set<std::pair<int, std::string>> reported_missing_; // (disk, folded name) reported as not there
  std::set<std::pair<int, std::string>> damaged_;          // (disk, folded name) of packages found damaged
  bool some_lists_ = false;                                 // a disk of the set has its checksum list
  std::map<ItemTarget, std::set<std::string>> delivered_; // folded names installed into each target
  std::map<std::string, std::string> targets_;           // folded path installed to: the item that writes it
  std::vector<ProgramDirItem> program_dir_items_;         // what may put tw.exe into the program directory
};

int Verifier::time_warnings = 0;

} // namespace

int VerifyOutcome::problems() const {
  int n = 0;
  for (const Finding& f : findings) n += f.problem ? 1 : 0;
  return n;
}

bool set_folder_disks(const std::string& folder, std::vector<std::string>& disks, std::string& error) {
  std::map<unsigned long, std::string> folders, images;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string stem = name;
    const bool image = ends_with_nocase(name, ".img");
    if (image) stem.resize(stem.size() - 4);
    if (stem.size() <= 4 || folded(stem.substr(0, 4)) != "disk" ||
        stem.find_first_not_of("0123456789", 4) != std::string::npos || stem.size() > 12 || stem[4] == '0') {
      continue;
    }
    const unsigned long number = std::stoul(stem.substr(4));
    if (image ? it->is_regular_file(ec) : it->is_directory(ec)) (image ? images : folders)[number] = it->path().string();
  }
  const std::map<unsigned long, std::string>& found = folders.empty() ? images : folders;
  if (found.empty() || found.begin()->first != 1) return false;
  unsigned long expected = 1;
  for (const auto& d : found) {
    if (d.first != expected) {
      error = folder + ": holds disk" + std::to_string(expected - 1) + " and disk" + std::to_string(d.first) +
              ", but no disk" + std::to_string(expected);
      return false;
    }
    disks.push_back(d.second);
    ++expected;
  }
  return true;
}

bool disks_of_arguments(const std::vector<std::string>& arguments, std::vector<std::string>& disks, std::string& error) {
  disks = arguments;
  error.clear();
  if (arguments.size() != 1) return true;
  std::vector<std::string> found;
  if (set_folder_disks(arguments[0], found, error)) disks = found;
  return error.empty();
}

DiskSource disk_source(const std::string& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec) && ends_with_nocase(path, ".img")) return DiskSource::image;
  if (fs::is_directory(path, ec)) return DiskSource::folder;
  return DiskSource::neither;
}

int verify_disk_set(const VerifyRequest& request, VerifyOutcome& outcome) {
  Verifier verifier(request, outcome);
  return verifier.run();
}
