#include "scripted_user.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "installer_windows.h"
#include "screenshot.h"

namespace {

// One report of the window hook.
struct Event {
  std::string kind; // progress-window, status, cancel-hidden, cancel-shown, progress-closed
  std::string text;
};

// Reads the hook's event file as it grows: "<kind> <length>:<text>\n" records.
class EventReader {
public:
  explicit EventReader(std::string path) : path_(std::move(path)) {}

  bool next(Event* event) {
    read_more();
    if (queue_.empty()) return false;
    *event = queue_.front();
    queue_.pop_front();
    return true;
  }

  // How many times the progress window's procedure has been given the Cancel command so far. These
  // reports only confirm that a press arrived; they are no part of the transcript.
  int presses() {
    read_more();
    return presses_;
  }

private:
  void read_more() {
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
      else queue_.push_back(Event{kind, data_.substr(colon + 1, length)});
      data_.erase(0, colon + 1 + length + 1);
    }
  }

  std::string path_;
  long long offset_ = 0;
  std::string data_;
  std::deque<Event> queue_;
  int presses_ = 0;
};

bool is_event_step(Step::Kind k) {
  return k == Step::Kind::progress_window || k == Step::Kind::status || k == Step::Kind::cancel_hidden ||
         k == Step::Kind::cancel_shown || k == Step::Kind::progress_closed;
}

Step::Kind kind_of_event(const Event& e) {
  if (e.kind == "progress-window") return Step::Kind::progress_window;
  if (e.kind == "status") return Step::Kind::status;
  if (e.kind == "cancel-hidden") return Step::Kind::cancel_hidden;
  if (e.kind == "cancel-shown") return Step::Kind::cancel_shown;
  return Step::Kind::progress_closed;
}

Step::Kind kind_of_window(InstallerWindowKind k) {
  switch (k) {
  case InstallerWindowKind::directories: return Step::Kind::directories;
  case InstallerWindowKind::backup: return Step::Kind::backup;
  case InstallerWindowKind::message_box: return Step::Kind::message_box;
  default: return Step::Kind::actions_only; // nothing a scenario can expect
  }
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The caption of the editor's main window.
constexpr const char* EDITOR_CAPTION = "Tarnwell";

struct EditorSearch {
  std::function<bool(DWORD)> accept_process;
  HWND found;
};

BOOL CALLBACK collect_editor_window(HWND w, LPARAM p) {
  EditorSearch& s = *reinterpret_cast<EditorSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (IsWindowVisible(w) && window_text_of(w) == EDITOR_CAPTION && s.accept_process(pid)) {
    s.found = w;
    return FALSE;
  }
  return TRUE;
}

std::string class_of(HWND w) {
  char cls[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  return cls;
}

// How many pixels the installer's dialog font makes of 4 horizontal and 8 vertical dialog units,
// measured on a dialog of our own with the same font: another process's dialog cannot be asked.
struct BaseUnits {
  int x = 0, y = 0;
};

INT_PTR CALLBACK plain_dialog_proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

BaseUnits measure_base_units() {
  alignas(4) WORD t[64] = {};
  DLGTEMPLATE* d = reinterpret_cast<DLGTEMPLATE*>(t);
  d->style = WS_POPUP | DS_SETFONT;
  d->cx = 10;
  d->cy = 10;
  WORD* p = reinterpret_cast<WORD*>(d + 1);
  *p++ = 0; // no menu
  *p++ = 0; // standard class
  *p++ = 0; // no caption
  *p++ = 8; // point size
  for (const char* f = "MS Sans Serif";; ++f) {
    *p++ = static_cast<WORD>(*f);
    if (*f == '\0') break;
  }
  BaseUnits units;
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), d, nullptr, plain_dialog_proc, 0);
  if (dialog == nullptr) return units;
  RECT r = {0, 0, 4, 8};
  MapDialogRect(dialog, &r);
  DestroyWindow(dialog);
  units.x = r.right;
  units.y = r.bottom;
  return units;
}

// px as dialog units when some whole number of units gives exactly px, else "<px>px".
std::string in_units(int px, int base, int per) {
  if (base > 0) {
    const int guess = px * per / base;
    for (int du = guess - 1; du <= guess + 2; ++du)
      if (du >= 0 && MulDiv(du, base, per) == px) return std::to_string(du);
  }
  return std::to_string(px) + "px";
}

std::string control_kind(HWND c, LONG style) {
  const std::string cls = class_of(c);
  if (lstrcmpiA(cls.c_str(), "Static") == 0) {
    switch (style & SS_TYPEMASK) {
    case SS_LEFT: return "text";
    case SS_CENTER: return "centred text";
    case SS_RIGHT: return "right text";
    case SS_ICON: return "icon";
    case SS_BLACKFRAME: return "black frame";
    case SS_LEFTNOWORDWRAP: return "unwrapped text";
    default: return "static " + std::to_string(style & SS_TYPEMASK);
    }
  }
  if (lstrcmpiA(cls.c_str(), "Edit") == 0) return "edit";
  if (lstrcmpiA(cls.c_str(), "Button") == 0) {
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON: return "button";
    case BS_DEFPUSHBUTTON: return "default button";
    case BS_AUTOCHECKBOX: return "check box";
    case BS_CHECKBOX: return "manual check box";
    default: return "button " + std::to_string(style & BS_TYPEMASK);
    }
  }
  return "\"" + cls + "\"";
}

bool is_edit(HWND c) { return lstrcmpiA(class_of(c).c_str(), "Edit") == 0; }

bool is_check_box(HWND c) {
  return lstrcmpiA(class_of(c).c_str(), "Button") == 0 && (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
}

LRESULT send_with_limit(HWND w, UINT message, WPARAM wparam, LPARAM lparam, DWORD limit_ms) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(w, message, wparam, lparam, SMTO_NORMAL, limit_ms, &result);
  return static_cast<LRESULT>(result);
}

// An edit field's text as the dialog holds it. GetWindowTextA does not ask a control of another
// process for its text and gives "" there, so the field is sent the message itself.
std::string field_text_of(HWND c, DWORD limit_ms) {
  const LRESULT n = send_with_limit(c, WM_GETTEXTLENGTH, 0, 0, limit_ms);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  const LRESULT got = send_with_limit(c, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(&s[0]), limit_ms);
  s.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return s;
}

class ScriptedUser {
public:
  ScriptedUser(const Scenario& scenario, RunView& run, const PlayOptions& options)
      : scenario_(scenario), run_(run), options_(options), events_(options.events_file), units_(measure_base_units()) {}

  PlayResult play() {
    for (const Step& step : scenario_.steps) {
      if (step.kind == Step::Kind::actions_only) act(step, nullptr);
      else if (is_event_step(step.kind)) meet_event(step);
      else meet_window(step);
      if (!stopped_.empty()) break;
    }
    if (stopped_.empty()) wait_for_the_end();
    // What happened until now belongs to the transcript, also after a stop.
    Event e;
    while (events_.next(&e)) record_event(e, nullptr);
    PlayResult result;
    result.transcript = transcript_;
    result.stopped = stopped_;
    return result;
  }

  PlayResult play_demo(DemoUser who) {
    DWORD last_news = GetTickCount();
    HWND last_met = nullptr; // the waiting window met last: it is met again only after another one
    HWND editor = nullptr;
    bool editor_closed = false;
    while (stopped_.empty()) {
      bool news = false;
      Event e;
      while (events_.next(&e)) {
        record_event(e, nullptr);
        news = true;
      }
      InstallerWindowKind kind = InstallerWindowKind::none;
      HWND w = find_waiting_window(&kind);
      if (w != nullptr && w != last_met) {
        const double found = now_ms();
        // What the installer reported before the window belongs before it.
        while (events_.next(&e)) record_event(e, nullptr);
        record_window(w, kind, false);
        news = true;
        if (kind == InstallerWindowKind::message_box) put_in_asked_disk(w, who);
        if (who == DemoUser::defaults && stopped_.empty()) {
          press_default(w);
          answering_ms_ += answer_posted_ms_ - found;
          ++answered_;
        }
      }
      last_met = w;
      if (editor == nullptr && (editor = find_editor_window()) != nullptr) {
        record_editor(editor);
        news = true;
      }
      // The scripted user closes the editor as a person would, once the installer is done.
      if (who == DemoUser::defaults && editor != nullptr && !editor_closed && run_.program_ended()) {
        while (events_.next(&e)) record_event(e, nullptr);
        note("  > close the editor");
        PostMessageA(editor, WM_CLOSE, 0, 0);
        editor_closed = true;
      }
      if (run_.ended()) break;
      if (news) last_news = GetTickCount();
      else if (who == DemoUser::defaults && GetTickCount() - last_news > options_.time_limit_ms)
        stop("nothing happened for " + std::to_string(options_.time_limit_ms / 1000) +
             " s (still running: " + run_.still_running() + ")");
      pause();
    }
    Event e;
    while (events_.next(&e)) record_event(e, nullptr);
    PlayResult result;
    result.transcript = transcript_;
    result.stopped = stopped_;
    result.editor_texts = editor_texts_;
    result.last_disk = last_disk_;
    result.answering_ms = answering_ms_;
    result.answered = answered_;
    result.editor_created = editor_created_;
    return result;
  }

private:
  static double now_ms() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
  }

  // A disk prompt ("Insert disk N"): drive A: gets disk N before OK is pressed.
  void put_in_asked_disk(HWND box, DemoUser who) {
    const std::string text = window_text_of(GetDlgItem(box, 0xFFFF));
    const std::string ask = "Insert disk ";
    if (text.compare(0, ask.size(), ask) != 0) return;
    const int disk = std::atoi(text.c_str() + ask.size());
    screenshot_with_progress(box, "scene");
    note("  > swap disk " + std::to_string(disk) +
         (who == DemoUser::person ? "   (drive A: holds disk " + std::to_string(disk) + " now: press OK)" : ""));
    const std::string error = run_.swap_disk(disk);
    if (!error.empty()) stop(error);
    if (disk > last_disk_) last_disk_ = disk;
  }

  // The dialog's default push button; for a message box that names none, its first button, the
  // default of a box made without a default-button flag.
  HWND default_button(HWND w) {
    const LRESULT def = send_with_limit(w, DM_GETDEFID, 0, 0, options_.time_limit_ms);
    if (HIWORD(def) == DC_HASDEFID)
      if (HWND b = GetDlgItem(w, LOWORD(def))) return b;
    HWND leftmost = nullptr;
    RECT leftmost_rect = {};
    for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      if (lstrcmpiA(class_of(c).c_str(), "Button") != 0 || !IsWindowVisible(c)) continue;
      const LONG type = GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
      if (type == BS_DEFPUSHBUTTON) return c;
      RECT r;
      GetWindowRect(c, &r);
      if (type == BS_PUSHBUTTON && (leftmost == nullptr || r.left < leftmost_rect.left)) {
        leftmost = c;
        leftmost_rect = r;
      }
    }
    return classify_window(w) == InstallerWindowKind::message_box ? leftmost : nullptr;
  }

  // The button a person pressing Enter would press.
  void press_default(HWND w) {
    HWND button = default_button(w);
    if (button == nullptr) {
      stop("the window has no default button");
      return;
    }
    note("  > press " + without_mnemonic(window_text_of(button)));
    PostMessageA(button, BM_CLICK, 0, 0);
    // From here on the installer works on the answer: the wait below is not the user's.
    answer_posted_ms_ = now_ms();
    if (!wait_until([&] { return !IsWindow(w) || !IsWindowVisible(w) || !IsWindowEnabled(w); }))
      stop("the window stayed after pressing its default button");
  }

  // The new editor's main window: a top-level window of the run captioned with the editor's name.
  HWND find_editor_window() {
    EditorSearch search{[this](DWORD pid) { return run_.owns_process(pid); }, nullptr};
    EnumWindows(collect_editor_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  void record_editor(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
      FILETIME created, exited, kernel, user;
      if (GetProcessTimes(process, &created, &exited, &kernel, &user))
        editor_created_ = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
      CloseHandle(process);
    }
    // Once its thread answers, the window has made its controls.
    send_with_limit(w, WM_NULL, 0, 0, options_.time_limit_ms);
    note("editor window " + quoted(window_text_of(w)));
    for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      const std::string text = window_text_of(c);
      if (text.empty()) continue;
      editor_texts_.push_back(text);
      note("  | " + text);
    }
    screenshot(w, "editor");
  }

  // Waits for the next progress event the step stands for.
  void meet_event(const Step& step) {
    Event e;
    HWND window = nullptr;
    InstallerWindowKind kind = InstallerWindowKind::none;
    const Outcome o = wait_for_something(&e, &window, &kind);
    if (o == Outcome::event) {
      record_event(e, &step);
      if (kind_of_event(e) != step.kind) stop("expected \"" + step.expected[0] + "\", the run showed \"" + transcript_.back() + "\"");
      else act(step, progress_window_);
    } else {
      report_other_outcome(o, step, window, kind);
    }
  }

  // Waits for the next dialog or message box, which must be of the step's kind.
  void meet_window(const Step& step) {
    Event e;
    HWND window = nullptr;
    InstallerWindowKind kind = InstallerWindowKind::none;
    const Outcome o = wait_for_something(&e, &window, &kind);
    if (o == Outcome::event) {
      record_event(e, nullptr);
      stop("expected \"" + step.expected[0] + "\", the run showed \"" + transcript_.back() + "\" first");
      return;
    }
    if (o != Outcome::window) {
      report_other_outcome(o, step, window, kind);
      return;
    }
    const bool right_kind = kind_of_window(kind) == step.kind;
    record_window(window, kind, right_kind && step.layout);
    if (!right_kind) stop("unexpected window: expected \"" + step.expected[0] + "\"");
    else act(step, window);
  }

  void wait_for_the_end() {
    const DWORD start = GetTickCount();
    for (;;) {
      Event e;
      while (events_.next(&e)) record_event(e, nullptr);
      InstallerWindowKind kind;
      if (HWND w = find_waiting_window(&kind)) {
        record_window(w, kind, false);
        stop("unexpected window after the last entry of the scenario");
        return;
      }
      if (run_.ended()) return;
      if (GetTickCount() - start > options_.time_limit_ms) {
        stop("the run did not end within " + std::to_string(options_.time_limit_ms / 1000) +
             " s after the last entry (still running: " + run_.still_running() + ")");
        return;
      }
      pause();
    }
  }

  enum class Outcome { event, window, ended, time_out };

  Outcome wait_for_something(Event* e, HWND* window, InstallerWindowKind* kind) {
    const DWORD start = GetTickCount();
    for (;;) {
      if (events_.next(e)) return Outcome::event;
      if ((*window = find_waiting_window(kind)) != nullptr) {
        // All the installer reported before this window is in the event file by now.
        return events_.next(e) ? Outcome::event : Outcome::window;
      }
      if (run_.ended()) return events_.next(e) ? Outcome::event : Outcome::ended;
      if (GetTickCount() - start > options_.time_limit_ms) return Outcome::time_out;
      pause();
    }
  }

  void report_other_outcome(Outcome o, const Step& step, HWND window, InstallerWindowKind kind) {
    if (o == Outcome::window) {
      record_window(window, kind, false);
      stop("unexpected window: expected \"" + step.expected[0] + "\"");
    } else if (o == Outcome::ended) {
      stop("missing: the run ended without showing \"" + step.expected[0] + "\" (line " + std::to_string(step.line) + ")");
    } else {
      stop("time-out: waited " + std::to_string(options_.time_limit_ms / 1000) + " s for \"" + step.expected[0] +
           "\" (line " + std::to_string(step.line) + ")");
    }
  }

  // A dialog or message box of the run that waits for the user: visible and enabled (a dialog
  // under a task-modal box is disabled), and not the progress window, which never waits.
  HWND find_waiting_window(InstallerWindowKind* kind) {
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

  void record_event(const Event& e, const Step* step) {
    switch (kind_of_event(e)) {
    case Step::Kind::progress_window: {
      progress_window_ = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(std::strtoul(e.text.c_str(), nullptr, 16)));
      // The hook reports the window before its procedure has set it up (centred it, for one); once
      // its thread answers a message, that is done.
      if (IsWindow(progress_window_)) send_with_limit(progress_window_, WM_NULL, 0, 0, options_.time_limit_ms);
      const bool layout = step != nullptr && step->kind == Step::Kind::progress_window && step->layout;
      note(layout ? "progress window layout" : "progress window");
      if (layout) add_layout(progress_window_);
      screenshot(progress_window_, "progress");
      break;
    }
    case Step::Kind::status: note("status " + quoted(e.text)); break;
    case Step::Kind::cancel_hidden: note("cancel hidden"); break;
    case Step::Kind::cancel_shown: note("cancel shown"); break;
    default: note("progress window closed"); break;
    }
  }

  void record_window(HWND w, InstallerWindowKind kind, bool layout) {
    switch (kind) {
    case InstallerWindowKind::directories:
    case InstallerWindowKind::backup: {
      note(std::string(kind == InstallerWindowKind::directories ? "dialog 300" : "dialog 200") +
           (layout ? " layout" : ""));
      if (layout) add_layout(w);
      for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (is_edit(c))
          note("  field " + std::to_string(GetDlgCtrlID(c)) + " " + quoted(field_text_of(c, options_.time_limit_ms)));
        if (is_check_box(c))
          note("  check " + std::to_string(GetDlgCtrlID(c)) + " " +
               (send_with_limit(c, BM_GETCHECK, 0, 0, options_.time_limit_ms) == BST_CHECKED ? "on" : "off"));
      }
      screenshot(w, kind == InstallerWindowKind::directories ? "dialog300" : "dialog200");
      break;
    }
    case InstallerWindowKind::message_box: {
      note("message box");
      const std::string text = window_text_of(GetDlgItem(w, 0xFFFF));
      std::size_t from = 0;
      for (;;) {
        const std::size_t nl = text.find('\n', from);
        const std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        note(line.empty() ? "  |" : "  | " + line);
        if (nl == std::string::npos) break;
        from = nl + 1;
      }
      std::string buttons = "  buttons";
      for (const std::string& b : message_box_button_texts(w)) buttons += " " + b;
      note(buttons);
      note(read_message_box(w).has_icon ? "  icon" : "  no icon");
      screenshot(w, "box");
      break;
    }
    default: {
      note("unknown window");
      for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        note("  control " + std::to_string(GetDlgCtrlID(c)) + " " +
             control_kind(c, GetWindowLongA(c, GWL_STYLE)) + " " + quoted(window_text_of(c)));
      screenshot(w, "unknown");
      break;
    }
    }
  }

  // The dialog's client size in dialog units, whether it sits centred on the screen, and every
  // control in tab order (the order of the template) with its kind, place, size, styles and text.
  void add_layout(HWND w) {
    if (!IsWindow(w)) {
      note("  (gone before its layout could be read)");
      return;
    }
    RECT client;
    GetClientRect(w, &client);
    note("  size " + in_units(client.right, units_.x, 4) + "x" + in_units(client.bottom, units_.y, 8));
    RECT outer;
    GetWindowRect(w, &outer);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    if (outer.left == (sw - width) / 2 && outer.top == (sh - height) / 2) note("  placed centred");
    else note("  placed at " + std::to_string(outer.left) + "," + std::to_string(outer.top));
    const bool progress = classify_window(w) == InstallerWindowKind::progress;
    for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      const LONG style = GetWindowLongA(c, GWL_STYLE);
      RECT r;
      GetWindowRect(c, &r);
      MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
      const int id = GetDlgCtrlID(c);
      std::string line = "  control " + std::to_string(id) + " " + control_kind(c, style) + " at " +
                         in_units(r.left, units_.x, 4) + "," + in_units(r.top, units_.y, 8) + " size " +
                         in_units(r.right - r.left, units_.x, 4) + "x" + in_units(r.bottom - r.top, units_.y, 8);
      if (!(style & WS_VISIBLE)) line += " hidden";
      if (style & WS_DISABLED) line += " disabled";
      if (style & WS_GROUP) line += " group";
      if (style & WS_TABSTOP) line += " tab";
      // An edit field turns its border style into a sunken edge when it is created.
      if ((style & WS_BORDER) || (GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) line += " border";
      if (is_edit(c) && (style & ES_AUTOHSCROLL)) line += " hscroll";
      // Field texts have lines of their own; the status line has its events.
      if (!is_edit(c) && !(progress && id == PROGRESS_TEXT_ID)) line += " " + quoted(window_text_of(c));
      note(line);
    }
  }

  void act(const Step& step, HWND window) {
    bool typed = false; // a picture of the dialog as the user filled it in, before the press
    for (const Action& a : step.actions) {
      if (!stopped_.empty()) return;
      const std::string where = " (line " + std::to_string(a.line) + ")";
      switch (a.kind) {
      case Action::Kind::type:
      case Action::Kind::tick:
      case Action::Kind::untick: {
        HWND c = window != nullptr ? GetDlgItem(window, a.control) : nullptr;
        if (c == nullptr) {
          stop("no control " + std::to_string(a.control) + " to answer" + where);
          return;
        }
        if (a.kind == Action::Kind::type) {
          typed = true;
          send_with_limit(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.text.c_str()), options_.time_limit_ms);
        } else {
          const LRESULT want = a.kind == Action::Kind::tick ? BST_CHECKED : BST_UNCHECKED;
          if (send_with_limit(c, BM_GETCHECK, 0, 0, options_.time_limit_ms) != want) PostMessageA(c, BM_CLICK, 0, 0);
          if (!wait_until([&] { return send_with_limit(c, BM_GETCHECK, 0, 0, options_.time_limit_ms) == want; }))
            stop("check box " + std::to_string(a.control) + " did not change" + where);
        }
        break;
      }
      case Action::Kind::press: {
        HWND button = window != nullptr && IsWindow(window) ? child_with_text(window, a.text) : nullptr;
        if (button == nullptr) {
          stop("no button \"" + a.text + "\" to press" + where);
          return;
        }
        if (typed) screenshot(window, "filled");
        typed = false;
        const int presses = events_.presses();
        // Posted, never sent: the handler may open a box of its own and would hold us up.
        PostMessageA(button, BM_CLICK, 0, 0);
        if (window == progress_window_) {
          // The button may be hidden: a click then changes nothing one can see, so what tells that
          // it arrived is the window procedure being given the command.
          wait_until([&] { return events_.presses() > presses || run_.program_ended(); });
          if (events_.presses() <= presses) stop("the press of \"" + a.text + "\" never reached the progress window" + where);
        } else if (!wait_until([&] { return !IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window); })) {
          stop("the window stayed after pressing \"" + a.text + "\"" + where);
        }
        break;
      }
      case Action::Kind::swap_disk: {
        const std::string error = run_.swap_disk(a.disk);
        if (!error.empty()) stop(error + where);
        break;
      }
      case Action::Kind::wait_for_file:
        if (!wait_until([&] { return GetFileAttributesA(a.text.c_str()) != INVALID_FILE_ATTRIBUTES; }))
          stop("time-out: " + a.text + " did not appear" + where);
        break;
      case Action::Kind::wait_for_exit:
        if (!wait_until([&] { return run_.program_ended(); })) stop("time-out: the program did not end" + where);
        break;
      case Action::Kind::kill_program: {
        const std::string error = run_.kill_program();
        if (!error.empty()) stop(error + where);
        break;
      }
      }
    }
  }

  template <class Condition> bool wait_until(Condition done) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > options_.time_limit_ms) return false;
      pause();
    }
    return true;
  }

  // A short wait that keeps our own queue moving.
  void pause() {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, options_.poll_ms, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }

  void screenshot(HWND w, const char* what) {
    if (options_.screenshot_dir.empty() || !IsWindow(w)) return;
    char number[8];
    std::snprintf(number, sizeof number, "%02d", ++shots_);
    save_window_picture(w, options_.screenshot_dir + "\\" + options_.screenshot_name + "-" + number + "-" + what + ".bmp");
  }

  // A box as it stands over the progress window, with a margin of the desktop around both.
  void screenshot_with_progress(HWND box, const char* what) {
    if (options_.screenshot_dir.empty() || !IsWindow(box)) return;
    RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    Sleep(300);
    RECT area, progress;
    GetWindowRect(box, &area);
    if (IsWindow(progress_window_) && GetWindowRect(progress_window_, &progress)) UnionRect(&area, &area, &progress);
    InflateRect(&area, 24, 24);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    IntersectRect(&area, &area, &screen);
    char number[8];
    std::snprintf(number, sizeof number, "%02d", ++shots_);
    save_screen_picture(area, options_.screenshot_dir + "\\" + options_.screenshot_name + "-" + number + "-" + what + ".bmp");
  }

  void stop(const std::string& why) {
    if (stopped_.empty()) stopped_ = why;
  }

  void note(const std::string& line) {
    transcript_.push_back(line);
    if (options_.echo) options_.echo(line);
  }

  const Scenario& scenario_;
  RunView& run_;
  PlayOptions options_;
  EventReader events_;
  BaseUnits units_;
  std::vector<std::string> transcript_;
  std::string stopped_;
  HWND progress_window_ = nullptr;
  int shots_ = 0;
  std::vector<std::string> editor_texts_;
  int last_disk_ = 1;
  double answer_posted_ms_ = 0;
  double answering_ms_ = 0;
  int answered_ = 0;
  ULONGLONG editor_created_ = 0;
};

} // namespace

PlayResult play(const Scenario& scenario, RunView& run, const PlayOptions& options) {
  return ScriptedUser(scenario, run, options).play();
}

PlayResult play_demo(RunView& run, DemoUser who, const PlayOptions& options) {
  static const Scenario none;
  return ScriptedUser(none, run, options).play_demo(who);
}
