#include "unpack.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>

#include "dialogs/dialog_texts.h"
#include "driver/manifest.h"
#include "driver/options.h"
#include "extractor/archive_reader.h"
#include "extractor/extract_package.h"
#include "fslib/text.h"
#include "install_files/install_item.h"
#include "install_files/item_rules.h"
#include "packages/names.h"
#include "packages/platform.h"
#include "state/setup_state.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* MSG_QUOTE_IN_DIRECTORY = "a directory holds no double quote: %s";
constexpr const char* MSG_KIT_FILE_MISSING = "Installation failed.\n\nFile '%s' not found";
constexpr const char* MSG_TARGET_NOT_EMPTY =
    "holds files already: unpack lays out a fresh installation (an earlier one is what the installer upgrades); "
    "give a new or empty folder";
constexpr const char* MSG_TARGET_IS_FILE = "is a file where the installation has a directory";
constexpr const char* MSG_TARGET_IS_LINK = "is a symbolic link: the installation's directories are made, not followed";

// The installer's four directories and the macro-source box as a run found them, put back when the
// unpacking ends: one process may unpack several times.
class KeptDirectories {
public:
  KeptDirectories() : saved_(setup) {}
  ~KeptDirectories() {
    copy_bounded(setup.config_dir, saved_.config_dir, SETUP_PATH_SIZE);
    copy_bounded(setup.install_dir, saved_.install_dir, SETUP_PATH_SIZE);
    copy_bounded(setup.macro_dir, saved_.macro_dir, SETUP_PATH_SIZE);
    copy_bounded(setup.bitmap_dir, saved_.bitmap_dir, SETUP_PATH_SIZE);
    setup.install_macro_source = saved_.install_macro_source;
  }

private:
  struct Saved {
    explicit Saved(const SetupState& s) : install_macro_source(s.install_macro_source) {
      copy_bounded(config_dir, s.config_dir, SETUP_PATH_SIZE);
      copy_bounded(install_dir, s.install_dir, SETUP_PATH_SIZE);
      copy_bounded(macro_dir, s.macro_dir, SETUP_PATH_SIZE);
      copy_bounded(bitmap_dir, s.bitmap_dir, SETUP_PATH_SIZE);
    }
    char config_dir[SETUP_PATH_SIZE], install_dir[SETUP_PATH_SIZE], macro_dir[SETUP_PATH_SIZE],
        bitmap_dir[SETUP_PATH_SIZE];
    std::int32_t install_macro_source;
  } saved_;
};

// The request's choices through the installer's own option reader, then into the record as an
// unattended run takes them. False with the reason in error.
bool take_options(const UnpackRequest& request, std::string& error) {
  const std::pair<const char*, const std::string*> given[] = {
      {"config", &request.config_dir}, {"programs", &request.install_dir}, {"macros", &request.macro_dir},
      {"bitmaps", &request.bitmap_dir}, {"macrosource", &request.macro_source}};
  std::string text;
  for (const auto& g : given) {
    if (g.second->empty()) continue;
    // The reader drops quotes; one inside a value would change the path it reads.
    if (g.second->find('"') != std::string::npos) {
      char line[OPTION_TEXT_SIZE + 64];
      format_text(line, sizeof line, MSG_QUOTE_IN_DIRECTORY, g.second->c_str());
      error = line;
      return false;
    }
    text += std::string(" /") + g.first + "=\"" + *g.second + "\"";
  }
  static SetupOptions options;
  options = SetupOptions{};
  std::unique_ptr<char[]> usage(new char[USAGE_TEXT_SIZE]);
  if (parse_setup_options(text.c_str(), &options, usage.get()) != 0) {
    error = usage.get();
    error.erase(error.find("\n\n") == std::string::npos ? error.size() : error.find("\n\n"));
    return false;
  }
  const std::pair<char*, const char*> fields[] = {{setup.config_dir, options.config_dir},
                                                  {setup.install_dir, options.install_dir},
                                                  {setup.macro_dir, options.macro_dir},
                                                  {setup.bitmap_dir, options.bitmap_dir}};
  for (const auto& f : fields) {
    if (f.second[0] != '\0') copy_bounded(f.first, f.second, SETUP_PATH_SIZE);
    if (!fits_with_backslash(f.first, DIRECTORY_MAX_LENGTH)) {
      char line[SETUP_PATH_SIZE + 128];
      format_text(line, sizeof line, MSG_DIRECTORY_TOO_LONG, f.first, static_cast<int>(DIRECTORY_MAX_LENGTH));
      error = line;
      return false;
    }
    // As the installer has them from its directories dialog on.
    end_with_backslash(f.first, SETUP_PATH_SIZE);
  }
  setup.install_macro_source = options.macro_source != OPTION_NO ? 1 : 0;
  return true;
}

// The name a folder holds for name, compared in any case as the installer's system does; name
// itself when it holds none.
std::string name_in(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string found = it->path().filename().string();
    if (folded(found) == folded(name)) return found;
  }
  return name;
}

// What the walk reports to the caller while it runs, and the extractor's status on its way there.
struct Progress {
  const UnpackRequest* request = nullptr;
  UnpackOutcome* outcome = nullptr;
  std::string from;    // the item being unpacked, for the caller
  std::string member;  // the member begun last, until it is whole
};
Progress progress;

std::string host_form(std::string path) {
#ifndef _WIN32
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

// A file put in place; one the developer kit moves was counted where it was written.
void report_file(const std::string& path, const std::string& from, bool moved = false) {
  if (!moved) ++progress.outcome->files;
  if (progress.request->file_done) progress.request->file_done(path, from);
}

std::intptr_t member_status(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  const char* const begun = "decompressing <";
  const std::size_t n = std::strlen(begun);
  const std::size_t length = std::strlen(text);
  if (std::strncmp(text, begun, n) == 0 && text[length - 1] == '>') {
    progress.member = host_form(std::string(text + n, length - n - 1));
  } else {
    progress.outcome->warnings.push_back(text);
  }
  return 0;
}

class MemberDone final : public MemberWatch {
public:
  void decoded(std::uint64_t) override {}
  void member_finished() override {
    report_file(progress.member, progress.from);
    progress.member.clear();
  }
};

// The installer's walk with the installing done here: every item routed by the installer's rules
// into its directory below the destination, a package by the installer's member writer, a plain
// file copied with its time, then the developer kit moved as the installer moves it.
class UnpackingWalk final : public ManifestWalk {
public:
  UnpackingWalk(const UnpackRequest& request, UnpackOutcome& outcome) : request_(request), outcome_(outcome) {}

  // The check has found every marker where it belongs.
  void disk_prompt(int, std::int32_t, const char*) override {}

  void item(int disk, std::int32_t, const char* item) override {
    if (!outcome_.error.empty()) return;
    const ItemRoute route = route_item(item, setup.install_macro_source);
    const char* dir = item_directory(route.target);
    if (dir == nullptr) return;
    const fs::path folder = outcome_.check.folders[static_cast<std::size_t>(disk - 1)];
    const fs::path source = folder / name_in(folder, item);
    const std::string target = directory_below(request_.destination, dir);
    const std::string from = std::string(item) + " on disk " + std::to_string(disk);
    if (is_package_name(item)) unpack_package(item, source, target, from);
    else copy_plain(source, fs::path(target) / item, from);
    if (outcome_.error.empty() && route.kit_selector != 0) place_kit(route.kit_selector);
  }

private:
  void unpack_package(const char* item, const fs::path& source, const std::string& target, const std::string& from) {
    progress.from = from;
    MemberDone done;
    MemberChoice choice;
    choice.destination = target.c_str();
    choice.status = member_status;
    choice.watch = &done;
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    MemberReport report;
    if (extract_package_file(source.string().c_str(), choice, messages, report) == 0) return;
    char text[ITEM_PATH_SIZE + EXTRACT_MESSAGES_SIZE + 64];
    format_text(text, sizeof text, MSG_FAILED_DECOMPRESSING, item, messages);
    outcome_.error = text;
  }

  // The bytes, then the source's last-written time, as the installer copies: to the 100 ns a
  // Windows file time holds.
  void copy_plain(const fs::path& source, const fs::path& target, const std::string& from) {
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    const fs::file_time_type written = fs::last_write_time(source, ec);
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    const auto since = written.time_since_epoch();
    auto ticks = std::chrono::duration_cast<Ticks>(since);
    if (ticks > since) ticks -= Ticks(1); // towards the past, as a time before 1970 is cut too
    if (!ec) fs::last_write_time(target, fs::file_time_type(std::chrono::duration_cast<fs::file_time_type::duration>(ticks)), ec);
    if (ec) {
      outcome_.error = target.string() + ": " + ec.message();
      return;
    }
    report_file(target.string(), from);
  }

  void place_kit(char selector) {
    const KitStep* steps = nullptr;
    const std::size_t count = developer_kit_steps(selector, setup.install_macro_source, &steps);
    for (std::size_t i = 0; i < count && outcome_.error.empty(); ++i) {
      const KitStep& s = steps[i];
      const fs::path from_dir = directory_below(request_.destination, item_directory(s.from));
      const fs::path file = from_dir / name_in(from_dir, s.file);
      std::error_code ec;
      if (s.action == KitAction::remove) {
        if (fs::remove(file, ec)) --outcome_.files;
        continue;
      }
      if (!fs::is_regular_file(file, ec)) {
        char text[ITEM_PATH_SIZE + 64];
        format_text(text, sizeof text, MSG_KIT_FILE_MISSING, s.file);
        outcome_.error = text;
        return;
      }
      char sub[ITEM_PATH_SIZE];
      join_path(sub, sizeof sub, setup.config_dir, s.subdir);
      const fs::path to_dir = directory_below(request_.destination, sub);
      fs::create_directories(to_dir, ec);
      // A move keeps the bytes and the time, as the installer's copy and delete do.
      if (!ec) fs::rename(file, to_dir / s.file, ec);
      if (ec) {
        outcome_.error = (to_dir / s.file).string() + ": " + ec.message();
        return;
      }
      report_file((to_dir / s.file).string(), "the developer kit, moved from " + file.string(), true);
    }
  }

  const UnpackRequest& request_;
  UnpackOutcome& outcome_;
};

} // namespace

std::string directory_below(const std::string& destination, const char* directory) {
  std::string rest = directory;
  if (rest.size() >= 2 && rest[1] == ':') rest.erase(0, 2);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  fs::path path = destination.empty() ? fs::path(".") : fs::path(destination);
  for (const std::string& p : parts) path /= p;
  return path.string();
}

std::string destination_problem(const std::string& destination, const std::vector<std::string>& directories) {
  const fs::path base = destination.empty() ? fs::path(".") : fs::path(destination);
  for (const std::string& d : directories) {
    // Each folder on the way from the destination down to the directory.
    const fs::path relative = fs::path(d).lexically_relative(base);
    fs::path at = base;
    for (const fs::path& part : relative) {
      at /= part;
      std::error_code ec;
      const fs::file_status status = fs::symlink_status(at, ec);
      if (ec || !fs::exists(status)) break;
      if (fs::is_symlink(status)) return at.string() + ": " + MSG_TARGET_IS_LINK;
      if (!fs::is_directory(status)) return at.string() + ": " + MSG_TARGET_IS_FILE;
    }
    std::error_code ec;
    if (fs::is_directory(d, ec) && !fs::is_empty(d, ec)) return d + ": " + MSG_TARGET_NOT_EMPTY;
  }
  return std::string();
}

int unpack_disk_set(const UnpackRequest& request, UnpackOutcome& outcome) {
  KeptDirectories kept;
  if (!take_options(request, outcome.error)) return 2;
  const std::vector<std::string> directories = {
      directory_below(request.destination, setup.config_dir), directory_below(request.destination, setup.install_dir),
      directory_below(request.destination, setup.macro_dir), directory_below(request.destination, setup.bitmap_dir)};
  outcome.error = destination_problem(request.destination, directories);
  if (!outcome.error.empty()) return 1;

  // What the installer refuses, with its reasons: the check reads the set as the installer will,
  // with these directories, and the unpacking reads what the check read.
  VerifyRequest check;
  check.disks = request.disks;
  check.format = default_disk_format();
  if (verify_disk_set(check, outcome.check) != 0) return 1;

  // One run: the time warning holds from its first package on, as in the installer.
  reset_dates_disabled();
  // The installer makes all four directories before it installs anything, the empty ones too.
  for (const std::string& d : directories) {
    std::error_code ec;
    fs::create_directories(d, ec);
    if (ec) {
      outcome.error = d + ": " + ec.message();
      return 1;
    }
  }
  guard_member_links(request.destination);

  const fs::path manifest = outcome.check.folders[0] / name_in(outcome.check.folders[0], MANIFEST_NAME);
  std::string bytes;
  std::FILE* file = open_installer_text(manifest.string().c_str(), bytes);
  if (file == nullptr) {
    outcome.error = manifest.string() + ": " + std::strerror(errno);
    return 1;
  }
  std::unique_ptr<char[][MANIFEST_LINE_SIZE]> table(new char[MANIFEST_MAX_LINES][MANIFEST_LINE_SIZE]);
  std::int32_t count = 0;
  read_manifest_lines(file, table.get(), MANIFEST_MAX_LINES, &count);
  std::fclose(file);

  progress = Progress{&request, &outcome, "", ""};
  UnpackingWalk walk(request, outcome);
  walk_manifest(table.get(), count, walk);
  return outcome.error.empty() ? 0 : 1;
}
