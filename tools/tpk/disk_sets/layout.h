// The layout of a disk set: a text file naming the distribution's files in the order they go onto
// the disks and into the manifest, plain files and packages with their members.
//
//   # a comment line; blank lines are ignored
//   file PATH [as NAME]          a plain file, on a disk under its base name (or NAME)
//   package NAME.tpk [bits N]    a package, made of the member lines indented below it
//     PATH [as NAME]             a member, stored under its base name (or NAME)
//
// Words are separated by blanks or tabs; a word with blanks is written in double quotes. Paths are
// relative to the layout file's directory.
#pragma once

#include <string>
#include <vector>

struct LayoutMember {
  std::string path; // the source, as the host opens it
  std::string name; // as stored in the package
  int line;
};

struct LayoutItem {
  bool is_package;
  std::string name; // on the disk and in the manifest
  std::string path; // a plain file's source
  int bits;         // a package's largest code width
  int line;
  std::vector<LayoutMember> members;
};

struct LayoutError {
  int line; // 0 for the file as a whole
  std::string text;
};

// Reads the layout and checks its words and names (not the files they name). Returns true when
// errors stayed empty; a layout that cannot be read gives one error of line 0.
bool read_layout(const std::string& path, std::vector<LayoutItem>& items, std::vector<LayoutError>& errors);

// True for "disk" and digits, in any case: the manifest disk1 and the markers disk2, disk3, ... that
// tpk disks writes.
bool is_marker_name(const std::string& name);
