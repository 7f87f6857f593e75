// Finding and reading the installer's top-level windows from outside their message loop: the
// dialogs 300, 200 and 400 and message boxes, told apart by their control ids. Used by the tests
// that answer message boxes in-process and by the scripted user of the end-to-end runs.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

// Written out here rather than taken from the product's headers, so that a wrong caption or
// control number in the product shows up as a failure instead of being shared by the test.
constexpr const char* INSTALLER_CAPTION = "Tarnwell Installation";
constexpr int PROGRESS_TEXT_ID = 401;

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

// A button's text without its mnemonic marks ("&No Backup" reads "No Backup").
inline std::string without_mnemonic(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

// The push buttons of a message box as the user sees them, left to right, by their texts.
inline std::vector<std::string> message_box_button_texts(HWND window) {
  std::vector<std::pair<LONG, std::string>> found;
  for (int id = 1; id <= 11; ++id) {
    HWND b = GetDlgItem(window, id);
    if (b == nullptr || !IsWindowVisible(b)) continue;
    RECT r;
    GetWindowRect(b, &r);
    found.emplace_back(r.left, without_mnemonic(window_text_of(b)));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> texts;
  for (auto& f : found) texts.push_back(f.second);
  return texts;
}

// The child control of window whose text, mnemonic marks removed, is name (ignoring case); null if
// there is none.
inline HWND child_with_text(HWND window, const std::string& name) {
  for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (lstrcmpiA(without_mnemonic(window_text_of(c)).c_str(), name.c_str()) == 0) return c;
  }
  return nullptr;
}

struct CaptionSearch {
  const char* caption;
  std::function<bool(DWORD)> accept_process;
  std::vector<HWND> found;
};

inline BOOL CALLBACK collect_captioned_window(HWND w, LPARAM p) {
  CaptionSearch& s = *reinterpret_cast<CaptionSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (s.accept_process(pid) && IsWindowVisible(w) && is_dialog_class(w) && window_text_of(w) == s.caption)
    s.found.push_back(w);
  return TRUE;
}

// The visible top-level dialog windows with the given caption whose process accept_process takes,
// topmost first.
inline std::vector<HWND> find_windows_with_caption(const char* caption, std::function<bool(DWORD)> accept_process) {
  CaptionSearch search{caption, std::move(accept_process), {}};
  EnumWindows(collect_captioned_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The same for the windows of one process (process_id 0: any process).
inline std::vector<HWND> find_windows_with_caption(const char* caption, DWORD process_id) {
  return find_windows_with_caption(caption, [process_id](DWORD pid) { return process_id == 0 || pid == process_id; });
}
