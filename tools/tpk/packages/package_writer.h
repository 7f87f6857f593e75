// Writing a package: header, one block-mode code stream of all files in order, and the member
// directory with sizes and the files' times, then the checksum trailer (extractor/package_trailer.h).
#pragma once

#include <string>
#include <vector>

struct CreateRequest {
  std::string package;            // the package to write; replaced only when all went well
  int width_limit = 16;           // 9 to 16
  bool keep_tree = false;         // store relative paths (backslashes) instead of base names
  std::vector<std::string> files; // in package order
  std::vector<std::string> names; // when not empty, the name each file is stored under, as it is
  bool show_progress = false;     // draw a progress line on standard error
  bool checksums = true;          // write the checksum trailer
  bool clean_on_interrupt = false; // an interrupted run removes the partial package (platform.h)
  unsigned threads = 0;           // encoding threads for a long input; 0: one a core (segment_encoder.h)
};

// The name a file is stored under: its base name, or with keep_tree its relative path with
// backslashes, "." and empty parts dropped. Returns false with a reason in error for a name that
// is empty, longer than 255 characters, or (keep_tree) one that leaves the destination
// (NAME_LEAVES_DESTINATION: absolute, on a drive, or going up with "..").
bool stored_name_for(const std::string& path, bool keep_tree, std::string& name, std::string& error);

// Writes the package. Returns 0, or 1 with the reason in error; then no package file was written
// or changed. All input is checked before anything is written: besides the files, the stored
// names, of which the installer refuses what it never writes (NAME_NEVER_WRITTEN) and Windows one
// with a drive or a colon, and which must differ in more than case; a member larger than 2 GiB is
// refused as its bytes come. The package is written into a file made anew beside it
// (PACKAGE.partial, or PACKAGE.partial1, ... where that name is taken) and moved over it at the end.
// A package path that is a symbolic link is written through: the file it points to is replaced, the
// link stays. A device, a FIFO or a socket is refused.

int create_package(const CreateRequest& request, std::string& error);
