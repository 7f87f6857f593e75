#include "archive_reader.h"

#include <cstdlib>
#include <cstring>

#include "extractor/file_calls.h"
#include "extractor/package_trailer.h"
#include "fslib/crc32.h"
#include "fslib/native_path.h"
#include "fslib/reserved_names.h"
#include "fslib/text.h"

namespace {

// Set with the time warning and never cleared by the installer: once one member could not be
// dated, no later member of this or any later package is.
bool dates_disabled = false;

// Only one member stream is open at a time, so they all share this buffer.
char member_buffer[OUTPUT_BUFFER_SIZE];

struct ArchiveReader {
  std::FILE* archive;                  // the package stream, read as raw bytes
  char destination[PACKAGE_NAME_SIZE]; // empty, or ending in a backslash
  bool keep_tree;                      // -T: members keep the directories of their stored names
  bool skip_dates;                     // -N: member times are not set
  bool counting;                       // taken members are cut and checked, no file is touched
  const std::uint8_t* taken;           // a flag a member, or null: every member is taken
  StatusCallback status;               // or null
  MemberWatch* watch;                  // or null
  const char* through_name;            // the member written through a partial name, or null
  const char* partial_name;            // that partial name
  std::uint32_t member_count;          // entries in the directory
  std::uint32_t members_left;          // entries not yet opened
  long next_entry_offset;              // file offset of the next entry
  MemberEntry entry;                   // the member being written
  char name[PACKAGE_NAME_SIZE];        // its stored name
  const char* relative;                // its name below the destination, inside name
  bool member_taken;                   // the caller takes it
  char output_path[PACKAGE_NAME_SIZE]; // destination and relative name, backslashes only
  char partial_path[PACKAGE_NAME_SIZE]; // the partial of the member written through one, until it
                                        // is put in place; else empty
  const char* written;                 // where the member being written goes: output_path, or
                                       // partial_path until it is put in place
  std::FILE* member_output;            // the member being written, or null
  std::uint32_t member_written;        // bytes of it cut from the stream so far
  bool extraction_failed;              // from now on nothing is written and decoding stops
  char* messages;                      // the caller's buffer, EXTRACT_MESSAGES_SIZE bytes
  bool checked;                        // the package has a valid trailer: every taken member is checked
  const PackageTrailer* trailer;
  std::uint32_t members_opened;        // the index of the next member's recorded CRC
  std::uint32_t expected_crc;          // recorded for the member being written
  std::uint32_t member_crc;            // of its bytes so far
  bool damaged;                        // a check failed: the package on the disk is damaged
  MemberReport* report;
};

void set_message(char* messages, const char* text) { copy_bounded(messages, text, EXTRACT_MESSAGES_SIZE); }

void set_message(char* messages, const char* format, const char* argument) {
  format_text(messages, EXTRACT_MESSAGES_SIZE, format, argument);
}

// Notes what a failure was, for the tools that word it their own way. Returns 1.
int note_fault(ArchiveReader& r, MemberFault fault, std::uint32_t member) {
  r.report->fault = fault;
  r.report->member = member;
  return 1;
}

// The index of the member being written.
std::uint32_t current_member(const ArchiveReader& r) { return r.members_opened - 1; }

// The names policy, asked for every member the writer takes and nowhere else: a name no member
// may be written under (a device, the installation's own copy of the user's changes) and, under
// -T, a stored name that would leave the destination, refused before its file is opened. Returns
// 0, or 1 with the reason in messages.
int refuse_member_name(ArchiveReader& r) {
  const NameRefusal refusal =
      name_refusal(r.relative, NAME_NEVER_WRITTEN | (r.keep_tree ? NAME_LEAVES_DESTINATION : 0u));
  if (refusal == NameRefusal::none) return 0;
  r.report->refusal = name_refusal_text(refusal);
  format_text(r.messages, EXTRACT_MESSAGES_SIZE, MSG_REFUSED_MEMBER, r.relative, r.report->refusal);
  return note_fault(r, MemberFault::refused_name, current_member(r));
}

// For the member the caller writes through a partial name: that name beside output_path, in
// partial_path. A folder in the member's place fails here, as the open of the member itself would
// (a POSIX host would delete an empty one as it deletes a file). Returns 0, or 1 with the reason in
// messages.
int choose_partial(ArchiveReader& r) {
  if (r.through_name == nullptr || equal_nocase(r.relative + name_offset(r.relative), r.through_name) == 0) return 0;
  if (is_directory(r.output_path)) {
    set_message(r.messages, MSG_TARGET_IS_FOLDER, r.output_path);
    return 1;
  }
  copy_bounded(r.partial_path, r.output_path, name_offset(r.output_path) + 1);
  if (append_bounded(r.partial_path, r.partial_name, sizeof r.partial_path) == sizeof r.partial_path) {
    r.partial_path[0] = '\0'; // a cut name is another file's
    set_message(r.messages, MSG_PATH_TOO_LONG, r.relative);
    return 1;
  }
  return 0;
}

// Removes a partial that is not in place, once the run has failed and every stream is closed: no
// run leaves one behind. One whose open failed is not there, nor one a failure removed already.
void drop_partial(const ArchiveReader& r) {
  if (r.partial_path[0] != '\0') (void)std::remove(NativePath(r.partial_path).c_str());
}

// The member written through its partial name, whole and dated, takes its own name: the file there
// is deleted first, as Windows renames onto no existing file (and Win32s has no call that
// replaces). A run ended in between leaves no file of the name, which the earlier file's copy, if
// any, stands for. A file that cannot be deleted fails the rename. Returns 0, or 1 as for a member
// that cannot be created (the run then removes the partial).
int put_in_place(ArchiveReader& r) {
  if (r.partial_path[0] == '\0') return 0;
  const NativePath target(r.output_path);
  (void)std::remove(target.c_str());
  if (std::rename(NativePath(r.partial_path).c_str(), target.c_str()) != 0) {
    set_message(r.messages, MSG_CANNOT_CREATE, r.output_path);
    return 1;
  }
  r.partial_path[0] = '\0';
  return 0;
}

bool read_u16(std::FILE* f, std::uint16_t& value) {
  std::uint8_t b[2];
  if (std::fread(b, 1, 2, f) != 2) return false;
  value = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  return true;
}

bool read_u32(std::FILE* f, std::uint32_t& value) {
  std::uint8_t b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  return true;
}

bool read_i32(std::FILE* f, std::int32_t& value) {
  std::uint32_t u;
  if (!read_u32(f, u)) return false;
  value = static_cast<std::int32_t>(u);
  return true;
}

// The taken member just opened: its name asked, its path made, the status shown, and, when
// writing, its file opened. Returns 0, or 1 with the reason in messages.
int take_member(ArchiveReader& r) {
  if (refuse_member_name(r) != 0) return 1;
  if (join_path(r.output_path, sizeof r.output_path, r.destination, r.relative) != 0) {
    set_message(r.messages, MSG_PATH_TOO_LONG, r.relative);
    return 1;
  }
  for (char* c = r.output_path; *c != '\0'; ++c) {
    if (*c == '/') *c = '\\';
  }

  if (r.status != nullptr) {
    char text[PACKAGE_NAME_SIZE + 20];
    format_text(text, sizeof text, MSG_DECOMPRESSING, r.output_path);
    r.status(text);
  }
  // Decided here, not by the open, so that counting fails on it as writing does.
  if (names_no_file(r.relative)) {
    set_message(r.messages, MSG_TARGET_IS_FOLDER, r.output_path);
    return note_fault(r, MemberFault::no_file_name, current_member(r));
  }
  if (r.counting) return 0;

  if (choose_partial(r) != 0) return 1;
  r.written = r.partial_path[0] != '\0' ? r.partial_path : r.output_path;
  r.member_output = open_member_output(r.written);
  if (r.member_output == nullptr) {
    const std::size_t dir_length = name_offset(r.relative);
    if (r.keep_tree && dir_length > 0) {
      char dir[PACKAGE_NAME_SIZE];
      copy_bounded(dir, r.destination, sizeof dir);
      std::size_t n = std::strlen(dir);
      // Fits: destination and relative name together fitted into output_path.
      std::memcpy(dir + n, r.relative, dir_length);
      n += dir_length;
      if (dir[n - 1] == '/' || dir[n - 1] == '\\') --n;
      dir[n] = '\0';
      make_directories(dir);
    }
    r.member_output = open_member_output(r.written);
    if (r.member_output == nullptr) {
      // A folder in the member's place is no matter of disk space: the text says what it is.
      set_message(r.messages, is_directory(r.output_path) ? MSG_TARGET_IS_FOLDER : MSG_CANNOT_CREATE, r.output_path);
      return 1;
    }
  }
  std::setvbuf(r.member_output, member_buffer, _IOFBF, sizeof member_buffer);
  return 0;
}

int open_next_member(ArchiveReader& r) {
  const long resume = std::ftell(r.archive);
  if (resume < 0 || std::fseek(r.archive, r.next_entry_offset, SEEK_SET) != 0 || read_entry(r.archive, r.entry) != 0) {
    set_message(r.messages, MSG_READ_ERROR);
    return 1;
  }
  --r.members_left;
  if (read_member_name(r.archive, r.name, r.messages) != 0) return 1;
  r.next_entry_offset = std::ftell(r.archive);
  if (r.next_entry_offset < 0 ||
      (r.checked && read_member_crc(r.archive, *r.trailer, r.members_opened, r.expected_crc) != 0)) {
    set_message(r.messages, MSG_READ_ERROR);
    return 1;
  }
  r.member_taken = r.taken == nullptr || r.taken[r.members_opened] != 0;
  ++r.members_opened;
  r.member_crc = 0;
  r.relative = member_relative_name(r.name, r.keep_tree);
  if (r.member_taken && take_member(r) != 0) return 1;

  if (std::fseek(r.archive, resume, SEEK_SET) != 0) {
    set_message(r.messages, MSG_READ_ERROR);
    return 1;
  }
  r.member_written = 0;
  return 0;
}

// Closes the member stream whatever happened to it, so that no stream outlives the extraction
// with the shared buffer still attached. Returns 0, or 1 when a write, the flush or the close failed.
int finish_member_stream(ArchiveReader& r) {
  const bool flushed = std::fflush(r.member_output) == 0 && std::ferror(r.member_output) == 0;
  const bool closed = std::fclose(r.member_output) == 0;
  r.member_output = nullptr;
  return flushed && closed ? 0 : 1;
}

// The member being written as the messages name it: its path below the destination, or, when it is
// not taken, its relative name.
const char* shown_name(const ArchiveReader& r) {
  return r.member_taken ? r.output_path + std::strlen(r.destination) : r.relative;
}

// Removes the file of the member being written, whose stream is closed. True when none is left:
// removed, or never written.
bool remove_member_file(const ArchiveReader& r) {
  return r.counting || !r.member_taken || std::remove(NativePath(r.written).c_str()) == 0;
}

// Removes the member being written, whose stream is closed, as damaged: a damaged file must not
// pass for an installed one. The message is format with the member's name, or with a null format
// the one already there. Returns 1.
int remove_damaged_member(ArchiveReader& r, const char* format) {
  const bool removed = remove_member_file(r);
  char text[EXTRACT_MESSAGES_SIZE];
  if (format != nullptr) format_text(text, sizeof text, format, shown_name(r));
  else copy_bounded(text, r.messages, sizeof text);
  format_text(r.messages, EXTRACT_MESSAGES_SIZE, "%s%s", text, removed ? "" : MSG_DAMAGED_LEFT);
  r.damaged = true;
  return 1;
}

// The one rule for a member's times: none after the time warning; the warning, once, for a member
// without a valid stamp; none under -N; a time before 1970 fails, as the C libraries differ on
// those. Counting, the rule is judged and nothing is set. Returns 0, or 1 with the reason in messages.
int date_member(ArchiveReader& r) {
  if (dates_disabled) return 0;
  if (r.entry.stamp_valid != 1) {
    set_message(r.messages, MSG_TIME_WARNING);
    if (r.status != nullptr) r.status(r.messages);
    dates_disabled = true;
    return 0;
  }
  if (r.skip_dates) return 0;
  if (r.entry.write_time < 0 || r.entry.access_time < 0 ||
      (!r.counting && set_file_times(r.written, r.entry.write_time, r.entry.access_time) != 0)) {
    set_message(r.messages, MSG_DATE_ERROR, r.output_path);
    return 1;
  }
  return 0;
}

int close_member(ArchiveReader& r) {
  if (!r.member_taken) return 0;
  if (r.member_output != nullptr && finish_member_stream(r) != 0) {
    set_message(r.messages, MSG_WRITE_ERROR);
    return 1;
  }
  if (r.checked && r.member_crc != r.expected_crc) {
    note_fault(r, MemberFault::member_damaged, current_member(r));
    return remove_damaged_member(r, MSG_MEMBER_DAMAGED);
  }
  if (r.watch != nullptr) r.watch->member_finished();
  if (date_member(r) != 0) return 1;
  return put_in_place(r);
}

// After the stream's end, with the member being written whole: every entry not yet opened must be
// empty, as such members are never reached (and not created). Returns 0, or 1 with MSG_ENDS_EARLY
// for the first that is not, or MSG_READ_ERROR when the directory cannot be read to its end.
int check_rest_empty(ArchiveReader& r) {
  if (r.members_left == 0) return 0;
  if (std::fseek(r.archive, r.next_entry_offset, SEEK_SET) != 0) {
    set_message(r.messages, MSG_READ_ERROR);
    return 1;
  }
  for (; r.members_left > 0; --r.members_left) {
    MemberEntry entry;
    char name[PACKAGE_NAME_SIZE];
    if (read_entry(r.archive, entry) != 0) {
      set_message(r.messages, MSG_READ_ERROR);
      return 1;
    }
    if (read_member_name(r.archive, name, r.messages) != 0) return 1;
    if (member_length(entry) > 0) {
      set_message(r.messages, MSG_ENDS_EARLY, member_relative_name(name, r.keep_tree));
      return note_fault(r, MemberFault::ends_early, r.member_count - r.members_left);
    }
  }
  return 0;
}

// The stream has ended (with codes or without): the member being written is closed, dated when
// there were codes, and kept only when it is whole; one cut short is removed, so that no file of
// its name is taken for the member. Returns 0, or 1 with the reason in messages.
int finish_stream(ArchiveReader& r, bool dated) {
  if (r.member_written < member_length(r.entry)) {
    note_fault(r, MemberFault::ends_early, current_member(r));
    if (r.member_output != nullptr) (void)finish_member_stream(r);
    // With a trailer the stream is known to be whole where the disk is sound: a short one is damage.
    if (r.checked) return remove_damaged_member(r, MSG_ENDS_EARLY);
    const bool removed = remove_member_file(r);
    set_message(r.messages, removed ? MSG_ENDS_EARLY : MSG_ENDS_EARLY_LEFT, shown_name(r));
    return 1;
  }
  if (dated) {
    if (close_member(r) != 0) return 1;
  } else {
    if (r.member_output != nullptr && finish_member_stream(r) != 0) {
      set_message(r.messages, MSG_WRITE_ERROR);
      return 1;
    }
    if (put_in_place(r) != 0) return 1;
  }
  if (check_rest_empty(r) == 0) return 0;
  // A stream that ends before a later member, checked, is damage as one that cuts a member short.
  if (r.checked) r.damaged = true;
  return 1;
}

// The decoder's sink: cuts the decoded bytes into the members by their sizes. A member is closed,
// and the next opened, only when a byte for a later member arrives.
class MemberWriter final : public ByteSink {
public:
  explicit MemberWriter(ArchiveReader& r) : r_(r) {}

  void put_bytes(const std::uint8_t* bytes, std::size_t count) override {
    while (count > 0 && !r_.extraction_failed) {
      while (r_.member_written >= member_length(r_.entry)) {
        if (r_.members_left == 0) return; // beyond the last member: ignored
        if (close_member(r_) != 0 || open_next_member(r_) != 0) {
          r_.extraction_failed = true;
          return;
        }
      }
      std::size_t take = member_length(r_.entry) - r_.member_written;
      if (take > count) take = count;
      if (r_.member_output != nullptr) std::fwrite(bytes, 1, take, r_.member_output);
      if (r_.checked && r_.member_taken) r_.member_crc = crc32_update(r_.member_crc, bytes, take);
      r_.member_written += static_cast<std::uint32_t>(take);
      r_.report->decoded += take;
      bytes += take;
      count -= take;
    }
    if (r_.watch != nullptr) r_.watch->decoded(r_.report->decoded);
  }

  bool failed() const override { return r_.extraction_failed; }

private:
  ArchiveReader& r_;
};

// Takes destination for r: refused when it does not fit (cut, it would put the members somewhere
// else), and given a backslash at its end unless it is empty. Returns 0, or 1 with the reason in
// messages.
int set_destination(ArchiveReader& r, const char* destination, char* messages) {
  if (std::strlen(destination) >= sizeof r.destination) {
    set_message(messages, MSG_DESTINATION_TOO_LONG);
    return 1;
  }
  copy_bounded(r.destination, destination, sizeof r.destination);
  // Only the backslash counts: a destination ending in a slash gets one too.
  if (r.destination[0] != '\0' && last_char(r.destination) != '\\' &&
      join_path(r.destination, sizeof r.destination, r.destination, "\\") != 0) {
    set_message(messages, MSG_DESTINATION_TOO_LONG);
    return 1;
  }
  return 0;
}

// The run itself, with r's destination set.
int run_members(ArchiveReader& r, std::FILE* package, const OpenedPackage& opened, const MemberChoice& choice,
                const DecoderTables& tables, char* messages, MemberReport& report) {
  r.archive = package;
  r.keep_tree = choice.keep_tree;
  r.skip_dates = choice.skip_dates;
  r.counting = choice.output == MemberOutput::count;
  r.taken = choice.taken;
  r.status = choice.status;
  r.watch = choice.watch;
  r.through_name = choice.through_name;
  r.partial_name = choice.partial_name;
  r.messages = messages;
  r.report = &report;
  r.member_count = opened.header.member_count;
  r.members_left = opened.header.member_count;
  r.next_entry_offset = static_cast<long>(opened.header.directory_offset);
  r.checked = opened.trailer_state == TrailerState::valid;
  r.trailer = &opened.trailer;
  if (r.member_count == 0) return 0;
  if (open_next_member(r) != 0) {
    if (r.member_output != nullptr) (void)finish_member_stream(r);
    return 1;
  }

  MemberWriter writer(r);
  int result = 1;
  switch (decode_package(package, opened.header, tables, writer, messages)) {
  case DecodeOutcome::no_codes:
    // An empty first member stays as an empty file, not dated.
    result = finish_stream(r, false);
    break;
  case DecodeOutcome::finished:
    result = finish_stream(r, true);
    break;
  case DecodeOutcome::corrupt:
    note_fault(r, MemberFault::undecodable,
               r.member_written < member_length(r.entry) ? current_member(r) : r.member_count - r.members_left);
    if (r.member_output != nullptr) (void)finish_member_stream(r);
    // A stream that passed its directory's check and still cannot be decoded was damaged on the
    // disk; without a trailer the member stays as far as it got.
    if (r.checked) (void)remove_damaged_member(r, nullptr);
    break;
  case DecodeOutcome::sink_failed: // the failing member operation left its message
    if (r.member_output != nullptr) (void)finish_member_stream(r);
    break;
  }
  if (result != 0) drop_partial(r);
  return result != 0 && r.damaged ? EXTRACT_DAMAGED : result;
}

// Fills in the report's fault where the writer stopped on something it has no kind for.
int reported(int result, MemberReport& report) {
  if (result != 0 && report.fault == MemberFault::none) report.fault = MemberFault::other;
  return result;
}

} // namespace

int read_package_header(std::FILE* package, PackageHeader& header, char* messages) {
  std::uint8_t magic[2];
  if (std::fread(magic, 1, 2, package) != 2 || magic[0] != PACKAGE_MAGIC_FIRST || magic[1] != PACKAGE_MAGIC_SECOND) {
    set_message(messages, MSG_INCORRECT_VERSION);
    return 1;
  }
  const int flags = std::fgetc(package);
  header.flags = flags == EOF ? 0xFF : static_cast<std::uint8_t>(flags);
  header.block_mode = (header.flags & PACKAGE_FLAG_BLOCK_MODE) != 0;
  header.width_limit = header.flags & PACKAGE_WIDTH_MASK;
  if (header.width_limit > 16) {
    set_message(messages, MSG_TOO_MANY_BITS);
    return 1;
  }
  if (!read_u16(package, header.member_count) || !read_u32(package, header.directory_offset) ||
      header.directory_offset > static_cast<std::uint32_t>(INT32_MAX)) {
    set_message(messages, MSG_READ_ERROR);
    return 1;
  }
  return 0;
}

int read_entry(std::FILE* package, MemberEntry& entry) {
  const int stamp = std::fgetc(package);
  if (stamp == EOF) return 1;
  entry.stamp_valid = static_cast<std::uint8_t>(stamp);
  return read_i32(package, entry.member_size) && read_u16(package, entry.opaque_word) &&
                 read_u32(package, entry.opaque_long) && read_i32(package, entry.write_time) &&
                 read_i32(package, entry.access_time)
             ? 0
             : 1;
}

int read_member_name(std::FILE* package, char* name, char* messages) {
  std::size_t n = 0;
  for (;;) {
    const int c = std::fgetc(package);
    // Every name ends in its NUL: one that runs into the end of the file is a directory cut short.
    if (c == EOF) {
      set_message(messages, MSG_READ_ERROR);
      return 1;
    }
    if (c == 0) break;
    if (n == PACKAGE_NAME_SIZE - 1) {
      set_message(messages, MSG_NAME_TOO_LONG);
      return 1;
    }
    name[n++] = static_cast<char>(c);
  }
  name[n] = '\0';
  return 0;
}

std::size_t PackageSource::read(std::uint8_t* bytes, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (next_ == end_ && count - done >= sizeof buffer_) {
      // A large read goes straight to the caller: one copy fewer.
      const std::size_t got = std::fread(bytes + done, 1, count - done, package_);
      done += got;
      break;
    }
    if (next_ == end_) {
      end_ = std::fread(buffer_, 1, sizeof buffer_, package_);
      next_ = 0;
      if (end_ == 0) break; // the end of the file (or a read error): the decoder ends there
    }
    std::size_t take = end_ - next_;
    if (take > count - done) take = count - done;
    std::memcpy(bytes + done, buffer_ + next_, take);
    next_ += take;
    done += take;
  }
  return done;
}

const char* member_relative_name(const char* stored, bool keep_tree) {
  return keep_tree ? stored : stored + name_offset(stored);
}

bool names_no_file(const char* relative) {
  const char* file = relative + name_offset(relative);
  return file[0] == '\0' || std::strcmp(file, ".") == 0 || std::strcmp(file, "..") == 0;
}

void reset_dates_disabled() { dates_disabled = false; }

DecoderTables::~DecoderTables() {
  std::free(cache);
  std::free(prefix);
  std::free(suffix);
}

int allocate_decoder_tables(DecoderTables& tables, char* messages) {
  // Zeroed: a corrupt stream may make the decoder read entries it never assigned, and these then
  // hold the same harmless values on every run. calloc rather than new (std::nothrow): the library's
  // nothrow new catches bad_alloc, and that alone links the whole exception machinery into the
  // installer.
  tables.suffix = static_cast<std::uint8_t*>(std::calloc(LZW_SUFFIX_TABLE_SIZE, sizeof(std::uint8_t)));
  tables.prefix = static_cast<std::uint16_t*>(std::calloc(LZW_PREFIX_TABLE_ENTRIES, sizeof(std::uint16_t)));
  if (tables.suffix == nullptr || tables.prefix == nullptr) {
    set_message(messages, MSG_NOT_ENOUGH_MEMORY);
    return 1;
  }
  tables.cache = static_cast<LzwStringCache*>(std::calloc(1, sizeof(LzwStringCache)));
  return 0;
}

int walk_directory(std::FILE* package, const PackageHeader& header, DirectoryVisitor& visitor, char* messages) {
  if (std::fseek(package, static_cast<long>(header.directory_offset), SEEK_SET) != 0) {
    set_message(messages, MSG_READ_ERROR);
    return 1;
  }
  for (unsigned i = 0; i < header.member_count; ++i) {
    MemberEntry entry;
    char name[PACKAGE_NAME_SIZE];
    if (read_entry(package, entry) != 0) {
      format_text(messages, EXTRACT_MESSAGES_SIZE, "%s (entry %u of %u)", MSG_READ_ERROR, i + 1,
                  static_cast<unsigned>(header.member_count));
      return 1;
    }
    if (read_member_name(package, name, messages) != 0) return 1;
    visitor.member(entry, name);
  }
  return 0;
}

DecodeOutcome decode_package(std::FILE* package, const PackageHeader& header, const DecoderTables& tables,
                             ByteSink& sink, char* messages) {
  if (std::fseek(package, PACKAGE_HEADER_SIZE, SEEK_SET) != 0) {
    set_message(messages, MSG_READ_ERROR);
    return DecodeOutcome::corrupt;
  }
  LzwDecoder decoder;
  PackageSource source(package);
  lzw_start(decoder, header.flags, code_stream_length(header), tables.prefix, tables.suffix, source, tables.cache);
  const DecodeOutcome outcome = decode_stream(decoder, sink);
  if (outcome == DecodeOutcome::corrupt) {
    set_message(messages, MSG_CORRUPT, decoder.corrupt_reason);
  } else if (outcome == DecodeOutcome::finished && std::ferror(package)) {
    // A read error is no end of the stream: the members would be cut short without a word.
    set_message(messages, MSG_READ_ERROR);
    return DecodeOutcome::corrupt;
  }
  return outcome;
}

int write_members(std::FILE* package, const OpenedPackage& opened, const MemberChoice& choice,
                  const DecoderTables& tables, char* messages, MemberReport& report) {
  report = MemberReport{};
  ArchiveReader r{};
  if (set_destination(r, choice.destination, messages) != 0) return reported(1, report);
  return reported(run_members(r, package, opened, choice, tables, messages, report), report);
}

int extract_members(std::FILE* archive, const MemberChoice& choice, const DecoderTables& tables, char* messages,
                    MemberReport& report) {
  report = MemberReport{};
  ArchiveReader r{};
  if (set_destination(r, choice.destination, messages) != 0) return reported(1, report);
  OpenedPackage opened;
  const int state = open_package(archive, choice.listed, opened, messages);
  if (state != 0) return reported(state, report);
  return reported(run_members(r, archive, opened, choice, tables, messages, report), report);
}
