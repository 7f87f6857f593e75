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
