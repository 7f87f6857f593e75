#include "startup.h"

#include <cstdlib>
#include <windows.h>

#include "dialogs/ui.h"
#include "driver/options.h"
#include "driver/sequence.h"
#include "fslib/cwd.h"
#include "fslib/text.h"
#include "state/setup_state.h"

namespace {

// Removed at start-up so that neither editor run inherits it.
constexpr const char* INHERITED_VARIABLE = "RADADIRADE";
constexpr std::size_t PROGRAM_DIR_SIZE = 256;
constexpr std::size_t MODULE_PATH_SIZE = 1024;

// The error mode the process was started with.
UINT started_error_mode = 0;

} // namespace

void set_run_error_mode(std::uint8_t fail_without_disk) {
  started_error_mode = SetErrorMode(0);
  SetErrorMode(fail_without_disk ? started_error_mode | SEM_FAILCRITICALERRORS : started_error_mode);
}

void restore_error_mode() { SetErrorMode(started_error_mode); }

void split_command_line() {
  if (build_argument_vector(GetCommandLineA(), &setup.argument_count, &setup.argument_vector) != 0) {
    // Without memory for a few words there is nothing the installer can show or do.
    finish_setup(SETUP_EXIT_FAILED);
  }
}

void measure_display() {
  HDC dc = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  setup.screen_width = GetDeviceCaps(dc, HORZRES);
  setup.screen_height = GetDeviceCaps(dc, VERTRES);
  DeleteDC(dc);
}

void begin_install(std::int32_t argument_count, char* const* argument_vector, const char* module_path) {
  fs_setenv(INHERITED_VARIABLE, nullptr);
  derive_platform_flags(static_cast<std::uint32_t>(GetVersion()), &setup.on_win32s, &setup.on_windows4);

  char dir[PROGRAM_DIR_SIZE];
  program_directory(argument_count, argument_vector, module_path, dir, sizeof dir);
  // A failure is not reported: the run goes on where it was started.
  if (dir[0] != '\0') fs_change_dir(dir);
}

namespace {

// A run asked for a log does not go on without it: the log would end without its exit line, and
// the run with 0.
[[noreturn]] void end_with_log_lost(const char* log_path) { fail_setup(BOX_WARNING, MSG_LOG_NOT_WRITTEN, log_path); }

// The options, read before anything is done: a usage error ends the run with 2 (/? and /help with
// 0), in a box or (unattended) only in the log, which is opened first, where the start was made,
// so that a relative path means what the user meant. A log refused is a usage error of its own, with
// nothing written anywhere; run_folder is where the run will work (program_directory).
void take_options(const char* run_folder) {
  static char error[USAGE_TEXT_SIZE];
  const char* rest = after_first_word(GetCommandLineA());
  int usage = parse_setup_options(rest, &setup.options, error);
  // Before the log is opened, which may be on a drive without a disk.
  set_run_error_mode(!run_decision(RunQuestion::drive_without_disk).asks);
  int log_failed = 0;
  if (setup.options.log[0] != '\0') {
    char refusal[LOG_REFUSAL_SIZE];
    const int opened = open_setup_log(setup.options.log, run_folder, refusal);
    if (opened == SETUP_EXIT_USAGE && usage == 0) {
      format_text(error, sizeof error, MSG_USAGE, refusal, MSG_OPTIONS_LIST);
      usage = opened;
    }
    log_failed = opened == 1;
  }
  // The first line shows whether the log can be written at all (a full or protected disk).
  if (rest[0] != '\0' && log_event(LogEvent::options, "%s", rest) != 0) log_failed = 1;

  // /? and /help end here too, in the same box, with 0: nothing went wrong. Unattended the text
  // goes only to the log, as a usage error's does: no box may wait there for a person.
  if (usage != 0 || setup.options.help) {
    message_box(nullptr, usage != 0 ? error : MSG_OPTIONS_LIST, SETUP_CAPTION, BOX_WARNING);
    finish_setup(usage);
  }
  if (log_failed) fail_setup(BOX_WARNING, MSG_LOG_NOT_OPENED, setup.options.log);
  set_log_lost_handler(end_with_log_lost);
}

} // namespace

void install_main(std::int32_t argument_count, char** argument_vector) {
  // The real path, for a command line that shows it only in part; a cut one is no path.
  char module_path[MODULE_PATH_SIZE];
  const DWORD length = GetModuleFileNameA(nullptr, module_path, sizeof module_path);
  if (length == 0 || length >= sizeof module_path) module_path[0] = '\0';
  char run_folder[PROGRAM_DIR_SIZE];
  program_directory(argument_count, argument_vector, module_path, run_folder, sizeof run_folder);
  take_options(run_folder);
  begin_install(argument_count, argument_vector, module_path);
  run_install_sequence();
}
