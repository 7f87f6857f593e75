// setupw32.exe's own start-up runtime, in place of the toolchain's: that is built for the Pentium
// Pro (cmov, cmpxchg) and brings thread-local storage, a pseudo-relocation pass and exception
// handlers that the installer does not use and that Win32s does not know.
#pragma once

// Prepares the C library for a program of the window system and runs the static constructors,
// in the order the toolchain's own start-up code runs them (the last of the list first).
void start_runtime();
