// What both scripted users, the scenario player and the demo's user, do alike while a run goes on:
// read the window hook's reports, find the run's window that waits for the user, write the
// transcript in the scenarios' notation, wait with a limit while keeping their own queue moving,
// take the screenshots, and keep the reason the play stopped. Answering is theirs.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

#include "installer_windows.h"
#include "run_view.h"
#include "window_reader.h"

struct PlayOptions {
  std::string events_file;     // where the window hook reports the progress window's events
  DWORD time_limit_ms = 20000; // for each wait
  DWORD poll_ms = 10;          // how often a wait looks again
  std::string screenshot_dir;  // empty: no screenshots
  std::string screenshot_name; // file names start with it
  std::function<void(const std::string&)> echo; // told every transcript line as it comes (may be empty)
};

// One report of the window hook about the progress window.
struct HookEvent {
  enum class Kind { progress_window, status, cancel_hidden, cancel_shown, progress_closed };
  Kind kind = Kind::status;
  std::string text; // status: the text; progress_window: the window's handle in hex
};

// The hook's event file read as it grows: "<kind> <length>:<text>\n" records.
class HookEvents {
public:
  explicit HookEvents(std::string path) : path_(std::move(path)) {}

  // The next report in order; false when there is none yet.
  bool next(HookEvent* event);
  // How many times the progress window's procedure has been given the Cancel command so far. These
  // reports only confirm that a press arrived; they are no part of the transcript.
  int presses();
  // The caption of the next button that answered a dialog or message box (a click, Enter or
  // Escape), whoever pressed it; false when there is none yet. Apart from the transcript's events,
  // so that the scenarios' transcripts stay as they are.
  bool next_button(std::string* caption);

private:
  void read_more();

  std::string path_;
  long long offset_ = 0;
  std::string data_; // read, not yet a whole record
  std::deque<HookEvent> queue_;
  std::deque<std::string> buttons_;
  int presses_ = 0;
};

class RunWatch {
public:
  RunWatch(RunView& run, const PlayOptions& options);

  RunView& run() { return run_; }
  const PlayOptions& options() const { return options_; }
  const WindowReader& reader() const { return reader_; }
  HookEvents& events() { return events_; }

  // A dialog or message box of the run that waits for the user: visible and enabled (a dialog under
  // a task-modal box is disabled), and not the progress window, which never waits. Null when there
  // is none; *kind tells which it is.
  HWND find_waiting_window(InstallerWindowKind* kind);
  // The progress window the hook reported last; null before.
  HWND progress_window() const { return progress_window_; }

  // Writes the event's entry to the transcript (with layout, the progress window's layout too).
  void record_event(const HookEvent& e, bool layout);
  // Writes every event reported so far.
  void record_events();
  // Writes the window's entry to the transcript and takes its picture.
  void record_window(HWND w, InstallerWindowKind kind, bool layout);
  // One line of the transcript.
  void note(const std::string& line);
  const std::vector<std::string>& transcript() const { return transcript_; }

  // Waits until done() holds, at most the time limit; false when it did not.
  bool wait_until(const std::function<bool()>& done);
  // A short wait that keeps our own queue moving.
  void pause();

  // The window's picture, when screenshots are asked for. Returns the picture's path; empty when
  // none was taken.
  std::string screenshot(HWND w, const char* what, DWORD settle_ms = 300);
  // A box as it stands over the progress window, with a margin of the desktop around both.
  void screenshot_with_progress(HWND box, const char* what);

  // Ends the play; the first reason given is kept.
  void stop(const std::string& why);
  bool stopped() const { return !stopped_.empty(); }
  const std::string& why_stopped() const { return stopped_; }

private:
  std::string next_picture(const char* what);
  // Whether another window of the run is shown, which may stand over the progress window.
  bool progress_covered();

  RunView& run_;
  PlayOptions options_;
  HookEvents events_;
  WindowReader reader_;
  std::vector<std::string> transcript_;
  std::string stopped_;
  HWND progress_window_ = nullptr;
  bool progress_pictured_ = true; // the progress window shown last has had its picture
  int shots_ = 0;
};
