// Laying a disk set out as a fresh installation would, without the installer: the set checked
// first (what the check finds is what the installer refuses), then the manifest walked, routed,
// unpacked by the installer's own member writer and placed as the installer places the developer
// kit, each target directory's path without its drive below a destination folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "verify.h"

struct UnpackRequest {
  std::vector<std::string> disks; // folders or floppy images, disk 1 first (disks_of_arguments)
  std::string destination;        // the folder that stands for the drives
  // The installer's own options, as its command line takes them: a full path such as C:\tarn, or
  // empty for the directory it proposes; macro_source "yes", "no" or empty (ticked).
  std::string config_dir, install_dir, macro_dir, bitmap_dir, macro_source;
  // Told of each file as it is put in its place (path below destination, as this host writes it),
  // and of what it came from: "ITEM on disk N", or the move of the developer kit.
  std::function<void(const std::string& path, const std::string& from)> file_done;
};

struct UnpackOutcome {
  VerifyOutcome check;            // the check's findings; problems: the installer refuses the set
  std::string error;              // a failure of the unpacking itself; empty when it went through
  std::vector<std::string> warnings; // the extractor's warnings (dates not set)
  unsigned files = 0;             // files put in place
};

// Why a destination cannot take a fresh installation: a target directory below it that exists with
// something in it, or a file where a directory goes. Empty when it can.
std::string destination_problem(const std::string& destination, const std::vector<std::string>& directories);

// A directory of the installer's form (c:\tarn\win, \\server\share\dir) below destination: its drive
// or server's double backslash dropped, "." and ".." resolved as Windows does (never above the
// root), and the host's separator.
std::string directory_below(const std::string& destination, const char* directory);

// Checks the set, then lays it out. Returns 0; 2 for an option the installer does not take (error
// says which); 1 when the check finds a problem (outcome.check) or the unpacking fails (error).
int unpack_disk_set(const UnpackRequest& request, UnpackOutcome& outcome);
