// What tpk extract adds to the installer's extractor: where each member of a package will be
// written on this host, whether that place is safe to write (no symbolic link on the way, no
// device), and which members a command line chooses. The writing itself is the extractor's member
// writer, which is handed the choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extractor/archive_reader.h"

struct PlannedMember {
  std::string stored;   // the name as the package stores it
  std::string relative; // what is written below the destination: the stored name under -T, else its last part
  std::string path;     // the host's path of the file
  MemberEntry entry;
};

// The members of the package at package with the host path of each below destination (empty: the
// current directory). False with the extractor's reason in error when the header or the directory
// cannot be read.
bool plan_members(const std::string& package, const std::string& destination, bool keep_tree,
                  std::vector<PlannedMember>& members, std::string& error);

// Empty, or why the member must not be written where it goes: a symbolic link in its place or on
// the way to it below the destination (tpk extract writes no member through a link), or something
// there that is no file (a device, a FIFO, a socket).
std::string unsafe_output(const std::string& destination, const PlannedMember& member);

// After the extractor could not open member's file (shown: its path as the extractor's messages
// show it): what unsafe_output finds there now, a link or no file put there while tpk ran, or,
// where names follow Windows' rules, the first part of the member's name that Windows cannot make
// (the names policy's NAME_WINDOWS checks), as a whole message; empty when neither explains it.
std::string failed_open_text(const std::string& destination, const PlannedMember& member, const std::string& shown);

// A flag for every member, nonzero where one of names chooses it: its stored name, or the stored
// name's last part, letters in any case; what MemberChoice::taken takes. False with the first name
// that chooses none in error.
bool choose_members(const std::vector<PlannedMember>& members, const std::vector<std::string>& names,
                    std::vector<std::uint8_t>& chosen, std::string& error);
