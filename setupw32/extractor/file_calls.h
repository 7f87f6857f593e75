// The extractor's file operations beyond the C library's plain calls: opening a member's output,
// making directories and dating a member. Paths are in the installer's form (backslashes); each platform's half hands them on in
// the system's form.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens path as a binary stream to be written anew ("wb"), an existing file emptied. One that is
// there hidden or system is opened as well and keeps those attributes (Windows refuses to create
// such a file anew with normal ones). On a POSIX host a symbolic link in the member's own place is
// never followed, nor one in a folder below the folder guard_links_below names. Returns null, with
// errno as the open left it, when it cannot be opened.
std::FILE* open_member_output(const char* path);

// The POSIX half only (tpk extract; the installer's Win32 half has no such rule): from now on
// open_member_output and set_file_times follow no symbolic link in the folders below destination
// (a path of the installer's form; empty: the current directory), so that a link planted there
// while members are written is refused rather than written through. destination itself may be a
// link: it is the caller's.
void guard_links_below(const char* destination);

// True when path names a directory; what fopen's failure alone cannot tell apart from a file it
// may not touch.
bool is_directory(const char* path);

// Creates the directory path; the result is ignored (it may exist already).
void create_directory(const char* path);

// Creates the directory path after its missing parents (each up to the last separator before it,
// down to a bare name or a drive); failures are ignored, as a parent may exist already. Paths of
// 256 characters or more are left alone.
void make_directories(const char* path);

// Sets the last-write and last-access times of path, seconds since 1970 UTC, with no time-zone
// adjustment; the creation time is left alone; on a POSIX host a link in the member's place is not
// followed. Returns 0, or 1 when the times cannot be set.
int set_file_times(const char* path, std::int32_t write_time, std::int32_t access_time);
