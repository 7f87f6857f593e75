/*
 * Makes real files from file specs and checks a folder against such specs afterwards. make_files
 * writes contents, runs tpk.exe on staged members for a package, and sets time and attributes
 * last; compare_files lists the folder recursively and gets its expected bytes from the same
 * file_bytes, so both sides agree on what a spec means. write_checksum_list and damage_file work
 * on files already made, and the list has to be written before the damage if it is to record the
 * good bytes. Functions that return a text use an empty one for success.
 */
#include "file_tree.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>

#include "extractor/archive_reader.h"
#include "fslib/crc32.h"
#include "install_files/disk_sums.h"
#include "win32_files.h"

namespace {

// The attributes a spec's letters can name. compare_files masks out the others, such as the
// archive bit, which the system may set by itself.
constexpr DWORD CHECKED_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Empty for a path without a backslash, which is what ends the recursion in make_dirs and the walk
// upwards in compare_files.
std::string parent_of(const std::string& path) {
  const std::size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string base_name(const std::string& path) {
  const std::size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// "bytes N": the same N bytes wherever a file of that name is made or checked, so that a copy can
// be recognised. A small xorshift generator seeded by the lower-case name.
std::string generated_bytes(const std::string& name, unsigned long size) {
  // Only the last part of the path enters the seed, in lower case: win\TW.EXE and old\tw.exe get
  // the same bytes at equal sizes, and a shorter size gives the beginning of a longer one.
  std::uint32_t state = 2166136261u;
  for (char c : lower(base_name(name))) state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
  // Shifts and xors turn 0 into 0 for ever, which would fill the whole file with zero bytes.
  if (state == 0) state = 1;
  std::string out(size, '\0');
  for (unsigned long i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    out[i] = static_cast<char>(state >> 24);
  }
  return out;
}

bool write_file(const std::string& path, const std::string& bytes) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  // A write cut short counts as a failure as well, hence the comparison of done with the full
  // size.
  const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
  CloseHandle(h);
  return ok;
}

// Recurses upwards to the nearest ancestor that exists, then creates the missing folders on the
// way back down. ERROR_ALREADY_EXISTS covers a folder that somebody else created between the check
// and the call.
bool make_dirs(const std::string& dir) {
  if (dir.empty() || GetFileAttributesA(dir.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  if (!make_dirs(parent_of(dir))) return false;
  return CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The spec's time is taken as UTC, without a time zone conversion, and always falls on a whole
// second because the milliseconds stay 0.
FILETIME spec_time(const FileSpec& f) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(f.year);
  st.wMonth = static_cast<WORD>(f.month);
  st.wDay = static_cast<WORD>(f.day);
  st.wHour = static_cast<WORD>(f.hour);
  st.wMinute = static_cast<WORD>(f.minute);
  st.wSecond = static_cast<WORD>(f.second);
  FILETIME ft = {};
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

std::string time_text(const FILETIME& ft) {
  SYSTEMTIME st = {};
  FileTimeToSystemTime(&ft, &st);
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                st.wSecond);
  // FILETIME counts units of 100 ns, ten million to a second. The remainder is shown when it is
  // not 0, since two times that differ only within a second would otherwise read the same in a
  // report: a remainder of 5000000 adds ".5000000".
  const unsigned fraction = static_cast<unsigned>(((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) % 10000000u);
  std::string out = text;
  if (fraction != 0) {
    std::snprintf(text, sizeof text, ".%07u", fraction);
    out += text;
  }
  return out;
}

// Letters other than R, H and S have no effect. An empty text gives 0, which
// set_time_and_attributes takes as nothing to set and compare_files as none of the three being
// allowed.
DWORD attribute_bits(const std::string& letters) {
  DWORD bits = 0;
  for (char c : letters) {
    if (c == 'R') bits |= FILE_ATTRIBUTE_READONLY;
    if (c == 'H') bits |= FILE_ATTRIBUTE_HIDDEN;
    if (c == 'S') bits |= FILE_ATTRIBUTE_SYSTEM;
  }
  return bits;
}

std::string attribute_text(DWORD bits) {
  std::string out;
  if (bits & FILE_ATTRIBUTE_READONLY) out += 'R';
  if (bits & FILE_ATTRIBUTE_HIDDEN) out += 'H';
  if (bits & FILE_ATTRIBUTE_SYSTEM) out += 'S';
  return out.empty() ? "none" : out;
}

// The time first: setting it opens the file for writing, which a read-only attribute would refuse.
std::string set_time_and_attributes(const std::string& path, const FileSpec& f, bool is_dir) {
  if (f.has_time) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder, so that dir specs can
    // have a time too.
    const HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const FILETIME ft = spec_time(f);
    const bool ok = h != INVALID_HANDLE_VALUE && SetFileTime(h, nullptr, nullptr, &ft);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) return path + ": cannot set its time (error " + std::to_string(GetLastError()) + ")";
  }
  const DWORD bits = attribute_bits(f.attributes);
  if (bits != 0 && !SetFileAttributesA(path.c_str(), bits | (is_dir ? FILE_ATTRIBUTE_DIRECTORY : 0)))
    return path + ": cannot set its attributes (error " + std::to_string(GetLastError()) + ")";
  return std::string();
}

// Keeps a path with spaces one argument. Quotes inside are not escaped; Windows file names cannot
// contain them.
std::string quoted_argument(const std::string& s) { return "\"" + s + "\""; }

// Runs the build's tpk.exe to write package_path from the members staged in stage_dir.
std::string create_package(const std::string& package_path, const FileSpec& f, const TreeContext& context,
                           const std::string& stage_dir) {
  std::string command = quoted_argument(context.bin_dir + "\\tpk.exe") + " create";
  if (f.bits != 0) command += " -b " + std::to_string(f.bits);
  if (f.keep_paths) command += " -T";
  if (!f.checksums) command += " --no-checksums";
  command += " " + quoted_argument(package_path);
  // Members are named relative to stage_dir, which becomes the program's current folder below. A
  // relative package_path would be resolved from there too.
  for (const FileSpec& m : f.members) command += " " + quoted_argument(m.name);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // CreateProcessA takes its command line as a writable buffer ending in a null character, hence
  // the copy.
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, stage_dir.c_str(), &si, &pi))
    return "cannot start tpk.exe (error " + std::to_string(GetLastError()) + ")";
  const DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
  // Starts as a failure, so that a failed query does not pass for success. A process still running
  // after the 60 seconds reports no real exit code, so the result of the wait is looked at before
  // the code.
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (waited != WAIT_OBJECT_0) return "tpk create did not end";
  return code == 0 ? std::string() : "tpk create " + package_path + " ended with " + std::to_string(code);
}

struct Entry {
  std::string path; // relative, as the folder holds it
  bool is_dir = false;
  DWORD attributes = 0;
  FILETIME written = {};
  std::uint64_t size = 0;
};

// Appends a folder before its content and keeps paths relative to the first dir, ready to be
// matched with spec names. A folder that cannot be listed adds nothing.
void list_into(const std::string& dir, const std::string& relative, std::vector<Entry>* out) {
  WIN32_FIND_DATAA found;
  const HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    Entry e;
    e.path = relative.empty() ? name : relative + "\\" + name;
    e.is_dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    e.attributes = found.dwFileAttributes;
    e.written = found.ftLastWriteTime;
    e.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    out->push_back(e);
    if (e.is_dir) list_into(dir + "\\" + name, e.path, out);
  } while (FindNextFileA(h, &found));
  FindClose(h);
}

// A short readable form of bytes: printable text as it is, the rest as \xNN.
std::string preview(const std::string& bytes) {
  std::string out = "\"";
  // Long contents are cut to 48 bytes, marked by dots after the closing quote. A backslash or
  // quote in the data is written in hex (\x5c, \x22), so it cannot be mistaken for an escape or
  // the end.
  const std::size_t shown = std::min<std::size_t>(bytes.size(), 48);
  for (std::size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c >= 32 && c < 127 && c != '\\' && c != '"') out += static_cast<char>(c);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  out += bytes.size() > shown ? "\"..." : "\"";
  return out;
}

std::string content_difference(const std::string& expected, const std::string& found) {
  // Ends at the shorter length when one text begins the other: "abc" against "abcd" gives byte 3.
  std::size_t at = 0;
  while (at < expected.size() && at < found.size() && expected[at] == found[at]) ++at;
  return "content: expected " + std::to_string(expected.size()) + " bytes " + preview(expected) + ", found " +
         std::to_string(found.size()) + " bytes " + preview(found) + ", first difference at byte " + std::to_string(at);
}

} // namespace

bool file_bytes(const FileSpec& file, const TreeContext& context, std::string* bytes, std::string* error) {
  switch (file.content) {
  case FileSpec::Content::text:
    *bytes = file.text;
    return true;
  case FileSpec::Content::bytes:
    *bytes = generated_bytes(file.name, file.size);
    return true;
  // Here text is a file name below bin_dir, not the content itself.
  case FileSpec::Content::build:
    if (read_whole_file(context.bin_dir + "\\" + file.text, bytes)) return true;
    *error = "line " + std::to_string(file.line) + ": the build has no " + file.text + " in " + context.bin_dir;
    return false;
  // make_files creates such a file empty; compare_files skips its content altogether.
  case FileSpec::Content::unstated:
    bytes->clear();
    return true;
  }
  return false;
}

std::string make_files(const std::string& dir, const std::vector<FileSpec>& specs, const TreeContext& context) {
  if (!make_dirs(dir)) return dir + ": cannot create it (error " + std::to_string(GetLastError()) + ")";
  // Counts across all calls, the nested ones for package members included, so that each package is
  // staged in a folder of its own. A package in packages\1 with a package among its members has
  // that one staged in packages\2.
  static int staged = 0;
  for (const FileSpec& f : specs) {
    const std::string path = dir + "\\" + f.name;
    if (!make_dirs(f.kind == FileSpec::Kind::dir ? path : parent_of(path)))
      return path + ": cannot create its folder (error " + std::to_string(GetLastError()) + ")";
    if (f.kind == FileSpec::Kind::file) {
      std::string bytes, error;
      if (!file_bytes(f, context, &bytes, &error)) return error;
      if (!write_file(path, bytes)) return path + ": cannot write it (error " + std::to_string(GetLastError()) + ")";
    } else if (f.kind == FileSpec::Kind::package) {
      const std::string stage = context.work_dir + "\\packages\\" + std::to_string(++staged);
      std::string error = make_files(stage, f.members, context);
      if (error.empty()) error = create_package(path, f, context, stage);
      if (!error.empty()) return "line " + std::to_string(f.line) + ": " + error;
    }
    // Last, because writing the content would change the time again. Specs are made in order, and
    // a new entry changes its folder's time: a dir spec with a time belongs after the specs of its
    // content.
    const std::string error = set_time_and_attributes(path, f, f.kind == FileSpec::Kind::dir);
    if (!error.empty()) return error;
  }
  return std::string();
}

std::vector<std::string> compare_files(const std::string& dir, const std::vector<FileSpec>& specs,
                                       const TreeContext& context) {
  std::vector<std::string> differences;
  bool is_dir = false;
  if (!path_exists(dir, &is_dir) || !is_dir) return {dir + ": missing"};
  std::vector<Entry> entries;
  list_into(dir, std::string(), &entries);
  std::map<std::string, const Entry*> by_name;
  // Keys are lower case because Windows names ignore case; a name differing only in case is no
  // difference. The map points into entries, which must not grow from here on.
  for (const Entry& e : entries) by_name[lower(e.path)] = &e;

  std::map<std::string, bool> accounted; // lower-case paths that the specs name or imply
  for (const FileSpec& f : specs) {
    const std::string key = lower(f.name);
    // A spec for win\old\a.txt also accounts for win\old and win, so folders without a spec of
    // their own are not reported as unexpected.
    for (std::string up = parent_of(key); !up.empty(); up = parent_of(up)) accounted[up] = true;
    accounted[key] = true;
    const std::string shown = dir + "\\" + f.name;
    const auto it = by_name.find(key);
    if (it == by_name.end()) {
      differences.push_back(shown + ": missing");
      continue;
    }
    const Entry& e = *it->second;
    // Packages count as files here.
    const bool want_dir = f.kind == FileSpec::Kind::dir;
    if (e.is_dir != want_dir) {
      differences.push_back(shown + ": expected a " + (want_dir ? "folder" : "file") + ", found a " +
                            (e.is_dir ? "folder" : "file"));
      continue;
    }
    if (!want_dir && f.content != FileSpec::Content::unstated) {
      std::string expected, found, error;
      if (!file_bytes(f, context, &expected, &error)) differences.push_back(error);
      else if (!read_whole_file(dir + "\\" + e.path, &found)) differences.push_back(shown + ": cannot read it");
      else if (expected != found) differences.push_back(shown + ": " + content_difference(expected, found));
    }
    if (f.has_time) {
      const FILETIME want = spec_time(f);
      // Compared to the full 100 ns, so a file half a second off is a difference.
      if (CompareFileTime(&want, &e.written) != 0)
        differences.push_back(shown + ": time: expected " + time_text(want) + ", found " + time_text(e.written));
    }
    const DWORD want_bits = attribute_bits(f.attributes);
    if ((e.attributes & CHECKED_ATTRIBUTES) != want_bits)
      differences.push_back(shown + ": attributes: expected " + attribute_text(want_bits) + ", found " +
                            attribute_text(e.attributes & CHECKED_ATTRIBUTES));
  }
  // The opposite direction: whatever the folder holds beyond the specs, with the entries below an
  // unexpected folder listed one by one.
  for (const Entry& e : entries) {
    if (accounted.count(lower(e.path))) continue;
    differences.push_back(dir + "\\" + e.path + ": not expected (" +
                          (e.is_dir ? std::string("folder") : "file of " + std::to_string(e.size) + " bytes, time " +
                                                                  time_text(e.written)) +
                          ")");
  }
  return differences;
}

std::string write_checksum_list(const std::string& dir, const std::vector<FileSpec>& specs, int disk) {
  // Read back from the disk as made: the list records the bytes the disk holds.
  std::vector<std::string> bytes;
  for (const FileSpec& f : specs) {
    if (f.kind == FileSpec::Kind::dir) continue;
    bytes.emplace_back();
    if (!read_whole_file(dir + "\\" + f.name, &bytes.back())) return dir + "\\" + f.name + ": cannot read it";
  }
  std::vector<DiskSumFile> files;
  std::size_t at = 0;
  for (const FileSpec& f : specs) {
    if (f.kind == FileSpec::Kind::dir) continue;
    // Moves on for non-dir specs only, in step with the loop above: for a file, a dir and a file,
    // the second file takes bytes[1].
    const std::string& b = bytes[at++];
    // The name is a borrowed pointer into specs, which stays valid until the list is written.
    files.push_back({f.name.c_str(), static_cast<std::uint32_t>(b.size()), crc32_update(0, b.data(), b.size())});
  }
  char name[DISK_SUMS_NAME_SIZE];
  disk_sums_name(name, sizeof name, disk);
  const std::string path = dir + "\\" + name;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return path + ": cannot create it";
  const bool written = write_disk_sums(out, files.data(), files.size()) == 0;
  // Closed whether or not the writing succeeded, and checked too, as buffered data may fail to
  // reach the disk only now.
  const bool closed = std::fclose(out) == 0;
  return written && closed ? std::string() : path + ": cannot write it";
}

std::string damage_file(const std::string& dir, const DamageSpec& damage) {
  const std::string path = dir + "\\" + damage.name;
  const std::string where = "line " + std::to_string(damage.line) + ": " + path;
  long offset = damage.offset;
  if (offset == DamageSpec::CODE_STREAM_MIDDLE) {
    std::FILE* package = std::fopen(path.c_str(), "rb");
    if (package == nullptr) return where + ": cannot read it";
    PackageHeader header;
    char messages[EXTRACT_MESSAGES_SIZE];
    const int read = read_package_header(package, header, messages);
    std::fclose(package);
    if (read != 0) return where + ": no package (" + messages + ")";
    if (header.directory_offset <= PACKAGE_HEADER_SIZE) return where + ": the package has no code stream";
    // Halfway between the header's end and the directory: with 1000 bytes between them, the byte
    // 500 past the header. The check above makes sure that there is something between them.
    offset = static_cast<long>(PACKAGE_HEADER_SIZE + (header.directory_offset - PACKAGE_HEADER_SIZE) / 2);
  }
  // The disk's file keeps its time and attributes: only its bytes went bad.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return where + ": missing";
  // A read-only file would refuse to be opened for writing. From here on errors are collected in
  // problem instead of returned, so that the attributes are put back at the end.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  std::string problem;
  if (h == INVALID_HANDLE_VALUE) {
    problem = where + ": cannot open it (error " + std::to_string(GetLastError()) + ")";
  } else {
    FILETIME written = {};
    unsigned char byte = 0;
    DWORD done = 0;
    // Reading at or past the end succeeds with 0 bytes, so done == 1 is what proves that the
    // offset lies within the file.
    const bool at_byte = GetFileTime(h, nullptr, nullptr, &written) &&
                         SetFilePointer(h, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                         ReadFile(h, &byte, 1, &done, nullptr) && done == 1;
    if (!at_byte) {
      problem = where + ": has no byte " + std::to_string(offset);
    } else {
      // The complement differs from every value (0x41 becomes 0xbe); damaging the same byte twice
      // would restore it.
      byte = static_cast<unsigned char>(~byte);
      // The read moved the file pointer on by one, so it is set back first. The old time is set
      // after the write, which would otherwise leave a new one.
      if (SetFilePointer(h, offset, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
          !WriteFile(h, &byte, 1, &done, nullptr) || done != 1 || !SetFileTime(h, nullptr, nullptr, &written))
        problem = where + ": cannot change byte " + std::to_string(offset);
    }
    CloseHandle(h);
  }
  SetFileAttributesA(path.c_str(), attributes);
  return problem;
}

bool path_exists(const std::string& path, bool* is_dir) {
  const DWORD a = GetFileAttributesA(path.c_str());
  // *is_dir is left untouched here, so it means something only after a true result.
  if (a == INVALID_FILE_ATTRIBUTES) return false;
  *is_dir = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return true;
}
