#include "scenario_player.h"

#include "x_input.h"

namespace {

// These kinds are met through the event file, the others through a search for a waiting window. A
// new step kind that comes from an event has to be added here, or play() would send it to
// meet_window, which stops at any event.
bool is_event_step(Step::Kind k) {
  return k == Step::Kind::progress_window || k == Step::Kind::status || k == Step::Kind::cancel_hidden ||
         k == Step::Kind::cancel_shown || k == Step::Kind::progress_closed;
}

// An event kind without a case of its own counts as the closing of the progress window, so a new
// kind needs a case here as well as in is_event_step.
Step::Kind kind_of_event(const HookEvent& e) {
  switch (e.kind) {
  case HookEvent::Kind::progress_window: return Step::Kind::progress_window;
  case HookEvent::Kind::status: return Step::Kind::status;
  case HookEvent::Kind::cancel_hidden: return Step::Kind::cancel_hidden;
  case HookEvent::Kind::cancel_shown: return Step::Kind::cancel_shown;
  default: return Step::Kind::progress_closed;
  }
}

// play() keeps actions_only steps away from meet_window, so a window that maps to that kind can
// match no step there and stops the play.
Step::Kind kind_of_window(InstallerWindowKind k) {
  switch (k) {
  case InstallerWindowKind::directories: return Step::Kind::directories;
  case InstallerWindowKind::backup: return Step::Kind::backup;
  case InstallerWindowKind::message_box: return Step::Kind::message_box;
  default: return Step::Kind::actions_only; // nothing a scenario can expect
  }
}

class ScenarioPlayer {
public:
  ScenarioPlayer(const Scenario& scenario, RunView& run, const PlayOptions& options)
      : scenario_(scenario), watch_(run, options) {}

  // The first stop ends the loop, and the remaining steps are not tried. A step of actions alone
  // waits for nothing and gets a null window, so an answer in it that needs a control or a button
  // stops the play with a report.
  PlayResult play() {
    for (const Step& step : scenario_.steps) {
      if (step.kind == Step::Kind::actions_only) act(step, nullptr);
      else if (is_event_step(step.kind)) meet_event(step);
      else meet_window(step);
      if (watch_.stopped()) break;
    }
    if (!watch_.stopped()) wait_for_the_end();
    // What happened until now belongs to the transcript, also after a stop.
    watch_.record_events();
    return PlayResult{watch_.transcript(), watch_.why_stopped()};
  }

private:
  // What ended a wait. The window and its kind mean something to the callers only with the outcome
  // "window".
  enum class Outcome { event, window, ended, time_out };

  // Waits for the next progress event the step stands for.
  void meet_event(const Step& step) {
    HookEvent e;
    HWND window = nullptr;
    InstallerWindowKind kind = InstallerWindowKind::none;
    const Outcome o = wait_for_something(&e, &window, &kind);
    if (o == Outcome::event) {
      // Recorded before the comparison, because the message below quotes the last transcript entry
      // as what the run showed. Only the kind is compared here: a status with another text goes
      // on, and the difference is left in the transcript.
      watch_.record_event(e, step.kind == Step::Kind::progress_window && step.layout);
      if (kind_of_event(e) != step.kind)
        watch_.stop("expected \"" + step.expected[0] + "\", the run showed \"" + watch_.transcript().back() + "\"");
      else act(step, watch_.progress_window());
    } else {
      report_other_outcome(o, step, window, kind);
    }
  }

  // Waits for the next dialog or message box, which must be of the step's kind.
  void meet_window(const Step& step) {
    HookEvent e;
    HWND window = nullptr;
    InstallerWindowKind kind = InstallerWindowKind::none;
    const Outcome o = wait_for_something(&e, &window, &kind);
    // An event ahead of the window stops the play even if the right window is already open, since
    // the order of the two is part of what a scenario states.
    if (o == Outcome::event) {
      watch_.record_event(e, false);
      watch_.stop("expected \"" + step.expected[0] + "\", the run showed \"" + watch_.transcript().back() + "\" first");
      return;
    }
    if (o != Outcome::window) {
      report_other_outcome(o, step, window, kind);
      return;
    }
    // A window of the wrong kind is recorded too, so that the transcript shows what came instead,
    // but its layout is left out.
    const bool right_kind = kind_of_window(kind) == step.kind;
    watch_.record_window(window, kind, right_kind && step.layout);
    if (!right_kind) watch_.stop("unexpected window: expected \"" + step.expected[0] + "\"");
    else act(step, window);
  }

  // Nothing more is expected here except the end: events are recorded without a comparison, and
  // any waiting window stops the play. Events written between the last look and the end are picked
  // up by play(), which records once more.
  void wait_for_the_end() {
    const DWORD start = GetTickCount();
    const DWORD limit_ms = watch_.options().time_limit_ms;
    for (;;) {
      watch_.record_events();
      InstallerWindowKind kind;
      if (HWND w = watch_.find_waiting_window(&kind)) {
        watch_.record_window(w, kind, false);
        watch_.stop("unexpected window after the last entry of the scenario");
        return;
      }
      if (watch_.run().ended()) return;
      if (GetTickCount() - start > limit_ms) {
        watch_.stop("the run did not end within " + std::to_string(limit_ms / 1000) +
                    " s after the last entry (still running: " + watch_.run().still_running() + ")");
        return;
      }
      watch_.pause();
    }
  }

  // Events go before windows, and one call hands out one event. If a window is found but the
  // second look at the file finds an event, the event wins and the callers leave the window alone.
  Outcome wait_for_something(HookEvent* e, HWND* window, InstallerWindowKind* kind) {
    const DWORD start = GetTickCount();
    for (;;) {
      if (watch_.events().next(e)) return Outcome::event;
      if ((*window = watch_.find_waiting_window(kind)) != nullptr) {
        // All the installer reported before this window is in the event file by now.
        return watch_.events().next(e) ? Outcome::event : Outcome::window;
      }
      // The run may have written its last events after the look at the top of this pass. If
      // several are left, later calls hand them out first, before "ended" is reported.
      if (watch_.run().ended()) return watch_.events().next(e) ? Outcome::event : Outcome::ended;
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
      // 0x00000100 it gives 0x200, which is 512 ms.
      if (GetTickCount() - start > watch_.options().time_limit_ms) return Outcome::time_out;
      watch_.pause();
    }
  }

  // Both callers deal with an event themselves, so the last branch stands for the time-out. The
  // window branch serves meet_event, as meet_window reports its windows itself.
  void report_other_outcome(Outcome o, const Step& step, HWND window, InstallerWindowKind kind) {
    if (o == Outcome::window) {
      watch_.record_window(window, kind, false);
      watch_.stop("unexpected window: expected \"" + step.expected[0] + "\"");
    } else if (o == Outcome::ended) {
      watch_.stop("missing: the run ended without showing \"" + step.expected[0] + "\" (line " + std::to_string(step.line) +
                  ")");
    } else {
      watch_.stop("time-out: waited " + std::to_string(watch_.options().time_limit_ms / 1000) + " s for \"" +
                  step.expected[0] + "\" (line " + std::to_string(step.line) + ")");
    }
  }

  // What the actions of one step share while they are given in turn.
  struct Answering {
    HWND window = nullptr; // the dialog, box or progress window the step met; null for actions only
    bool typed = false;    // a field was filled in since the last press: its picture comes before the press
    std::string where;     // " (line N)" of the action being given, for the reason to stop
  };

  void act(const Step& step, HWND window) {
    Answering answering;
    answering.window = window;
    for (const Action& a : step.actions) {
      if (watch_.stopped()) return;
      answering.where = " (line " + std::to_string(a.line) + ")";
      switch (a.kind) {
      case Action::Kind::type: type(a, answering); break;
      case Action::Kind::tick:
      case Action::Kind::untick: set_check(a, answering); break;
      case Action::Kind::press: press(a, answering); break;
      case Action::Kind::keys: keys(a, answering); break;
      case Action::Kind::type_keys: type_keys(a, answering); break;
      case Action::Kind::answer_keys: answer_keys(a, answering); break;
      case Action::Kind::click: click(a, answering); break;
      case Action::Kind::expect_active: expect_active(answering); break;
      case Action::Kind::expect_focus: expect_focus(a, answering); break;
      case Action::Kind::expect_field: expect_field(a, answering); break;
      case Action::Kind::expect_check: expect_check(a, answering); break;
      case Action::Kind::swap_disk: swap_disk(a, answering); break;
      case Action::Kind::wait_for_file: wait_for_file(a, answering); break;
      case Action::Kind::wait_for_exit: wait_for_exit(answering); break;
      case Action::Kind::kill_program: kill_program(answering); break;
      }
    }
  }

  // The answers in the window.

  void type(const Action& a, Answering& answering) {
    HWND c = control_of(a, answering, "answer");
    if (c == nullptr) return;
    answering.typed = true;
    send_with_limit(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a.text.c_str()), watch_.options().time_limit_ms);
  }

  // tick and untick.
  void set_check(const Action& a, Answering& answering) {
    HWND c = control_of(a, answering, "answer");
    if (c == nullptr) return;
    const DWORD limit_ms = watch_.options().time_limit_ms;
    const LRESULT want = a.kind == Action::Kind::tick ? BST_CHECKED : BST_UNCHECKED;
    if (send_with_limit(c, BM_GETCHECK, 0, 0, limit_ms) != want) PostMessageA(c, BM_CLICK, 0, 0);
    if (!watch_.wait_until([&] { return send_with_limit(c, BM_GETCHECK, 0, 0, limit_ms) == want; }))
      watch_.stop("check box " + std::to_string(a.control) + " did not change" + answering.where);
  }

  void press(const Action& a, Answering& answering) {
    HWND window = answering.window;
    HWND button = window != nullptr && IsWindow(window) ? child_with_text(window, a.text) : nullptr;
    if (button == nullptr) {
      watch_.stop("no button \"" + a.text + "\" to press" + answering.where);
      return;
    }
    if (answering.typed)
      watch_.screenshot(window, classify_window(window) == InstallerWindowKind::backup ? "dialog-200-filled-in"
                                                                                         : "dialog-300-filled-in");
    answering.typed = false;
    const int presses = watch_.events().presses();
    // Posted, never sent: the handler may open a box of its own and would hold us up.
    PostMessageA(button, BM_CLICK, 0, 0);
    if (window == watch_.progress_window()) {
      // The button may be hidden: a click then changes nothing one can see, so what tells that
      // it arrived is the window procedure being given the command.
      watch_.wait_until([&] { return watch_.events().presses() > presses || watch_.run().program_ended(); });
      if (watch_.events().presses() <= presses)
        watch_.stop("the press of \"" + a.text + "\" never reached the progress window" + answering.where);
    } else if (!answer_taken(window)) {
      watch_.stop("the window stayed after pressing \"" + a.text + "\"" + answering.where);
    }
  }

  // A person's answers at the X server.

  void keys(const Action& a, Answering& answering) { stop_on_error(x_.keys(a.text), answering); }

  void type_keys(const Action& a, Answering& answering) {
    stop_on_error(x_.type(a.text), answering);
    answering.typed = true;
  }

  void answer_keys(const Action& a, Answering& answering) {
    if (!ready_for_answer(answering)) return;
    answered_by(x_.keys(a.text), "the keys " + a.text, answering);
  }

  void click(const Action& a, Answering& answering) {
    if (!ready_for_answer(answering)) return;
    HWND button = child_with_text(answering.window, a.text);
    RECT r;
    if (button == nullptr || !GetWindowRect(button, &r)) {
      watch_.stop("no button \"" + a.text + "\" to click" + answering.where);
      return;
    }
    // The middle of the button as Wine has placed it, in screen coordinates.
    const std::string error = x_.click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    answered_by(error, "the click on \"" + a.text + "\"", answering);
  }

  // Whether the step met a dialog or box that keys and clicks can answer; stops the play where it
  // did not. The dialog as the user filled it in is pictured first.
  bool ready_for_answer(Answering& answering) {
    HWND window = answering.window;
    if (window == nullptr || !IsWindow(window) || window == watch_.progress_window()) {
      watch_.stop("no dialog or box to answer" + answering.where);
      return false;
    }
    if (answering.typed) watch_.screenshot(window, "filled");
    answering.typed = false;
    return true;
  }

  // After the keys or the click that answer the window (error: what went wrong in giving them).
  void answered_by(const std::string& error, const std::string& answer, const Answering& answering) {
    if (!error.empty()) watch_.stop(error + answering.where);
    else if (!answer_taken(answering.window)) watch_.stop("the window stayed after " + answer + answering.where);
  }

  // The checks of where the keys went.

  // The window is the foreground window, which takes the keys, and its title bar shows it: Wine
  // can make a window active without drawing it so.
  void expect_active(Answering& answering) {
    HWND window = answering.window;
    HWND foreground = nullptr;
    if (!watch_.wait_until([&] { return (foreground = GetForegroundWindow()) == window && title_drawn_active(window); }))
      watch_.stop(std::string(foreground == window ? "the window is active but its title is drawn inactive" :
                              foreground == nullptr ? "no window is active" : "another window is active") +
                  answering.where);
  }

  void expect_focus(const Action& a, Answering& answering) {
    HWND c = control_of(a, answering, "check");
    if (c == nullptr) return;
    HWND window = answering.window;
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    GUITHREADINFO seen = {};
    if (!watch_.wait_until([&] { return (seen = input_of(thread)).hwndFocus == c; }))
      watch_.stop("the focus is on " + described(window, seen.hwndFocus) + ", not on control " + std::to_string(a.control) +
                  " (the active window: " +
                  (seen.hwndActive == window ? std::string("this one") :
                   seen.hwndActive == nullptr ? std::string("none") : std::string("another")) + ")" + answering.where);
  }

  void expect_field(const Action& a, Answering& answering) {
    HWND c = control_of(a, answering, "check");
    if (c == nullptr) return;
    std::string text;
    if (!watch_.wait_until([&] { return (text = field_text_of(c, watch_.options().time_limit_ms)) == a.text; }))
      watch_.stop("field " + std::to_string(a.control) + " holds " + quoted(text) + ", not " + quoted(a.text) +
                  answering.where);
  }

  void expect_check(const Action& a, Answering& answering) {
    HWND c = control_of(a, answering, "check");
    if (c == nullptr) return;
    const DWORD limit_ms = watch_.options().time_limit_ms;
    const LRESULT want = a.on ? BST_CHECKED : BST_UNCHECKED;
    if (!watch_.wait_until([&] { return send_with_limit(c, BM_GETCHECK, 0, 0, limit_ms) == want; }))
      watch_.stop("check box " + std::to_string(a.control) + " is not " + (a.on ? "on" : "off") + answering.where);
  }

  // The actions around the run.

  void swap_disk(const Action& a, const Answering& answering) {
    stop_on_error(watch_.run().swap_disk(a.disk, a.copy), answering);
  }

  void wait_for_file(const Action& a, const Answering& answering) {
    if (!watch_.wait_until([&] { return GetFileAttributesA(a.text.c_str()) != INVALID_FILE_ATTRIBUTES; }))
      watch_.stop("time-out: " + a.text + " did not appear" + answering.where);
  }

  void wait_for_exit(const Answering& answering) {
    if (!watch_.wait_until([&] { return watch_.run().program_ended(); }))
      watch_.stop("time-out: the program did not end" + answering.where);
  }

  void kill_program(const Answering& answering) { stop_on_error(watch_.run().kill_program(), answering); }

  // What the actions share.

  // The action's control in the step's window; null, and the play stopped, where there is none to
  // answer or check (what).
  HWND control_of(const Action& a, const Answering& answering, const char* what) {
    HWND c = answering.window != nullptr ? GetDlgItem(answering.window, a.control) : nullptr;
    if (c == nullptr) watch_.stop("no control " + std::to_string(a.control) + " to " + what + answering.where);
    return c;
  }

  void stop_on_error(const std::string& error, const Answering& answering) {
    if (!error.empty()) watch_.stop(error + answering.where);
  }

  // Whether the window went, was hidden or disabled within the time limit, as an answered one does.
  bool answer_taken(HWND window) {
    return watch_.wait_until([&] { return !IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window); });
  }

  // Whether the title bar's first pixel inside the frame has the colour of an active caption.
  static bool title_drawn_active(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    HDC screen = GetDC(nullptr);
    const COLORREF seen =
        GetPixel(screen, r.left + GetSystemMetrics(SM_CXDLGFRAME) + 1, r.top + GetSystemMetrics(SM_CYDLGFRAME) + 1);
    ReleaseDC(nullptr, screen);
    return seen == GetSysColor(COLOR_ACTIVECAPTION);
  }

  // The thread's active window and the control with the keyboard focus; null where there is none.
  static GUITHREADINFO input_of(DWORD thread) {
    GUITHREADINFO info = {};
    // GetGUIThreadInfo fails unless the size is set first.
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info)) info.hwndFocus = info.hwndActive = nullptr;
    return info;
  }

  // A control for a report: its id and text, or what else the window is.
  static std::string described(HWND window, HWND control) {
    if (control == nullptr) return "no control";
    if (control == window) return "the window itself";
    if (GetParent(control) != window) return "a window outside the dialog";
    const std::string text = without_mnemonic(window_text_of(control));
    return "control " + std::to_string(GetDlgCtrlID(control)) + (text.empty() ? std::string() : " " + quoted(text));
  }

  const Scenario& scenario_;
  // Must stay declared before x_, whose initializer reads the time limit from it; members are
  // initialized in the order of their declaration.
  RunWatch watch_;
  XInput x_{watch_.options().time_limit_ms};
};

} // namespace

// The player keeps references to its arguments, but it is a temporary that lives until the result
// has been made, so they need to outlast this call only.
PlayResult play(const Scenario& scenario, RunView& run, const PlayOptions& options) {
  return ScenarioPlayer(scenario, run, options).play();
}
