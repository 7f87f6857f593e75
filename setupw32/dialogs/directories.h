// Whether a directory exists, and making sure that it does, parents included. Creation never asks;
// a directory that cannot be made is reported once and the caller decides what follows.
#pragma once

#include "fslib/text.h" // is_drive_spec

// 1 when path names an existing directory; a drive ("c:", "c:\"), a lone backslash and the empty text
// always count as existing. A trailing backslash makes no difference; a plain file gives 0.
int directory_exists(const char* path);

// 0 when the directory exists or was made (with its missing parents), 1 after a failure that has
// been reported to the user.
int ensure_directory(const char* path);

// Makes path and its missing parents, outermost first. 0 on success; 1 after reporting
// "Unable to create directory %s" for the first directory that could not be made.
int make_directory_path(const char* path);

constexpr const char* MSG_CANNOT_CREATE_DIRECTORY = "Unable to create directory %s";
