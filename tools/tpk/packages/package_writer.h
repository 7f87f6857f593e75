// Writing a package: header, one block-mode code stream of all files in order, and the member
// directory with sizes and the files' times, then the checksum trailer (extractor/package_trailer.h).
#pragma once

#include <cstdint>
#include <cstdio>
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
  std::FILE* stream = nullptr;    // when set, the package goes there (package names it in messages)
};

// What a package came to: its bytes against its members'.
struct CreateSizes {
  std::uint64_t members = 0;
  std::uint64_t code_stream = 0;
  std::uint64_t package = 0;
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
// link stays. A device, a FIFO or a socket is refused. With request.stream the package is written
// into a temporary file (create_temporary_file; the writer seeks back to the header) and copied to
// the stream whole when it is done, so that a failure sends nothing. sizes, when given, receives
// the package's size and its members' after success.
int create_package(const CreateRequest& request, std::string& error, CreateSizes* sizes = nullptr);

// Empty, or the warning for a package larger than its files because they do not compress (random
// data, or data compressed already, grows by up to a third under LZW): its code stream exceeds them
// by a sector (512 bytes) or more. The header, directory and trailer alone do not count: they make
// any package of a few small files larger than its files, and that is no fault of the files.
std::string growth_warning(const CreateSizes& sizes);

// A file made anew in the system's temporary folder, open for reading and writing in binary mode;
// path receives its name. Null with the reason in error. The caller removes it.
std::FILE* create_temporary_file(std::string& path, std::string& error);
