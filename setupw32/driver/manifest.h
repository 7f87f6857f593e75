// The disk manifest "disk1": read whole from the first disk, then walked disk by disk, each item
// routed by its name or extension alone to one of the four target directories and installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fslib/set_names.h" // MANIFEST_NAME
#include "state/setup_state.h"

constexpr int MANIFEST_READ_CHARS = 254;     // one read; a longer physical line gives several entries
constexpr std::size_t MANIFEST_WORK_SIZE = 256; // a line while it is used
constexpr const char* DISK_SEPARATOR = "*";

constexpr const char* MSG_INSERT_DISK = "Insert disk %d";
// The log's failure line where nobody can insert the disk.
constexpr const char* MSG_DISK_MISSING = "disk %d is not there: %s not found";
constexpr const char* MSG_MANIFEST_TOO_LONG = "Installation failed.\n\nThe disk manifest %s has more than %d lines";
constexpr const char* MSG_MANIFEST_LINE_TOO_LONG =
    "Installation failed.\n\nLine %d of the disk manifest %s has more than %d characters";
constexpr const char* MSG_MANIFEST_IS_FOLDER = "Installation failed.\n\nThe disk manifest %s is a folder, not a file";

// Results of read_manifest_lines.
constexpr int MANIFEST_READ = 0;
constexpr int MANIFEST_TOO_LONG = 1;    // more entries than the table holds; the table is full
constexpr int MANIFEST_READ_FAILED = 2; // the stream reported an error (errno tells which)
constexpr int MANIFEST_LINE_TOO_LONG = 3; // a line holds more than an entry keeps; read to the end all the same

// Reads file to its end into lines, one entry per read of at most MANIFEST_READ_CHARS characters
// that ends after a line feed, a carriage return right before a line feed dropped, each kept to
// MANIFEST_LINE_SIZE - 1 characters. *count receives the number of entries. Where line_numbers is
// given (room for max_lines + 1), it receives for each entry the file's line, from 1, that it was
// read from (a line longer than one read gives several entries), and for a file of more entries
// than the table holds also the line of the first entry left out.
// A line that the table cannot hold as the one item it names gives MANIFEST_LINE_TOO_LONG, once the
// file has been read as above, and *long_line (where given) its number: the line's first read keeps
// more than MANIFEST_LINE_SIZE - 1 characters before its trailing blanks, or a further read of the
// line holds anything but blanks. Blanks alone lose nothing: normalising drops them. More entries
// than the table holds, or a read error, take precedence.
int read_manifest_lines(std::FILE* file, char (*lines)[MANIFEST_LINE_SIZE], int max_lines, std::int32_t* count,
                        std::int32_t* line_numbers = nullptr, std::int32_t* long_line = nullptr);

// In place: trailing line feeds, then blanks at both ends, then any directory part removed.
void normalise_manifest_line(char* line);

// Receives the manifest's walk in the installer's order: a disk prompt before each further disk's
// marker, and every entry that is not a separator, the marker included, as an item to install.
// index is the entry's place in the table, from 0.
class ManifestWalk {
public:
  // Disk disk (2, 3, ...) is to be asked for until marker is found. May end the run.
  virtual void disk_prompt(int disk, std::int32_t index, const char* marker) = 0;
  // An entry of disk, normalised; it may be empty or route nowhere. The marker comes right after
  // its prompt, with the same index.
  virtual void item(int disk, std::int32_t index, const char* item) = 0;
  // A separator on the last entry, which asks for no disk: the installer does nothing for it.
  virtual void trailing_separator(std::int32_t) {}

protected:
  ~ManifestWalk() = default;
};

// The installer's loop over the first count entries of lines, each normalised: a separator counts
// a new disk, and the entry after it is that disk's marker; a separator on the last entry ends it.
void walk_manifest(const char (*lines)[MANIFEST_LINE_SIZE], std::int32_t count, ManifestWalk& walk);

// Reads "disk1" from the current directory and installs every item, asking for each further disk
// until its marker is found. Returns after the last item; Cancel at a disk prompt, a manifest that
// cannot be read or is longer than the table, and any failure of an item end the run with 1.
void install_from_manifest();
