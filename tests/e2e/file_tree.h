// The files of a scenario on the Windows side: making them from their specs before the run (with
// their contents, last-write times and attributes, packages through `tpk create`, a disk's
// checksum list and its damage), and comparing a folder's whole content with its specs afterwards.
#pragma once

#include <string>
#include <vector>

#include "scenario.h"

struct TreeContext {
  std::string bin_dir;  // the build's programs, for "from build" and tpk.exe
  std::string work_dir; // the scenario's own folder, for staging package members
};

// The bytes a file line stands for; false with *error when they cannot be had.
bool file_bytes(const FileSpec& file, const TreeContext& context, std::string* bytes, std::string* error);

// Creates dir and the files of specs below it. Returns an empty text or what went wrong.
std::string make_files(const std::string& dir, const std::vector<FileSpec>& specs, const TreeContext& context);

// Everything in which dir's content (all of it, recursively) differs from specs, one line each.
std::vector<std::string> compare_files(const std::string& dir, const std::vector<FileSpec>& specs,
                                       const TreeContext& context);

// Writes disk's checksum list ("tpksums.<disk>") into dir, the disk's folder, with the size and
// CRC-32 of every file of specs (no dirs) as dir holds it, through the product's own writer.
// Returns an empty text or what went wrong.
std::string write_checksum_list(const std::string& dir, const std::vector<FileSpec>& specs, int disk);

// Flips every bit of the byte damage names in its file below dir, the file's time and attributes
// kept. Returns an empty text or what went wrong.
std::string damage_file(const std::string& dir, const DamageSpec& damage);

// Whether something exists at path; *is_dir tells a folder.
bool path_exists(const std::string& path, bool* is_dir);
