// The note a backup keeps in its directory while it belongs to a run that has not completed: whose
// backup it is (the install directory) and whether all of it was made, so that the run after a
// stopped one keeps a complete backup rather than copy the stopped run's new files over it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fslib/errors.h"
#include "state/setup_state.h" // SETUP_PATH_SIZE

// The note's 8.3 name, none of the names a backup holds.
constexpr const char* BACKUP_NOTE_NAME = "tarnbak.$$$";

// Its first line.
constexpr const char* BACKUP_NOTE_UNDER_WAY = "under way";
constexpr const char* BACKUP_NOTE_COMPLETE = "complete";

// What a backup directory's note says for the installation that reads it.
enum class BackupNote : std::uint8_t {
  none,      // no note, one of another installation, or one that does not read as a note
  under_way, // a run of this installation stopped while it made the backup: nothing was installed yet
  complete,  // a run of this installation made all of it and may have installed since
};

// Room for a note: the longer first line, a directory of 255 characters and two line ends.
constexpr std::size_t BACKUP_NOTE_SIZE = 16 + SETUP_PATH_SIZE + 4;

// The note's text: the first line ("under way" or "complete"), then install_dir, each ended by
// CR LF. Returns its length; text is a buffer of BACKUP_NOTE_SIZE.
std::size_t compose_backup_note(char* text, BackupNote state, const char* install_dir);

// What the length bytes of text say for install_dir: under_way or complete when they are exactly
// such a note of install_dir (compared without regard to case), none for anything else.
BackupNote read_backup_note_text(const char* text, std::size_t length, const char* install_dir);

// The note's path in backup_dir (with or without its closing backslash) into path (SETUP_PATH_SIZE
// bytes). 1 when it does not fit: such a directory has no note and is backed up as before.
int backup_note_path(char* path, const char* backup_dir);

// The note at path for install_dir; none when it cannot be read.
BackupNote read_backup_note(const char* path, const char* install_dir);

// Writes the note at path (replacing one there). 0 or the FsError of the write.
FsError write_backup_note(const char* path, BackupNote state, const char* install_dir);

// Deletes the note at path, a read-only one too; one that is not there is no failure.
void remove_backup_note(const char* path);
