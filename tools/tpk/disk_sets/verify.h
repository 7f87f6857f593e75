// Checking a disk set as the installer will read it: the manifest through the installer's own
// reader, normalisation and routing, the disk walk with its markers, every item where the walk
// looks for it, every package read once by the installer's own member writer as the installer
// unpacks it (counting, nothing written), the names the installer never writes or Windows does not
// create, and the disks' capacity; every package against its checksum trailer and every file of a
// disk against the disk's checksum list; and the set's programs as Windows starts them
// (set_programs.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "floppy.h"

// An image's files (or a package's), unpacked for the time of the check, or for as long as whoever
// the check hands it to holds it.
class ScratchFolder {
public:
  ~ScratchFolder();
  // False when no folder could be made in the system's temporary folder.
  bool make();
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

struct VerifyRequest {
  std::vector<std::string> disks; // folders, or floppy images (.img), disk 1 first
  std::vector<std::string> shown; // when not empty, how each disk is named in the findings
  DiskFormat format;              // of the folders; an image has its own
};

// What a disk holds, for a report in more detail.
struct DiskDetail {
  std::string given;
  unsigned files = 0;
  std::uint64_t clusters = 0;
  std::uint32_t root_slots = 0;
  DiskFormat format{};
};

// One line of the routing table: where an item of the manifest goes.
struct RouteRow {
  int disk;
  std::string item;
  const char* kind;   // "package", "file" or "marker"
  const char* target; // "install", "config", "macro", "bitmap" or "none"
  std::string note;
};

struct Finding {
  bool problem;      // false: a warning, the set installs anyway
  std::string where; // a disk, a file on it, or a line of the manifest ("PATH:LINE")
  std::string text;
  int disk = 0;      // the disk it is about, from 1; 0: the set as a whole
  std::string item;  // the item (or file of the disk) it is about, as the manifest or the disk names it; may be empty
};

struct VerifyOutcome {
  std::vector<RouteRow> rows;
  std::vector<Finding> findings; // in the order they were found
  int disks_reached = 0;
  int items = 0;
  int matching_files = 0; // files that matched their disk's checksum list
  std::vector<DiskDetail> details; // of every disk that could be read, in order
  // Where each disk's files were read, in the order given: its folder, or the scratch folder its
  // image was unpacked into (held in images, removed with the last holder); empty for a disk that
  // could not be read. What the check found is what a caller that goes on to install reads.
  std::vector<std::filesystem::path> folders;
  std::vector<std::shared_ptr<ScratchFolder>> images;
  int problems() const;
  int warnings() const;
};

// The disks of a set's folder, as tpk disks writes it: its diskN folders in the order of their
// numbers (disk10 after disk9), or, when it has none, its diskN.img images. False when folder holds
// neither (it may be a disk itself); also false, with a reason in error, when a number is missing.
bool set_folder_disks(const std::string& folder, std::vector<std::string>& disks, std::string& error);

// The disks a check of these arguments reads, disk 1 first: the disks of a set's folder when the
// one argument is one (set_folder_disks), else the arguments as given. False, with the reason in
// error, for a set's folder with a disk missing. The one reader of a set: tpk verify --list-disks
// prints what it gives, for the scripts that install a set.
bool disks_of_arguments(const std::vector<std::string>& arguments, std::vector<std::string>& disks, std::string& error);

// What a disk given to the check is: a floppy image (a file whose name ends in .img, letters in
// any case), a disk folder, or neither, which the check reports with MSG_NOT_A_DISK.
enum class DiskSource { image, folder, neither };
DiskSource disk_source(const std::string& path);
constexpr const char* MSG_NOT_A_DISK = "neither a disk folder nor a floppy image (.img)";

// Checks the set. Returns 0 when it will install, 1 with at least one problem among the findings.
int verify_disk_set(const VerifyRequest& request, VerifyOutcome& outcome);
