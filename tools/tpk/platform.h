// What the tpk command needs from the system beyond the C library's streams.
#pragma once

// True when standard error is a terminal, so that a progress line may be drawn on it.
bool stderr_is_terminal();

// Moves the finished file from onto to, replacing a file that is there. Returns 0, or 1.
int replace_file(const char* from, const char* to);
