// The program entry of setupw32.exe.
#include <windows.h>

#include "state/setup_state.h"
#include "startup.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/) {
  setup.instance_handle = instance;
  split_command_line();
  measure_display();
  install_main(setup.argument_count, setup.argument_vector);
}
