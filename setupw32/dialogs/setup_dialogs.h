// The two modal dialogs that choose where the installation goes: the four target directories
// (dialog 300) and the backup directory for an earlier installation (dialog 200). Both are run with
// run_modal_dialog and write their choices straight into SetupState.
#pragma once

#include <windows.h>

// Dialog 300. Shows the four directories of SetupState and ticks the macro-source box; OK checks
// that none is empty or too long, asks before creating the missing ones and creates them, stores
// the texts and the box in SetupState and ends with 1. Cancel ends with 0. Every refusal leaves the
// dialog open with the user's texts in place.
INT_PTR CALLBACK directories_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Dialog 200. Proposes install_dir + "old"; OK confirms an existing directory or creates a missing
// one, refuses the install directory itself and sets backup_spec to "." + the directory with one
// closing backslash, ending with 1. No Backup (and Escape) sets backup_spec to "." and ends with 0.
INT_PTR CALLBACK backup_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Dialog 300's choice: the command line's directories put into the record, then the dialog; or,
// where the run's policy answers without it (unattended), its OK processing on the record as it
// stands, the missing directories made without asking. 1 for OK; 0 for Cancel, or without the
// dialog for a refusal, which the log shows.
int choose_directories();

// Dialog 200's choice into backup_spec, as the run's policy decides: the dialog; No Backup without
// it (/backup=none); or (unattended) the OK processing of the command line's directory or the
// proposal, where a refusal ends the run with SETUP_EXIT_FAILED. An existing directory is taken
// without the replace question when it holds a note of this installation (backup_note.h).
void choose_backup_directory();
