// The check's disks: folders and floppy images as the installer sees them, their capacity, the
// files the manifest does not name, and the set's programs as Windows starts them (set_programs.h).
#include <cstdio>
#include <ctime>
#include <system_error>

#include "disk_checksums.h"
#include "driver/manifest.h"
#include "extractor/extract_messages.h"
#include "fslib/reserved_names.h"
#include "fslib/text.h"
#include "install_files/disk_sums.h"
#include "install_files/item_rules.h"
#include "packages/package_reader.h"
#include "packages/platform.h"
#include "set_programs.h"
#include "verify_run.h"

namespace fs = std::filesystem;

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

bool ScratchFolder::make() {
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

namespace {

bool unpack_image(VerifyRun& run, std::size_t index) {
  Disk& disk = run.disks[index];
  if (!read_image_format(disk.source.c_str(), disk.format)) {
    run.problem(disk.given, "no FAT floppy image: its boot sector holds no disk format");
    return false;
  }
  run.scratch[index].reset(new ScratchFolder);
  if (!run.scratch[index]->make()) {
    run.problem(disk.given, "no scratch folder to unpack the image into");
    return false;
  }
  disk.folder = run.scratch[index]->path();
  const int code = run_program({"mcopy", "-s", "-m", "-n", "-i", disk.source, "::*", disk.folder.string() + "/"});
  // An empty image makes mcopy complain about the pattern: only a failure if files came out wrong.
  std::error_code ec;
  if (code == -1) {
    run.problem(disk.given, "mcopy cannot be run; reading an image needs mtools");
    return false;
  }
  if (code != 0 && !fs::is_empty(disk.folder, ec)) {
    run.problem(disk.given, "mcopy could not read the image (exit code " + std::to_string(code) + ")");
    return false;
  }
  return true;
}

// Clusters and root-directory slots of a folder's contents, subfolders with their own clusters.
void count(const fs::path& folder, const DiskFormat& format, std::uint64_t& clusters, std::uint32_t& slots) {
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

void check_program(VerifyRun& run, const std::string& where, const fs::path& file, SetProgram role) {
  const std::string text = program_problem(file.string(), role);
  if (!text.empty()) run.problem(where, text);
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
void check_packed_editor(VerifyRun& run, const std::string& where, const std::string& file, const std::string& member) {
  ScratchFolder scratch;
  if (!scratch.make()) {
    run.problem(where, "no scratch folder to unpack the package into");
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
  const int result = extract_members(f, choice, run.tables, messages, report);
  std::fclose(f);
  if (result != 0) return;
  const std::string text = program_problem((scratch.path() / member.substr(name_offset(member.c_str()))).string(),
                                           SetProgram::editor);
  if (!text.empty()) run.problem(where, "member " + quote_name(member) + ": " + text);
}

} // namespace

// --- the disks -------------------------------------------------------------------------------------

void load_disk(VerifyRun& run, std::size_t index) {
  Disk& disk = run.disks[index];
  disk.source = run.request.disks[index];
  disk.given = index < run.request.shown.size() ? run.request.shown[index] : disk.source;
  disk.format = run.request.format;
  std::error_code ec;
  switch (disk_source(disk.source)) {
  case DiskSource::image:
    if (!unpack_image(run, index)) return;
    break;
  case DiskSource::folder: disk.folder = disk.source; break;
  case DiskSource::neither: run.problem(disk.given, MSG_NOT_A_DISK); return;
  }
  for (fs::directory_iterator it(disk.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    DiskEntry entry{name, it->is_directory(ec), 0};
    if (!entry.is_directory) entry.size = it->file_size(ec);
    const auto added = disk.entries.emplace(folded(name), entry);
    if (!added.second) {
      run.problem(disk.given, quote_name(added.first->second.name) + " and " + quote_name(name) +
                                  " differ only in case: on a floppy they are one name");
    }
  }
  if (ec) {
    run.problem(disk.given, ec.message());
    return;
  }
  disk.readable = true;
}

void check_capacity(VerifyRun& run, const Disk& disk) {
  std::uint64_t clusters = 0;
  std::uint32_t slots = VOLUME_LABEL_SLOTS;
  count(disk.folder, disk.format, clusters, slots);
  DiskDetail detail;
  detail.given = disk.given;
  for (const auto& e : disk.entries) detail.files += e.second.is_directory ? 0 : 1;
  detail.clusters = clusters;
  detail.root_slots = slots;
  detail.format = disk.format;
  run.out.details.push_back(detail);
  if (clusters > disk.format.clusters) {
    run.problem(disk.given, "takes " + std::to_string(clusters) + " clusters of " + std::to_string(disk.format.cluster_size) +
                                " bytes, " + std::to_string(clusters - disk.format.clusters) + " more than the disk's " +
                                std::to_string(disk.format.clusters));
  }
  if (slots > disk.format.root_entries) {
    run.problem(disk.given, "takes " + std::to_string(slots) + " root-directory entries (long names and the volume "
                            "label included), more than the disk's " + std::to_string(disk.format.root_entries));
  }
}

void report_unlisted(VerifyRun& run, int disk) {
  for (const auto& e : run.disks[disk].entries) {
    if (run.listed.count({disk + 1, e.first}) != 0 || e.first == disk_sums_file_name(disk + 1)) continue;
    if (disk == 0 && (name_refusal(e.first.c_str(), NAME_SET_PROGRAM) != NameRefusal::none || e.first == MANIFEST_NAME))
      continue;
    const FindingScope scope(run, disk + 1, e.second.name);
    run.warning(run.path_on(disk + 1, e.second), "on disk " + std::to_string(disk + 1) + ", but not in the manifest");
  }
}

// --- the set's programs ------------------------------------------------------------------------------

void check_disk1_programs(VerifyRun& run) {
  const struct {
    const char* name;
    SetProgram role;
  } programs[] = {{LAUNCHER_PROGRAM, SetProgram::launcher}, {INSTALLER_PROGRAM, SetProgram::installer}};
  for (const auto& program : programs) {
    if (const DiskEntry* entry = run.find(1, program.name)) {
      check_program(run, run.path_on(1, *entry), run.disks[0].folder / entry->name, program.role);
      continue;
    }
    run.problem(run.disks[0].given, std::string(program.name) + " is not on disk 1");
    run.reported_missing.insert({1, program.name});
  }
}

void note_program_dir_item(VerifyRun& run, int disk, const std::string& item, bool package, const DiskEntry* entry,
                           bool sound) {
  if (package || equal_nocase(item.c_str(), EDITOR_PROGRAM)) run.program_dir_items.push_back({disk, package, entry, sound});
}

// An item that cannot be read has had its problem reported; what it would have written is not
// known, so nothing more is said.
void check_editor(VerifyRun& run) {
  for (auto it = run.program_dir_items.rbegin(); it != run.program_dir_items.rend(); ++it) {
    if (it->entry == nullptr) return;
    const std::string where = run.path_on(it->disk, *it->entry);
    const fs::path file = run.disks[it->disk - 1].folder / it->entry->name;
    if (!it->package) {
      check_program(run, where, file, SetProgram::editor);
      return;
    }
    std::string member;
    if (!editor_member(file.string(), member)) return;
    if (member.empty()) continue;
    if (!it->sound) return;
    check_packed_editor(run, where, file.string(), member);
    return;
  }
  run.problem(run.manifest, missing_editor_problem());
}
