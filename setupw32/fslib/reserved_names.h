// The one policy for names: which names the installer never writes (a device's, where the bytes
// would go to the device, and its own copy of the user's changes), which leave a destination, which
// Windows refuses, and which a set keeps for its own files. Portable, so that the extractor, the
// installer and every tpk command judge a name alike; each caller asks for the checks it needs.
#pragma once

#include "fslib/set_names.h"

// The user's own macro changes, and the copy the installer keeps of them during a run.
constexpr const char* USER_MODS_NAME = "tusrmods.e";
constexpr const char* USER_MODS_SAVED_NAME = "tusrmods.$$$";
// Any copy of "tusrmods.e" under way: the saved copy and its way back (renamed once whole), and the
// packages' "tusrmods.e" (put in place once whole and dated), so that a run ended meanwhile never
// leaves a cut file under either name. The copies are made one after the other: the save is done
// before the first package runs, and the way back starts after the last.
constexpr const char* USER_MODS_PARTIAL_NAME = "tusrmods.$$0";

// Why a name is refused, in the order the checks are made.
enum class NameRefusal {
  none,
  leaves_destination,    // absolute, with a drive, or with a ".." part: taken whole, it lands elsewhere
  device,                // CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$, CONOUT$, CLOCK$ (a device of Windows 95)
  user_mods_copy,        // USER_MODS_SAVED_NAME
  forbidden_character,   // a control character or one of WINDOWS_FORBIDDEN_CHARACTERS
  trailing_dot_or_blank, // Windows drops it and creates the name without it
  set_program,           // LAUNCHER_PROGRAM, INSTALLER_PROGRAM
  disk_sums_name,        // "tpksums." and anything after it: the names of the disks' checksum lists
};

// The checks, one bit each, that a caller asks name_refusal for.
constexpr unsigned NAME_LEAVES_DESTINATION = 1u << 0;
constexpr unsigned NAME_DEVICE = 1u << 1;
constexpr unsigned NAME_USER_MODS_COPY = 1u << 2;
constexpr unsigned NAME_FORBIDDEN_CHARACTER = 1u << 3;
constexpr unsigned NAME_TRAILING_DOT_OR_BLANK = 1u << 4;
constexpr unsigned NAME_SET_PROGRAM = 1u << 5;
constexpr unsigned NAME_DISK_SUMS = 1u << 6;
// What the installer never writes, an item or a member alike.
constexpr unsigned NAME_NEVER_WRITTEN = NAME_DEVICE | NAME_USER_MODS_COPY;
// What Windows does not create as named.
constexpr unsigned NAME_WINDOWS = NAME_FORBIDDEN_CHARACTER | NAME_TRAILING_DOT_OR_BLANK;

// The characters Windows refuses in a file name besides the control characters 1 to 31. Bytes from
// 0x7F up are not among them: the installer hands a name to Windows as it is, and Windows takes
// those bytes as characters of its code page.
constexpr const char* WINDOWS_FORBIDDEN_CHARACTERS = "<>:\"/\\|?*";

// The first refusal, in the order of NameRefusal, of the checks asked for, or NameRefusal::none.
// leaves_destination reads the whole name; every other check its file-name part (after the last
// slash, backslash or colon), the name a file is written under. Letters compare in any case; a
// device's name counts alone or before an extension, blanks after it included ("aux", "com1.bmp",
// "Nul.txt", "aux .txt").
NameRefusal name_refusal(const char* name, unsigned checks);

// The refusal's one text, a phrase to follow the name ("names a device, not a file"); empty for
// NameRefusal::none.
const char* name_refusal_text(NameRefusal refusal);
