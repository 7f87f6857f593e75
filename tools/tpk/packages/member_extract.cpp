#include "member_extract.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "fslib/native_path.h"
#include "fslib/reserved_names.h"
#include "names.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

// After the names policy's reason, where the name is the cause of a failed open.
constexpr const char* MSG_WINDOWS_CANNOT_MAKE = ", so Windows cannot make that name";

class Entries final : public DirectoryVisitor {
public:
  Entries(std::vector<PlannedMember>& members, const std::string& destination, bool keep_tree)
      : members_(members), destination_(destination), keep_tree_(keep_tree) {}
  void member(const MemberEntry& entry, const char* name) override {
    PlannedMember m;
    m.stored = name;
    m.relative = member_relative_name(name, keep_tree_);
    const fs::path relative = NativePath(m.relative.c_str()).c_str();
    m.path = (destination_.empty() ? relative : fs::path(destination_) / relative).string();
    m.entry = entry;
    members_.push_back(m);
  }

private:
  std::vector<PlannedMember>& members_;
  const std::string& destination_;
  bool keep_tree_;
};

} // namespace

bool plan_members(const std::string& package, const std::string& destination, bool keep_tree,
                  std::vector<PlannedMember>& members, std::string& error) {
  std::FILE* f = std::fopen(package.c_str(), "rb");
  if (f == nullptr) {
    error = package + ": " + std::strerror(errno);
    return false;
  }
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  PackageHeader header;
  Entries entries(members, destination, keep_tree);
  const bool read = read_package_header(f, header, messages) == 0 && walk_directory(f, header, entries, messages) == 0;
  std::fclose(f);
  if (!read) error = messages;
  return read;
}

std::string unsafe_output(const std::string& destination, const PlannedMember& member) {
  fs::path at = destination.empty() ? fs::path() : fs::path(destination);
  const fs::path relative = NativePath(member.relative.c_str()).c_str();
  for (const fs::path& part : relative) {
    if (part.empty() || part == "." || part == "/") continue;
    at = at.empty() ? part : at / part;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(at, ec);
    if (status.type() == fs::file_type::symlink) {
      return at.string() + ": a symbolic link; tpk extract writes no member through a link (remove it, or extract "
                           "elsewhere)";
    }
  }
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(member.path, ec).type();
  if (type == fs::file_type::block || type == fs::file_type::character || type == fs::file_type::fifo ||
      type == fs::file_type::socket) {
    return member.path + ": not a regular file (a device, a FIFO or a socket); tpk extract writes members only as "
                         "files";
  }
  return "";
}

std::string failed_open_text(const std::string& destination, const PlannedMember& member, const std::string& shown) {
  const std::string unsafe = unsafe_output(destination, member);
  if (!unsafe.empty()) return unsafe;
  if (!names_follow_windows()) return "";
  // Windows drops a trailing dot or blank of a folder too: "...\a.txt" names no folder it makes.
  std::size_t from = 0;
  for (std::size_t end; from <= member.relative.size(); from = end + 1) {
    end = member.relative.find_first_of("\\/", from);
    if (end == std::string::npos) end = member.relative.size();
    const std::string part = member.relative.substr(from, end - from);
    // A folder's own names are no names Windows drops dots of.
    if (part.empty() || part == "." || part == "..") continue;
    const NameRefusal refusal = name_refusal(part.c_str(), NAME_WINDOWS);
    if (refusal != NameRefusal::none) {
      return "Error writing to file " + shown + ": " + quote_name(part) + " " + name_refusal_text(refusal) +
             MSG_WINDOWS_CANNOT_MAKE;
    }
  }
  return "";
}

bool choose_members(const std::vector<PlannedMember>& members, const std::vector<std::string>& names,
                    std::vector<std::uint8_t>& chosen, std::string& error) {
  chosen.assign(members.size(), 0);
  for (const std::string& name : names) {
    bool found = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string& stored = members[i].stored;
      if (folded(stored) == folded(name) || folded(member_relative_name(stored.c_str(), false)) == folded(name)) {
        chosen[i] = 1;
        found = true;
      }
    }
    if (!found) {
      error = quote_name(name) + " is not a member of the package";
      return false;
    }
  }
  return true;
}
