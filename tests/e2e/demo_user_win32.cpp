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

// Dialog 300's first proposal, in the order of DIRECTORY_FIELDS.
const std::vector<std::string> PROPOSED_DIRECTORIES = {"c:\\tarn\\", "c:\\tarn\\win\\", "c:\\tarn\\macros\\", "c:\\tarn\\bitmaps\\"};

constexpr int BACKUP_FIELD = 112;

std::string with_backslash(const std::string& dir) {
  return dir.empty() || dir.back() == '\\' ? dir : dir + "\\";
}

bool file_exists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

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
      : who_(who), watch_(run, options), observer_(observer) {
    look_for_earlier(PROPOSED_DIRECTORIES);
    proposal_earlier_ = result_.earlier_installation;
  }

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
      // Before looking for the next window: a press belongs to the window met before it.
      news |= take_presses();
      InstallerWindowKind kind = InstallerWindowKind::none;
      HWND w = watch_.find_waiting_window(&kind);
      if (w != nullptr && w != last_met) {
        if (observer_ != nullptr) observer_->window_found();
        // What the installer reported before the window belongs before it.
        watch_.record_events();
        watch_.record_window(w, kind, false);
        news = true;
        met_kind_ = kind;
        met_text_ = kind == InstallerWindowKind::message_box ? window_text_of(GetDlgItem(w, 0xFFFF)) : std::string();
        met_fields_.clear();
        if (kind == InstallerWindowKind::directories || kind == InstallerWindowKind::backup)
          met_fields_ = field_values(watch_.reader().entry(w, kind, false));
        if (kind == InstallerWindowKind::directories) read_directories(w);
        if (kind == InstallerWindowKind::backup) read_backup(w);
        if (kind == InstallerWindowKind::message_box) {
          judge_box(w);
          put_in_asked_disk(w);
        }
        if (who_ == DemoUser::defaults && !watch_.stopped()) press_default(w);
      }
      // A person may still change the directories while the dialog is up.
      else if (w != nullptr && kind == InstallerWindowKind::directories && who_ == DemoUser::person)
        read_directories(w);
      else if (w != nullptr && kind == InstallerWindowKind::backup && who_ == DemoUser::person)
        read_backup(w);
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
    take_presses();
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
    look_for_earlier(directories);
  }

  // The installer's own test for an earlier installation, and the user's tusrmods.e beside it.
  void look_for_earlier(const std::vector<std::string>& directories) {
    result_.earlier_installation =
        file_exists(with_backslash(directories[0]) + "tarn.sta") || file_exists(with_backslash(directories[1]) + "tw.exe");
    result_.user_mods = file_exists(with_backslash(directories[2]) + "tusrmods.e");
  }

  void read_backup(HWND w) {
    const std::map<int, std::string> values = field_values(watch_.reader().entry(w, InstallerWindowKind::backup, false));
    const auto found = values.find(BACKUP_FIELD);
    if (found == values.end()) return; // gone while read
    result_.backup_dialog = true;
    result_.backup = found->second;
  }

  // The buttons pressed since the last look, as the hook saw them. A person's answers go into the
  // transcript (the fields they changed first); the scripted user's are written as it presses them.
  bool take_presses() {
    bool any = false;
    std::string caption;
    while (watch_.events().next_button(&caption)) {
      any = true;
      if (who_ != DemoUser::person) continue;
      const std::string button = without_mnemonic(caption);
      if (button != "Cancel" && met_kind_ != InstallerWindowKind::message_box) note_changed_fields();
      watch_.note("  > press " + button);
      answered(button);
    }
    return any;
  }

  void note_changed_fields() {
    const std::map<int, std::string> now =
        met_kind_ == InstallerWindowKind::directories ? directory_values() : std::map<int, std::string>{{BACKUP_FIELD, result_.backup}};
    for (const auto& field : now) {
      const auto was = met_fields_.find(field.first);
      if (was != met_fields_.end() && was->second != field.second)
        watch_.note("  > type " + std::to_string(field.first) + " " + quoted(field.second));
    }
  }

  std::map<int, std::string> directory_values() const {
    std::map<int, std::string> values;
    for (std::size_t i = 0; i < result_.directories.size(); ++i) values[DIRECTORY_FIELDS[i]] = result_.directories[i];
    return values;
  }

  // What an answer to the window met last means for the outcome: a Cancel in dialog 300 or at a
  // disk prompt ends the run by the user's wish; No Backup leaves no backup.
  void answered(const std::string& button) {
    result_.cancelled_at.clear();
    const std::string ask = "Insert disk ";
    if (met_kind_ == InstallerWindowKind::backup && button != "OK") result_.backup.clear();
    // What was said of C:\tarn before the run no longer holds for the directories chosen.
    if (met_kind_ == InstallerWindowKind::directories && button == "OK" && result_.earlier_installation != proposal_earlier_)
      watch_.note(result_.earlier_installation ? "  (an earlier installation is in these directories: this run is an upgrade)"
                                               : "  (no earlier installation in these directories: this run is a first installation)");
    if (button != "Cancel") return;
    if (met_kind_ == InstallerWindowKind::directories) result_.cancelled_at = "in dialog 300";
    else if (met_kind_ == InstallerWindowKind::message_box && met_text_.compare(0, ask.size(), ask) == 0)
      result_.cancelled_at = "at the prompt for disk " + std::to_string(std::atoi(met_text_.c_str() + ask.size()));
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
    const std::string caption = without_mnemonic(window_text_of(button));
    watch_.note("  > press " + caption);
    answered(caption);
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
  // The waiting window met last, which a press answers: its kind, a box's text, a dialog's fields.
  InstallerWindowKind met_kind_ = InstallerWindowKind::none;
  std::string met_text_;
  std::map<int, std::string> met_fields_;
  bool proposal_earlier_ = false; // an earlier installation in the directories first proposed
};

} // namespace

DemoResult play_demo(RunView& run, DemoUser who, const PlayOptions& options, DemoObserver* observer) {
  return DemoPlayer(run, who, options, observer).play();
}
