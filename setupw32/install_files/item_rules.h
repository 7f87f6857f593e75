// What the installer makes of an item's name: whether it is a package, which of the four target
// directories it goes to, and which developer-kit files are moved after it. Portable, so that tpk
// checks a disk set by the same rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fslib/set_names.h" // EDITOR_PROGRAM

constexpr const char* PACKAGE_EXTENSION = ".tpk";

// 1 when name (its file-name part) has the package extension, letters in any case.
int is_package_name(const char* name);

// Selectors of the developer-kit placement: after "macros.tpk" in the macro directory, and after
// "misc2.tpk" in the config directory (every other selector acts as this one).
constexpr char KIT_AFTER_MACROS = 'M';
constexpr char KIT_AFTER_MISC2 = '2';

// Where an item goes, and which developer-kit placement follows it (0 for none).
enum class ItemTarget { none, install_dir, config_dir, macro_dir, bitmap_dir };
struct ItemRoute {
  ItemTarget target;
  char kit_selector;
};

// The routing rules, in their order; the first that matches decides. Names and extensions are
// compared whole, letters in any case.
ItemRoute route_item(const char* item, std::int32_t install_macro_source);

// The directory of SetupState that target names; null for ItemTarget::none.
const char* item_directory(ItemTarget target);

// One step of the developer-kit placement: a file moved from the macro or the config directory
// into a subdirectory of the config directory, or deleted from the config directory.
enum class KitAction { move, remove };
struct KitStep {
  KitAction action;
  const char* file;
  ItemTarget from;    // ItemTarget::macro_dir or ItemTarget::config_dir
  const char* subdir; // below the config directory, ending in a backslash; null for a deletion
};

// The steps for a selector, in order: *steps points at a fixed table; returns its length.
std::size_t developer_kit_steps(char selector, std::int32_t install_macro_source, const KitStep** steps);
