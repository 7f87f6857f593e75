// What tpk extract adds to the installer's extractor: where each member of a package will be
// written on this host, whether that place is safe to write (no symbolic link on the way, no
// device), and the extraction of chosen members only: the whole code stream is decoded, as the
// members follow each other in it, but only the chosen ones are written.
#pragma once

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

// The index of every member that one of names chooses: its stored name, or the stored name's last
// part, letters in any case. False with the first name that chooses none in error.
bool choose_members(const std::vector<PlannedMember>& members, const std::vector<std::string>& names,
                    std::vector<bool>& chosen, std::string& error);

struct ChosenExtraction {
  std::string package;
  std::vector<PlannedMember> members; // from plan_members
  std::vector<bool> chosen;           // from choose_members
  bool keep_tree = false;             // make the directories of the relative names
  bool skip_dates = false;            // do not set the members' times
  void (*status)(const std::string& path) = nullptr; // called as a chosen member's file is begun
};

// Decodes the package and writes its chosen members, each checked against the package's checksum
// trailer when it has one. Every member that is not whole at the end (the stream ended early or is
// corrupt, or its checksum does not match) is removed; those before it stay. An interrupt removes
// the member being written (platform.h). Returns 0, or 1 with the reason in error.
int extract_chosen(const ChosenExtraction& request, const DecoderTables& tables, std::string& error);
