// Installing one item into a target directory (a package is decompressed, any other file copied
// with its time and attributes) and moving the developer-kit files that two packages deliver into
// subdirectories of the config directory. The first failure of an item ends the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fslib/errors.h"
#include "install_files/item_rules.h"

constexpr std::size_t ITEM_PATH_SIZE = 256;    // the copy's source and target paths
constexpr std::size_t ITEM_MESSAGE_SIZE = 1024; // the extractor's messages, the status text

constexpr const char* MSG_COPYING = "Copying %s to %s";
constexpr const char* MSG_FAILED_DECOMPRESSING = "Installation failed while decompressing %s.\n\n%s";
constexpr const char* MSG_FAILED_CREATING_DIRECTORY = "Installation failed\n\nUnable to create directory %s";
constexpr const char* MSG_FAILED_REFUSED_ITEM = "Installation failed.\n\nThe item '%s' %s.";

// The copy's paths for an item: source is source_prefix + name (or name alone for a null prefix),
// target is target_dir + the file-name part of name. Returns 1 when either would not fit
// ITEM_PATH_SIZE: a cut path would name another file.
int compose_item_paths(const char* name, const char* target_dir, const char* source_prefix, char* source, char* target);

// Installs name into target_dir (ending in a backslash). A package (".tpk") is decompressed from
// name relative to the current directory (a package that cannot be opened is a failure of the
// package); any other file is copied from source_prefix + name (or name) to target_dir + its
// file-name part, with "Copying %s to %s" as status. A name that refused_file_name refuses (a
// device, tusrmods.$$$) fails before anything is opened. Returns 0; after a failure the run has
// ended with exit code 1.
int install_item(const char* name, const char* target_dir, const char* source_prefix);

// Copies source_dir + file_name to base_dir + subdir + file_name, making that directory first, then
// deletes the source. A directory that cannot be made or a failed copy ends the run.
void move_kit_file(const char* source_dir, const char* file_name, const char* base_dir, const char* subdir);

// Rearranges the developer-kit files a package has just delivered (see developer_kit_steps).
void place_developer_kit(char selector);

// Deletes dir + file_name. Returns the FsError of the deletion, which callers ignore: a missing file
// is no failure. A path that would not fit is not touched (FS_PATH_NOT_FOUND).
FsError delete_from_dir(const char* dir, const char* file_name);
