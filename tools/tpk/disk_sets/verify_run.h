// What the parts of the check share, inside tpk verify only: the set's disks as the installer sees
// them, the findings, and what one part leaves for the next (which items the manifest names, which
// are reported missing or damaged, where the items are installed, what may write tw.exe). The
// parts are the disks and the set's programs (verify_disks.cpp), the checksum lists
// (verify_sums.cpp), the manifest and its walk (verify_manifest.cpp) and the packages
// (verify_packages.cpp); verify.cpp runs them in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "extractor/archive_reader.h"
#include "packages/names.h"
#include "verify.h"

struct DiskEntry {
  std::string name; // as the folder holds it
  bool is_directory;
  std::uint64_t size;
};

// A disk as the installer sees it: names compared in any case.
struct Disk {
  std::string source;            // the argument: a folder or an image
  std::string given;             // how the findings name it
  std::filesystem::path folder;  // the folder, or where an image was unpacked
  DiskFormat format;
  std::map<std::string, DiskEntry> entries; // by folded name
  bool readable = false;
};

// An item the installer writes into the program directory, in the order of the walk: a plain
// tw.exe, or a package, which may hold one.
struct ProgramDirItem {
  int disk;
  bool package;
  const DiskEntry* entry; // null when it is not on its disk (reported) or the disk was not given
  bool sound;             // no problem was found with it
};

// One check of a set: the request, the outcome it fills, and the state its parts leave for each other.
struct VerifyRun {
  VerifyRun(const VerifyRequest& request, VerifyOutcome& outcome) : request(request), out(outcome) {}

  const VerifyRequest& request;
  VerifyOutcome& out;
  DecoderTables tables;
  std::vector<Disk> disks;
  std::vector<std::shared_ptr<ScratchFolder>> scratch;
  std::string manifest; // how the findings name the manifest, once it is found
  std::set<std::pair<int, std::string>> listed;           // (disk, folded item) the manifest names
  std::set<std::pair<int, std::string>> reported_missing; // (disk, folded name) reported as not there
  std::set<std::pair<int, std::string>> damaged;          // (disk, folded name) of packages found damaged
  bool some_lists = false;                                // a disk of the set has its checksum list
  std::map<std::string, std::string> targets;             // folded path installed to: the item that writes it
  std::vector<ProgramDirItem> program_dir_items;          // what may put tw.exe into the program directory

  int scope_disk = 0;     // the disk and item of the findings made now (FindingScope)
  std::string scope_item;

  void problem(const std::string& where, const std::string& text) {
    out.findings.push_back({true, where, text, scope_disk, scope_item});
  }
  void warning(const std::string& where, const std::string& text) {
    out.findings.push_back({false, where, text, scope_disk, scope_item});
  }

  // The entry of disk (counted from 1) with that name in any case; null when there is none.
  const DiskEntry* find(int disk, const std::string& name) const {
    const auto it = disks[disk - 1].entries.find(folded(name));
    return it == disks[disk - 1].entries.end() ? nullptr : &it->second;
  }

  // How the findings name a file of disk.
  std::string path_on(int disk, const DiskEntry& entry) const {
    return (std::filesystem::path(disks[disk - 1].given) / entry.name).string();
  }
};

// The disk and item that the findings made while it lives are about; the one before comes back.
class FindingScope {
public:
  FindingScope(VerifyRun& run, int disk, const std::string& item)
      : run_(run), disk_(run.scope_disk), item_(run.scope_item) {
    run.scope_disk = disk;
    run.scope_item = item;
  }
  FindingScope(const FindingScope&) = delete;
  FindingScope& operator=(const FindingScope&) = delete;
  ~FindingScope() {
    run_.scope_disk = disk_;
    run_.scope_item = item_;
  }

private:
  VerifyRun& run_;
  int disk_;
  std::string item_;
};

// How a finding about a disk's file begins.
inline std::string on_disk(int disk) { return "disk " + std::to_string(disk) + ": "; }

// --- the disks and the set's programs (verify_disks.cpp) ---

// Reads the disk given at index, a folder or an image, into run.disks[index]; readable when it could.
void load_disk(VerifyRun& run, std::size_t index);
// The disk's clusters and root-directory slots against its format; adds its detail to the outcome.
void check_capacity(VerifyRun& run, const Disk& disk);
// Warns of the files of a disk the manifest reaches that the manifest does not name.
void report_unlisted(VerifyRun& run, int disk);
// install.exe and setupw32.exe on disk 1, as Windows starts them.
void check_disk1_programs(VerifyRun& run);
// Notes an item routed to the program directory that is or may hold tw.exe, for check_editor.
void note_program_dir_item(VerifyRun& run, int disk, const std::string& item, bool package, const DiskEntry* entry,
                           bool sound);
// The tw.exe the installer starts at the end: the one the last item that writes it put there.
void check_editor(VerifyRun& run);

// --- the checksum lists (verify_sums.cpp) ---

// Notes whether some disk of the set has a checksum list the installer takes for one.
void note_lists(VerifyRun& run);
// Every file of the disk at index against the disk's checksum list, when it has one.
void check_sums(VerifyRun& run, std::size_t index);

// --- the manifest (verify_manifest.cpp) ---

// The manifest of disk 1 through the installer's reader and walk: its lines, its markers, every
// item where the walk looks for it, then the editor the run ends with. Sets out.disks_reached.
void check_manifest(VerifyRun& run);
// A problem when path would take the place of a target directory or a folder on the way to one.
void check_target_path(VerifyRun& run, const std::string& where, const std::string& what, const std::string& path);
// Notes that what is installed as path; a warning when an earlier item is installed there too.
void note_target(VerifyRun& run, const std::string& where, const std::string& what, const std::string& path);

// --- the packages (verify_packages.cpp) ---

// The package entry of disk, read once as the installer unpacks it into directory (ending in a
// backslash); the names of its members go into delivered, their count into the row's note.
void check_package(VerifyRun& run, int disk, const DiskEntry& entry, const std::string& directory,
                   std::set<std::string>& delivered, RouteRow& row);
