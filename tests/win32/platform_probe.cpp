// platform_probe OUT: runs the installer's start-up and writes what it made of the Windows version
// to OUT as "VERSION ON_WIN32S ON_WINDOWS4" (GetVersion's value in hex), so that a test can run it
// under the versions Wine can pretend to be, set for this program's name.
#include <cstdio>
#include <windows.h>

#include "driver/startup.h"
#include "state/setup_state.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  begin_install(argc, argv, "");
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%08lx %u %u\n", static_cast<unsigned long>(GetVersion()), setup.on_win32s, setup.on_windows4);
  return std::fclose(out) == 0 ? 0 : 1;
}
