// Directory search in two layers. The lower one keeps a table of open searches named by small
// handles and answers with positive statuses; the upper one, which the installer calls, answers
// with the full path of each match in the caller's buffer, leaves the entry in fs_find_result and
// reports FsError codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "errors.h"
#include "file_attributes.h"
#include "file_times.h"

// What a search gives for one directory entry.
struct FsFindRecord {
  FsDateTime created;       // creation time, local
  FsDateTime accessed;      // last-access time, local
  FsDateTime written;       // last-written time, local
  std::uint32_t size;       // the file size, its low 32 bits
  std::uint32_t attributes; // the attribute word as the system gives it
  char name[256];           // the entry's name without directory, cut to 255 characters
};

// The entry most recently found by fs_find_first_path or fs_find_next_path; the next one
// overwrites it.
extern FsFindRecord fs_find_result;

// Search handles. The shared slot serves one search at a time; a new handle is asked for with -1.
constexpr int FS_FIND_SHARED_HANDLE = 1;
constexpr int FS_FIND_NEW_HANDLE = -1;

// Size of the path buffers of the upper layer.
constexpr std::size_t FS_FIND_PATH_SIZE = 256;

// Upper layer. Starts a search for the pattern in path (a buffer of FS_FIND_PATH_SIZE bytes) with
// the attribute filter and, on success, replaces the pattern's name part by the first match's
// name, with a backslash after a directory; returns 0. On failure the handle becomes
// FS_FIND_NEW_HANDLE, path is unchanged, and the result is FS_NO_MORE_FILES (no match, or a
// directory that may not be read), FS_FILE_NOT_FOUND (a missing directory, an invalid pattern, a
// handle no search gave), FS_NOT_ENOUGH_MEMORY, FS_TOO_MANY_OPEN_FILES, a device error, or
// FS_PATH_NOT_FOUND when the match's path would not fit in 255 characters (the search is ended).
FsError fs_find_first_path(int* handle, char* path, std::uint32_t filter);

// Upper layer. The next match of the handle's search, built into path from the directory part
// of what path holds (the previous match). Returns 0, or as fs_find_first_path with the handle and
// path unchanged; the end of the entries gives FS_NO_MORE_FILES, and a match whose path would not
// fit FS_PATH_NOT_FOUND (the search stays open past it).
FsError fs_find_next_path(int handle, char* path);

// Lower layer. Ends the search the handle's slot holds, then starts one for pattern (which is
// changed in place when the short-name adjustment applies). handle is FS_FIND_SHARED_HANDLE, a
// handle an earlier request gave, or FS_FIND_NEW_HANDLE, which is replaced by the number of a
// slot of its own. Returns the search status: 0 with record filled, or the number of the FsError
// meant (18 no match, 2 any other failure, 4, 8, 19 to 31); on failure the handle is left as it was
// and no system search stays open.
int fs_find_first(char* pattern, int* handle, std::uint32_t filter, FsFindRecord* record);

// Lower layer. The next entry that the handle's filter admits: 0 with record filled, or a status
// as fs_find_first (18 at the end; 2 for a handle that holds no search).
int fs_find_next(int handle, FsFindRecord* record);

// Lower layer. Ends the handle's search and gives its slot back; the shared handle's search is
// ended too (an open search keeps its directory from being removed), but its slot stays.
// FS_FIND_NEW_HANDLE is left alone.
void fs_find_close(int handle);

// 1 when the filter admits an entry with these attributes: a directory needs FS_ATTR_DIRECTORY in
// the filter, a hidden entry FS_ATTR_HIDDEN, a system entry FS_ATTR_SYSTEM; other bits play no part.
int fs_filter_admits(std::uint32_t attributes, std::uint32_t filter);

// The search status for a system error code of FindFirstFileA or FindNextFileA.
int fs_search_status(long system_code);

// For file systems of eight-character names and three-character extensions: removes the star of
// a nine-character base name ending in one, and the last character of a four-character extension
// ending in a star. Returns 1 when the pattern changed, else 0.
int fs_adjust_short_pattern(char* pattern);
