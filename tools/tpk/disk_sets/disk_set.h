// Building a disk set from a layout: the packages made, the items put onto the disks in layout
// order as far as each disk holds them, each further disk begun with its marker, and the manifest
// "disk1" written onto disk 1 beside install.exe and setupw32.exe.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "floppy.h"
#include "layout.h"
#include "verify.h"

// The name of disk n's marker (n from 2) and what it holds.
std::string marker_name(int disk);
std::string marker_text(int disk);

// A file to be placed: its name on the disk, its size, and the layout line it comes from (0 for
// the set's own files).
struct PlanFile {
  std::string name;
  std::uint64_t size;
  int line;
};

struct DiskUsage {
  std::uint64_t clusters;     // the checksum list's included
  std::uint32_t root_slots;   // the volume label's and the checksum list's included
  std::uint64_t sums_size = 0; // the bytes of the disk's checksum list; 0 for a set without lists
};

struct DiskPlan {
  std::vector<std::vector<std::size_t>> disks; // indices into the items, disk 1 first
  std::vector<DiskUsage> usage;                // the same disks' clusters and root slots
  std::string manifest;                        // the text of "disk1", CR LF line ends
};

// Fills the disks in order: disk 1 holds fixed (the programs) and the manifest first, every further
// disk its marker; an item that does not fit goes onto the next disk. With checksums every disk
// also keeps room for its checksum list "tpksums.N", one line for each of its other files. False
// with a reason in error (and the item's line in error_line) for an item no disk holds, or a
// manifest longer than the installer reads.
bool plan_disks(const std::vector<PlanFile>& items, const std::vector<PlanFile>& fixed, const DiskFormat& format,
                bool checksums, DiskPlan& plan, std::string& error, int& error_line);

struct DiskSetRequest {
  std::string layout;
  std::string output;   // the folder that receives disk1, disk2, ... (and disk1.img, ...)
  std::string programs; // the folder of install.exe and setupw32.exe; empty: the layout's
  DiskFormat format;
  bool images = false;  // also a floppy image a disk, made with mtools
  bool checksums = true; // packages with their trailers, and a checksum list on every disk
  bool strict = false;   // a warning keeps the set from being put in place, as a problem does
};

struct DiskReport {
  std::string folder;              // as written, below the output folder
  std::vector<std::string> files;  // in the order they were written
  DiskUsage usage;
};

struct DiskSetOutcome {
  std::vector<LayoutError> layout_errors; // faults of the layout, by line
  std::string error;                      // any other failure
  std::vector<LayoutError> warnings;      // what works but is unwise, by line
  std::vector<DiskReport> disks;
  VerifyOutcome check;                    // tpk verify's checks of the set as it was written
  std::map<std::string, int> item_lines;  // folded item name: its layout line, for the check's findings
};

// Builds the set in a folder beside the output folder ("OUTPUT.partial"), checks it there as tpk
// verify checks a set (verify_disk_set, its findings naming the disks as OUTPUT/diskN), and puts it
// in place only when everything went well and the check found no problem (with request.strict, no
// warning either: the layout's, the packages' or the check's); with request.checksums every disk N ends in its checksum list
// tpksums.N (install_files/disk_sums.h) of all its other files. An output folder that exists may
// hold nothing but what an earlier run wrote (diskN folders and diskN.img files); it is then
// replaced. Returns 0, or 1 with the layout's faults or the error set; the output folder is then
// as it was.
int make_disk_set(const DiskSetRequest& request, DiskSetOutcome& outcome);
