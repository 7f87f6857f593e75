#include "startup.h"

#include <cstdlib>
#include <windows.h>

#include "dialogs/ui.h"
#include "driver/sequence.h"
#include "fslib/cwd.h"
#include "state/setup_state.h"

namespace {

// Removed at start-up so that neither editor run inherits it.
constexpr const char* INHERITED_VARIABLE = "RADADIRADE";
constexpr std::size_t PROGRAM_DIR_SIZE = 256;

} // namespace

void split_command_line() {
  if (build_argument_vector(GetCommandLineA(), &setup.argument_count, &setup.argument_vector) != 0) {
    // Without memory for a few words there is nothing the installer can show or do.
    finish_setup(1);
  }
}

void measure_display() {
  HDC dc = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  setup.screen_width = GetDeviceCaps(dc, HORZRES);
  setup.screen_height = GetDeviceCaps(dc, VERTRES);
  DeleteDC(dc);
}

void begin_install(char* program_path) {
  fs_setenv(INHERITED_VARIABLE, nullptr);
  derive_platform_flags(static_cast<std::uint32_t>(GetVersion()), &setup.on_win32s, &setup.on_windows4);

  char dir[PROGRAM_DIR_SIZE];
  program_directory(program_path, dir, sizeof dir);
  // A failure is not reported: the run goes on where it was started.
  if (dir[0] != '\0') fs_change_dir(dir);
}

void install_main(std::int32_t /*argument_count*/, char** argument_vector) {
  begin_install(argument_vector[0]);
  run_install_sequence();
}
