#include "install_item.h"

#include "fslib/text.h"

int is_package_name(const char* name) {
  char extension[ITEM_EXTENSION_SIZE];
  get_extension(name, extension, sizeof extension);
  return equal_nocase(extension, PACKAGE_EXTENSION);
}

int compose_item_paths(const char* name, const char* target_dir, const char* source_prefix, char* source, char* target) {
  copy_bounded(source, source_prefix != nullptr ? source_prefix : "", ITEM_PATH_SIZE);
  const bool source_cut = append_bounded(source, name, ITEM_PATH_SIZE) == ITEM_PATH_SIZE;
  copy_bounded(target, target_dir, ITEM_PATH_SIZE);
  const bool target_cut = append_bounded(target, name + name_offset(name), ITEM_PATH_SIZE) == ITEM_PATH_SIZE;
  return source_cut || target_cut ? 1 : 0;
}

namespace {

constexpr const char* KIT_HEADERS = "h\\";
constexpr const char* KIT_SAMPLE = "samples\\simple\\";
constexpr const char* KIT_LIBRARIES = "lib\\";

constexpr KitStep KIT_MACRO_STEPS[] = {
    {KitAction::move, "twapi.h", KitSource::macro_dir, KIT_HEADERS},
    {KitAction::move, "rc.h", KitSource::macro_dir, KIT_HEADERS},
    {KitAction::move, "simple.c", KitSource::macro_dir, KIT_SAMPLE},
    {KitAction::move, "simple.def", KitSource::macro_dir, KIT_SAMPLE},
};

constexpr KitStep KIT_MISC2_STEPS[] = {
    {KitAction::move, "dllmain.obj", KitSource::config_dir, KIT_LIBRARIES},
    {KitAction::move, "twapi.lib", KitSource::config_dir, KIT_LIBRARIES},
    {KitAction::move, "makefile", KitSource::config_dir, KIT_SAMPLE},
};

// Without the macro source the kit's libraries and makefile are of no use.
constexpr KitStep KIT_MISC2_UNUSED_STEPS[] = {
    {KitAction::remove, "dllmain.obj", KitSource::config_dir, nullptr},
    {KitAction::remove, "twapi.lib", KitSource::config_dir, nullptr},
    {KitAction::remove, "makefile", KitSource::config_dir, nullptr},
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
