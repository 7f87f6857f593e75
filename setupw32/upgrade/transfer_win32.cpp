#include "transfer.h"

#include <cstring>
#include <windows.h>

#include "dialogs/directories.h"
#include "dialogs/ui.h"
#include "fslib/search.h"
#include "fslib/text.h"
#include "install_files/item_rules.h"
#include "state/setup_state.h"

namespace {

// The log's failure line where nobody could press Cancel and the wait's limit ended it.
constexpr const char* MSG_EDITOR_DID_NOT_END = "the earlier editor did not end within %u s";
// WinExec's results up to this one are failures.
constexpr UINT WINEXEC_LAST_FAILURE = 31;

void remove_marker(const char* marker) {
  // The search that found the marker still has it open, and an open search keeps a directory.
  fs_find_close(FS_FIND_SHARED_HANDLE);
  RemoveDirectoryA(marker);
}

void give_up(char* previous_editor_spec) {
  message_box(nullptr, MSG_TRANSFER_FAILED, SETUP_CAPTION, BOX_WARNING);
  // Unattended, a failure that shows a box ends the run: a script must be able to tell.
  if (run_decision(RunQuestion::after_failure).answer != RUN_ANSWER_OK) finish_setup(SETUP_EXIT_FAILED);
  copy_bounded(previous_editor_spec, NO_PREVIOUS_SPEC, SETUP_SPEC_SIZE);
}

} // namespace

void transfer_configuration(char* previous_editor_spec, const char* macro_dir) {
  if (std::strcmp(previous_editor_spec, NO_PREVIOUS_SPEC) == 0 || setup.upgrade_kind != UPGRADE_NONE) return;
  const char* editor_dir = previous_editor_spec + 1; // past the leading "."
  const bool on_win32s = setup.on_win32s != 0;
  char command[TRANSFER_COMMAND_SIZE];
  // WinExec finds the program in the line itself: a path with a blank goes in quotes there, or the
  // front before the blank could start another program (c:\my.exe for c:\my old\tw.exe).
  compose_transfer_command(editor_dir, macro_dir, on_win32s, command, sizeof command);

  set_status_text(MSG_TRANSFER_STATUS);
  ShowWindow(static_cast<HWND>(setup.cancel_button), SW_SHOW);
  UpdateWindow(static_cast<HWND>(setup.progress_window));

  // Looked for like any path, within 255 characters. Under Win32s nothing but the marker ends the
  // wait, so without a name for it the editor is not even started: the user would wait for nothing.
  char marker[SETUP_PATH_SIZE];
  const bool marker_named = join_path(marker, sizeof marker, macro_dir, TRANSFER_MARKER_NAME) == 0;
  if (on_win32s && !marker_named) {
    give_up(previous_editor_spec);
    return;
  }
  // A stale marker goes before the editor starts: removed afterwards, it could already be the
  // fresh one of an editor that finished at once (WinExec returns only once the editor is idle),
  // and under Win32s nothing else would end the wait.
  if (marker_named && directory_exists(marker)) remove_marker(marker);

  PROCESS_INFORMATION process = {};
  if (on_win32s) {
    // A start that failed is told at once, as elsewhere: no marker could ever end the wait.
    if (WinExec(command, SW_SHOWNORMAL) <= WINEXEC_LAST_FAILURE) {
      give_up(previous_editor_spec);
      return;
    }
  } else {
    // The program is named apart from the command line, so that a directory with a blank cannot
    // make the system start another program in its place.
    char program[TRANSFER_PATH_SIZE];
    join_path(program, sizeof program, editor_dir, EDITOR_PROGRAM); // fits: see compose_transfer_command
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    char* environment = GetEnvironmentStringsA();
    const BOOL started =
        CreateProcessA(program, command, nullptr, nullptr, TRUE, 0, environment, nullptr, &startup, &process);
    if (environment != nullptr) FreeEnvironmentStringsA(environment);
    if (!started) {
      give_up(previous_editor_spec);
      return;
    }
  }

  setup.cancel_requested = 0;
  // Where nobody can press Cancel, an earlier editor that hangs (on a box of its own, say) is given
  // the policy's limit.
  const DWORD limit_ms = run_decision(RunQuestion::transfer_wait).limit_ms;
  const DWORD started_ms = GetTickCount();
  // One pass after the other, without a pause: under Win32s the editor runs only while the queue
  // is drained, which every pass does, and elsewhere it runs beside the installer.
  for (;;) {
    drain_message_queue();
    if (limit_ms != 0 && GetTickCount() - started_ms > limit_ms) {
      log_event(LogEvent::failure, MSG_EDITOR_DID_NOT_END, static_cast<unsigned>(limit_ms / 1000));
      setup.cancel_requested = 1;
    }
    if (setup.cancel_requested) {
      // The editor goes on running; only the transfer is given up.
      if (!on_win32s) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
      }
      give_up(previous_editor_spec);
      return;
    }
    if (on_win32s) {
      if (directory_exists(marker)) {
        remove_marker(marker);
        return;
      }
      continue;
    }
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code) && code != STILL_ACTIVE) {
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
      if (marker_named) remove_marker(marker);
      return;
    }
  }
}
