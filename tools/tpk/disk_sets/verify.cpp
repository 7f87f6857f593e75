// The entry points of the check; its parts, by what they check, are in verify_disks.cpp,
// verify_sums.cpp, verify_manifest.cpp and verify_packages.cpp (verify_run.h).
#include "verify.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "extractor/extract_messages.h"
#include "fslib/text.h"
#include "verify_run.h"

namespace fs = std::filesystem;

namespace {

bool ends_with_nocase(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() >= n && equal_nocase(text.c_str() + text.size() - n, tail);
}

} // namespace

int VerifyOutcome::problems() const {
  int n = 0;
  for (const Finding& f : findings) n += f.problem ? 1 : 0;
  return n;
}

int VerifyOutcome::warnings() const { return static_cast<int>(findings.size()) - problems(); }

bool set_folder_disks(const std::string& folder, std::vector<std::string>& disks, std::string& error) {
  std::map<unsigned long, std::string> folders, images;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string stem = name;
    const bool image = ends_with_nocase(name, ".img");
    if (image) stem.resize(stem.size() - 4);
    if (stem.size() <= 4 || folded(stem.substr(0, 4)) != "disk" ||
        stem.find_first_not_of("0123456789", 4) != std::string::npos || stem.size() > 12 || stem[4] == '0') {
      continue;
    }
    const unsigned long number = std::stoul(stem.substr(4));
    if (image ? it->is_regular_file(ec) : it->is_directory(ec)) (image ? images : folders)[number] = it->path().string();
  }
  const std::map<unsigned long, std::string>& found = folders.empty() ? images : folders;
  if (found.empty() || found.begin()->first != 1) return false;
  unsigned long expected = 1;
  for (const auto& d : found) {
    if (d.first != expected) {
      error = folder + ": holds disk" + std::to_string(expected - 1) + " and disk" + std::to_string(d.first) +
              ", but no disk" + std::to_string(expected);
      return false;
    }
    disks.push_back(d.second);
    ++expected;
  }
  return true;
}

bool disks_of_arguments(const std::vector<std::string>& arguments, std::vector<std::string>& disks, std::string& error) {
  disks = arguments;
  error.clear();
  if (arguments.size() != 1) return true;
  std::vector<std::string> found;
  if (set_folder_disks(arguments[0], found, error)) disks = found;
  return error.empty();
}

DiskSource disk_source(const std::string& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec) && ends_with_nocase(path, ".img")) return DiskSource::image;
  if (fs::is_directory(path, ec)) return DiskSource::folder;
  return DiskSource::neither;
}

int verify_disk_set(const VerifyRequest& request, VerifyOutcome& outcome) {
  // One check is one installer run: the time warning holds from its first package on.
  reset_dates_disabled();
  VerifyRun run(request, outcome);
  char messages[EXTRACT_MESSAGES_SIZE] = "";
  if (allocate_decoder_tables(run.tables, messages) != 0) {
    run.problem("tpk", messages);
    return 1;
  }
  run.disks.resize(request.disks.size());
  run.scratch.resize(request.disks.size());
  for (std::size_t i = 0; i < run.disks.size(); ++i) {
    const FindingScope scope(run, static_cast<int>(i) + 1, "");
    load_disk(run, i);
  }
  note_lists(run);
  if (run.disks[0].readable) check_manifest(run);
  for (std::size_t i = 0; i < run.disks.size(); ++i) {
    if (!run.disks[i].readable) continue;
    const FindingScope scope(run, static_cast<int>(i) + 1, "");
    check_capacity(run, run.disks[i]);
    check_sums(run, i);
    if (static_cast<int>(i) >= outcome.disks_reached) {
      run.warning(run.disks[i].given, "given as disk " + std::to_string(i + 1) + ", but the manifest never asks for it");
    } else {
      report_unlisted(run, static_cast<int>(i));
    }
  }
  for (std::size_t i = 0; i < run.disks.size(); ++i) {
    outcome.folders.push_back(run.disks[i].readable ? run.disks[i].folder : fs::path());
    if (run.scratch[i]) outcome.images.push_back(run.scratch[i]);
  }
  return outcome.problems() > 0 ? 1 : 0;
}
