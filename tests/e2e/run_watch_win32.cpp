#include "run_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/dialog_texts.h"
#include "failure_boxes.h"
#include "screenshot.h"
#include "upgrade/detection.h"

namespace {

// How long the progress window's picture waits for its paint to reach the screen.
constexpr DWORD PROGRESS_SETTLE_MS = 40;

// A message box's picture is named for what it asks or tells: "disk-2-prompt", "failure-box",
// "directories-question", "transfer-question", another "question" (Yes and No), else "message-box".
std::string box_picture_name(HWND box) {
  const MessageBoxInfo info = read_message_box(box);
  const std::string ask = "Insert disk ";
  if (info.text.compare(0, ask.size(), ask) == 0) return "disk-" + std::to_string(std::atoi(info.text.c_str() + ask.size())) + "-prompt";
  if (is_failure_box(info.text)) return "failure-box";
  if (info.text.compare(0, std::strlen(DIRECTORIES_QUESTION_HEAD), DIRECTORIES_QUESTION_HEAD) == 0) return "directories-question";
  if (info.text == MSG_TRANSFER_QUESTION) return "transfer-question";
  if (std::find(info.buttons.begin(), info.buttons.end(), IDYES) != info.buttons.end()) return "question";
  return "message-box";
}

HookEvent::Kind kind_named(const std::string& kind) {
  if (kind == "progress-window") return HookEvent::Kind::progress_window;
  if (kind == "status") return HookEvent::Kind::status;
  if (kind == "cancel-hidden") return HookEvent::Kind::cancel_hidden;
  if (kind == "cancel-shown") return HookEvent::Kind::cancel_shown;
  return HookEvent::Kind::progress_closed;
}

} // namespace

bool HookEvents::next(HookEvent* event) {
  read_more();
  if (queue_.empty()) return false;
  *event = queue_.front();
  queue_.pop_front();
  return true;
}

int HookEvents::presses() {
  read_more();
  return presses_;
}

bool HookEvents::next_button(std::string* caption) {
  read_more();
  if (buttons_.empty()) return false;
  *caption = buttons_.front();
  buttons_.pop_front();
  return true;
}

void HookEvents::read_more() {
  const HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER at;
  at.QuadPart = offset_;
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    data_.append(buffer, got);
    offset_ += got;
  }
  CloseHandle(h);
  for (;;) {
    const std::size_t blank = data_.find(' ');
    const std::size_t colon = data_.find(':');
    if (blank == std::string::npos || colon == std::string::npos || colon < blank) return;
    const std::size_t length = std::strtoul(data_.c_str() + blank + 1, nullptr, 10);
    if (data_.size() < colon + 1 + length + 1) return; // the rest is still being written
    const std::string kind = data_.substr(0, blank);
    if (kind == "cancel-pressed") ++presses_;
    else if (kind == "pressed") buttons_.push_back(data_.substr(colon + 1, length));
    else queue_.push_back(HookEvent{kind_named(kind), data_.substr(colon + 1, length)});
    data_.erase(0, colon + 1 + length + 1);
  }
}

RunWatch::RunWatch(RunView& run, const PlayOptions& options)
    : run_(run), options_(options), events_(options.events_file), reader_(options.time_limit_ms) {}

HWND RunWatch::find_waiting_window(InstallerWindowKind* kind) {
  for (HWND w : find_windows_with_caption(INSTALLER_CAPTION, [this](DWORD pid) { return run_.owns_process(pid); })) {
    const InstallerWindowKind k = classify_window(w);
    if (k == InstallerWindowKind::progress || !IsWindowEnabled(w)) continue;
    // Once its thread has answered a message, the installer is back in a message loop: the
    // window is really waiting, not about to close after the last answer.
    send_with_limit(w, WM_NULL, 0, 0, options_.time_limit_ms);
    if (!IsWindow(w) || !IsWindowVisible(w) || !IsWindowEnabled(w)) continue;
    *kind = k;
    return w;
  }
  return nullptr;
}

void RunWatch::record_event(const HookEvent& e, bool layout) {
  switch (e.kind) {
  case HookEvent::Kind::progress_window:
    progress_window_ = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoul(e.text.c_str(), nullptr, 16)));
    // The hook reports the window before its procedure has set it up (centred it, for one); once
    // its thread answers a message, that is done.
    if (IsWindow(progress_window_)) send_with_limit(progress_window_, WM_NULL, 0, 0, options_.time_limit_ms);
    note(layout ? "progress window layout" : "progress window");
    if (layout)
      for (const std::string& line : reader_.layout(progress_window_)) note(line);
    progress_pictured_ = false;
    break;
  case HookEvent::Kind::status:
    note("status " + quoted(e.text));
    // Pictured once it shows what it is doing (a blank status line shows nothing of it) and no box
    // of the run stands over it.
    // A box that came up while the picture was taken may be in it: then a later status is taken.
    if (!progress_pictured_ && !e.text.empty() && IsWindow(progress_window_) && !progress_covered()) {
      send_with_limit(progress_window_, WM_NULL, 0, 0, options_.time_limit_ms);
      // A short settle: the installer goes on meanwhile, and its next box would be in the picture.
      const std::string path = screenshot(progress_window_, "progress-window", PROGRESS_SETTLE_MS);
      if (!path.empty() && progress_covered()) {
        DeleteFileA(path.c_str());
        --shots_;
      } else {
        progress_pictured_ = true;
      }
    }
    break;
  case HookEvent::Kind::cancel_hidden: note("cancel hidden"); break;
  case HookEvent::Kind::cancel_shown: note("cancel shown"); break;
  case HookEvent::Kind::progress_closed: note("progress window closed"); break;
  }
}

bool RunWatch::progress_covered() {
  for (HWND w : find_windows_with_caption(INSTALLER_CAPTION, [this](DWORD pid) { return run_.owns_process(pid); }))
    if (w != progress_window_ && IsWindowVisible(w)) return true;
  return false;
}

void RunWatch::record_events() {
  HookEvent e;
  while (events_.next(&e)) record_event(e, false);
}

void RunWatch::record_window(HWND w, InstallerWindowKind kind, bool layout) {
  for (const std::string& line : reader_.entry(w, kind, layout)) note(line);
  switch (kind) {
  case InstallerWindowKind::directories: screenshot(w, "dialog-300-directories"); break;
  case InstallerWindowKind::backup: screenshot(w, "dialog-200-backup"); break;
  case InstallerWindowKind::message_box: screenshot(w, box_picture_name(w).c_str()); break;
  default: screenshot(w, "unknown-window"); break;
  }
}

void RunWatch::note(const std::string& line) {
  transcript_.push_back(line);
  if (options_.echo) options_.echo(line);
}

bool RunWatch::wait_until(const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > options_.time_limit_ms) return false;
    pause();
  }
  return true;
}

void RunWatch::pause() {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, options_.poll_ms, QS_ALLINPUT);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

std::string RunWatch::next_picture(const char* what) {
  char number[8];
  std::snprintf(number, sizeof number, "%02d", ++shots_);
  return options_.screenshot_dir + "\\" + options_.screenshot_name + "-" + number + "-" + what + ".bmp";
}

std::string RunWatch::screenshot(HWND w, const char* what, DWORD settle_ms) {
  if (options_.screenshot_dir.empty() || !IsWindow(w)) return std::string();
  const std::string path = next_picture(what);
  return save_window_picture(w, path, settle_ms) ? path : std::string();
}

void RunWatch::screenshot_with_progress(HWND box, const char* what) {
  if (options_.screenshot_dir.empty() || !IsWindow(box)) return;
  RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  Sleep(300);
  RECT area, progress;
  GetWindowRect(box, &area);
  if (IsWindow(progress_window_) && GetWindowRect(progress_window_, &progress)) UnionRect(&area, &area, &progress);
  InflateRect(&area, 24, 24);
  RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  IntersectRect(&area, &area, &screen);
  save_screen_picture(area, next_picture(what));
}

void RunWatch::stop(const std::string& why) {
  if (stopped_.empty()) stopped_ = why;
}
