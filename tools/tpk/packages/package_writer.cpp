#include "package_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <new>
#include <random>
#include <sys/stat.h>

#include "extractor/archive_reader.h"
#include "extractor/lzw_decoder.h"
#include "extractor/package_trailer.h"
#include "fslib/crc32.h"
#include "fslib/reserved_names.h"
#include "fslib/text.h"
#include "lzw_encoder.h"
#include "names.h"
#include "segment_encoder.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

// The most a read asks for: progress is counted between reads. Mapping the file would crash on a
// file cut short meanwhile.
constexpr std::size_t READ_BUFFER_SIZE = 1 << 20;
constexpr std::uint64_t PROGRESS_STEP = 1 << 20;
constexpr std::int64_t TIME_MAX = INT32_MAX;

struct Member {
  std::string path;       // as given
  std::string name;       // as stored
  std::int32_t write_time;
  std::int32_t access_time;
  std::uint64_t expected; // size when checked; the size read is what gets stored
  std::uint32_t size;
  std::uint32_t crc;      // of the bytes read
};

void put_u16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* p, std::uint32_t v) {
  put_u16(p, v & 0xFFFF);
  put_u16(p + 2, v >> 16);
}

class FileOutput final : public CodeOutput {
public:
  explicit FileOutput(std::FILE* f) : f_(f) {}
  void write(const std::uint8_t* bytes, std::size_t count) override {
    if (std::fwrite(bytes, 1, count, f_) != count) failed_ = true;
    crc_ = crc32_update(crc_, bytes, count);
  }
  bool failed() const { return failed_; }
  std::uint32_t crc() const { return crc_; } // of the code stream written

private:
  std::FILE* f_;
  bool failed_ = false;
  std::uint32_t crc_ = 0;
};

std::string system_reason() { return std::strerror(errno); }

bool check_member(const CreateRequest& request, std::size_t index, Member& m, std::string& error) {
  const std::string& path = request.files[index];
  std::string name_error;
  if (!request.names.empty()) {
    m.name = request.names[index];
    if (m.name.empty() || m.name.size() > PACKAGE_NAME_SIZE - 1) {
      error = path + ": a stored name must have 1 to 255 characters";
      return false;
    }
  } else if (!stored_name_for(path, request.keep_tree, m.name, name_error)) {
    error = path + ": " + name_error;
    return false;
  }
  // Windows takes a colon for a drive or a stream: no file of the name would be written. Without
  // -T the installer's own rule would drop a "drive" of the file's name unseen.
  const std::string last = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  const std::string& shown = request.names.empty() && !request.keep_tree ? last : m.name;
  if (shown.find(':') != std::string::npos || m.name.find(':') != std::string::npos) {
    error = path + ": stored as " + quote_name(shown) + ", a name with a drive or a colon, which Windows cannot "
                   "create";
    return false;
  }
  // The installer unpacks a member under the last part of its stored name (it never keeps the
  // directories), and refuses the names it never writes.
  const NameRefusal refusal = name_refusal(m.name.c_str(), NAME_NEVER_WRITTEN);
  if (refusal != NameRefusal::none) {
    error = path + ": stored as " + quote_name(m.name) + ", which " + name_refusal_text(refusal) +
            "; the installer refuses such a member";
    return false;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    error = path + ": " + system_reason();
    return false;
  }
  // A FIFO is read to its end, as a file is; what it gave is what is stored.
  const bool fifo = S_ISFIFO(st.st_mode);
  if (!S_ISREG(st.st_mode) && !fifo) {
    error = path + ": not a regular file";
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > static_cast<std::uint64_t>(INT32_MAX)) {
    error = path + ": larger than a member can be (2 GiB)";
    return false;
  }
  // The extractor cannot date a file before 1970, and the format holds 32 bits.
  const std::int64_t write_time = st.st_mtime;
  const std::int64_t access_time = st.st_atime;
  if (write_time < 0 || write_time > TIME_MAX || access_time < 0 || access_time > TIME_MAX) {
    error = path + ": its time lies outside 1970 to 2038 and cannot be stored";
    return false;
  }
  m.path = path;
  m.write_time = static_cast<std::int32_t>(write_time);
  m.access_time = static_cast<std::int32_t>(access_time);
  m.expected = static_cast<std::uint64_t>(st.st_size);
  m.size = 0;
  m.crc = 0;
  return true;
}

class Progress {
public:
  Progress(bool on, std::uint64_t total) : on_(on), total_(total) {}
  void add(std::uint64_t bytes) {
    done_ += bytes;
    if (!on_ || done_ < next_) return;
    next_ = done_ + PROGRESS_STEP;
    std::fprintf(stderr, "\rtpk create: %llu of %llu MiB", static_cast<unsigned long long>(done_ >> 20),
                 static_cast<unsigned long long>(total_ >> 20));
    std::fflush(stderr);
  }
  void end() {
    if (on_ && next_ > 0) std::fprintf(stderr, "\r%40s\r", "");
  }

private:
  bool on_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::uint64_t next_ = 0;
};

// The members one after the other as the one input of the code stream, each one's size and CRC
// taken as it is read.
class MemberInput final : public SegmentInput {
public:
  MemberInput(std::vector<Member>& members, Progress& progress) : members_(members), progress_(progress) {}
  ~MemberInput() {
    if (in_ != nullptr) std::fclose(in_);
  }

  bool read(std::uint8_t* bytes, std::size_t count, std::size_t& got) override {
    got = 0;
    while (got < count) {
      if (in_ == nullptr) {
        if (next_ == members_.size()) {
          // The extractor creates a member only when a byte for it (or a later one) arrives: one
          // byte beyond the last member brings trailing empty members into being. The surplus is
          // ignored.
          if (!surplus_given_ && !members_.empty() && members_.back().size == 0) {
            bytes[got++] = 0;
            surplus_given_ = true;
          }
          return true;
        }
        in_ = std::fopen(members_[next_].path.c_str(), "rb");
        if (in_ == nullptr) {
          error = members_[next_].path + ": " + system_reason();
          return false;
        }
        size_ = 0;
      }
      Member& m = members_[next_];
      const std::size_t want = count - got < READ_BUFFER_SIZE ? count - got : READ_BUFFER_SIZE;
      const std::size_t n = std::fread(bytes + got, 1, want, in_);
      m.crc = crc32_update(m.crc, bytes + got, n);
      size_ += n;
      got += n;
      progress_.add(n);
      // Checked as the bytes come: a FIFO or a growing file may never end.
      if (size_ > static_cast<std::uint64_t>(INT32_MAX)) {
        error = m.path + ": larger than a member can be (2 GiB)";
        return false;
      }
      if (n == want) continue;
      const bool read_failed = std::ferror(in_) != 0;
      std::fclose(in_);
      in_ = nullptr;
      if (read_failed) {
        error = m.path + ": read error";
        return false;
      }
      m.size = static_cast<std::uint32_t>(size_);
      ++next_;
    }
    return true;
  }

  std::string error; // why read returned false

private:
  std::vector<Member>& members_;
  Progress& progress_;
  std::size_t next_ = 0;      // the member being read, or the next one
  std::FILE* in_ = nullptr;
  std::uint64_t size_ = 0;    // of the member being read, so far
  bool surplus_given_ = false;
};

// Encodes every member and writes the whole package to out. Returns false with error set.
bool write_package(const CreateRequest& request, std::vector<Member>& members, std::FILE* out, std::string& error,
                   std::uint64_t& code_bytes) {
  std::uint8_t header[PACKAGE_HEADER_SIZE] = {PACKAGE_MAGIC_FIRST, PACKAGE_MAGIC_SECOND,
                                              static_cast<std::uint8_t>(PACKAGE_FLAG_BLOCK_MODE | request.width_limit)};
  put_u16(header + 3, static_cast<std::uint32_t>(members.size()));
  if (std::fwrite(header, 1, sizeof header, out) != sizeof header) {
    error = request.package + ": " + system_reason();
    return false;
  }

  FileOutput code_output(out);
  std::uint64_t total = 0;
  for (const Member& m : members) total += m.expected;
  Progress progress(request.show_progress, total);
  MemberInput input(members, progress);
  code_bytes = 0;
  const SegmentOutcome outcome = encode_in_segments(request.width_limit, request.threads, input, code_output, code_bytes);
  if (outcome == SegmentOutcome::input_failed) {
    error = input.error;
    return false;
  }
  if (outcome == SegmentOutcome::no_memory) {
    error = "not enough memory";
    return false;
  }
  progress.end();

  const std::uint64_t directory_offset = PACKAGE_HEADER_SIZE + code_bytes;
  if (directory_offset > static_cast<std::uint64_t>(INT32_MAX)) {
    error = request.package + ": the code stream would exceed 2 GiB";
    return false;
  }
  put_u32(header + 5, static_cast<std::uint32_t>(directory_offset));
  std::uint32_t directory_crc = crc32_update(0, header, sizeof header);
  std::uint64_t trailer_offset = directory_offset;
  std::vector<std::uint8_t> directory; // as written, for the package CRC
  for (const Member& m : members) {
    std::uint8_t entry[MEMBER_ENTRY_FIXED_SIZE] = {1};
    put_u32(entry + 1, m.size);
    put_u32(entry + 11, static_cast<std::uint32_t>(m.write_time));
    put_u32(entry + 15, static_cast<std::uint32_t>(m.access_time));
    std::fwrite(entry, 1, sizeof entry, out);
    std::fwrite(m.name.c_str(), 1, m.name.size() + 1, out);
    directory_crc = crc32_update(crc32_update(directory_crc, entry, sizeof entry), m.name.c_str(), m.name.size() + 1);
    directory.insert(directory.end(), entry, entry + sizeof entry);
    directory.insert(directory.end(), m.name.c_str(), m.name.c_str() + m.name.size() + 1);
    trailer_offset += sizeof entry + m.name.size() + 1;
  }
  if (!request.checksums) {
    if (code_output.failed() || std::fseek(out, 5, SEEK_SET) != 0 || std::fwrite(header + 5, 1, 4, out) != 4 ||
        std::fflush(out) != 0 || std::ferror(out)) {
      error = request.package + ": write error (" + system_reason() + ")";
      return false;
    }
    return true;
  }
  if (trailer_offset + trailer_size(static_cast<std::uint32_t>(members.size())) > static_cast<std::uint64_t>(INT32_MAX)) {
    error = request.package + ": the package would exceed 2 GiB";
    return false;
  }
  std::vector<std::uint8_t> trailer(TRAILER_HEAD_SIZE + 4 * members.size() + 8);
  std::memcpy(trailer.data(), TRAILER_SIGNATURE, sizeof TRAILER_SIGNATURE);
  trailer[4] = TRAILER_VERSION;
  put_u16(trailer.data() + 5, static_cast<std::uint32_t>(members.size()));
  for (std::size_t i = 0; i < members.size(); ++i) put_u32(trailer.data() + TRAILER_HEAD_SIZE + 4 * i, members[i].crc);
  put_u32(trailer.data() + trailer.size() - 8, static_cast<std::uint32_t>(trailer_offset));
  const std::size_t directory_crc_at = trailer.size() - 4;
  put_u32(trailer.data() + directory_crc_at, crc32_update(directory_crc, trailer.data(), directory_crc_at));
  std::fwrite(trailer.data(), 1, trailer.size(), out);

  // The package CRC: the header's, moved past the code stream, whose CRC was taken as it was
  // written, then the directory and the trailer: no second pass over the package.
  std::uint32_t package_crc = crc32_combine(crc32_update(0, header, sizeof header), code_output.crc(),
                                            static_cast<std::uint32_t>(directory_offset - PACKAGE_HEADER_SIZE));
  package_crc = crc32_update(crc32_update(package_crc, directory.data(), directory.size()), trailer.data(), trailer.size());
  const bool header_done = std::fseek(out, 5, SEEK_SET) == 0 && std::fwrite(header + 5, 1, 4, out) == 4;
  std::uint8_t package_crc_bytes[4];
  put_u32(package_crc_bytes, package_crc);
  if (code_output.failed() || !header_done || std::fseek(out, 0, SEEK_END) != 0 ||
      std::fwrite(package_crc_bytes, 1, 4, out) != 4 || std::fflush(out) != 0 || std::ferror(out)) {
    error = request.package + ": write error (" + system_reason() + ")";
    return false;
  }
  return true;
}

// The file the package is written as: the package path, or the file a symbolic link there points
// to. False with the reason for a link to nothing and for what is no file (a device, a FIFO).
bool package_target(const std::string& package, std::string& target, std::string& error) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(package, ec);
  target = package;
  if (link.type() != fs::file_type::symlink) {
    if (link.type() == fs::file_type::block || link.type() == fs::file_type::character ||
        link.type() == fs::file_type::fifo || link.type() == fs::file_type::socket) {
      error = package + ": not a regular file (a device, a FIFO or a socket); tpk create writes packages only as files";
      return false;
    }
    return true;
  }
  const fs::path resolved = fs::canonical(package, ec);
  if (ec) {
    error = package + ": a symbolic link to nothing (" + ec.message() + "); tpk create writes through a link, so its "
                      "target must be there";
    return false;
  }
  const fs::file_status status = fs::status(resolved, ec);
  if (status.type() != fs::file_type::regular) {
    error = package + ": a symbolic link to " + resolved.string() + ", which is no regular file; tpk create writes "
                      "through a link only to a file";
    return false;
  }
  target = resolved.string();
  return true;
}

// The most names create_partial tries beside one package.
constexpr int PARTIAL_NAMES = 100;

// Creates the file the package is written as before it is moved over target: target.partial, or,
// where something is there (a partial file of a run that was killed, a link planted to have tpk
// write through it), target.partial1, target.partial2, ... Made anew, never opened: what is there
// is someone else's and stays. Null with the reason in error.
std::FILE* create_partial(const std::string& target, std::string& partial, std::string& error) {
  for (int n = 0; n < PARTIAL_NAMES; ++n) {
    partial = target + ".partial" + (n > 0 ? std::to_string(n) : "");
    if (std::FILE* out = create_new_file(partial.c_str())) return out;
    if (errno != EEXIST) {
      error = partial + ": " + system_reason();
      return nullptr;
    }
  }
  error = partial + ": " + system_reason() + " (and " + std::to_string(PARTIAL_NAMES - 1) + " names before it)";
  return nullptr;
}

// Copies the finished package from to out. False with the reason in error.
bool copy_to_stream(std::FILE* from, std::FILE* out, const std::string& shown, std::string& error) {
  char buffer[1 << 16];
  std::rewind(from);
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0) {
    if (std::fwrite(buffer, 1, n, out) != n) break;
  }
  if (std::ferror(from) || std::ferror(out) || std::fflush(out) != 0) {
    error = shown + ": write error (" + system_reason() + ")";
    return false;
  }
  return true;
}

} // namespace

std::string growth_warning(const CreateSizes& sizes) {
  if (sizes.code_stream < sizes.members + 512) return "";
  return "the package takes " + with_commas(sizes.package) + " bytes, more than its files' " + with_commas(sizes.members) +
         ": they do not compress (random data, or data compressed already, grows by up to a third under LZW); "
         "ship such files as plain files";
}

std::FILE* create_temporary_file(std::string& path, std::string& error) {
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec);
  if (ec) {
    error = "no temporary folder: " + ec.message();
    return nullptr;
  }
  std::random_device random;
  for (int n = 0; n < PARTIAL_NAMES; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "tpk-%08x.tmp", static_cast<unsigned>(random()));
    path = (folder / name).string();
    std::FILE* file = create_new_file(path.c_str());
    if (file != nullptr) {
      // create_new_file opens for writing only.
      std::FILE* both = std::freopen(path.c_str(), "w+b", file);
      if (both != nullptr) return both;
      std::remove(path.c_str());
    }
    if (errno != EEXIST) break;
  }
  error = path + ": " + system_reason();
  return nullptr;
}

bool stored_name_for(const std::string& path, bool keep_tree, std::string& name, std::string& error) {
  name.clear();
  if (!keep_tree) {
    name = path.substr(name_offset(path.c_str()));
  } else {
    // Unpacked with -T, as the extractor refuses it.
    const NameRefusal refusal = name_refusal(path.c_str(), NAME_LEAVES_DESTINATION);
    if (refusal != NameRefusal::none) {
      error = std::string("stored with -T, it ") + name_refusal_text(refusal);
      return false;
    }
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find_first_of("/\\", start);
      if (end == std::string::npos) end = path.size();
      const std::string part = path.substr(start, end - start);
      if (!part.empty() && part != ".") {
        if (!name.empty()) name += '\\';
        name += part;
      }
      start = end + 1;
    }
  }
  if (name.empty()) {
    error = "no file name to store";
    return false;
  }
  if (name.size() > PACKAGE_NAME_SIZE - 1) {
    error = "the stored name would be longer than 255 characters";
    return false;
  }
  return true;
}

int create_package(const CreateRequest& request, std::string& error, CreateSizes* sizes) {
  if (request.width_limit < 9 || request.width_limit > LZW_MAX_WIDTH) {
    error = "bits must be 9 to 16";
    return 1;
  }
  if (request.files.size() > 0xFFFF) {
    error = "a package holds at most 65535 members";
    return 1;
  }
  if (!request.names.empty() && request.names.size() != request.files.size()) {
    error = "a stored name for every file, or none";
    return 1;
  }
  std::vector<Member> members(request.files.size());
  std::map<std::string, std::size_t> stored; // folded name: the member that has it
  for (std::size_t i = 0; i < request.files.size(); ++i) {
    if (!check_member(request, i, members[i], error)) return 1;
    const auto added = stored.emplace(folded(members[i].name), i);
    if (!added.second) {
      error = request.files[i] + ": stored as " + quote_name(members[i].name) + ", as " +
              request.files[added.first->second] + " is; the installer would unpack the later over the earlier, so a "
              "package holds a name once (letters in any case)";
      return 1;
    }
  }
  if (sizes != nullptr) *sizes = CreateSizes{};
  std::uint64_t code_bytes = 0;
  // The sizes read, once written: a FIFO's is known only then.
  const auto count_members = [&]() {
    if (sizes == nullptr) return;
    for (const Member& m : members) sizes->members += m.size;
    sizes->code_stream = code_bytes;
  };
  if (request.stream != nullptr) {
    std::string temporary;
    std::FILE* out = create_temporary_file(temporary, error);
    if (out == nullptr) return 1;
    if (request.clean_on_interrupt) remove_on_interrupt(temporary);
    bool done = write_package(request, members, out, error, code_bytes);
    if (done && sizes != nullptr) {
      count_members();
      std::fseek(out, 0, SEEK_END);
      sizes->package = static_cast<std::uint64_t>(std::ftell(out));
    }
    done = done && copy_to_stream(out, request.stream, request.package, error);
    std::fclose(out);
    std::remove(temporary.c_str());
    if (request.clean_on_interrupt) remove_on_interrupt("");
    return done ? 0 : 1;
  }
  std::string target;
  if (!package_target(request.package, target, error)) return 1;

  // Written beside the package and moved over it at the end: a failure never leaves half a package.
  std::string partial;
  std::FILE* out = create_partial(target, partial, error);
  if (out == nullptr) return 1;
  if (request.clean_on_interrupt) remove_on_interrupt(partial);
  const bool written = write_package(request, members, out, error, code_bytes);
  const bool closed = std::fclose(out) == 0;
  if (written && !closed) error = request.package + ": write error (" + system_reason() + ")";
  const bool replaced = written && closed && replace_file(partial.c_str(), target.c_str()) == 0;
  if (!replaced) {
    if (written && closed) error = request.package + ": cannot be replaced (" + system_reason() + ")";
    std::remove(partial.c_str());
  }
  if (request.clean_on_interrupt) remove_on_interrupt("");
  if (replaced && sizes != nullptr) {
    count_members();
    struct stat st;
    sizes->package = stat(target.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }
  return replaced ? 0 : 1;
}
