// A small program that shows the installer's windows on their own, for scenarios that look at a
// window before the installer's sequence reaches it:
//   tarn_test_entry dialog 300|200   the dialog from its template with a minimal procedure (centred,
//                                     OK shows the fields it ends with, OK and Cancel end it); the
//                                     exit code is the end code
//   tarn_test_entry progress TEXT... the progress window with each TEXT as status in turn; Cancel
//                                     ends it with 0
//   tarn_test_entry list DIR         a disk prompt listing the names in DIR; OK lists again,
//                                     Cancel ends with 0
//   tarn_test_entry boxes            the installer's five message box types in turn; the exit
//                                     code is the last answer
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/ui.h"
#include "driver/startup.h"
#include "state/setup_state.h"

namespace {

// What the user left in the dialog's edit fields and check boxes, one control a line.
std::string describe_fields(HWND dialog) {
  std::string text = "Fields at OK:";
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    char cls[16] = "";
    GetClassNameA(c, cls, sizeof cls);
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    const std::string id = std::to_string(GetDlgCtrlID(c));
    if (lstrcmpiA(cls, "Edit") == 0) {
      char buffer[256] = "";
      GetWindowTextA(c, buffer, sizeof buffer);
      text += "\n" + id + ": \"" + buffer + "\"";
    } else if (lstrcmpiA(cls, "Button") == 0 && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
      text += "\n" + id + ": " + (SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? "on" : "off");
    }
  }
  return text;
}

INT_PTR CALLBACK entry_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
  case WM_INITDIALOG:
    center_on_screen(window);
    return TRUE;
  case WM_COMMAND:
    if (wparam == IDOK) {
      message_box(nullptr, describe_fields(window).c_str(), SETUP_CAPTION, BOX_NOTICE);
      EndDialog(window, IDOK);
      return TRUE;
    }
    if (wparam == IDCANCEL) {
      EndDialog(window, IDCANCEL);
      return TRUE;
    }
    return FALSE;
  default:
    return FALSE;
  }
}

[[noreturn]] void show_progress(int count, char** texts) {
  show_progress_window();
  for (int i = 0; i < count; ++i) set_status_text(texts[i]);
  while (!setup.cancel_requested) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    drain_message_queue();
  }
  finish_setup(0);
}

// "In DIR:" and the names in dir, sorted, one a line.
std::string listing(std::string dir) {
  const std::string heading = "In " + dir + ":";
  while (!dir.empty() && dir.back() == '\\') dir.pop_back();
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  const HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
        names.push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  std::sort(names.begin(), names.end());
  std::string text = heading;
  for (const std::string& n : names) text += "\n" + n;
  return text;
}

} // namespace

int main(int argc, char** argv) {
  setup.instance_handle = GetModuleHandleA(nullptr);
  measure_display();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "dialog" && argc == 3) finish_setup(static_cast<int>(run_modal_dialog(std::atoi(argv[2]), entry_dialog_proc)));
  if (mode == "progress") show_progress(argc - 2, argv + 2);
  if (mode == "boxes") {
    struct Box { const char* text; UINT type; };
    const Box boxes[] = {{"BOX_NOTICE", BOX_NOTICE}, {"BOX_DISK_PROMPT", BOX_DISK_PROMPT}, {"BOX_WARNING", BOX_WARNING},
                         {"BOX_YES_NO_QUESTION", BOX_YES_NO_QUESTION}, {"BOX_OK_CANCEL_QUESTION", BOX_OK_CANCEL_QUESTION}};
    int answer = 0;
    for (const Box& b : boxes) answer = message_box(nullptr, b.text, SETUP_CAPTION, b.type);
    finish_setup(answer);
  }
  if (mode == "list" && argc == 3) {
    while (message_box(nullptr, listing(argv[2]).c_str(), SETUP_CAPTION, BOX_DISK_PROMPT) == IDOK) {
    }
    finish_setup(0);
  }
  std::fputs("usage: tarn_test_entry dialog 300|200 | progress TEXT... | list DIR | boxes\n", stderr);
  return 2;
}
