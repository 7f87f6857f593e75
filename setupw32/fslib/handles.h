// File handles: files opened in one of five fixed modes and named afterwards by a small integer,
// the index of a slot in one process-wide table of system handles. Slots 0 to 2 are the standard
// streams; files get slot 3 and up. Every failure is a negative FsError.
#pragma once

#include <cstdint>

#include "errors.h"

// Open modes: the access asked, what other openers may do meanwhile, and what happens to the file.
// A file emptied by a create mode keeps its hidden and system attributes.
constexpr int FS_OPEN_READ = 0;          // read; others may read; must exist
constexpr int FS_CREATE_WRITE = 1;       // write; others may read; created, or emptied
constexpr int FS_CREATE_READ_WRITE = 2;  // read and write; others may read; created, or emptied
constexpr int FS_OPEN_READ_WRITE = 3;    // read and write; others may read; must exist
constexpr int FS_OPEN_READ_SHARED = 4;   // read; others may read and write; must exist

// Opens path in mode (0 to 4). Returns the new handle (3 or more; the most recently freed slot
// first), or FS_FILE_NOT_FOUND, FS_PATH_NOT_FOUND, FS_ACCESS_DENIED (an existing file that may not
// be opened so, or is held by another process), FS_CANNOT_CREATE (access denied and no such
// entry), FS_NOT_ENOUGH_MEMORY (the table cannot grow; nothing stays open), FS_TOO_MANY_OPEN_FILES
// (the system gave no reason), FS_OPEN_FAILED for an unknown mode, or another mapped FsError.
int fs_open(const char* path, int mode);

// Closes the handle's file and frees its slot, even when the system close fails. The standard
// handles 0 to 2 are closed but keep their slots. Returns 0, FS_CLOSE_FAILED for a handle that is
// not open, or the mapped FsError of the close.
FsError fs_close(int handle);

// Reads up to count bytes. Returns the number read (0 at the end of the file), FS_READ_FAILED for
// a handle that is not open or a negative count, or the mapped FsError of the read.
std::int32_t fs_read(int handle, void* buffer, std::int32_t count);

// Writes count bytes. Returns the number written, FS_WRITE_FAILED for a handle that is not open or
// a negative count, or the mapped FsError of the write (FS_DISK_FULL for a full disk).
std::int32_t fs_write(int handle, const void* buffer, std::int32_t count);

// Writes count bytes and insists on all of them: 0, FS_DISK_FULL when fewer were written, or the
// FsError of fs_write.
FsError fs_write_all(int handle, const void* buffer, std::int32_t count);

// The system handle (a Win32 HANDLE) in the handle's slot; for 0 to 2 the current standard handle.
// INVALID_HANDLE_VALUE for a handle that is not open, or when the table cannot be made.
void* fs_system_handle(int handle);
