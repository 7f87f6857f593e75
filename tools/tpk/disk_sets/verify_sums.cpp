// The check's checksum lists: each disk's tpksums.N as the installer takes it (a list only when it
// begins as one), and every file of the disk against the list.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "disk_checksums.h"
#include "install_files/disk_sums.h"
#include "verify_run.h"

namespace {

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
// list only when it begins as one; a file of that name that it cannot open is a damaged list.
enum class ListState { absent, folder, unreadable, not_a_list, damaged, sound };
ListState read_list(const VerifyRun& run, int number, ListedFiles& listed) {
  const DiskEntry* entry = run.find(number, disk_sums_file_name(number));
  if (entry == nullptr) return ListState::absent;
  if (entry->is_directory) return ListState::folder;
  std::FILE* f = std::fopen((run.disks[number - 1].folder / entry->name).string().c_str(), "rb");
  if (f == nullptr) return ListState::unreadable;
  const int read = read_disk_sums(f, listed);
  std::fclose(f);
  return read == 0 ? ListState::sound : read == DISK_SUMS_NOT_A_LIST ? ListState::not_a_list : ListState::damaged;
}

} // namespace

void note_lists(VerifyRun& run) {
  for (std::size_t i = 0; i < run.disks.size(); ++i) {
    ListedFiles listed;
    const ListState state = run.disks[i].readable ? read_list(run, static_cast<int>(i + 1), listed) : ListState::absent;
    if (state == ListState::sound || state == ListState::damaged || state == ListState::unreadable) run.some_lists = true;
  }
}

// A file whose package has been found damaged, or one whose absence has been reported, is not
// reported again.
void check_sums(VerifyRun& run, std::size_t index) {
  const Disk& disk = run.disks[index];
  const int number = static_cast<int>(index + 1);
  const std::string list = disk_sums_file_name(number);
  const std::string on = on_disk(number);
  const std::string unchecked = ": the installer takes it for none and installs the disk's files unchecked";
  ListedFiles listed;
  switch (read_list(run, number, listed)) {
  case ListState::absent:
    if (run.some_lists) {
      run.warning(disk.given, on + "no checksum list " + list + ", which the set's other disks have: its files are not "
                                   "checked");
    }
    return;
  case ListState::folder: run.warning(disk.given, on + list + " is a folder, not a checksum list" + unchecked); return;
  case ListState::unreadable:
    run.problem(disk.given, on + "the checksum list " + list + " cannot be read (" + std::strerror(errno) +
                                "): the installer takes it for a damaged list, and the disk's files cannot be checked "
                                "against it");
    return;
  case ListState::not_a_list:
    run.warning(disk.given, on + list + " does not begin as a checksum list (\"" + DISK_SUMS_SIGNATURE + "\")" + unchecked);
    return;
  case ListState::damaged:
    run.problem(disk.given, on + "the checksum list " + list + " is damaged: the disk's files cannot be checked against it");
    return;
  case ListState::sound: break;
  }
  std::set<std::string> names;
  for (const ListedFile& l : listed.files) {
    const FindingScope scope(run, number, l.name);
    const std::string key = folded(l.name);
    // The installer looks a file up by its first entry.
    if (!names.insert(key).second) {
      run.warning(disk.given, on + l.name + " is in the checksum list " + list + " again: the installer checks the file "
                                   "against its first entry only");
      continue;
    }
    const DiskEntry* e = run.find(number, l.name);
    if (e == nullptr || e->is_directory) {
      if (run.reported_missing.count({number, key}) == 0) {
        run.problem(disk.given, on + l.name + (e == nullptr ? " is in the checksum list " + list + " but not on the disk"
                                                            : " is a folder, where the checksum list " + list +
                                                                  " records a file"));
      }
      continue;
    }
    if (run.damaged.count({number, key}) != 0) continue;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    if (!file_crc32((disk.folder / e->name).string(), crc, size)) {
      run.problem(disk.given, on + e->name + " cannot be read: " + std::strerror(errno));
    } else if (size != l.size) {
      run.problem(disk.given, on + e->name + " has " + with_commas(size) + " bytes, where its checksum list records " +
                                  with_commas(l.size) + " (the file is damaged)");
    } else if (crc != l.crc) {
      run.problem(disk.given, on + e->name + " does not match its checksum (the file is damaged)");
    } else {
      ++run.out.matching_files;
    }
  }
  for (const auto& e : disk.entries) {
    if (e.second.is_directory || e.first == folded(list) || names.count(e.first) != 0) continue;
    const FindingScope scope(run, number, e.second.name);
    run.warning(disk.given, on + e.second.name + " is not in the checksum list " + list + ": its bytes are not checked");
  }
}
