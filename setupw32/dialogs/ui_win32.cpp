#include "ui.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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
  // Wine activates a dialog given the focus before it is shown without making it the foreground
  // window: its title is drawn inactive, and after a message box nothing takes the keys. Brought to
  // the foreground first, it is active as Windows makes it on its own.
  HWND top = window;
  while (HWND parent = GetParent(top)) top = parent;
  SetForegroundWindow(top);
  SetFocus(window);
}

// The policy's answers are the system's button numbers.
static_assert(RUN_ANSWER_OK == IDOK && RUN_ANSWER_CANCEL == IDCANCEL && RUN_ANSWER_RETRY == IDRETRY &&
                  RUN_ANSWER_YES == IDYES && RUN_ANSWER_NO == IDNO,
              "an answer is the button's number");

namespace {

int ask_in_box(RunQuestion question, HWND owner, const char* text, const char* caption, UINT type) {
  const RunDecision decision = put_question(question, text);
  if (!decision.asks) return decision.answer;
  const HWND had_focus = GetFocus();
  const int answer = MessageBoxA(owner, text, caption, type);
  // The box has no owner: Windows hands the focus back to the window below once it closes, Wine
  // leaves none with it, so the keys would reach nothing.
  if (had_focus != nullptr && IsWindow(had_focus)) give_focus(had_focus);
  log_answer(answer, ANSWERED_BY_USER);
  return answer;
}

RunQuestion box_question(UINT type) {
  switch (type & MB_TYPEMASK) {
  case MB_OKCANCEL: return RunQuestion::ok_cancel;
  case MB_YESNO: return RunQuestion::yes_no;
  case MB_RETRYCANCEL: return RunQuestion::damaged_file;
  default: return RunQuestion::notice;
  }
}

} // namespace

int ask_question(RunQuestion question, const char* text, UINT type) {
  return ask_in_box(question, nullptr, text, SETUP_CAPTION, type);
}

int message_box(HWND owner, const char* text, const char* caption, UINT type) {
  return ask_in_box(box_question(type), owner, text, caption, type);
}

INT_PTR run_modal_dialog(int template_number, DLGPROC procedure) {
  const INT_PTR result = DialogBoxParamA(static_cast<HINSTANCE>(setup.instance_handle),
                                         MAKEINTRESOURCEA(template_number), nullptr, procedure, 0);
  log_event(LogEvent::dialog, "%d %s (%s)", template_number, answer_name(result == 1 ? RUN_ANSWER_OK : RUN_ANSWER_CANCEL),
            ANSWERED_BY_USER);
  return result;
}

void show_progress_window() {
  if (setup.progress_window != nullptr || !run_decision(RunQuestion::progress_window).asks) return;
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
  log_event(LogEvent::status, "%s", text != nullptr ? text : "");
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
  log_event(LogEvent::exit, "%d", exit_code);
  if (setup.progress_window != nullptr) DestroyWindow(static_cast<HWND>(setup.progress_window));
  std::exit(exit_code);
}

void fail_setup(UINT box_type, const char* format, ...) {
  char text[FAILURE_TEXT_SIZE];
  std::va_list arguments;
  va_start(arguments, format);
  format_text_list(text, sizeof text, format, arguments);
  va_end(arguments);
  message_box(nullptr, text, SETUP_CAPTION, box_type);
  finish_setup(SETUP_EXIT_FAILED);
}
