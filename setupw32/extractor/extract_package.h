// The package extractor's one entry: unpacks every member of a tpk package into a directory. The
// installer calls it per package; tpk's extract command is the same call.
#pragma once

#include "extractor/extract_messages.h"

// argv[0] is never read; then options -N (member times not set), -P (no effect), -T (members keep
// their directories below the destination; a stored name that would leave it is refused), letter in
// any case, rest of the element ignored; then the package path; then optionally the destination.
// Returns 0, or 1 with the reason in messages (EXTRACT_MESSAGES_SIZE bytes). With no package path it
// returns 1, leaves messages alone and calls status with null.
// A package that cannot be opened ends the process: "path: reason" on standard error, exit code 1.
int extract_package(int argc, char** argv, StatusCallback status, char* messages);
