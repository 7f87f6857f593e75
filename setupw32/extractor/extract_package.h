// The package extractor's one entry: unpacks every member of a tpk package into a directory. The
// installer calls it per package; tpk's extract command is the same call.
#pragma once

#include "extractor/archive_reader.h"
#include "extractor/extract_messages.h"
#include "fslib/crc32.h"

// argv[0] is never read; then options -N (member times not set), -P (no effect), -T (members keep
// their directories below the destination; a stored name that would leave it is refused), letter in
// any case, rest of the element ignored; then the package path; then optionally the destination.
// Returns 0, or 1 with the reason in messages (EXTRACT_MESSAGES_SIZE bytes), or EXTRACT_DAMAGED for
// a package its checksums find damaged (see write_members). With no package path it
// returns 1, leaves messages alone and calls status with null.
int extract_package(int argc, char** argv, StatusCallback status, char* messages);

// The same for one package and its destination given as they are, with no options: a path that
// begins with a dash is a path. A package that cannot be opened (not there, a folder) fails with
// its reason in messages, like any other fault of the package.
// listed, when given, is what the disk's checksum list records for the package file; a package
// without a trailer is checked against it (see extract_members).
int extract_package_file(const char* package_path, const char* destination, bool keep_tree, bool skip_dates,
                         StatusCallback status, char* messages, const FileSum* listed = nullptr);

// The same with the caller's whole choice of members and output (archive_reader.h); report says
// where the member writer stopped.
int extract_package_file(const char* package_path, const MemberChoice& choice, char* messages, MemberReport& report);
