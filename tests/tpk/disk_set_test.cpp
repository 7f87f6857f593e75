// Disk sets: the floppy rules against what mtools writes, the filling of the disks, and a set that
// tpk disks wrote read back by the installer's own manifest code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "disk_set.h"
#include "driver/manifest.h"
#include "install_files/item_rules.h"
#include "floppy.h"
#include "names.h"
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
  struct Case { const char* name; const char* problem; };
  const Case cases[] = {
      {"readme.txt", PLAIN},
      {"aux", MSG_NAME_IS_DEVICE},
      {"Com1.bmp", MSG_NAME_IS_DEVICE},
      {"lpt9", MSG_NAME_IS_DEVICE},
      {"nul.tar.gz", MSG_NAME_IS_DEVICE},
      {"CONIN$", MSG_NAME_IS_DEVICE},
      {"conout$.log", MSG_NAME_IS_DEVICE},
      {"tusrmods.$$$", MSG_NAME_IS_USER_MODS_COPY},
      {"TUSRMODS.$$$", MSG_NAME_IS_USER_MODS_COPY},
      {"com10", PLAIN},
      {"com0", PLAIN},
      {"console.txt", PLAIN},
      {"conin", PLAIN},
      {"xaux.txt", PLAIN},
      {"tusrmods.e", PLAIN},
      {"tusrmods.$$", PLAIN},
      {"-t.tpk", PLAIN},
      {"a?b", "a character Windows refuses in a file name"},
      {"readme.", "a trailing dot or blank, which Windows drops"},
      {"sub\\aux", "a name with a directory part or a drive"},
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
      {"64K", true, 128, 512, 224, 1440}, {"1000", true, 1, 512, 224, 1440},
      {"2000000", true, 3906, 512, 224, 0}, {"1M", true, 2048, 512, 224, 1440},
      {"2M", false, 0, 0, 0, 0}, {"511", false, 0, 0, 0, 0}, {"0", false, 0, 0, 0, 0}, {"", false, 0, 0, 0, 0},
      {"K", false, 0, 0, 0, 0}, {"1.44M", false, 0, 0, 0, 0}, {"12Q", false, 0, 0, 0, 0}, {"-5", false, 0, 0, 0, 0},
      {"99999999999999999999", false, 0, 0, 0, 0},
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
}

// --- filling -------------------------------------------------------------------------------------

DiskFormat format_of(std::uint32_t clusters, std::uint32_t root) { return {clusters, 512, root, 1440}; }

// Recounts a plan by the floppy rules: every disk within the format, the items in order, and no
// disk begun while the item would still have fitted on the one before.
void expect_sound(const std::vector<PlanFile>& items, const std::vector<PlanFile>& fixed, const DiskFormat& format,
                  const DiskPlan& plan, const char* what) {
  std::size_t next = 0;
  DiskUsage previous{};
  for (std::size_t d = 0; d < plan.disks.size(); ++d) {
    DiskUsage u{0, VOLUME_LABEL_SLOTS};
    if (d == 0) {
      for (const PlanFile& f : fixed) u.clusters += clusters_for(f.size, format), u.root_slots += root_slots_for(f.name);
      u.clusters += clusters_for(plan.manifest.size(), format);
      u.root_slots += root_slots_for("disk1");
    } else {
      const std::string marker = marker_name(static_cast<int>(d + 1));
      u.clusters += clusters_for(marker_text(static_cast<int>(d + 1)).size(), format);
      u.root_slots += root_slots_for(marker);
      ASSERT_FALSE(plan.disks[d].empty()) << what << ": disk " << d + 1 << " holds only its marker";
      const PlanFile& first = items[plan.disks[d].front()];
      EXPECT_TRUE(previous.clusters + clusters_for(first.size, format) > format.clusters ||
                  previous.root_slots + root_slots_for(first.name) > format.root_entries)
          << what << ": " << first.name << " would have fitted on disk " << d;
    }
    for (std::size_t i : plan.disks[d]) {
      EXPECT_EQ(i, next++) << what << ": items out of order";
      u.clusters += clusters_for(items[i].size, format);
      u.root_slots += root_slots_for(items[i].name);
    }
    EXPECT_LE(u.clusters, format.clusters) << what << ": disk " << d + 1;
    EXPECT_LE(u.root_slots, format.root_entries) << what << ": disk " << d + 1;
    EXPECT_EQ(u.clusters, plan.usage[d].clusters) << what << ": disk " << d + 1;
    EXPECT_EQ(u.root_slots, plan.usage[d].root_slots) << what << ": disk " << d + 1;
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
    std::vector<std::size_t> disk_sizes; // items a disk
  };
  std::vector<PlanFile> many_names;
  for (int i = 0; i < 80; ++i) many_names.push_back({"long-file-name-" + std::to_string(i) + ".txt", 0, 1});
  std::vector<PlanFile> short_names;
  for (int i = 0; i < 230; ++i) short_names.push_back({"f" + std::to_string(i) + ".dat", 0, 1});
  std::vector<PlanFile> small;
  for (int i = 0; i < 30; ++i) small.push_back({"f" + std::to_string(i) + ".dat", 700, 1});
  const Case cases[] = {
      // 16 clusters: programs 3, manifest 1, so 12 for items on disk 1, 15 beside a marker.
      {"exactly full", {{"a.bin", 12 * 512, 1}, {"b.bin", 1, 2}}, format_of(16, 224), {1, 1}},
      {"one byte more", {{"a.bin", 12 * 512 + 1, 1}}, format_of(16, 224), {0, 1}},
      {"empty files take no cluster", {{"a.bin", 12 * 512, 1}, {"e1", 0, 2}, {"e2", 0, 3}}, format_of(16, 224), {3}},
      // 80 names of 3 slots: 73 beside label, programs and manifest (4 slots), 74 beside label and marker.
      {"long names fill the root directory", many_names, format_of(2847, 224), {73, 7}},
      // Short names take one slot: the volume label and the three files of disk 1 leave 220.
      {"the volume label takes a slot", short_names, format_of(2847, 224), {220, 10}},
      {"small files, several disks", small, format_of(16, 224), {6, 7, 7, 7, 3}},
  };
  for (const Case& c : cases) {
    DiskPlan plan;
    std::string error;
    int line = -1;
    ASSERT_TRUE(plan_disks(c.items, fixed, c.format, plan, error, line)) << c.what << ": " << error;
    std::vector<std::size_t> sizes;
    for (const auto& d : plan.disks) sizes.push_back(d.size());
    EXPECT_EQ(sizes, c.disk_sizes) << c.what;
    expect_sound(c.items, fixed, c.format, plan, c.what);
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
  ASSERT_TRUE(plan_disks(items, fixed, format_of(16, 224), plan, error, line)) << error;
  ASSERT_EQ(plan.disks.size(), 2u);
  EXPECT_EQ(plan.disks[1], std::vector<std::size_t>{40});
  expect_sound(items, fixed, format_of(16, 224), plan, "manifest of two clusters");
}

TEST(DiskPlan, RefusesWhatNoDiskHolds) {
  const std::vector<PlanFile> fixed{{"install.exe", 100, 0}, {"setupw32.exe", 1000, 0}};
  struct Case { const char* what; std::vector<PlanFile> items; std::size_t fixed_size; int line; const char* text; };
  std::vector<PlanFile> thousand;
  for (int i = 0; i < 1000; ++i) thousand.push_back({"f" + std::to_string(i), 0, i + 1});
  const Case cases[] = {
      // Beside its marker a disk of 16 clusters holds 15.
      {"an item larger than a disk", {{"a.bin", 10, 1}, {"huge.bin", 15 * 512 + 1, 2}}, 1000, 2, "'huge.bin'"},
      {"programs larger than a disk", {{"a.bin", 10, 1}}, 16 * 512, 0, "alone take more than a disk holds"},
      // 1000 short names fill five root directories: four "*" and markers make 1008 lines.
      {"a manifest over 1000 lines", thousand, 1000, 0, "1008 lines"},
  };
  for (const Case& c : cases) {
    std::vector<PlanFile> f = fixed;
    f[1].size = c.fixed_size;
    DiskPlan plan;
    std::string error;
    int line = -1;
    const DiskFormat format = c.items.size() == 1000 ? format_of(2847, 224) : format_of(16, 224);
    EXPECT_FALSE(plan_disks(c.items, f, format, plan, error, line)) << c.what;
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
  s.write("install.exe", std::string(100, 'i'));
  s.write("setupw32.exe", std::string(1000, 's'));
  s.write("tw.exe", noise(5000));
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

} // namespace
