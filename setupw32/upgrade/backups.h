// Two protections of what the user had before the upgrade: the backup of the earlier installation's
// files, and the user's macro modifications, saved aside before the packages and put back after.
#pragma once

#include "fslib/reserved_names.h" // USER_MODS_NAME, USER_MODS_SAVED_NAME, USER_MODS_PARTIAL_NAME

// In all of these a path that does not fit 255 characters ends the run as the copy's own refusal
// does ("Installation failed.\n\nPath not found"), never a file passed over.

// Where a "tusrmods.e" unlike an earlier run's "tusrmods.$$$" is kept: the first free of
// "tusrmods.001" to "tusrmods.999".
constexpr const char* USER_MODS_KEPT_NAME = "tusrmods.%03d";
constexpr int USER_MODS_KEPT_LAST = 999;

// Copies macro_dir + "tusrmods.e" to macro_dir + "tusrmods.$$$" with its time and attributes,
// through USER_MODS_PARTIAL_NAME (a leftover one is deleted first). A "tusrmods.$$$" already there
// is what an earlier run saved, and is kept as it is, without a word; a "tusrmods.e" that then
// differs from it, in bytes or time, is moved to the first free USER_MODS_KEPT_NAME, since it may
// be the user's later change. Returns 1 when there is a saved copy to restore, else 0. A copy or
// move that fails, its source's search included, ends the run, and so does a path of "tusrmods.e"
// that does not fit (it may be there all the same), or one of "tusrmods.$$$" when there is a file
// to save.
int save_user_mods(const char* macro_dir);

// Copies "tusrmods.$$$" back over "tusrmods.e" in macro_dir (through USER_MODS_PARTIAL_NAME) and
// deletes it (a read-only one too), only once the copy is complete. The kept "tusrmods.NNN" of
// this run is deleted only when it has the bytes and time of the "tusrmods.e" the packages have
// just installed: it was the packaged file. Returns 0; a failed copy, its source's search
// included, ends the run and leaves "tusrmods.$$$" in place.
int restore_user_mods(const char* macro_dir);

// Copies source_dir + name into backup_dir through install_item when it exists; nothing otherwise.
void backup_file_if_present(const char* name, const char* backup_dir, const char* source_dir);

// Unless backup_spec is NO_PREVIOUS_SPEC, copies the earlier installation's program, libraries,
// state and settings, and its three compiled key, configuration and object macros when
// "tlstkeys.ex" is there, into the directory backup_spec names after its ".". The config
// directory comes from the setup state. The directory's note (BACKUP_NOTE_NAME) says "under way"
// before the first copy and "complete" after the last; a directory whose note already says
// "complete" for install_dir is kept as it is, nothing copied. Returns 0; a failed copy, or a
// note that cannot be written, ends the run.
int backup_previous_installation(const char* install_dir, const char* backup_spec, const char* macro_dir);

// The run is complete: the backup's note goes, so that a later upgrade backs up what this one
// installed. Nothing for NO_PREVIOUS_SPEC.
void end_backup(const char* backup_spec);
