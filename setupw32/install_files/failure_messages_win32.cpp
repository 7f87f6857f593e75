#include "failure_messages.h"

#include <cerrno>

#include "dialogs/ui.h"

void report_file_error(FsError code, const char* path, const char* second_path) {
  char text[FAILURE_MESSAGE_SIZE];
  compose_failure_message(code, path, second_path, text, sizeof text);
  fail_setup(BOX_WARNING, "%s", text);
}

void report_clib_error(const char* path, const char* second_path) {
  // Read first: nothing may run between the failure and this line that could change it.
  const int error_number = errno;
  report_file_error(map_clib_error(error_number), path, second_path);
}
