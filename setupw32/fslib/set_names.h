// The names of a disk set's own files: what tpk disks writes and the installer looks for, and the
// editor that every set installs. Here once, so that the installer, its rules and tpk agree.
#pragma once

// Disk 1's programs: the 16-bit launcher the user starts, and the installer it starts beside it.
// Both stay on the disk.
constexpr const char* LAUNCHER_PROGRAM = "install.exe";
constexpr const char* INSTALLER_PROGRAM = "setupw32.exe";

// The manifest, on disk 1.
constexpr const char* MANIFEST_NAME = "disk1";

// The checksum list of disk N, "tpksums.N".
constexpr const char* DISK_SUMS_NAME_FORMAT = "tpksums.%d";

// The editor's program: installed into the install directory, looked for there (and in the config
// directory and on PATH) as the earlier editor, and started at the end of the run.
constexpr const char* EDITOR_PROGRAM = "tw.exe";
