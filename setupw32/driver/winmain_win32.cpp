// The program entry of setupw32.exe: the system starts the process here, with no C library start-up
// code before it (driver/runtime.h says why).
#include <windows.h>

#include "runtime.h"
#include "state/setup_state.h"
#include "startup.h"

extern "C" [[noreturn]] void setup_entry() {
  start_runtime();
  setup.instance_handle = GetModuleHandleA(nullptr);
  split_command_line();
  measure_display();
  install_main(setup.argument_count, setup.argument_vector);
}
