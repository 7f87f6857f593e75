// Finding and reading the installer's top-level windows from outside their message loop: the
// dialogs 300, 200 and 400 and message boxes, told apart by their control ids. Used by the tests
// that answer message boxes in-process and by the scripted user of the end-to-end runs.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

enum class InstallerWindowKind { none, directories, backup, progress, message_box, other };

struct MessageBoxInfo {
  std::string text;              // verbatim, newlines kept
  std::vector<int> buttons;      // ids of the buttons present, ascending (IDOK 1 ... IDNO 7)
  bool has_icon = false;
};

inline std::string window_text_of(HWND window) {
  const int n = GetWindowTextLengthA(window);
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  const int got = GetWindowTextA(window, &s[0], n + 1);
  s.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return s;
}

inline bool is_dialog_class(HWND window) {
  char cls[64];
  return GetClassNameA(window, cls, sizeof cls) > 0 && std::string(cls) == "#32770";
}

inline InstallerWindowKind classify_window(HWND window) {
  if (window == nullptr || !is_dialog_class(window)) return InstallerWindowKind::none;
  if (GetDlgItem(window, 110) && GetDlgItem(window, 104) && GetDlgItem(window, 109)) return InstallerWindowKind::directories;
  if (GetDlgItem(window, 112)) return InstallerWindowKind::backup;
  if (GetDlgItem(window, 401)) return InstallerWindowKind::progress;
  if (GetDlgItem(window, 0xFFFF) && GetDlgItem(window, 0x440)) return InstallerWindowKind::message_box;
  return InstallerWindowKind::other;
}

inline MessageBoxInfo read_message_box(HWND window) {
  MessageBoxInfo info;
  info.text = window_text_of(GetDlgItem(window, 0xFFFF));
  for (int id = 1; id <= 11; ++id) {
    if (GetDlgItem(window, id) != nullptr) info.buttons.push_back(id);
  }
  HWND icon = GetDlgItem(window, 0x440);
  info.has_icon = icon != nullptr && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
  return info;
}

struct CaptionSearch {
  const char* caption;
  DWORD process_id;
  std::vector<HWND> found;
};

inline BOOL CALLBACK collect_captioned_window(HWND w, LPARAM p) {
  CaptionSearch& s = *reinterpret_cast<CaptionSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if ((s.process_id == 0 || pid == s.process_id) && IsWindowVisible(w) && is_dialog_class(w) &&
      window_text_of(w) == s.caption)
    s.found.push_back(w);
  return TRUE;
}

// The visible top-level dialog windows with the given caption that belong to process_id (0: any).
inline std::vector<HWND> find_windows_with_caption(const char* caption, DWORD process_id) {
  CaptionSearch search{caption, process_id, {}};
  EnumWindows(collect_captioned_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}
