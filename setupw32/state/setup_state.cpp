#include "setup_state.h"

#include "fslib/text.h"

// Zero-initialised storage: the manifest and relocation tables cost the program file nothing.
SetupState setup;

namespace {

// The fields whose first value is not zero, each by name, set before the program entry runs.
struct InitialValues {
  InitialValues() {
    copy_bounded(setup.install_dir, "c:\\tarn\\win", sizeof setup.install_dir);
    copy_bounded(setup.config_dir, "c:\\tarn", sizeof setup.config_dir);
    copy_bounded(setup.macro_dir, "c:\\tarn\\macros", sizeof setup.macro_dir);
    copy_bounded(setup.bitmap_dir, "c:\\tarn\\bitmaps", sizeof setup.bitmap_dir);
    setup.install_macro_source = 1;
  }
} initial_values;

} // namespace

void get_screen_size(std::int32_t* width, std::int32_t* height) {
  *width = setup.screen_width;
  *height = setup.screen_height;
}
