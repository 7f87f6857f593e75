// A window hook the end-to-end runner sets on the threads of the programs it runs. Loaded into
// those processes, it reports what the installer's progress window shows, in the installer's own
// thread and at the moment it happens: polling from outside would miss a status text that is
// replaced a few milliseconds later. It writes to the event file its process's environment names.
//
// Event file lines, appended in order: "<event> <length>:<text>\n" with the events
//   progress-window  the progress window was initialised (text: its handle in hex)
//   status           its status line was given a text
//   cancel-hidden    its Cancel button was hidden; cancel-shown: shown again
//   cancel-pressed   its procedure was given the Cancel command (a click, Escape or Enter), hidden
//                    button or not: the scripted user's sign that a press has arrived
//   progress-closed  the progress window is being destroyed
//   pressed          another window of the installer's, a dialog or a message box, was given a
//                    button's command (a click, Enter or Escape; text: the button's caption, "&"
//                    marks and all): how the demo's player learns what a person answered
//
// Wine loads this library into the hooked process when a message first passes, at any moment, so
// it has no C or C++ runtime to start: kernel32 and user32 only, no static constructors.
#include <windows.h>

#include "e2e_protocol.h"

namespace {

constexpr int STATUS_TEXT_ID = 401; // the progress window's status line
constexpr int CANCEL_ID = 2;
constexpr const char* CAPTION = "Tarnwell Installation";

// The progress windows this process has initialised; events of other windows are not ours.
constexpr int MAX_PROGRESS_WINDOWS = 8;
HWND progress_windows[MAX_PROGRESS_WINDOWS];

// Reading a window's text sends a message of its own, which comes back here: report only what
// the program itself sent.
int nesting = 0;

bool is_progress_window(HWND w) {
  for (HWND known : progress_windows)
    if (known != nullptr && known == w) return true;
  return false;
}

void remember(HWND w) {
  for (HWND& slot : progress_windows) {
    if (slot == nullptr || !IsWindow(slot)) {
      slot = w;
      return;
    }
  }
}

void forget(HWND w) {
  for (HWND& slot : progress_windows)
    if (slot == w) slot = nullptr;
}

bool is_new_progress_window(HWND w) {
  char text[64];
  if (GetClassNameA(w, text, sizeof text) == 0 || lstrcmpA(text, "#32770") != 0) return false;
  if (GetWindowTextA(w, text, sizeof text) == 0 || lstrcmpA(text, CAPTION) != 0) return false;
  return GetDlgItem(w, STATUS_TEXT_ID) != nullptr;
}

void report(const char* event, const char* text) {
  char path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA(E2E_EVENTS_VARIABLE, path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  if (text == nullptr) text = "";
  // One write per event: appends from several processes then never interleave.
  char line[2048];
  const int length = lstrlenA(text);
  int at = wsprintfA(line, "%s %d:", event, length);
  if (at + length + 1 > static_cast<int>(sizeof line)) return;
  for (int i = 0; i < length; ++i) line[at++] = text[i];
  line[at++] = '\n';
  const HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, line, static_cast<DWORD>(at), &written, nullptr);
  CloseHandle(h);
}

// A dialog or message box of the installer's other than the progress window.
bool is_installer_dialog(HWND w) {
  char text[64];
  if (GetClassNameA(w, text, sizeof text) == 0 || lstrcmpA(text, "#32770") != 0) return false;
  if (GetWindowTextA(w, text, sizeof text) == 0 || lstrcmpA(text, CAPTION) != 0) return false;
  return !is_progress_window(w);
}

// Only push buttons answer a window: a check box's click is no answer.
void report_press(HWND dialog, int id) {
  const HWND button = GetDlgItem(dialog, id);
  if (button == nullptr) return;
  char text[64];
  if (GetClassNameA(button, text, sizeof text) == 0 || lstrcmpiA(text, "Button") != 0) return;
  const LONG type = GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK;
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) return;
  if (GetWindowTextA(button, text, sizeof text) == 0) return;
  report("pressed", text);
}

void observe(const CWPSTRUCT& m) {
  switch (m.message) {
  case WM_INITDIALOG:
    if (is_new_progress_window(m.hwnd)) {
      remember(m.hwnd);
      char handle[16];
      wsprintfA(handle, "%lx", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(m.hwnd)));
      report("progress-window", handle);
    }
    break;
  case WM_DESTROY:
    if (is_progress_window(m.hwnd)) {
      forget(m.hwnd);
      report("progress-closed", "");
    }
    break;
  case WM_SETTEXT:
    if (GetDlgCtrlID(m.hwnd) == STATUS_TEXT_ID && is_progress_window(GetParent(m.hwnd)))
      report("status", reinterpret_cast<const char*>(m.lParam));
    break;
  case WM_COMMAND:
    if (LOWORD(m.wParam) == CANCEL_ID && is_progress_window(m.hwnd)) report("cancel-pressed", "");
    else if (HIWORD(m.wParam) == BN_CLICKED && is_installer_dialog(m.hwnd)) report_press(m.hwnd, LOWORD(m.wParam));
    break;
  case WM_SHOWWINDOW:
    // lParam 0: ShowWindow on the button itself, not its parent being shown or hidden.
    if (m.lParam == 0 && GetDlgCtrlID(m.hwnd) == CANCEL_ID && is_progress_window(GetParent(m.hwnd)))
      report(m.wParam ? "cancel-shown" : "cancel-hidden", "");
    break;
  default:
    break;
  }
}

} // namespace

extern "C" BOOL WINAPI tarn_e2e_hook_entry(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" __declspec(dllexport) LRESULT CALLBACK tarn_e2e_window_hook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION && nesting == 0) {
    ++nesting;
    observe(*reinterpret_cast<const CWPSTRUCT*>(lparam));
    const LRESULT r = CallNextHookEx(nullptr, code, wparam, lparam);
    --nesting;
    return r;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
