// What a file takes on a FAT12 floppy: whole clusters of the data area and root-directory entries,
// long-name entries included, as mtools writes them. The disk commands count with these rules.
#pragma once

#include <cstdint>
#include <string>

struct DiskFormat {
  std::uint32_t clusters;     // clusters of the data area
  std::uint32_t cluster_size; // bytes a cluster
  std::uint32_t root_entries; // root-directory slots, the volume label's included
  int mformat_size;           // mformat -f SIZE for an image of this format; 0 when there is none
};

// The 1.44 MB floppy: 2847 clusters of 512 bytes (1,457,664 bytes), 224 root entries.
DiskFormat default_disk_format();

// SIZE as given to --capacity, letters in any case: bytes (a plain number of at least 160 KiB, or
// with B), or a number, with a fraction if need be, of K, KB or KiB (1024 bytes) or M, MB or MiB
// (1024 K); 1.2M, 1.44M and 2.88M are the floppies of those names (1200K, 1440K, 2880K). The raw
// size or the data area of a standard floppy (360K, 720K, 1200K, 1440K, 2880K) stands for that
// floppy with its own clusters and root directory; any other size is a data area of 512-byte
// clusters with a root directory of 224 entries, and images of it are made as 1.44 MB floppies.
// Returns false with a reason in error; a plain number under 160 KiB is called a unit left out.
bool parse_capacity(const char* text, DiskFormat& format, std::string& error);

// The format a floppy image was made with, from its boot sector. False when it holds none.
bool read_image_format(const char* path, DiskFormat& format);

// The slots a root-directory entry of name takes: 1 for a short name that mtools can store with
// case flags alone (8.3, every letter of the base name in one case and of the extension in one
// case, ASCII, none of the characters a short name cannot hold), else 1 more for every 13
// characters of the long name.
std::uint32_t root_slots_for(const std::string& name);

// The clusters a file of size bytes takes: none for an empty file.
std::uint64_t clusters_for(std::uint64_t size, const DiskFormat& format);

// True when name is a valid 8.3 name, letters in any case: what a system without long names
// (Windows 3.1 with Win32s) finds by that name.
bool is_short_name(const std::string& name);

// The slots the volume label takes, in every image the tool makes.
constexpr std::uint32_t VOLUME_LABEL_SLOTS = 1;
