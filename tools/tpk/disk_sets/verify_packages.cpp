// The check's packages: each read once through the installer's own member writer, counting and
// writing nothing, with what Windows and the installer make of its members' names and paths.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "extractor/extract_messages.h"
#include "fslib/reserved_names.h"
#include "fslib/text.h"
#include "install_files/item_rules.h"
#include "packages/package_reader.h"
#include "set_programs.h"
#include "verify_run.h"

namespace {

int time_warnings = 0; // how often the run's last package said MSG_TIME_WARNING
std::intptr_t note_status(const char* text) {
  if (text != nullptr && std::strcmp(text, MSG_TIME_WARNING) == 0) ++time_warnings;
  return 0;
}

// What Windows and the installer make of a member's file name. False when it is not unpacked
// under that name at all (a problem has been reported).
bool check_member_name(VerifyRun& run, const std::string& where, const std::string& member, const std::string& base) {
  if (names_no_file(base.c_str())) {
    run.problem(where, member + MEMBER_NO_FILE_NAME);
    return false;
  }
  const NameRefusal refusal = name_refusal(base.c_str(), NAME_NEVER_WRITTEN | NAME_WINDOWS);
  const std::string why = member + " " + name_refusal_text(refusal);
  switch (refusal) {
  case NameRefusal::none: return true;
  case NameRefusal::trailing_dot_or_blank:
    run.warning(where, why + ": the file is written under the name without it");
    return true;
  case NameRefusal::forbidden_character:
    run.problem(where, why + "; the installer cannot create the file and fails");
    return false;
  default: // what the installer never writes
    run.problem(where, why + "; the installer refuses the package");
    return false;
  }
}

} // namespace

// The package read once through the installer's own member writer as install_item unpacks it:
// without -T, into the proposed directory, which decides its members' paths. The writer counts
// instead of writing: it takes every member, checks and names it and judges its date exactly as
// when it writes, and only the file calls are left out, whose outcome on this host would say
// nothing of Windows. What Windows would refuse of a name is judged by the member names below.
void check_package(VerifyRun& run, int disk, const DiskEntry& entry, const std::string& directory,
                   std::set<std::string>& delivered, RouteRow& row) {
  const std::string where = run.path_on(disk, entry);
  const std::string file = (run.disks[disk - 1].folder / entry.name).string();
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) {
    run.problem(where, std::string("cannot be read: ") + std::strerror(errno));
    return;
  }
  MemberChoice choice;
  choice.destination = directory.c_str();
  choice.status = note_status;
  time_warnings = 0;
  PackageContents contents;
  char sums[EXTRACT_MESSAGES_SIZE] = "";
  (void)read_package_contents(f, run.tables, choice, contents, sums);
  std::fclose(f);
  const bool undated = time_warnings > 0;
  row.note = counted(contents.members.size(), "member", "members") + (row.note.empty() ? "" : "; ") + row.note;
  // A package that its checksums find damaged is that one problem: what else it would show
  // follows from the damage. Its members still count as delivered, so that the kit's checks
  // after it do not report the same damage again.
  if (contents.reading == PackageReading::damaged) {
    run.problem(run.disks[disk - 1].given, on_disk(disk) + entry.name + ": " + sums);
    run.damaged.insert({disk, folded(entry.name)});
    for (const PackageMember& m : contents.members) delivered.insert(folded(member_relative_name(m.name.c_str(), false)));
    return;
  }
  bool names_written = true;
  for (const PackageMember& m : contents.members) {
    const std::string& name = m.name;
    // Unpacked without keeping directories: the name's last part is the file.
    const std::string base = member_relative_name(name.c_str(), false);
    const std::string member = "member " + quote_name(name);
    if (!check_member_name(run, where, member, base)) {
      names_written = false;
      continue;
    }
    check_target_path(run, where, member, directory + base);
    if (base != name) run.warning(where, member + " is unpacked as " + quote_name(base) + ": its directory part is dropped");
    note_target(run, where, member + " of " + quote_name(entry.name), directory + base);
    if (equal_nocase(base.c_str(), EDITOR_PROGRAM)) {
      run.warning(where, std::string(PACKED_EDITOR_WARNING) + ", so ship it as a plain file");
    }
    if (!is_short_name(base)) {
      run.warning(where, member + " has no 8.3 name: Windows 3.1 with Win32s would store it under a cut name");
    }
    delivered.insert(folded(base));
  }
  // A stream that ends early is named as such, whatever the extraction says of it. A name the
  // installer refuses, or one that names no file, has been reported as a name.
  const MemberReport& stop = contents.report;
  if (stop.fault == MemberFault::ends_early) {
    run.problem(where, "the code stream ends early: it holds " + with_commas(stop.decoded) + " bytes, the members " +
                           with_commas(contents.member_bytes) + "; the installer fails on the package at the member left "
                                                                "short");
  } else if (contents.reading == PackageReading::faulty &&
             (names_written || (stop.fault != MemberFault::refused_name && stop.fault != MemberFault::no_file_name))) {
    run.problem(where, "the installer cannot unpack it: " + contents.installer_says);
  }
  if (contents.unknown_checksums) {
    run.warning(where, unknown_checksums_text(contents) + ": the installer reads it as a package without checksums "
                                                          "and installs its members unchecked");
  }
  if (undated) {
    run.warning(where, "a member has no valid time stamp: the installer says \"" + std::string(MSG_TIME_WARNING) +
                           "\" and dates no later member of the run");
  }
}
