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
//   tarn_test_entry detect           the detection of an earlier installation with the real dialogs
//                                     300 and 200, then a box with the SetupState fields it left;
//                                     ends with 0 (Cancel in dialog 300 ends with 1)
//   tarn_test_entry manifest 0|1 [root DIR] [editor PATH]
//                                     the manifest walk from the current directory, with the
//                                     directories made as the directories dialog makes them (below
//                                     c:\tarn, or DIR), the macro source installed or not, and the
//                                     progress window shown; with editor, PATH is started first and
//                                     the walk waits until it holds its own program file, as an
//                                     earlier editor may while it closes. Ends with 0 after the walk
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialogs/directories.h"
#include "dialogs/ui.h"
#include "driver/manifest.h"
#include "driver/startup.h"
#include "fslib/text.h"
#include "state/setup_state.h"
#include "upgrade/detection.h"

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

// The fields detection decides, one a line, as the next steps of the installer would read them.
[[noreturn]] void show_detection() {
  detect_existing_installation();
  const std::string text = std::string("After detection:") + "\ninstall_dir: " + setup.install_dir +
                           "\nconfig_dir: " + setup.config_dir + "\nmacro_dir: " + setup.macro_dir +
                           "\nbitmap_dir: " + setup.bitmap_dir +
                           "\ninstall_macro_source: " + std::to_string(setup.install_macro_source) +
                           "\nbackup_spec: " + setup.backup_spec + "\nprevious_editor_spec: " + setup.previous_editor_spec +
                           "\nupgrade_kind: " + std::to_string(setup.upgrade_kind);
  message_box(nullptr, text.c_str(), SETUP_CAPTION, BOX_NOTICE);
  finish_setup(0);
}

// The four directories below root, each ending in a backslash and made, as the directories
// dialog leaves them.
void preset_directories(const std::string& root) {
  const std::pair<char*, std::string> dirs[] = {{setup.install_dir, root + "\\win\\"},
                                                {setup.config_dir, root + "\\"},
                                                {setup.macro_dir, root + "\\macros\\"},
                                                {setup.bitmap_dir, root + "\\bitmaps\\"}};
  for (const auto& d : dirs) {
    copy_bounded(d.first, d.second.c_str(), SETUP_PATH_SIZE);
    if (ensure_directory(d.first) != 0) finish_setup(2);
  }
}

// Starts the editor and waits (at most 10 s) until nobody else can write its program file.
void start_holding_editor(const std::string& path) {
  if (WinExec(path.c_str(), SW_SHOWNORMAL) < 32) finish_setup(2);
  for (int i = 0; i < 1000; ++i) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) return;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    Sleep(10);
  }
  finish_setup(2);
}

[[noreturn]] void walk_manifest(int argc, char** argv) {
  setup.install_macro_source = std::atoi(argv[2]);
  std::string root = "c:\\tarn", editor;
  for (int i = 3; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "root") == 0) root = argv[i + 1];
    else if (std::strcmp(argv[i], "editor") == 0) editor = argv[i + 1];
  }
  preset_directories(root);
  if (!editor.empty()) start_holding_editor(editor);
  show_progress_window();
  install_from_manifest();
  finish_setup(0);
}

} // namespace

int main(int argc, char** argv) {
  setup.instance_handle = GetModuleHandleA(nullptr);
  measure_display();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "dialog" && argc == 3) finish_setup(static_cast<int>(run_modal_dialog(std::atoi(argv[2]), entry_dialog_proc)));
  if (mode == "progress") show_progress(argc - 2, argv + 2);
  if (mode == "detect" && argc == 2) show_detection();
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
  if (mode == "manifest" && argc >= 3 && argc % 2 == 1) walk_manifest(argc, argv);
  std::fputs("usage: tarn_test_entry dialog 300|200 | progress TEXT... | list DIR | boxes | detect\n"
             "       tarn_test_entry manifest 0|1 [root DIR] [editor PATH]\n", stderr);
  return 2;
}
