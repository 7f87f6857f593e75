#include "disk_set.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <system_error>

#include "disk_checksums.h"
#include "driver/manifest.h"
#include "extractor/extract_messages.h"
#include "fslib/set_names.h"
#include "fslib/text.h"
#include "install_files/disk_sums.h"
#include "install_files/item_rules.h"
#include "packages/names.h"
#include "packages/package_reader.h"
#include "set_programs.h"
#include "packages/package_writer.h"
#include "packages/platform.h"
#include "state/setup_state.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* PACKAGES_STAGE = ".packages";
// In the output folder: every file of the set, one relative path a line. A later run replaces the
// folder only when it holds nothing else, so no file of the user's is ever removed.
constexpr const char* SET_STAMP = ".tpk-disks";
constexpr std::uint64_t MEMBER_SIZE_MAX = INT32_MAX;

struct Source {
  std::string path;
  std::uint64_t size;
  std::int64_t write_time;
  std::int64_t access_time;
};

std::string system_reason() { return std::strerror(errno); }

bool stat_source(const std::string& path, Source& source, std::string& error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    error = path + ": " + system_reason();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = path + ": not a regular file";
    return false;
  }
  source = {path, static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime),
            static_cast<std::int64_t>(st.st_atime)};
  return true;
}

std::string editor_in_package(const std::string& package) {
  return package + " " + PACKED_EDITOR_WARNING + ", so ship it as a file line of its own";
}

// A disk with nothing on it but, in a set with checksums, its list of no files yet.
DiskUsage empty_disk(int disk, bool checksums, const DiskFormat& format) {
  DiskUsage usage{0, VOLUME_LABEL_SLOTS, 0};
  if (checksums) {
    usage.sums_size = disk_sums_frame_size();
    usage.clusters = clusters_for(usage.sums_size, format);
    usage.root_slots += root_slots_for(disk_sums_file_name(disk));
  }
  return usage;
}

// The file, and its line in the disk's checksum list when there is one.
void add(DiskUsage& usage, const PlanFile& file, const DiskFormat& format) {
  usage.clusters += clusters_for(file.size, format);
  usage.root_slots += root_slots_for(file.name);
  if (usage.sums_size > 0) {
    usage.clusters -= clusters_for(usage.sums_size, format);
    usage.sums_size += disk_sums_line_size(file.name, file.size);
    usage.clusters += clusters_for(usage.sums_size, format);
  }
}

bool fits(const DiskUsage& usage, const PlanFile& file, const DiskFormat& format) {
  DiskUsage with = usage;
  add(with, file, format);
  return with.clusters <= format.clusters && with.root_slots <= format.root_entries;
}

std::string manifest_for(const std::vector<PlanFile>& items, const std::vector<std::vector<std::size_t>>& disks) {
  std::string text;
  for (std::size_t d = 0; d < disks.size(); ++d) {
    if (d > 0) text += std::string(DISK_SEPARATOR) + "\r\n" + marker_name(static_cast<int>(d + 1)) + "\r\n";
    for (std::size_t i : disks[d]) text += items[i].name + "\r\n";
  }
  return text;
}

// Disk 1's programs and its manifest of manifest_size bytes.
DiskUsage first_disk(const std::vector<PlanFile>& fixed, std::uint64_t manifest_size, bool checksums,
                     const DiskFormat& format) {
  DiskUsage usage = empty_disk(1, checksums, format);
  for (const PlanFile& f : fixed) add(usage, f, format);
  add(usage, {MANIFEST_NAME, manifest_size, 0}, format);
  return usage;
}

// One pass of the filling with room kept on disk 1 for a manifest of reserved clusters.
bool fill(const std::vector<PlanFile>& items, const std::vector<PlanFile>& fixed, const DiskFormat& format,
          bool checksums, std::uint64_t reserved, DiskPlan& plan, std::string& error, int& error_line) {
  plan.disks.assign(1, {});
  // The manifest's room as a file of that many whole clusters: its line in the checksum list is
  // then never shorter than the real one.
  plan.usage.assign(1, first_disk(fixed, reserved * format.cluster_size, checksums, format));
  if (plan.usage[0].clusters > format.clusters || plan.usage[0].root_slots > format.root_entries) {
    error = "install.exe, setupw32.exe and the manifest alone take more than a disk holds";
    error_line = 0;
    return false;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!fits(plan.usage.back(), items[i], format)) {
      const int disk = static_cast<int>(plan.disks.size()) + 1;
      const PlanFile marker{marker_name(disk), marker_text(disk).size(), 0};
      DiskUsage fresh = empty_disk(disk, checksums, format);
      add(fresh, marker, format);
      if (!fits(fresh, items[i], format)) {
        error = quote_name(items[i].name) + " (" + with_commas(items[i].size) + " bytes) does not fit any disk: beside its " +
                "marker a disk holds " + with_commas((format.clusters - fresh.clusters) * format.cluster_size) +
                " bytes in " + std::to_string(format.cluster_size) + "-byte clusters and " +
                std::to_string(format.root_entries - fresh.root_slots) + " root-directory entries; " +
                (items[i].line > 0 && !is_package_name(items[i].name.c_str()) ? "put it into a package, or use larger disks"
                                                                              : "split it, or use larger disks");
        error_line = items[i].line;
        return false;
      }
      plan.disks.emplace_back();
      plan.usage.push_back(fresh);
    }
    plan.disks.back().push_back(i);
    add(plan.usage.back(), items[i], format);
  }
  plan.manifest = manifest_for(items, plan.disks);
  plan.usage[0] = first_disk(fixed, plan.manifest.size(), checksums, format);
  for (std::size_t i : plan.disks[0]) add(plan.usage[0], items[i], format);
  return true;
}

// --- writing --------------------------------------------------------------------------------------

bool copy_with_time(const Source& from, const std::string& to, std::string& error) {
  std::FILE* in = std::fopen(from.path.c_str(), "rb");
  if (in == nullptr) {
    error = from.path + ": " + system_reason();
    return false;
  }
  std::FILE* out = std::fopen(to.c_str(), "wb");
  if (out == nullptr) {
    error = to + ": " + system_reason();
    std::fclose(in);
    return false;
  }
  std::unique_ptr<char[]> buffer(new char[1 << 16]);
  std::size_t got;
  bool written = true;
  while ((got = std::fread(buffer.get(), 1, 1 << 16, in)) > 0) {
    if (std::fwrite(buffer.get(), 1, got, out) != got) written = false;
  }
  const bool read_failed = std::ferror(in) != 0;
  std::fclose(in);
  if (std::fclose(out) != 0) written = false;
  if (read_failed) error = from.path + ": read error";
  else if (!written) error = to + ": write error (" + system_reason() + ")";
  else if (set_file_time(to.c_str(), from.write_time, from.access_time) != 0) error = to + ": its time cannot be set";
  else return true;
  return false;
}

bool write_text(const std::string& path, const std::string& text, std::int64_t time, std::string& error) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    error = path + ": " + system_reason();
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) {
    error = path + ": write error (" + system_reason() + ")";
    return false;
  }
  if (set_file_time(path.c_str(), time, time) != 0) {
    error = path + ": its time cannot be set";
    return false;
  }
  return true;
}

// "disk" and a number: the name of a disk's folder.
bool is_disk_name(const std::string& name) {
  return name.size() > 4 && name.compare(0, 4, "disk") == 0 &&
         name.find_first_not_of("0123456789", 4) == std::string::npos;
}

// The output folder made absolute, without a trailing separator. False for one that cannot be
// replaced: the root, or a folder holding anything an earlier run did not write.
bool check_output(const std::string& given, fs::path& output, std::string& error) {
  std::error_code ec;
  output = fs::absolute(fs::path(given), ec).lexically_normal();
  if (ec) {
    error = given + ": " + ec.message();
    return false;
  }
  if (!output.has_filename()) output = output.parent_path();
  if (output == output.root_path() || !output.has_filename() || output.filename() == "..") {
    error = given + ": give a folder of its own for the disks";
    return false;
  }
  const fs::file_status status = fs::symlink_status(output, ec);
  if (status.type() == fs::file_type::not_found) return true;
  if (status.type() == fs::file_type::symlink) {
    error = given + ": a symbolic link; tpk disks replaces its OUTDIR as a whole and never a link, so give the folder "
                    "it points to";
    return false;
  }
  if (!fs::is_directory(output, ec)) {
    error = given + ": not a folder";
    return false;
  }
  if (fs::is_empty(output, ec)) return true;
  std::set<std::string> written;
  {
    std::ifstream stamp(output / SET_STAMP);
    std::string line;
    while (std::getline(stamp, line)) written.insert(line);
  }
  for (fs::recursive_directory_iterator it(output, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().lexically_relative(output).generic_string();
    const bool ours = it->is_directory(ec) ? it.depth() == 0 && is_disk_name(name) && !it->is_symlink(ec)
                                           : name == SET_STAMP || written.count(name) != 0;
    if (!ours) {
      error = given + ": holds " + quote_name(name) + ", which tpk disks did not write; give a new or empty folder";
      return false;
    }
  }
  if (ec) {
    error = given + ": " + ec.message();
    return false;
  }
  return true;
}

// A name beside path that nothing has yet: base + suffix, or with a number after it.
fs::path unused_sibling(const fs::path& path, const char* suffix) {
  for (int n = 0;; ++n) {
    fs::path candidate = path;
    candidate += suffix;
    if (n > 0) candidate += std::to_string(n);
    std::error_code ec;
    if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found) return candidate;
  }
}

// The files of one disk in the order they go onto it.
struct DiskFile {
  std::string name;
  Source source;      // copied with its times, unless generated or staged
  bool generated;     // text is written as it is (the manifest, a marker)
  std::string text;
  std::string staged; // a package made for the set, moved in
};

class SetBuilder {
public:
  SetBuilder(const DiskSetRequest& request, DiskSetOutcome& outcome) : request_(request), outcome_(outcome) {}

  int run() {
    if (request_.images && request_.format.mformat_size == 0) {
      return fail("--images makes 1.44 MB or other standard floppies; a capacity above 1,457,664 bytes "
                  "must be one of 2880K or its 2,931,712 bytes");
    }
    std::vector<LayoutItem> items;
    // The files of the lines that were read are checked too, so that one run shows every fault.
    const bool layout_read = read_layout(request_.layout, items, outcome_.layout_errors);
    if (!layout_read && (outcome_.layout_errors.empty() || outcome_.layout_errors[0].line == 0)) return 1;
    if (!check_sources(items) || !layout_read) return 1;
    Source layout;
    std::string error;
    if (!stat_source(request_.layout, layout, error)) return fail(error);
    generated_time_ = layout.write_time; // the set's own texts: the same set from the same layout
    if (items.empty()) {
      layout_error(0, "the layout names no files");
      return 1;
    }
    if (!check_programs() || !check_output(request_.output, output_, outcome_.error)) return 1;
    // Only folders this run made are ever removed: a ".partial" of anyone else's stays.
    partial_ = unused_sibling(output_, ".partial");
    // An interrupted run leaves no half-built set.
    remove_on_interrupt(partial_.string());
    std::error_code ec;
    if (!fs::create_directory(partial_, ec) || !fs::create_directory(partial_ / PACKAGES_STAGE, ec)) {
      if (!ec) ec = std::make_error_code(std::errc::file_exists);
      remove_on_interrupt("");
      return fail(partial_.string() + ": " + ec.message());
    }
    const int result = build(items);
    fs::remove_all(partial_, ec);
    remove_on_interrupt("");
    return result;
  }

private:
  int fail(const std::string& error) {
    outcome_.error = error;
    return 1;
  }

  void layout_error(int line, const std::string& text) { outcome_.layout_errors.push_back({line, text}); }

  bool check_sources(std::vector<LayoutItem>& items) {
    DecoderTables tables;
    char messages[EXTRACT_MESSAGES_SIZE] = "";
    if (allocate_decoder_tables(tables, messages) != 0) {
      fail(messages);
      return false;
    }
    for (const LayoutItem& item : items) {
      std::string error;
      if (!item.is_package) {
        sources_.emplace_back();
        if (!stat_source(item.path, sources_.back(), error)) {
          layout_error(item.line, error);
          continue;
        }
        // A package made elsewhere goes onto the disk only when the installer can unpack it.
        PackageContents contents;
        if (is_package_name(item.name.c_str()) && read_package_file(item.path, tables, contents, messages) != 0) {
          layout_error(item.line, item.path + ": not a package the installer can unpack: " + messages);
        }
        continue;
      }
      sources_.push_back({});
      for (const LayoutMember& m : item.members) {
        Source s;
        if (!stat_source(m.path, s, error)) layout_error(m.line, error);
        else if (s.size > MEMBER_SIZE_MAX) layout_error(m.line, m.path + ": larger than a member can be (2 GiB)");
        if (equal_nocase(m.name.c_str(), EDITOR_PROGRAM)) outcome_.warnings.push_back({m.line, editor_in_package(item.name)});
      }
    }
    return outcome_.layout_errors.empty();
  }

  bool check_programs() {
    fs::path dir = request_.programs.empty() ? fs::path(request_.layout).parent_path() : fs::path(request_.programs);
    if (dir.empty()) dir = ".";
    for (const char* name : {LAUNCHER_PROGRAM, INSTALLER_PROGRAM}) {
      Source s;
      std::string error;
      if (!stat_source((dir / name).string(), s, error)) {
        fail(error + " (disk 1 needs install.exe and setupw32.exe; --programs names their folder)");
        return false;
      }
      programs_.push_back(s);
    }
    return true;
  }

  int build(const std::vector<LayoutItem>& items) {
    std::vector<PlanFile> plan_items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const LayoutItem& item = items[i];
      if (item.is_package) {
        CreateRequest create;
        create.package = (partial_ / PACKAGES_STAGE / item.name).string();
        create.width_limit = item.bits;
        create.checksums = request_.checksums;
        for (const LayoutMember& m : item.members) {
          create.files.push_back(m.path);
          create.names.push_back(m.name);
        }
        std::string error;
        CreateSizes sizes;
        if (create_package(create, error, &sizes) != 0) {
          layout_error(item.line, error);
          return 1;
        }
        const std::string grew = growth_warning(sizes);
        if (!grew.empty()) outcome_.warnings.push_back({item.line, quote_name(item.name) + ": " + grew});
        // Dated as the set's own texts are, not by the clock: the same set every run.
        if (set_file_time(create.package.c_str(), generated_time_, generated_time_) != 0)
          return fail(create.package + ": its time cannot be set");
        if (!stat_source(create.package, sources_[i], error)) return fail(error);
      }
      plan_items.push_back({item.name, sources_[i].size, item.line});
      outcome_.item_lines[folded(item.name)] = item.line;
    }
    const std::vector<PlanFile> fixed{{LAUNCHER_PROGRAM, programs_[0].size, 0}, {INSTALLER_PROGRAM, programs_[1].size, 0}};
    DiskPlan plan;
    std::string error;
    int line = 0;
    if (!plan_disks(plan_items, fixed, request_.format, request_.checksums, plan, error, line)) {
      if (line > 0) layout_error(line, error);
      else fail(error);
      return 1;
    }
    for (std::size_t d = 0; d < plan.disks.size(); ++d) {
      std::vector<DiskFile> files;
      const int disk = static_cast<int>(d + 1);
      if (disk == 1) {
        files.push_back({LAUNCHER_PROGRAM, programs_[0], false, "", ""});
        files.push_back({INSTALLER_PROGRAM, programs_[1], false, "", ""});
        files.push_back({MANIFEST_NAME, {}, true, plan.manifest, ""});
      } else {
        files.push_back({marker_name(disk), {}, true, marker_text(disk), ""});
      }
      for (std::size_t i : plan.disks[d]) {
        const bool made = items[i].is_package;
        files.push_back({items[i].name, sources_[i], false, "", made ? sources_[i].path : ""});
      }
      if (!write_disk(disk, files, plan.usage[d])) return 1;
    }
    std::error_code ec;
    fs::remove(partial_ / PACKAGES_STAGE, ec);
    if (!check_set(plan.disks.size())) return 1;
    if (!write_stamp()) return 1;
    return put_in_place();
  }

  bool write_disk(int disk, const std::vector<DiskFile>& files, const DiskUsage& usage) {
    const std::string name = "disk" + std::to_string(disk);
    const fs::path folder = partial_ / name;
    std::error_code ec;
    if (!fs::create_directory(folder, ec)) {
      fail(folder.string() + ": " + ec.message());
      return false;
    }
    DiskReport report{(fs::path(request_.output) / name).string(), {}, usage};
    std::vector<std::string> image_args{"mcopy", "-m", "-i", (partial_ / (name + ".img")).string()};
    for (const DiskFile& f : files) {
      const fs::path target = folder / f.name;
      std::string error;
      if (!f.staged.empty()) {
        fs::rename(f.staged, target, ec);
        if (ec) error = target.string() + ": " + ec.message();
      } else if (f.generated) {
        write_text(target.string(), f.text, generated_time_, error);
      } else {
        copy_with_time(f.source, target.string(), error);
      }
      if (!error.empty()) {
        fail(error);
        return false;
      }
      report.files.push_back(f.name);
      written_.push_back(name + "/" + f.name);
      image_args.push_back(target.string());
    }
    if (request_.checksums) {
      const std::string list = disk_sums_file_name(disk);
      if (!write_sums(folder, files, list)) return false;
      report.files.push_back(list);
      written_.push_back(name + "/" + list);
      image_args.push_back((folder / list).string());
    }
    if (request_.images) {
      if (!write_image(name, image_args)) return false;
      written_.push_back(name + ".img");
    }
    outcome_.disks.push_back(report);
    return true;
  }

  // The disk's checksum list of files, as they were written into folder: read back, so that the
  // list holds what is on the disk.
  bool write_sums(const fs::path& folder, const std::vector<DiskFile>& files, const std::string& list) {
    std::vector<DiskSumFile> sums;
    for (const DiskFile& f : files) {
      std::uint32_t crc = 0;
      std::uint64_t size = 0;
      if (!file_crc32((folder / f.name).string(), crc, size)) {
        fail((folder / f.name).string() + ": cannot be read back");
        return false;
      }
      sums.push_back({f.name.c_str(), static_cast<std::uint32_t>(size), crc});
    }
    const std::string path = (folder / list).string();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
      fail(path + ": " + system_reason());
      return false;
    }
    const bool written = write_disk_sums(out, sums.data(), sums.size()) == 0;
    if (std::fclose(out) != 0 || !written) {
      fail(path + ": write error (" + system_reason() + ")");
      return false;
    }
    if (set_file_time(path.c_str(), generated_time_, generated_time_) != 0) {
      fail(path + ": its time cannot be set");
      return false;
    }
    return true;
  }

  // The set as the installer will read it, by tpk verify's own checks: a set that verify would
  // refuse is not put in place. False when there is a problem (outcome_.check holds the findings).
  bool check_set(std::size_t disks) {
    VerifyRequest verify;
    verify.format = request_.format;
    for (std::size_t d = 1; d <= disks; ++d) {
      verify.disks.push_back((partial_ / ("disk" + std::to_string(d))).string());
      verify.shown.push_back((fs::path(request_.output) / ("disk" + std::to_string(d))).string());
    }
    if (verify_disk_set(verify, outcome_.check) != 0) {
      fail(counted(outcome_.check.problems(), "problem", "problems") + ": the set would not install; nothing was written");
      return false;
    }
    const std::size_t warnings = outcome_.warnings.size() + static_cast<std::size_t>(outcome_.check.warnings());
    if (request_.strict && warnings > 0) {
      fail(counted(warnings, "warning", "warnings") + " and --strict: nothing was written");
      return false;
    }
    return true;
  }

  // The volume serial from the disk's files, names and bytes, so that the same set gives the same
  // image on every run; mformat would draw one at random.
  static bool volume_serial(const std::vector<std::string>& files, std::string& serial, std::string& error) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    const auto mix = [&hash](unsigned char c) { hash = (hash ^ c) * 16777619u; };
    for (const std::string& file : files) {
      for (const char c : fs::path(file).filename().string()) mix(static_cast<unsigned char>(c));
      mix(0);
      std::ifstream in(file, std::ios::binary);
      char buffer[65536];
      while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) mix(static_cast<unsigned char>(buffer[i]));
      }
      if (in.bad()) {
        error = file + ": cannot be read";
        return false;
      }
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
    serial = text;
    return true;
  }

  bool write_image(const std::string& name, std::vector<std::string>& copy) {
    const std::string image = copy[3];
    std::string label = name;
    for (char& c : label) c = upper_ascii(c);
    std::string serial, error;
    if (!volume_serial(std::vector<std::string>(copy.begin() + 4, copy.end()), serial, error)) {
      fail(error);
      return false;
    }
    const std::vector<std::string> format{"mformat", "-C", "-f", std::to_string(request_.format.mformat_size), "-v",
                                          label, "-N", serial, "-i", image, "::"};
    // mtools dates the volume label and what it writes by this clock, when it is set.
    set_environment_default("SOURCE_DATE_EPOCH", std::to_string(static_cast<long long>(generated_time_)));
    copy.push_back("::");
    const std::vector<std::string>* steps[] = {&format, &copy};
    for (const std::vector<std::string>* args : steps) {
      const int code = run_program(*args);
      if (code == 0) continue;
      if (code == -1) fail((*args)[0] + " cannot be run; --images needs mtools");
      else fail(image + ": " + (*args)[0] + " ended with exit code " + std::to_string(code));
      return false;
    }
    return true;
  }

  bool write_stamp() {
    std::string text;
    for (const std::string& w : written_) text += w + "\n";
    std::string error;
    if (write_text((partial_ / SET_STAMP).string(), text, generated_time_, error)) return true;
    fail(error);
    return false;
  }

  // The new set replaces the old one in two renames; the old one goes only after the new one is in.
  int put_in_place() {
    std::error_code ec;
    const fs::path replaced = unused_sibling(output_, ".replaced");
    const bool had_output = fs::exists(output_, ec);
    if (had_output) {
      fs::rename(output_, replaced, ec);
      if (ec) return fail(request_.output + ": cannot be replaced (" + ec.message() + ")");
    }
    fs::rename(partial_, output_, ec);
    if (ec) {
      const std::string reason = ec.message();
      if (had_output) fs::rename(replaced, output_, ec);
      return fail(request_.output + ": cannot be written (" + reason + ")");
    }
    fs::remove_all(replaced, ec);
    return 0;
  }

  const DiskSetRequest& request_;
  DiskSetOutcome& outcome_;
  std::vector<Source> sources_; // for every item: the plain file, or the package once made
  std::vector<Source> programs_;
  std::int64_t generated_time_ = 0;
  fs::path output_;
  std::vector<std::string> written_; // relative paths of the set's files, for SET_STAMP
  fs::path partial_;
};

} // namespace

std::string marker_name(int disk) { return "disk" + std::to_string(disk); }

std::string marker_text(int disk) { return "Tarnwell disk " + std::to_string(disk) + "\r\n"; }

bool plan_disks(const std::vector<PlanFile>& items, const std::vector<PlanFile>& fixed, const DiskFormat& format,
                bool checksums, DiskPlan& plan, std::string& error, int& error_line) {
  // The manifest's size depends on how many disks there are, and that on the room the manifest
  // leaves on disk 1: reserve more until it fits what it reserved. The reserve only grows.
  std::uint64_t reserved = 1;
  for (;;) {
    if (!fill(items, fixed, format, checksums, reserved, plan, error, error_line)) return false;
    const std::uint64_t needed = clusters_for(plan.manifest.size(), format);
    if (needed <= reserved) break;
    reserved = needed;
  }
  std::size_t lines = items.size() + 2 * (plan.disks.size() - 1);
  if (lines > static_cast<std::size_t>(MANIFEST_MAX_LINES)) {
    error = "the manifest would have " + std::to_string(lines) + " lines; the installer reads at most " +
            std::to_string(MANIFEST_MAX_LINES) + ": put the small files into a package";
    error_line = 0;
    return false;
  }
  return true;
}

int make_disk_set(const DiskSetRequest& request, DiskSetOutcome& outcome) {
  SetBuilder builder(request, outcome);
  const int result = builder.run();
  const auto by_line = [](const LayoutError& a, const LayoutError& b) { return a.line < b.line; };
  std::stable_sort(outcome.layout_errors.begin(), outcome.layout_errors.end(), by_line);
  std::stable_sort(outcome.warnings.begin(), outcome.warnings.end(), by_line);
  return result;
}
