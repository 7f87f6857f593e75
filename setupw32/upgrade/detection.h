// Finding out what an earlier installation left in the chosen directories: the directories and
// backup dialogs, the earlier editor program and its kind, the earlier state file's version, and
// from them upgrade_kind and previous_editor_spec, which drive the rest of the upgrade.
#pragma once

#include <cstdint>

// A state file of this version or later is one whose configuration is carried over.
constexpr std::uint16_t MIN_TRANSFERABLE_STATE_VERSION = 16001;

constexpr const char* MSG_TRANSFER_QUESTION =
    "IMPORTANT: An existing version has been found.\n\nTransfer configuration changes to new version?\n\n"
    "NOTE:  If this is a multi-user network installation, users with local configurations will need to "
    "transfer their own configuration changes (See manual for information).";

// Runs dialog 300 (Cancel ends the process with 1), gives the four directories their closing
// backslash, runs dialog 200 when config_dir holds tarn.sta or install_dir holds tw.exe, and sets
// backup_spec, upgrade_kind and previous_editor_spec from the earlier editor and state file it
// finds. For upgrade_kind 1 and 2 it copies the state file to temp.sta; for 1 it then moves the
// OS/2 installation aside. A failing copy ends the process.
void detect_existing_installation();

// The version word of the state file at path: its first two bytes, little-endian; 0 when the file
// is missing, cannot be opened or holds fewer than two bytes.
std::uint16_t state_file_version(const char* path);
