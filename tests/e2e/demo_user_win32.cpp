#include "demo_user.h"

#include <cstdlib>
#include <map>

#include "failure_boxes.h"

namespace {

// The caption of the editor's main window.
constexpr const char* EDITOR_CAPTION = "Tarnwell";

// How often the scripted user takes the same failure box before it gives up on the run.
constexpr int FAILURE_BOX_REPEATS = 3;

// The edit fields of dialog 300 in the order of the editor's command line.
constexpr int DIRECTORY_FIELDS[] = {104, 105, 107, 109};

// The field values of a dialog entry's lines ("  field 104 \"c:\\tarn\\\"").
std::map<int, std::string> field_values(const std::vector<std::string>& entry) {
  std::map<int, std::string> values;
  const std::string head = "  field ";
  for (const std::string& line : entry) {
    if (line.compare(0, head.size(), head) != 0) continue;
    const std::size_t open = line.find('"');
    if (open == std::string::npos || line.size() < open + 2) continue;
    values[std::atoi(line.c_str() + head.size())] = line.substr(open + 1, line.size() - open - 2);
  }
  return values;
}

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

class DemoPlayer {
public:
  DemoPlayer(RunView& run, DemoUser who, const PlayOptions& options, DemoObserver* observer)
      : who_(who), watch_(run, options), observer_(observer) {}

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
        if (observer_ != nullptr) observer_->window_found();
        // What the installer reported before the window belongs before it.
        watch_.record_events();
        watch_.record_window(w, kind, false);
        news = true;
        if (kind == InstallerWindowKind::directories) read_directories(w);
        if (kind == InstallerWindowKind::message_box) {
          judge_box(w);
          put_in_asked_disk(w);
        }
        if (who_ == DemoUser::defaults && !watch_.stopped()) press_default(w);
      }
      // A person may still change the directories while the dialog is up.
      else if (w != nullptr && kind == InstallerWindowKind::directories && who_ == DemoUser::person)
        read_directories(w);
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
  void read_directories(HWND w) {
    const std::map<int, std::string> values = field_values(watch_.reader().entry(w, InstallerWindowKind::directories, false));
    std::vector<std::string> directories;
    for (int id : DIRECTORY_FIELDS) {
      const auto found = values.find(id);
      if (found == values.end()) return; // gone while read
      directories.push_back(found->second);
    }
    result_.directories = directories;
  }

  // A failure box is kept for the verdict; the same one again and again ends the scripted play.
  void judge_box(HWND box) {
    const std::string text = window_text_of(GetDlgItem(box, 0xFFFF));
    if (!is_failure_box(text)) return;
    result_.failure_boxes.push_back(text);
    if (who_ == DemoUser::defaults && ++failure_repeats_[text] >= FAILURE_BOX_REPEATS)
      watch_.stop("the same failure box came " + std::to_string(FAILURE_BOX_REPEATS) + " times");
  }

  // A disk prompt ("Insert disk N"): drive A: gets disk N before OK is pressed.
  void put_in_asked_disk(HWND box) {
    const std::string text = window_text_of(GetDlgItem(box, 0xFFFF));
    const std::string ask = "Insert disk ";
    if (text.compare(0, ask.size(), ask) != 0) return;
    const int disk = std::atoi(text.c_str() + ask.size());
    watch_.screenshot_with_progress(box, ("disk-" + std::to_string(disk) + "-prompt-over-progress").c_str());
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
    if (observer_ != nullptr) observer_->answer_posted();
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
    if (observer_ != nullptr) observer_->editor_shown(w);
    // Once its thread answers, the window has made its controls.
    send_with_limit(w, WM_NULL, 0, 0, watch_.options().time_limit_ms);
    watch_.note("editor window " + quoted(window_text_of(w)));
    for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      const std::string text = window_text_of(c);
      if (text.empty()) continue;
      result_.editor_texts.push_back(text);
      watch_.note("  | " + text);
    }
    watch_.screenshot(w, "editor-window");
  }

  DemoUser who_;
  RunWatch watch_;
  DemoObserver* observer_;
  DemoResult result_;
  std::map<std::string, int> failure_repeats_;
};

} // namespace

DemoResult play_demo(RunView& run, DemoUser who, const PlayOptions& options, DemoObserver* observer) {
  return DemoPlayer(run, who, options, observer).play();
}
