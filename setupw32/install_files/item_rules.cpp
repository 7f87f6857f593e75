#include "item_rules.h"

#include "fslib/reserved_names.h"
#include "fslib/text.h"
#include "state/setup_state.h"

namespace {

constexpr std::size_t EXTENSION_SIZE = 10;

} // namespace

int is_package_name(const char* name) {
  char extension[EXTENSION_SIZE];
  get_extension(name, extension, sizeof extension);
  return equal_nocase(extension, PACKAGE_EXTENSION);
}

ItemRoute route_item(const char* item, std::int32_t install_macro_source) {
  char extension[EXTENSION_SIZE];
  get_extension(item, extension, sizeof extension);
  if (item[0] == '\0') return {ItemTarget::none, 0};
  // The launcher and the installer stay on the disk.
  if (name_refusal(item, NAME_SET_PROGRAM) != NameRefusal::none) return {ItemTarget::none, 0};
  if (equal_nocase(item, "macros.tpk")) {
    if (install_macro_source == 0) return {ItemTarget::none, 0};
    return {ItemTarget::macro_dir, KIT_AFTER_MACROS};
  }
  if (equal_nocase(extension, ".ex")) return {ItemTarget::macro_dir, 0};
  if (equal_nocase(item, "macrop.tpk")) return {ItemTarget::macro_dir, 0};
  if (equal_nocase(item, "bitmaps.tpk")) return {ItemTarget::bitmap_dir, 0};
  if (equal_nocase(extension, ".exe")) return {ItemTarget::install_dir, 0};
  if (equal_nocase(item, "tarn.ini") || equal_nocase(item, "exe.tpk") || equal_nocase(item, "tarn.tpk"))
    return {ItemTarget::install_dir, 0};
  if (equal_nocase(item, "misc2.tpk")) return {ItemTarget::config_dir, KIT_AFTER_MISC2};
  return {ItemTarget::config_dir, 0};
}

const char* item_directory(ItemTarget target) {
  switch (target) {
  case ItemTarget::none: return nullptr;
  case ItemTarget::install_dir: return setup.install_dir;
  case ItemTarget::config_dir: return setup.config_dir;
  case ItemTarget::macro_dir: return setup.macro_dir;
  case ItemTarget::bitmap_dir: return setup.bitmap_dir;
  }
  return nullptr;
}

namespace {

constexpr const char* KIT_HEADERS = "h\\";
constexpr const char* KIT_SAMPLE = "samples\\simple\\";
constexpr const char* KIT_LIBRARIES = "lib\\";

constexpr KitStep KIT_MACRO_STEPS[] = {
    {KitAction::move, "twapi.h", ItemTarget::macro_dir, KIT_HEADERS},
    {KitAction::move, "rc.h", ItemTarget::macro_dir, KIT_HEADERS},
    {KitAction::move, "simple.c", ItemTarget::macro_dir, KIT_SAMPLE},
    {KitAction::move, "simple.def", ItemTarget::macro_dir, KIT_SAMPLE},
};

constexpr KitStep KIT_MISC2_STEPS[] = {
    {KitAction::move, "dllmain.obj", ItemTarget::config_dir, KIT_LIBRARIES},
    {KitAction::move, "twapi.lib", ItemTarget::config_dir, KIT_LIBRARIES},
    {KitAction::move, "makefile", ItemTarget::config_dir, KIT_SAMPLE},
};

// Without the macro source the kit's libraries and makefile are of no use.
constexpr KitStep KIT_MISC2_UNUSED_STEPS[] = {
    {KitAction::remove, "dllmain.obj", ItemTarget::config_dir, nullptr},
    {KitAction::remove, "twapi.lib", ItemTarget::config_dir, nullptr},
    {KitAction::remove, "makefile", ItemTarget::config_dir, nullptr},
};

template <std::size_t N> std::size_t table(const KitStep (&t)[N], const KitStep** steps) {
  *steps = t;
  return N;
}

} // namespace

std::size_t developer_kit_steps(char selector, std::int32_t install_macro_source, const KitStep** steps) {
  if (selector == KIT_AFTER_MACROS) return table(KIT_MACRO_STEPS, steps);
  if (install_macro_source != 0) return table(KIT_MISC2_STEPS, steps);
  return table(KIT_MISC2_UNUSED_STEPS, steps);
}
