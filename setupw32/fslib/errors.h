// The file system library's error codes and the mapping from the system's error codes to them.
// 0 is success; every failure is negative. -2 to -31 share the system's numbers, -32 to -38 are ours.
#pragma once

using FsError = int;

constexpr FsError FS_OK = 0;
constexpr FsError FS_FILE_NOT_FOUND = -2;
constexpr FsError FS_PATH_NOT_FOUND = -3;
constexpr FsError FS_TOO_MANY_OPEN_FILES = -4;
constexpr FsError FS_ACCESS_DENIED = -5;
constexpr FsError FS_ARENA_TRASHED = -7;
constexpr FsError FS_NOT_ENOUGH_MEMORY = -8;
constexpr FsError FS_INVALID_DRIVE = -15;
constexpr FsError FS_NO_MORE_FILES = -18;
constexpr FsError FS_WRITE_PROTECT = -19;
constexpr FsError FS_BAD_UNIT = -20;
constexpr FsError FS_NOT_READY = -21;
constexpr FsError FS_BAD_COMMAND = -22;
constexpr FsError FS_CRC_ERROR = -23;
constexpr FsError FS_BAD_LENGTH = -24;
constexpr FsError FS_SEEK_ERROR = -25;
constexpr FsError FS_NOT_DOS_DISK = -26;
constexpr FsError FS_SECTOR_NOT_FOUND = -27;
constexpr FsError FS_OUT_OF_PAPER = -28;
constexpr FsError FS_WRITE_FAULT = -29;
constexpr FsError FS_READ_FAULT = -30;
constexpr FsError FS_GENERAL_FAILURE = -31;
constexpr FsError FS_OPEN_FAILED = -32;
constexpr FsError FS_READ_FAILED = -33;
constexpr FsError FS_WRITE_FAILED = -34;
constexpr FsError FS_CLOSE_FAILED = -35;
constexpr FsError FS_DISK_FULL = -36;
constexpr FsError FS_BAD_EXE_FORMAT = -37;
constexpr FsError FS_CANNOT_CREATE = -38;

// Turns a system error code (as GetLastError reports it) into an FsError; codes without a meaning
// of their own, negative ones included, give fallback. System code 0 gives 0.
FsError fs_map_error(long code, FsError fallback);
