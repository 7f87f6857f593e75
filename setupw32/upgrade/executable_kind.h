// What kind of program a file is, told from its headers: a plain DOS program, a 16-bit Windows or
// OS/2 program (NE), a 32-bit OS/2 program (LX) or a 32-bit Windows program (PE). Only the last
// can have its configuration transferred by running it.
#pragma once

enum ExeKind {
  EXE_KIND_NONE = 0,       // cannot be opened, or fewer than 64 bytes at its start or at its new header
  EXE_KIND_OTHER = 2,      // no new header to be reached, or one of no kind known here
  EXE_KIND_DOS = 3,        // relocation table before any new header could start
  EXE_KIND_NE_WINDOWS = 4, // NE, target system with the Windows bit
  EXE_KIND_PE = 5,         // a 32-bit Windows program
  EXE_KIND_NE_OS2 = 7,     // NE, target system with the OS/2 bit only
  EXE_KIND_LX = 8,         // a 32-bit OS/2 program
};

// The kind of the program file at path (read through the C library, raw bytes). The MZ
// signature is not examined: any file of at least 64 bytes is classified.
ExeKind executable_kind(const char* path);
