#include "demo_user.h"

#include <cstdlib>

namespace {

// The caption of the editor's main window.
constexpr const char* EDITOR_CAPTION = "Tarnwell";

struct EditorSearch {
  RunView* run;
  HWND found;
};

BOOL CALLBACK collect_editor_window(HWND w, LPARAM p) {
  EditorSearch& s = *reinterpret_cast<EditorSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (IsWindowVisible(w) && window_text_of(w) == EDITOR_CAPTION && s.run->owns_process(pid)) {
    s.found = w;
    return FALSE;
  }
  return TRUE;
}

double now_ms() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

class DemoPlayer {
public:
  DemoPlayer(RunView& run, DemoUser who, const PlayOptions& options) : who_(who), watch_(run, options) {}

  DemoResult play() {
    RunView& run = watch_.run();
    DWORD last_news = GetTickCount();
    HWND last_met = nullptr; // the waiting window met last: it is met again only after another one
    HWND editor = nullptr;
    bool editor_closed = false;
    while (!watch_.stopped()) {
      bool news = false;
      HookEvent e;
      while (watch_.events().next(&e)) {
        watch_.record_event(e, false);
        news = true;
      }
      InstallerWindowKind kind = InstallerWindowKind::none;
      HWND w = watch_.find_waiting_window(&kind);
      if (w != nullptr && w != last_met) {
        const double found = now_ms();
        // What the installer reported before the window belongs before it.
        watch_.record_events();
        watch_.record_window(w, kind, false);
        news = true;
        if (kind == InstallerWindowKind::message_box) put_in_asked_disk(w);
        if (who_ == DemoUser::defaults && !watch_.stopped()) {
          press_default(w);
          result_.answering_ms += answer_posted_ms_ - found;
          ++result_.answered;
        }
      }
      last_met = w;
      if (editor == nullptr && (editor = find_editor_window()) != nullptr) {
        record_editor(editor);
        news = true;
      }
      // The scripted user closes the editor as a person would, once the installer is done.
      if (who_ == DemoUser::defaults && editor != nullptr && !editor_closed && run.program_ended()) {
        watch_.record_events();
        watch_.note("  > close the editor");
        PostMessageA(editor, WM_CLOSE, 0, 0);
        editor_closed = true;
      }
      if (run.ended()) break;
      const DWORD limit_ms = watch_.options().time_limit_ms;
      if (news) last_news = GetTickCount();
      else if (who_ == DemoUser::defaults && GetTickCount() - last_news > limit_ms)
        watch_.stop("nothing happened for " + std::to_string(limit_ms / 1000) + " s (still running: " + run.still_running() +
                    ")");
      watch_.pause();
    }
    watch_.record_events();
    result_.transcript = watch_.transcript();
    result_.stopped = watch_.why_stopped();
    return result_;
  }

private:
  // A disk prompt ("Insert disk N"): drive A: gets disk N before OK is pressed.
  void put_in_asked_disk(HWND box) {
    const std::string text = window_text_of(GetDlgItem(box, 0xFFFF));
    const std::string ask = "Insert disk ";
    if (text.compare(0, ask.size(), ask) != 0) return;
    const int disk = std::atoi(text.c_str() + ask.size());
    watch_.screenshot_with_progress(box, "scene");
    watch_.note("  > swap disk " + std::to_string(disk) +
                (who_ == DemoUser::person ? "   (drive A: holds disk " + std::to_string(disk) + " now: press OK)" : ""));
    const std::string error = watch_.run().swap_disk(disk, 1);
    if (!error.empty()) watch_.stop(error);
    if (disk > result_.last_disk) result_.last_disk = disk;
  }

  // The button a person pressing Enter would press.
  void press_default(HWND w) {
    HWND button = watch_.reader().default_button(w);
    if (button == nullptr) {
      watch_.stop("the window has no default button");
      return;
    }
    watch_.note("  > press " + without_mnemonic(window_text_of(button)));
    PostMessageA(button, BM_CLICK, 0, 0);
    // From here on the installer works on the answer: the wait below is not the user's.
    answer_posted_ms_ = now_ms();
    if (!watch_.wait_until([&] { return !IsWindow(w) || !IsWindowVisible(w) || !IsWindowEnabled(w); }))
      watch_.stop("the window stayed after pressing its default button");
  }

  // The new editor's main window: a top-level window of the run captioned with the editor's name.
  HWND find_editor_window() {
    EditorSearch search{&watch_.run(), nullptr};
    EnumWindows(collect_editor_window, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  void record_editor(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
      FILETIME created, exited, kernel, user;
      if (GetProcessTimes(process, &created, &exited, &kernel, &user))
        result_.editor_created = (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
      CloseHandle(process);
    }
    // Once its thread answers, the window has made its controls.
    send_with_limit(w, WM_NULL, 0, 0, watch_.options().time_limit_ms);
    watch_.note("editor window " + quoted(window_text_of(w)));
    for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      const std::string text = window_text_of(c);
      if (text.empty()) continue;
      result_.editor_texts.push_back(text);
      watch_.note("  | " + text);
    }
    watch_.screenshot(w, "editor");
  }

  DemoUser who_;
  RunWatch watch_;
  DemoResult result_;
  double answer_posted_ms_ = 0;
};

} // namespace

DemoResult play_demo(RunView& run, DemoUser who, const PlayOptions& options) { return DemoPlayer(run, who, options).play(); }
