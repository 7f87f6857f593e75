// Whether a path names something on the disk. Apart from the text helpers, since it asks the file
// system and allocates on a POSIX host.
#pragma once

// 1 when path names an existing file or directory (a drive root included), else 0. Wildcard names
// and a bare drive ("a:") never exist.
int fs_exists(const char* path);
