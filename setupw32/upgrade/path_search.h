// Looking for a file in the directories that the PATH environment variable lists, the way the
// installer looks for an earlier editor that lies outside the target directories.
#pragma once

#include <cstddef>

// Tries each entry of PATH in turn (leading blanks dropped, a backslash added when missing) with
// name behind it; result (a text of 256) receives the first path that exists. Returns 0 when
// found, 1 when not (also when PATH is not set). Empty entries are skipped, so the current
// directory is never searched through them, and so are entries too long to hold the name within
// 255 characters.
int search_path_for_file(char* result, const char* name);
