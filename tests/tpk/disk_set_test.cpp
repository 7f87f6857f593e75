// Disk sets: the floppy rules against what mtools writes, the filling of the disks, and a set that
// tpk disks wrote read back by the installer's own manifest code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "disk_sets/disk_set.h"
#include "driver/manifest.h"
#include "install_files/item_rules.h"
#include "disk_sets/floppy.h"
#include "fslib/crc32.h"
#include "install_files/disk_sums.h"
#include "packages/names.h"
#include "program_fixtures.h"
#include "test_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(Floppy, RootSlotsAreWhatMtoolsWrites) {
  // Measured: mcopy of each name into an empty 1.44 MB image, its used root slots counted.
  struct Case { const char* name; std::uint32_t slots; };
  const Case cases[] = {
      {"disk1", 1}, {"exe.tpk", 1}, {"README.TXT", 1}, {"readme.TXT", 1}, {"setupw32.exe", 1}, {"abcdefgh.tpk", 1},
      {"12345678.123", 1}, {"makefile", 1}, {"a-b.txt", 1}, {"a~b.txt", 1}, {"a{b}", 1}, {"a$b", 1},
      {"Readme.txt", 2}, {"Makefile", 2}, {"A.TXt", 2}, {"long-name.txt", 2}, {"abcdefghi.txt", 2},
      {"12345678.1234", 2}, {"a b.txt", 2}, {"a.b.c", 2}, {"x+y.txt", 2}, {"a'b", 2}, {"a,b", 2}, {"a[b]", 2},
      {".hidden", 2}, {"abcdefghijklm", 2}, {"abcdefghijklmn", 3}, {"abcdefghijklmnopqrstuvwxyz", 3},
      {"abcdefghijklmnopqrstuvwxyz1", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(root_slots_for(c.name), c.slots) << c.name;
}

// The names a set may give its files: the installer's refusals (a device's name, its copy of the
// user's changes) among the rules of Windows, and the names that only look like them.
TEST(PlainNames, RefuseWhatTheInstallerNeverWritesAndWindowsDoesNotCreate) {
  constexpr const char* PLAIN = nullptr;
  constexpr const char* DEVICE = "names a device, not a file";
  constexpr const char* COPY = "is the name of the installation's own copy of the user's tusrmods.e";
  struct Case { const char* name; const char* problem; };
  const Case cases[] = {
      {"readme.txt", PLAIN},
      {"aux", DEVICE},
      {"Com1.bmp", DEVICE},
      {"lpt9", DEVICE},
      {"nul.tar.gz", DEVICE},
      {"CONIN$", DEVICE},
      {"conout$.log", DEVICE},
      {"tusrmods.$$$", COPY},
      {"TUSRMODS.$$$", COPY},
      {"com10", PLAIN},
      {"com0", PLAIN},
      {"console.txt", PLAIN},
      {"conin", PLAIN},
      {"xaux.txt", PLAIN},
      {"tusrmods.e", PLAIN},
      {"tusrmods.$$", PLAIN},
      {"-t.tpk", PLAIN},
      {"a?b", "holds a character Windows refuses in a file name"},
      {"a\tb", "holds a character Windows refuses in a file name"},
      {"readme.", "ends in a dot or a blank, which Windows drops"},
      {"sub\\aux", "has a directory part or a drive"},
      {"c:readme.txt", "has a directory part or a drive"},
      {"", "is an empty name"},
      {"..", "names no file (\".\" and \"..\" are a directory's own)"},
      {" readme.txt", "begins with a blank, which the installer trims from a manifest line"},
      // The layout's text is the host's; Windows would read these bytes in its own code page.
      {"\xc3\xa4.txt", "holds a byte outside printable ASCII, which Windows reads in its own code page"},
      {"a\x7f", "holds a byte outside printable ASCII, which Windows reads in its own code page"},
  };
  for (const Case& c : cases) {
    const char* problem = plain_name_problem(c.name);
    if (c.problem == PLAIN) {
      EXPECT_EQ(problem, nullptr) << c.name << ": " << (problem != nullptr ? problem : "");
    } else {
      EXPECT_STREQ(problem, c.problem) << c.name;
    }
  }
}

TEST(Floppy, CapacityNamesAFloppyOrADataAreaOf512ByteClusters) {
  struct Case { const char* text; bool ok; std::uint32_t clusters, cluster_size, root, mformat; };
  const Case cases[] = {
      {"1440K", true, 2847, 512, 224, 1440}, {"1457664", true, 2847, 512, 224, 1440},
      {"1474560", true, 2847, 512, 224, 1440}, {"720k", true, 713, 1024, 112, 720},
      {"730112", true, 713, 1024, 112, 720}, {"360K", true, 354, 1024, 112, 360},
      {"1200K", true, 2371, 512, 224, 1200}, {"2880K", true, 2863, 1024, 240, 2880},
      {"64K", true, 128, 512, 224, 1440}, {"1000B", true, 1, 512, 224, 1440},
      {"2000000", true, 3906, 512, 224, 0}, {"1M", true, 2048, 512, 224, 1440},
      // As people write them: the floppies' names, units in any case, with B or iB.
      {"1.44M", true, 2847, 512, 224, 1440}, {"1.44mb", true, 2847, 512, 224, 1440},
      {"1440KiB", true, 2847, 512, 224, 1440}, {"1440kb", true, 2847, 512, 224, 1440},
      {"720KB", true, 713, 1024, 112, 720}, {"1.2M", true, 2371, 512, 224, 1200},
      {"1.2MB", true, 2371, 512, 224, 1200}, {"2.88M", true, 2863, 1024, 240, 2880},
      {"1474560B", true, 2847, 512, 224, 1440}, {"0.5M", true, 1024, 512, 224, 1440},
      {"1.5MiB", true, 3072, 512, 224, 0},
      {"2M", false, 0, 0, 0, 0}, {"511B", false, 0, 0, 0, 0}, {"0B", false, 0, 0, 0, 0}, {"", false, 0, 0, 0, 0},
      {"K", false, 0, 0, 0, 0}, {"1.44MiB", false, 0, 0, 0, 0}, {"12Q", false, 0, 0, 0, 0}, {"-5", false, 0, 0, 0, 0},
      {"99999999999999999999", false, 0, 0, 0, 0}, {"1.", false, 0, 0, 0, 0}, {".5M", false, 0, 0, 0, 0},
      {"1.5", false, 0, 0, 0, 0}, {"720 K", false, 0, 0, 0, 0}, {"720KK", false, 0, 0, 0, 0},
      // Plain numbers under 160 KiB have lost their unit.
      {"720", false, 0, 0, 0, 0}, {"1440", false, 0, 0, 0, 0}, {"1000", false, 0, 0, 0, 0},
      {"163839", false, 0, 0, 0, 0}, {"163840", true, 320, 512, 224, 1440},
  };
  for (const Case& c : cases) {
    DiskFormat f{};
    std::string error;
    ASSERT_EQ(parse_capacity(c.text, f, error), c.ok) << c.text << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(f.clusters, c.clusters) << c.text;
    EXPECT_EQ(f.cluster_size, c.cluster_size) << c.text;
    EXPECT_EQ(f.root_entries, c.root) << c.text;
    EXPECT_EQ(f.mformat_size, c.mformat) << c.text;
  }
  DiskFormat f{};
  std::string error;
  ASSERT_FALSE(parse_capacity("720", f, error));
  EXPECT_NE(error.find("720 bytes is surely a mistake; did you mean 720K?"), std::string::npos) << error;
}

// --- filling -------------------------------------------------------------------------------------

DiskFormat format_of(std::uint32_t clusters, std::uint32_t root) { return {clusters, 512, root, 1440}; }

// A disk's files counted by the floppy rules; with checksums the disk's list "tpksums.N" too: its
// first line "tpksums 1" and its end line "end" with 8 hex digits, each with CR LF (25 bytes), and
// for every file "<8 hex digits> <size> <name>" with CR LF.
struct Recount {
  DiskFormat format;
  bool checksums;
  std::uint64_t file_clusters = 0;
  std::uint32_t slots = VOLUME_LABEL_SLOTS;
  std::uint64_t list = 25;
  void add(const std::string& name, std::uint64_t size) {
    file_clusters += clusters_for(size, format);
    slots += root_slots_for(name);
    list += 8 + 1 + std::to_string(size).size() + 1 + name.size() + 2;
  }
  std::uint64_t clusters() const { return file_clusters + (checksums ? clusters_for(list, format) : 0); }
  std::uint32_t root_slots(int disk) const { return slots + (checksums ? root_slots_for("tpksums." + std::to_string(disk)) : 0); }
  bool holds(const std::string& name, std::uint64_t size, int disk) const {
    Recount with = *this;
    with.add(name, size);
    return with.clusters() <= format.clusters && with.root_slots(disk) <= format.root_entries;
  }
};

// Recounts a plan by the floppy rules: every disk within the format, the items in order, and no
// disk begun while the item would still have fitted on the one before.
void expect_sound(const std::vector<PlanFile>& items, const std::vector<PlanFile>& fixed, const DiskFormat& format,
                  bool checksums, const DiskPlan& plan, const char* what) {
  std::size_t next = 0;
  Recount previous{format, checksums};
  for (std::size_t d = 0; d < plan.disks.size(); ++d) {
    const int disk = static_cast<int>(d + 1);
    Recount u{format, checksums};
    if (d == 0) {
      for (const PlanFile& f : fixed) u.add(f.name, f.size);
      u.add("disk1", plan.manifest.size());
    } else {
      u.add(marker_name(disk), marker_text(disk).size());
      ASSERT_FALSE(plan.disks[d].empty()) << what << ": disk " << disk << " holds only its marker";
      const PlanFile& first = items[plan.disks[d].front()];
      EXPECT_FALSE(previous.holds(first.name, first.size, disk - 1))
          << what << ": " << first.name << " would have fitted on disk " << d;
    }
    for (std::size_t i : plan.disks[d]) {
      EXPECT_EQ(i, next++) << what << ": items out of order";
      u.add(items[i].name, items[i].size);
    }
    EXPECT_LE(u.clusters(), format.clusters) << what << ": disk " << disk;
    EXPECT_LE(u.root_slots(disk), format.root_entries) << what << ": disk " << disk;
    EXPECT_EQ(u.clusters(), plan.usage[d].clusters) << what << ": disk " << disk;
    EXPECT_EQ(u.root_slots(disk), plan.usage[d].root_slots) << what << ": disk " << disk;
    EXPECT_EQ(checksums ? u.list : 0, plan.usage[d].sums_size) << what << ": disk " << disk;
    previous = u;
  }
  EXPECT_EQ(next, items.size()) << what << ": items left out";
}

TEST(DiskPlan, FillsEachDiskAsFarAsItHoldsTheItems) {
  const std::vector<PlanFile> fixed{{"install.exe", 100, 0}, {"setupw32.exe", 1000, 0}};
  struct Case {
    const char* what;
    std::vector<PlanFile> items;
    DiskFormat format;
    bool checksums;
    std::vector<std::size_t> disk_sizes; // items a disk
  };
  std::vector<PlanFile> many_names;
  for (int i = 0; i < 80; ++i) many_names.push_back({"long-file-name-" + std::to_string(i) + ".txt", 0, 1});
  std::vector<PlanFile> short_names;
  for (int i = 0; i < 230; ++i) short_names.push_back({"f" + std::to_string(i) + ".dat", 0, 1});
  std::vector<PlanFile> small;
  for (int i = 0; i < 30; ++i) small.push_back({"f" + std::to_string(i) + ".dat", 700, 1});
  // Empty files, each a line of 22 bytes in the checksum list.
  std::vector<PlanFile> listed;
  for (int i = 0; i < 40; ++i) listed.push_back({"e" + std::to_string(1000 + i) + ".dat", 0, 1});
  const bool LISTS = true, NO_LISTS = false;
  const Case cases[] = {
      // 16 clusters: programs 3, manifest 1, so 12 for items on disk 1, 15 beside a marker.
      {"exactly full", {{"a.bin", 12 * 512, 1}, {"b.bin", 1, 2}}, format_of(16, 224), NO_LISTS, {1, 1}},
      {"one byte more", {{"a.bin", 12 * 512 + 1, 1}}, format_of(16, 224), NO_LISTS, {0, 1}},
      {"empty files take no cluster", {{"a.bin", 12 * 512, 1}, {"e1", 0, 2}, {"e2", 0, 3}}, format_of(16, 224), NO_LISTS, {3}},
      // 80 names of 3 slots: 73 beside label, programs and manifest (4 slots), 74 beside label and marker.
      {"long names fill the root directory", many_names, format_of(2847, 224), NO_LISTS, {73, 7}},
      // Short names take one slot: the volume label and the three files of disk 1 leave 220.
      {"the volume label takes a slot", short_names, format_of(2847, 224), NO_LISTS, {220, 10}},
      {"small files, several disks", small, format_of(16, 224), NO_LISTS, {6, 7, 7, 7, 3}},
      // The list takes a cluster of its own (and a slot): 11 clusters are left on disk 1, 14 beside a marker.
      {"exactly full beside the list", {{"a.bin", 11 * 512, 1}, {"b.bin", 14 * 512, 2}}, format_of(16, 224), LISTS, {1, 1}},
      {"one byte more beside the list", {{"a.bin", 11 * 512 + 1, 1}}, format_of(16, 224), LISTS, {0, 1}},
      {"the list's slot beside short names", short_names, format_of(2847, 224), LISTS, {219, 11}},
      // Disk 1's list: 25 bytes, the lines of the programs (26, 28), of the manifest (20) and of
      // a.bin (21), 120 bytes, then 22 an empty file: 17 of them fill the one cluster beside a.bin's
      // 11; the list of disk 2's marker and the other 23 takes two clusters.
      {"the list grows by its lines", [&] {
         std::vector<PlanFile> v{{"a.bin", 11 * 512, 1}};
         v.insert(v.end(), listed.begin(), listed.end());
         return v;
       }(), format_of(16, 224), LISTS, {18, 23}},
  };
  for (const Case& c : cases) {
    DiskPlan plan;
    std::string error;
    int line = -1;
    ASSERT_TRUE(plan_disks(c.items, fixed, c.format, c.checksums, plan, error, line)) << c.what << ": " << error;
    std::vector<std::size_t> sizes;
    for (const auto& d : plan.disks) sizes.push_back(d.size());
    EXPECT_EQ(sizes, c.disk_sizes) << c.what;
    expect_sound(c.items, fixed, c.format, c.checksums, plan, c.what);
  }
}

TEST(DiskPlan, TheManifestTakesTheRoomItNeedsOnDisk1) {
  // 40 names of 20 characters make a manifest of 880 bytes, two clusters: the last item fits disk 1
  // only if the manifest took one.
  const std::vector<PlanFile> fixed{{"install.exe", 512, 0}, {"setupw32.exe", 512, 0}};
  std::vector<PlanFile> items;
  for (int i = 0; i < 40; ++i) items.push_back({"item-with-a-long-" + std::to_string(100 + i), 0, i + 1});
  items.push_back({"last.bin", 13 * 512, 41});
  DiskPlan plan;
  std::string error;
  int line = 0;
  ASSERT_TRUE(plan_disks(items, fixed, format_of(16, 224), false, plan, error, line)) << error;
  ASSERT_EQ(plan.disks.size(), 2u);
  EXPECT_EQ(plan.disks[1], std::vector<std::size_t>{40});
  expect_sound(items, fixed, format_of(16, 224), false, plan, "manifest of two clusters");
}

TEST(DiskPlan, RefusesWhatNoDiskHolds) {
  const std::vector<PlanFile> fixed{{"install.exe", 100, 0}, {"setupw32.exe", 1000, 0}};
  struct Case { const char* what; std::vector<PlanFile> items; std::size_t fixed_size; int line; const char* text; bool checksums; };
  std::vector<PlanFile> thousand;
  for (int i = 0; i < 1000; ++i) thousand.push_back({"f" + std::to_string(i), 0, i + 1});
  const Case cases[] = {
      // Beside its marker a disk of 16 clusters holds 15.
      {"an item larger than a disk", {{"a.bin", 10, 1}, {"huge.bin", 15 * 512 + 1, 2}}, 1000, 2, "'huge.bin'", false},
      // Beside its marker and its checksum list, 14.
      {"an item larger than a disk beside its list", {{"a.bin", 10, 1}, {"big.bin", 14 * 512 + 1, 2}}, 1000, 2,
       "'big.bin' (7,169 bytes) does not fit any disk: beside its marker a disk holds 7,168 bytes", true},
      {"programs larger than a disk", {{"a.bin", 10, 1}}, 16 * 512, 0, "alone take more than a disk holds", false},
      // install.exe, setupw32.exe and the manifest take 16 clusters: no room for the list's.
      {"programs that leave no room for the list", {{"a.bin", 10, 1}}, 14 * 512, 0, "alone take more than a disk holds",
       true},
      // 1000 short names fill five root directories: four "*" and markers make 1008 lines.
      {"a manifest over 1000 lines", thousand, 1000, 0, "1008 lines", false},
  };
  for (const Case& c : cases) {
    std::vector<PlanFile> f = fixed;
    f[1].size = c.fixed_size;
    DiskPlan plan;
    std::string error;
    int line = -1;
    const DiskFormat format = c.items.size() == 1000 ? format_of(2847, 224) : format_of(16, 224);
    EXPECT_FALSE(plan_disks(c.items, f, format, c.checksums, plan, error, line)) << c.what;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_NE(error.find(c.text), std::string::npos) << c.what << ": " << error;
  }
}

// --- a set written and read back ---------------------------------------------------------------------

// The test's own folder, with a way to write a file into it.
class Scratch {
public:
  const fs::path path() const { return folder_.path(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path() / name, std::ios::binary) << bytes;
  }

private:
  TestFolder folder_{"tpk-disk-set"};
};

// Bytes that do not compress: the package's size stays near its member's.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 23);
  }
  return bytes;
}

// A program of the set: the assembled NE or PE program, grown to size by noise after its end.
template <std::size_t N>
std::string program(const unsigned char (&bytes)[N], std::size_t size = N) {
  std::string file(reinterpret_cast<const char*>(bytes), N);
  if (size > N) file += noise(size - N);
  return file;
}

struct Walked {
  int disk;
  std::string item;
  ItemTarget target;       // with the macro-source box ticked
  ItemTarget unticked;     // without it
  char kit;
  bool on_its_disk;        // the walk finds it on the disk in the drive
};

TEST(DiskSet, ItsManifestReadByTheInstallerGivesTheDisksAndTheRouting) {
  Scratch s;
  s.write("install.exe", program(NE_PROGRAM));
  s.write("setupw32.exe", program(PE_PROGRAM));
  s.write("tw.exe", program(PE_PROGRAM, 5000));
  s.write("tarn.ini", "[tarn]\r\n");
  s.write("editor.dll", noise(4000));
  for (const char* kit : {"twapi.h", "rc.h", "simple.c", "simple.def"}) s.write(kit, std::string("/* ") + kit + " */\n");
  s.write("big.bmp", noise(6000));
  s.write("oinst.ex", "macro\n");
  s.write("layout", "# a set of three 8 KB disks\n"
                    "file tw.exe\n"
                    "file tarn.ini\n"
                    "package exe.tpk\n"
                    "  editor.dll\n"
                    "package macros.tpk bits 12\n"
                    "  twapi.h\n  rc.h\n  simple.c\n  simple.def\n"
                    "file big.bmp\n"
                    "file oinst.ex\n");
  DiskSetRequest request;
  request.layout = (s.path() / "layout").string();
  request.output = (s.path() / "out").string();
  std::string error;
  ASSERT_TRUE(parse_capacity("8K", request.format, error));
  DiskSetOutcome outcome;
  ASSERT_EQ(make_disk_set(request, outcome), 0) << outcome.error;

  const fs::path out = s.path() / "out";
  std::FILE* f = std::fopen((out / "disk1" / MANIFEST_NAME).string().c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::unique_ptr<char[][MANIFEST_LINE_SIZE]> lines(new char[MANIFEST_MAX_LINES][MANIFEST_LINE_SIZE]);
  std::int32_t count = 0;
  ASSERT_EQ(read_manifest_lines(f, lines.get(), MANIFEST_MAX_LINES, &count), MANIFEST_READ);
  std::fclose(f);

  // The installer's own walk: a "*" moves to the next disk, whose marker is its first item.
  class Collect final : public ManifestWalk {
  public:
    explicit Collect(const fs::path& out) : out_(out) {}
    void disk_prompt(int, std::int32_t, const char*) override {}
    void item(int disk, std::int32_t index, const char* item) override {
      EXPECT_NE(item[0], '\0') << "entry " << index << " is empty";
      const ItemRoute r = route_item(item, 1);
      walked.push_back({disk, item, r.target, route_item(item, 0).target, r.kit_selector,
                        fs::is_regular_file(out_ / ("disk" + std::to_string(disk)) / item)});
    }
    void trailing_separator(std::int32_t index) override { ADD_FAILURE() << "a '*' on the last entry, " << index; }
    std::vector<Walked> walked;

  private:
    fs::path out_;
  } collect(out);
  walk_manifest(lines.get(), count, collect);
  const std::vector<Walked>& walked = collect.walked;
  const ItemTarget install = ItemTarget::install_dir, config = ItemTarget::config_dir, macro = ItemTarget::macro_dir,
                   none = ItemTarget::none;
  const std::vector<Walked> expected{
      {1, "tw.exe", install, install, 0, true},     {1, "tarn.ini", install, install, 0, true},
      {2, "disk2", config, config, 0, true},        {2, "exe.tpk", install, install, 0, true},
      {2, "macros.tpk", macro, none, 'M', true},    {3, "disk3", config, config, 0, true},
      {3, "big.bmp", config, config, 0, true},      {3, "oinst.ex", macro, macro, 0, true},
  };
  ASSERT_EQ(walked.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(walked[i].disk, expected[i].disk) << expected[i].item;
    EXPECT_EQ(walked[i].item, expected[i].item);
    EXPECT_EQ(walked[i].target, expected[i].target) << expected[i].item;
    EXPECT_EQ(walked[i].unticked, expected[i].unticked) << expected[i].item;
    EXPECT_EQ(walked[i].kit, expected[i].kit) << expected[i].item;
    EXPECT_TRUE(walked[i].on_its_disk) << expected[i].item << " is not in disk" << walked[i].disk;
  }
  EXPECT_FALSE(fs::exists(out / "disk4"));
  EXPECT_FALSE(fs::exists(s.path() / "out.partial"));
  for (const char* program : {"install.exe", "setupw32.exe"}) {
    EXPECT_TRUE(fs::is_regular_file(out / "disk1" / program)) << program;
  }
}

// The lists as the installer's reader reads them: on every disk the size and CRC of each other file
// of the folder, in the order they were written, and the list's own size as the plan counted it;
// with checksums off, no list and packages without their trailers.
TEST(DiskSet, EveryDiskEndsInItsChecksumListOfItsOtherFiles) {
  for (const bool checksums : {true, false}) {
    Scratch s;
    s.write("install.exe", program(NE_PROGRAM));
    s.write("setupw32.exe", program(PE_PROGRAM));
    s.write("tw.exe", program(PE_PROGRAM, 5000));
    s.write("editor.dll", noise(4000));
    s.write("big.bmp", noise(6000));
    s.write("layout", "file tw.exe\npackage exe.tpk\n  editor.dll\nfile big.bmp as Big.Bmp\n");
    DiskSetRequest request;
    request.layout = (s.path() / "layout").string();
    request.output = (s.path() / "out").string();
    request.checksums = checksums;
    std::string error;
    ASSERT_TRUE(parse_capacity("8K", request.format, error));
    DiskSetOutcome outcome;
    ASSERT_EQ(make_disk_set(request, outcome), 0) << outcome.error;
    ASSERT_EQ(outcome.disks.size(), 3u);

    // What each disk's list must hold: the files of the disk in the order the tool wrote them.
    const std::vector<std::vector<std::string>> disks{
        {"install.exe", "setupw32.exe", "disk1", "tw.exe"}, {"disk2", "exe.tpk"}, {"disk3", "Big.Bmp"}};
    for (std::size_t d = 0; d < disks.size(); ++d) {
      const fs::path folder = s.path() / "out" / ("disk" + std::to_string(d + 1));
      const fs::path list = folder / ("tpksums." + std::to_string(d + 1));
      std::vector<std::string> files = disks[d];
      if (checksums) files.push_back(list.filename().string());
      EXPECT_EQ(outcome.disks[d].files, files) << "disk " << d + 1;
      if (!checksums) {
        EXPECT_FALSE(fs::exists(list)) << list;
        continue;
      }
      struct Read final : DiskSumVisitor {
        std::vector<std::string> names;
        std::vector<std::uint32_t> sizes, crcs;
        void file(const char* name, std::uint32_t size, std::uint32_t crc) override {
          names.push_back(name);
          sizes.push_back(size);
          crcs.push_back(crc);
        }
      } read;
      std::FILE* f = std::fopen(list.string().c_str(), "rb");
      ASSERT_NE(f, nullptr) << list;
      EXPECT_EQ(read_disk_sums(f, read), 0) << list;
      std::fclose(f);
      EXPECT_EQ(read.names, disks[d]) << list;
      for (std::size_t i = 0; i < read.names.size() && i < disks[d].size(); ++i) {
        std::ifstream in(folder / disks[d][i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(read.sizes[i], bytes.size()) << disks[d][i];
        EXPECT_EQ(read.crcs[i], crc32_update(0, bytes.data(), bytes.size())) << disks[d][i];
      }
      EXPECT_EQ(fs::file_size(list), outcome.disks[d].usage.sums_size) << list;
    }
    // A package with its trailer ends in the trailer's package CRC, which covers the whole file.
    std::ifstream in(s.path() / "out" / "disk2" / "exe.tpk", std::ios::binary);
    const std::string package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(package.size(), 4u);
    const std::size_t body = package.size() - 4;
    std::uint32_t last = 0;
    for (int k = 3; k >= 0; --k) last = last << 8 | static_cast<unsigned char>(package[body + static_cast<std::size_t>(k)]);
    EXPECT_EQ(last == crc32_update(0, package.data(), body), checksums) << "the package's trailer";
  }
}

} // namespace
