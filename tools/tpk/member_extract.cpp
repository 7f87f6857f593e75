/*
 * Turns a package's directory into host paths and writes the chosen members out of its single code
 * stream. plan_members walks the directory through Entries, choose_members marks the wanted
 * indexes, and extract_chosen decodes the stream into a ChosenWriter. The members, the chosen
 * flags and the checksums are parallel lists in directory order, so one index serves all three.
 * unsafe_output is a separate check that extract_chosen does not make itself. Failures travel as
 * text in the caller's error string.
 */
#include "member_extract.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "extractor/package_trailer.h"
#include "fslib/crc32.h"
#include "fslib/native_path.h"
#include "fslib/text.h"
#include "names.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

// Keeps references to the caller's list and destination, so both must outlive the directory walk.
class Entries final : public DirectoryVisitor {
public:
  Entries(std::vector<PlannedMember>& members, const std::string& destination, bool keep_tree)
      : members_(members), destination_(destination), keep_tree_(keep_tree) {}
  void member(const MemberEntry& entry, const char* name) override {
    PlannedMember m;
    m.stored = name;
    m.relative = keep_tree_ ? m.stored : m.stored.substr(name_offset(name));
    // The path copies the characters before the temporary NativePath is gone at the end of the
    // statement.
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

std::string message(const char* format, const std::string& argument) {
  char text[EXTRACT_MESSAGES_SIZE];
  format_text(text, sizeof text, format, argument.c_str());
  return text;
}

// Cuts the decoded bytes into the members by their sizes and writes the chosen ones.
class ChosenWriter final : public ByteSink {
public:
  ChosenWriter(const ChosenExtraction& request, const std::vector<std::uint32_t>& crcs, std::string& error)
      : r_(request), crcs_(crcs), error_(error) {
    // left_ counts the bytes still to come of the member at index_; with no members there is no
    // first entry to read.
    left_ = r_.members.empty() ? 0 : member_length(r_.members[0].entry);
  }
  ~ChosenWriter() { drop(); }

  // Blocks need not line up with members. With sizes 3, 0 and 5, a block of 8 bytes gives 3 to the
  // first member, settle() then closes it, creates and closes the empty one and sets left_ to 5,
  // and the next pass takes the rest. Bytes after the last member are ignored.
  void put_bytes(const std::uint8_t* bytes, std::size_t count) override {
    // Empty members at the front are dealt with first, so left_ is above zero in the loop and each
    // pass takes at least one byte.
    settle();
    while (count > 0 && index_ < r_.members.size() && !failed_) {
      const std::size_t take = count < left_ ? count : left_;
      if (r_.chosen[index_]) {
        if (out_ == nullptr && !open()) return;
        if (std::fwrite(bytes, 1, take, out_) != take) {
          fail(MSG_WRITE_ERROR);
          return;
        }
        crc_ = crc32_update(crc_, bytes, take);
      }
      // take is at most left_, so the cast loses nothing and the count cannot go below zero.
      // Members not chosen are counted too, which keeps the cutting in step.
      left_ -= static_cast<std::uint32_t>(take);
      bytes += take;
      count -= take;
      settle();
    }
  }
  bool failed() const override { return failed_; }
  // The member the stream had reached.
  std::string reached() const { return index_ < r_.members.size() ? r_.members[index_].relative : ""; }

  // After the stream's end: the empty members after the last byte, and a member left short.
  bool finish() {
    settle();
    if (failed_) return false;
    // Settling passes every complete member, so an index still inside the list means the stream
    // ended within that member.
    if (index_ < r_.members.size()) {
      fail(message(MSG_ENDS_EARLY, r_.members[index_].relative));
      return false;
    }
    return true;
  }

  // Removes the member being written: it is not whole.
  void drop() {
    // A null out_ means nothing is half written, so repeated calls do nothing and a member already
    // closed is kept.
    if (out_ == nullptr) return;
    std::fclose(out_);
    out_ = nullptr;
    std::remove(r_.members[index_].path.c_str());
    // Cleared last, so that an interrupt during the steps above still finds the path registered.
    remove_on_interrupt("");
  }

private:
  // Keeps the first reason only. index_ must still be at the failing member, as drop() takes the
  // path to remove from it.
  void fail(const std::string& text) {
    if (!failed_) error_ = text;
    failed_ = true;
    drop();
  }

  bool open() {
    const PlannedMember& m = r_.members[index_];
    if (r_.status != nullptr) r_.status(m.path);
    std::error_code ec;
    // The error code is not looked at: if a directory is missing, the fopen below fails and
    // reports it.
    if (r_.keep_tree && fs::path(m.path).has_parent_path()) fs::create_directories(fs::path(m.path).parent_path(), ec);
    // Registered before the file exists, so there is no moment when an interrupt would leave a
    // partial file behind.
    remove_on_interrupt(m.path);
    out_ = std::fopen(m.path.c_str(), "wb");
    if (out_ == nullptr) {
      remove_on_interrupt("");
      fail(message(fs::is_directory(m.path, ec) ? MSG_TARGET_IS_FOLDER : MSG_CANNOT_CREATE, m.path));
      return false;
    }
    crc_ = 0;
    return true;
  }

  // Closes every member whose bytes are all there (an empty one as soon as it is reached).
  void settle() {
    while (!failed_ && index_ < r_.members.size() && left_ == 0) {
      if (r_.chosen[index_]) {
        if (out_ == nullptr && !open()) return;
        // Buffered bytes may reach the disk only here, so a full disk can first show as a failed
        // close.
        const bool closed = std::fclose(out_) == 0;
        // Cleared before any call to fail(), whose drop() would otherwise close the file a second
        // time; the removal below is therefore done by hand.
        out_ = nullptr;
        const PlannedMember& m = r_.members[index_];
        if (!closed || (!crcs_.empty() && crc_ != crcs_[index_])) {
          std::remove(m.path.c_str());
          remove_on_interrupt("");
          fail(closed ? message(MSG_MEMBER_DAMAGED, m.relative) : std::string(MSG_WRITE_ERROR));
          return;
        }
        remove_on_interrupt("");
        // The times are set after the close, since writing out the last bytes would change them
        // again. If this fails, the file itself stays, being whole.
        if (!r_.skip_dates && m.entry.stamp_valid == 1 &&
            set_file_time(m.path.c_str(), m.entry.write_time, m.entry.access_time) != 0) {
          fail(message(MSG_DATE_ERROR, m.path));
          return;
        }
      }
      // index_ moves on only after success, so after a failure reached() still names the member
      // concerned.
      if (++index_ < r_.members.size()) left_ = member_length(r_.members[index_].entry);
    }
  }

  const ChosenExtraction& r_;
  const std::vector<std::uint32_t>& crcs_; // empty: a package without a trailer
  std::string& error_;
  std::size_t index_ = 0;
  std::uint32_t left_ = 0;
  std::FILE* out_ = nullptr;
  std::uint32_t crc_ = 0;
  bool failed_ = false;
};

} // namespace

// Entries are appended to members, which is not cleared first.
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
  // The directory is walked only if the header could be read; either step leaves its reason in
  // messages.
  const bool read = read_package_header(f, header, messages) == 0 && walk_directory(f, header, entries, messages) == 0;
  std::fclose(f);
  if (!read) error = messages;
  return read;
}

// Checks each step of the path in turn: for destination out and relative a/b.txt, first out/a,
// then out/a/b.txt. The destination itself is not examined. symlink_status looks at the link
// rather than its target, and a part that does not exist yet passes.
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
  // A folder in the member's place is not reported here; ChosenWriter::open() does that when fopen
  // fails.
  const fs::file_type type = fs::symlink_status(member.path, ec).type();
  if (type == fs::file_type::block || type == fs::file_type::character || type == fs::file_type::fifo ||
      type == fs::file_type::socket) {
    return member.path + ": not a regular file (a device, a FIFO or a socket); tpk extract writes members only as "
                         "files";
  }
  return "";
}

// One name may choose several members, as those in different directories can share a last part,
// and a member named twice is still written once. An empty list of names chooses nothing and
// succeeds.
bool choose_members(const std::vector<PlannedMember>& members, const std::vector<std::string>& names,
                    std::vector<bool>& chosen, std::string& error) {
  chosen.assign(members.size(), false);
  for (const std::string& name : names) {
    bool found = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string& stored = members[i].stored;
      if (folded(stored) == folded(name) || folded(stored.substr(name_offset(stored.c_str()))) == folded(name)) {
        chosen[i] = true;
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

int extract_chosen(const ChosenExtraction& request, const DecoderTables& tables, std::string& error) {
  // Every chosen name is checked before anything is written.
  for (std::size_t i = 0; i < request.members.size(); ++i) {
    if (!request.chosen[i]) continue;
    const PlannedMember& m = request.members[i];
    char text[EXTRACT_MESSAGES_SIZE];
    // Members not chosen are skipped above, so a name that would be refused does not stop the
    // extraction of others.
    if (refuse_member_name(m.relative.c_str(), request.keep_tree, text) != 0) {
      error = text;
      return 1;
    }
  }
  std::FILE* f = std::fopen(request.package.c_str(), "rb");
  if (f == nullptr) {
    error = request.package + ": " + std::strerror(errno);
    return 1;
  }
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  PackageHeader header;
  std::vector<std::uint32_t> crcs;
  // Stays 1 on every path except a finish() that found all members complete.
  int result = 1;
  if (read_package_header(f, header, messages) != 0) {
    error = messages;
  } else {
    PackageTrailer trailer;
    // A package without members is not searched for a trailer.
    const TrailerState state = header.member_count == 0 ? TrailerState::none : find_package_trailer(f, header, trailer);
    bool ready = state != TrailerState::damaged;
    if (!ready) error = MSG_PACKAGE_DAMAGED;
    // Reads the checksums in directory order, so crcs[i] belongs to members[i]. Without a valid
    // trailer the list stays empty, which turns the comparison in settle() off.
    for (std::uint32_t i = 0; ready && state == TrailerState::valid && i < header.member_count; ++i) {
      crcs.emplace_back();
      if (read_member_crc(f, trailer, i, crcs.back()) != 0) {
        error = MSG_READ_ERROR;
        ready = false;
      }
    }
    if (ready) {
      ChosenWriter writer(request, crcs, error);
      const DecodeOutcome outcome = decode_package(f, header, tables, writer, messages);
      if (outcome == DecodeOutcome::corrupt) {
        // The partial file goes first; index_ does not move, so reached() still gives the right
        // name. An error already set by the writer is kept, being the earlier cause.
        writer.drop();
        // A stream whose directory matched its trailer was whole when written: it is damaged.
        if (error.empty()) error = crcs.empty() ? std::string(messages) : message(MSG_MEMBER_DAMAGED, writer.reached());
      } else if (writer.finish()) {
        result = 0;
      }
    }
  }
  std::fclose(f);
  return result;
}
