// File names the installer never writes: a device's name, where the bytes would go to the device
// (a serial port, a printer, nowhere), and the name of its own saved copy of the user's changes.
// Portable, so that the extractor, the installer and tpk refuse the same names.
#pragma once

// The user's own macro changes, and the copy the installer keeps of them during a run.
constexpr const char* USER_MODS_NAME = "tusrmods.e";
constexpr const char* USER_MODS_SAVED_NAME = "tusrmods.$$$";

constexpr const char* REASON_DEVICE_NAME = "names a device, not a file";
constexpr const char* REASON_USER_MODS_COPY = "is the name of the installation's own copy of the user's tusrmods.e";

// Why a file of this name (its file-name part) must not be written, as a phrase after the name, or
// null when it may. Device names are CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$,
// CONOUT$ and CLOCK$ (a device of Windows 95), in any case, alone or before an extension, blanks
// after them included ("aux", "com1.bmp", "Nul.txt", "aux .txt").
const char* refused_file_name(const char* name);
