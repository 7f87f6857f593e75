// The programs of a disk set as Windows starts them: the launcher install.exe, which the user
// starts from disk 1; the installer setupw32.exe, which the launcher starts; the editor tw.exe,
// which the installer starts at the end of its run. Their kinds come from the installer's own test.
#pragma once

#include <string>

enum class SetProgram {
  launcher,  // install.exe: a 16-bit Windows program (NE), which every Windows starts
  installer, // setupw32.exe: a 32-bit Windows program (PE)
  editor,    // tw.exe: a Windows program of either kind
};

// Empty when Windows starts the file at path (a host path) as the program it stands for; else the
// finding about it: what the file is, what it should be, and what then happens to the
// installation, as a text that follows the file's name ("is a DOS program, not ...").
std::string program_problem(const std::string& path, SetProgram program);

// The finding for a set that installs no tw.exe into the program directory: what the installer
// does at the end of such a run.
std::string missing_editor_problem();

// Why tw.exe belongs in a plain file, not in a package: what a layout or a set holding it in a
// package is warned of, followed by the advice that fits where it was found.
constexpr const char* PACKED_EDITOR_WARNING =
    "holds tw.exe: the installer retries only a plain file's copy while an earlier editor still holds tw.exe";
