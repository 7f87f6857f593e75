// Copying one plain file the installer's way: the bytes, then the source's last-written time and
// its attributes without the archive bit, so that every installed file carries the distribution's
// date. Every failure but one ends the run with a message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fslib/crc32.h"
#include "fslib/errors.h"

constexpr std::size_t COPY_BUFFER_SIZE = 32000;  // taken from the heap for each copy
constexpr std::size_t COPY_FALLBACK_SIZE = 2000; // the static block used when the heap has no room
constexpr int EDITOR_OPEN_RETRIES = 5;           // further attempts on a target that is the editor
constexpr unsigned EDITOR_OPEN_RETRY_DELAY_MS = 300;

// Search filter for the source: plain, read-only, hidden, system and archive files; no directories.
constexpr unsigned COPY_SOURCE_FILTER = 0x27;

constexpr const char* MSG_FAILED_SETTING_TIME = "Installation failed.\n\nError setting date/time of file '%s' not found";

// Removes blanks, then double quotes, from both ends of a path, in place.
void trim_copy_path(char* path);

// 1 when the target is the editor program, which a closing editor may still hold: the path
// contains EDITOR_PROGRAM ("tw.exe"), case respected.
int is_editor_target(const char* target);

// What the bytes of a copy must come to: the size and CRC-32 a disk's checksum list records.
using CopyCheck = FileSum;

// Results of a checked copy whose bytes do not match; neither is an FsError (those are negative).
constexpr int COPY_DAMAGED = 1;      // the target has been deleted
constexpr int COPY_DAMAGED_LEFT = 2; // the target could not be deleted

// Copies source to target (both writable buffers of 256 bytes, trimmed in place; source is
// rewritten to its directory part followed by the name as the directory holds it). Returns 0 after
// a complete copy, or the FsError of the source's directory search, the one failure that is not
// reported here. Every other failure shows its message and ends the run with exit code 1.
// Given check, the bytes are measured as they are copied; when their size or CRC differs, the
// target is deleted before it gets the source's time and attributes (a damaged file must not look
// installed), and the result is COPY_DAMAGED, or COPY_DAMAGED_LEFT when it cannot be deleted.
int copy_file_with_times(char* source, char* target, const CopyCheck* check = nullptr);
