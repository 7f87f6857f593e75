/*
 * Places and runs the installer's dialogs, shows or answers its message boxes, keeps the log and
 * ends the process. The functions share the log handle below and the setup record, whose
 * unattended option and progress window handles steer them. Questions go through message_box or
 * ask_question, which log the text before the answer. Status updates also pump the message queue,
 * which is how a Cancel press reaches progress_dialog_proc and sets its flag. Events logged before
 * open_setup_log succeeds are dropped.
 */
#include "ui.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/layout.h"
#include "dialogs/resource.h"
#include "fslib/text.h"
#include "state/setup_state.h"

void center_on_screen(HWND window) {
  std::int32_t screen_width = 0, screen_height = 0;
  get_screen_size(&screen_width, &screen_height);
  RECT r;
  GetWindowRect(window, &r);
  const std::int32_t width = r.right - r.left;
  const std::int32_t height = r.bottom - r.top;
  std::int32_t x = 0, y = 0;
  // A 400 x 300 window on a 1024 x 768 screen lands at 312, 234.
  centered_position(screen_width, screen_height, width, height, &x, &y);
  MoveWindow(window, x, y, width, height, TRUE);
}

void give_focus(HWND window) {
  if (window == nullptr || !IsWindow(window)) {
    // Every caller passes a control of a dialog being initialised; anything else is our bug.
    std::fputs("Assertion failed: give_focus needs a live window\n", stderr);
    std::abort();
  }
  SetFocus(window);
}

namespace {

// CreateFileA returns this same value on failure, so a failed open simply leaves logging off.
HANDLE log_file = INVALID_HANDLE_VALUE;

const char* answer_name(int answer) {
  switch (answer) {
  case IDOK: return "OK";
  case IDCANCEL: return "Cancel";
  case IDRETRY: return "Retry";
  case IDYES: return "Yes";
  case IDNO: return "No";
  default: return "none";
  }
}

} // namespace

int open_setup_log(const char* path) {
  log_file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return log_file == INVALID_HANDLE_VALUE ? 1 : 0;
}

int log_event(const char* kind, const char* format, ...) {
  if (log_file == INVALID_HANDLE_VALUE) return 0;
  // The 32 extra bytes let a full failure text of 2047 characters through uncut: after "message: "
  // and the two bytes for CR LF, 2080 - 9 - 2 = 2069 remain.
  char line[FAILURE_TEXT_SIZE + 32];
  format_text(line, sizeof line, "%s: ", kind);
  const std::size_t head = std::strlen(line);
  std::va_list arguments;
  va_start(arguments, format);
  format_text_list(line + head, sizeof line - head - 2, format, arguments);
  va_end(arguments);
  std::size_t n = head;
  for (; line[n] != '\0'; ++n) {
    if (line[n] == '\n' || line[n] == '\r') line[n] = '|';
  }
  // CR overwrites the terminating null; WriteFile is given a length and needs none.
  line[n++] = '\r';
  line[n++] = '\n';
  DWORD written = 0;
  return WriteFile(log_file, line, static_cast<DWORD>(n), &written, nullptr) && written == n ? 0 : 1;
}

int message_box(HWND owner, const char* text, const char* caption, UINT type) {
  log_event("message", "%s", text);
  if (setup.options.unattended) {
    // Strips the icon and modality bits, so BOX_YES_NO_QUESTION, 0x2024, becomes 4, which is
    // MB_YESNO.
    const UINT buttons = type & MB_TYPEMASK;
    const int answer = buttons == MB_RETRYCANCEL ? IDCANCEL : buttons == MB_YESNO ? IDYES : IDOK;
    log_event("answer", "%s (%s)", answer_name(answer), buttons == MB_RETRYCANCEL ? "unattended, never retried" : "default");
    return answer;
  }
  const int answer = MessageBoxA(owner, text, caption, type);
  log_event("answer", "%s (user)", answer_name(answer));
  return answer;
}

int ask_question(const char* text, UINT type, std::uint8_t option) {
  if (option == OPTION_UNSET) return message_box(nullptr, text, SETUP_CAPTION, type);
  log_event("message", "%s", text);
  // Anything set other than OPTION_YES answers No.
  const int answer = option == OPTION_YES ? IDYES : IDNO;
  log_event("answer", "%s (option)", answer_name(answer));
  return answer;
}

INT_PTR run_modal_dialog(int template_number, DLGPROC procedure) {
  const INT_PTR result = DialogBoxParamA(static_cast<HINSTANCE>(setup.instance_handle),
                                         MAKEINTRESOURCEA(template_number), nullptr, procedure, 0);
  log_event("dialog", "%d %s (user)", template_number, result == 1 ? "OK" : "Cancel");
  return result;
}

void show_progress_window() {
  if (setup.progress_window != nullptr || setup.options.unattended) return;
  setup.progress_window = CreateDialogParamA(static_cast<HINSTANCE>(setup.instance_handle),
                                             MAKEINTRESOURCEA(DIALOG_PROGRESS), nullptr, progress_dialog_proc, 0);
}

INT_PTR CALLBACK progress_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  switch (message) {
  case WM_INITDIALOG:
    center_on_screen(window);
    give_focus(window);
    // WM_INITDIALOG arrives while CreateDialogParamA is still running, so both control handles are
    // stored before setup.progress_window is.
    setup.progress_text = GetDlgItem(window, PROGRESS_TEXT);
    setup.cancel_button = GetDlgItem(window, IDCANCEL);
    return TRUE;
  case WM_COMMAND:
    // The whole parameter: a click, Escape and Enter (Cancel is the default button) all arrive as 2.
    if (wparam == IDCANCEL) {
      // Only the wish is recorded; the window stays up until finish_setup destroys it.
      setup.cancel_requested = 1;
      return TRUE;
    }
    return FALSE;
  default:
    return FALSE;
  }
}

std::intptr_t set_status_text(const char* text) {
  log_event("status", "%s", text != nullptr ? text : "");
  // Clicks already queued are handled before this returns, so the caller can test cancel_requested
  // right afterwards.
  drain_message_queue();
  return SendMessageA(static_cast<HWND>(setup.progress_text), WM_SETTEXT, 0,
                      reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
}

void drain_message_queue() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    HWND progress = static_cast<HWND>(setup.progress_window);
    // IsDialogMessageA has already translated and dispatched whatever it accepts; passing that on
    // below would process it twice.
    if (progress != nullptr && IsDialogMessageA(progress, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void finish_setup(int exit_code) {
  log_event("exit", "%d", exit_code);
  if (setup.progress_window != nullptr) DestroyWindow(static_cast<HWND>(setup.progress_window));
  // std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
  std::exit(exit_code);
}

void fail_setup(UINT box_type, const char* format, ...) {
  char text[FAILURE_TEXT_SIZE];
  std::va_list arguments;
  va_start(arguments, format);
  format_text_list(text, sizeof text, format, arguments);
  va_end(arguments);
  // The answer is ignored: whichever button is pressed, the run ends with 1.
  message_box(nullptr, text, SETUP_CAPTION, box_type);
  finish_setup(1);
}
