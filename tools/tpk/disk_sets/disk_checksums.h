// The tool's side of the disks' checksum lists (install_files/disk_sums.h holds their format, the
// writer and the reader): the room a list takes, its names, and the CRC-32 of a file on a disk.
#pragma once

#include <cstdint>
#include <string>

// The name of disk's list (1 for the first): "tpksums.<disk>".
std::string disk_sums_file_name(int disk);

// The bytes of a list of no files: its first line and its end line.
std::uint64_t disk_sums_frame_size();

// The bytes that one file of size bytes, called name, adds to a list.
std::uint64_t disk_sums_line_size(const std::string& name, std::uint64_t size);

// The CRC-32 (fslib/crc32.h) and the size of the file at path. False when it cannot be read.
bool file_crc32(const std::string& path, std::uint32_t& crc, std::uint64_t& size);
