// Fuzz target: any bytes as the manifest disk1, read into the installer's table, walked as the
// installer walks it and each item routed, with and without the macro source; the installation
// goes into memory as (disk, item, target directory). The table must hold what it promises, the
// disks must come one after the other, and no item may carry a directory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/manifest.h"
#include "install_files/item_rules.h"
#include "fuzz_support.h"

using fuzz::check;

namespace {

struct Installed {
  int disk;
  std::string item;
  ItemTarget target;
};

class MemoryWalk final : public ManifestWalk {
public:
  explicit MemoryWalk(std::int32_t macro_source) : macro_source_(macro_source) {}

  void disk_prompt(int disk, std::int32_t index, const char* marker) override {
    check(disk == disk_ + 1, "walk: a disk asked for out of turn");
    check(index > last_, "walk: a prompt at an entry already walked");
    last_ = index;
    prompt_index_ = index;
    disk_ = disk;
    ++prompts;
    check_item(marker);
  }

  void item(int disk, std::int32_t index, const char* item) override {
    check(disk == disk_, "walk: an item on another disk than the last asked for");
    check(index > last_ || index == prompt_index_, "walk: entries out of order");
    last_ = index;
    check_item(item);
    const ItemRoute route = route_item(item, macro_source_);
    switch (route.target) {
    case ItemTarget::none: break;
    case ItemTarget::install_dir:
    case ItemTarget::config_dir:
    case ItemTarget::macro_dir:
    case ItemTarget::bitmap_dir: installed.push_back({disk, item, route.target}); break;
    default: fuzz::fail("route_item: no target of the four");
    }
    check(route.kit_selector == 0 || route.kit_selector == 'M' || route.kit_selector == '2',
          "route_item: an unknown developer-kit selector");
    check(route.target != ItemTarget::none || route.kit_selector == 0, "route_item: a kit after an item that stays");
    check(item[0] != '\0' || route.target == ItemTarget::none, "route_item: an empty item goes somewhere");
    ++items;
  }

  int prompts = 0;
  int items = 0;
  std::vector<Installed> installed;

private:
  static void check_item(const char* item) {
    const std::size_t n = std::strlen(item);
    check(n < MANIFEST_LINE_SIZE, "walk: an item longer than a table entry");
    check(std::strpbrk(item, "\\/:") == nullptr, "walk: an item with a directory part");
  }

  std::int32_t macro_source_;
  int disk_ = 1;
  std::int32_t last_ = -1;         // the last entry walked
  std::int32_t prompt_index_ = -1; // the last prompt's marker, walked again as an item
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the installer's table, on the heap so that the sanitizer sees its end.
  static auto* lines = [] {
    auto* table = new char[MANIFEST_MAX_LINES][MANIFEST_LINE_SIZE];
    std::memset(table, 'x', sizeof(char[MANIFEST_MAX_LINES][MANIFEST_LINE_SIZE]));
    return table;
  }();
  std::vector<std::uint8_t> bytes(data, data + size);
  std::FILE* file = size > 0 ? fmemopen(bytes.data(), size, "r") : std::tmpfile();
  check(file != nullptr, "cannot open the input as a stream");
  std::int32_t count = -1;
  std::int32_t long_line = 0;
  const int result = read_manifest_lines(file, lines, MANIFEST_MAX_LINES, &count, nullptr, &long_line);
  std::fclose(file);
  check(result == MANIFEST_READ || result == MANIFEST_TOO_LONG || result == MANIFEST_LINE_TOO_LONG,
        "read_manifest_lines: a read error from memory");
  check((result == MANIFEST_LINE_TOO_LONG) == (long_line > 0), "read_manifest_lines: a long line without its number");
  check(count >= 0 && count <= MANIFEST_MAX_LINES, "read_manifest_lines: count outside the table");
  check(result != MANIFEST_TOO_LONG || count == MANIFEST_MAX_LINES, "read_manifest_lines: too long, but not full");
  std::size_t chars = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const void* end = std::memchr(lines[i], 0, MANIFEST_LINE_SIZE);
    check(end != nullptr, "read_manifest_lines: an entry without its terminator");
    chars += static_cast<std::size_t>(static_cast<const char*>(end) - lines[i]);
  }
  check(chars <= size, "read_manifest_lines: more characters than the file has");
  struct Refill { // no terminator of this input may vouch for the next one
    char (*lines)[MANIFEST_LINE_SIZE];
    std::int32_t count;
    ~Refill() { std::memset(lines, 'x', static_cast<std::size_t>(count) * MANIFEST_LINE_SIZE); }
  } refill{lines, count};
  // The installer walks what it read only when the table held it all.
  if (result != MANIFEST_READ) return 0;

  MemoryWalk ticked(1);
  walk_manifest(lines, count, ticked);
  MemoryWalk unticked(0);
  walk_manifest(lines, count, unticked);
  check(ticked.items <= count && ticked.prompts * 2 <= count, "walk: more steps than entries");
  check(ticked.items == unticked.items && ticked.prompts == unticked.prompts, "walk: the macro-source box changed the walk");
  check(unticked.installed.size() <= ticked.installed.size(), "walk: the macro-source box installed less");
  return 0;
}
