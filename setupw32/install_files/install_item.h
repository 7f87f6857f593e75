// Installing one item into a target directory (a package is decompressed, any other file copied
// with its time and attributes) and moving the developer-kit files that two packages deliver into
// subdirectories of the config directory. The first failure of an item ends the run, but for an
// item from a disk that is found damaged: the user may put in another copy of the disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fslib/errors.h"
#include "install_files/copy_file.h"
#include "install_files/disk_sums.h"
#include "install_files/item_rules.h"

constexpr std::size_t ITEM_PATH_SIZE = 256;    // the copy's source and target paths
constexpr std::size_t ITEM_MESSAGE_SIZE = 1024; // the extractor's messages, the status text

constexpr const char* MSG_COPYING = "Copying %s to %s";
constexpr const char* MSG_FAILED_DECOMPRESSING = "Installation failed while decompressing %s.\n\n%s";
constexpr const char* MSG_FAILED_CREATING_DIRECTORY = "Installation failed\n\nUnable to create directory %s";
constexpr const char* MSG_FAILED_REFUSED_ITEM = "Installation failed.\n\nThe item '%s' %s.";

// A damaged file on a disk: the file, the disk, why it counts as damaged, the disk again.
constexpr const char* MSG_DAMAGED_FILE = "The file %s on disk %d is damaged.\n\n%s\n\nInsert a good copy of disk %d and "
                                         "choose Retry, or choose Cancel to end the installation.";
constexpr const char* MSG_DAMAGED_COPY = "Its contents do not match the checksum recorded on the disk.";
constexpr const char* MSG_DAMAGED_COPY_LEFT =
    "Its contents do not match the checksum recorded on the disk, and the damaged copy %s could not be removed.";
constexpr const char* MSG_DAMAGED_SUMS = "The disk's list of checksums does not match the checksum recorded in it.";
constexpr const char* MSG_UNREADABLE_SUMS = "The disk's list of checksums cannot be read.";

// Room for the damaged-file message with a file name as long as a path and the longest reason.
constexpr std::size_t DAMAGED_MESSAGE_SIZE = ITEM_PATH_SIZE + ITEM_MESSAGE_SIZE + 192;

// The copy's paths for an item: source is source_prefix + name (or name alone for a null prefix),
// target is target_dir + the file-name part of name. Returns 1 when either would not fit
// ITEM_PATH_SIZE: a cut path would name another file.
int compose_item_paths(const char* name, const char* target_dir, const char* source_prefix, char* source, char* target);

// Installs name into target_dir (ending in a backslash). A package (".tpk") is decompressed from
// name relative to the current directory (a package that cannot be opened is a failure of the
// package); any other file is copied from source_prefix + name (or name) to target_dir + its
// file-name part, with "Copying %s to %s" as status. A name the installer never writes
// (NAME_NEVER_WRITTEN: a device's, tusrmods.$$$) fails before anything is opened. Returns 0; after
// a failure the run has ended with exit code 1.
int install_item(const char* name, const char* target_dir, const char* source_prefix);

// Writes MSG_DAMAGED_FILE for file on disk disk with reason into text (size bytes).
void compose_damaged_message(char* text, std::size_t size, const char* file, int disk, const char* reason);

// What the checksum list of disk disk ("tpksums.<disk>" in the current directory, where the items
// are read from) records for the file-name part of name. No list, a folder of that name, or a file
// that does not begin as a list lists nothing: such a disk is read unchecked, as disks always were.
// A file of that name that cannot be opened is unreadable.
DiskSumLookup look_up_item_sum(int disk, const char* name, CopyCheck& check);

// Installs name, an item of disk disk read from the current directory, into target_dir as
// install_item does, and checks it against the disk's checksum list when the list names it, and a
// package by its own checksums (by the list only when it has none). A damaged item (or a damaged list) is reported in a box
// with Retry and Cancel: Retry installs the item again from the drive, Cancel ends the run with
// exit code 1. Returns once the item is installed; every other failure ends the run as install_item's.
void install_disk_item(const char* name, const char* target_dir, int disk);

// Checks name, a file of disk disk that is read in the current directory rather than installed (the
// manifest), against the disk's checksum list when the list names it: a damaged file (or list) gets
// the box of a damaged item, Retry checks it again from the drive, Cancel ends the run with exit
// code 1. Returns once it matches, or where nothing records what it should be.
void check_disk_file(const char* name, int disk);

// Copies source_dir + file_name to base_dir + subdir + file_name, making that directory first, then
// deletes the source. A directory that cannot be made or a failed copy ends the run.
void move_kit_file(const char* source_dir, const char* file_name, const char* base_dir, const char* subdir);

// Rearranges the developer-kit files a package has just delivered (see developer_kit_steps).
void place_developer_kit(char selector);

// Deletes dir + file_name. Returns the FsError of the deletion, which callers ignore: a missing file
// is no failure. A path that would not fit is not touched (FS_PATH_NOT_FOUND).
FsError delete_from_dir(const char* dir, const char* file_name);
