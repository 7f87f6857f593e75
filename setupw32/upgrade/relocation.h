// Moving an OS/2 installation aside: a previous editor that is no 32-bit Windows program kept its
// programs and libraries in the config directory; they go to its subdirectory os2\ before the
// new editor is installed, and the new editor learns the place through previous_editor_spec.
#pragma once

constexpr const char* OS2_SUBDIRECTORY = "os2\\";
constexpr const char* MSG_OS2_MOVED =
    "IMPORTANT: Your Tarnwell for OS/2 executables have been moved.  You may need to update your Tarnwell icons "
    "in program manager to %s.";

// Sets previous_editor_spec to "." + config_dir + "os2\", makes that directory (its failure ends
// the run with 1), shows the progress window with its Cancel button hidden, moves every plain
// *.dll and then *.exe file of the config directory there, then tarn.ini and tarn.hlp if present,
// and tells the user where they went. A file that cannot be deleted after its copy stays as well.
// A path below the config directory that does not fit 255 characters (the os2\ directory, a
// pattern, a match, tarn.ini or tarn.hlp) ends the run as the copy's refusal does ("Installation
// failed.\n\nPath not found"): cut, it would name another file; passed over, a file would stay.
void relocate_os2_installation();
