// The scripted user: plays a scenario's part against the installer's windows. It waits for each
// window or progress event the scenario lists, records what the run really showed (the transcript),
// and gives the scenario's answers: texts typed into fields, boxes ticked, buttons pressed, the disk
// in drive A: changed. A window of the wrong kind, one that never comes, or a wait beyond the time
// limit stops the play.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include <windows.h>

#include "scenario.h"

// What the scripted user needs to know of the run it plays against.
class RunView {
public:
  virtual ~RunView() = default;
  // Whether process pid was started by the run (the program or any program it started).
  virtual bool owns_process(DWORD pid) = 0;
  // Whether every process of the run has ended (an editor asked to keep running aside).
  virtual bool ended() = 0;
  virtual bool program_ended() = 0;
  // The programs of the run that have not ended, for reports.
  virtual std::string still_running() = 0;
  // Puts disk number disk into drive A:. Returns an empty text or what went wrong.
  virtual std::string swap_disk(int disk) = 0;
  // Ends the program at once, as the task list's End Process would, and waits until it is gone.
  // Returns an empty text or what went wrong.
  virtual std::string kill_program() = 0;
};

struct PlayOptions {
  std::string events_file;    // where the window hook reports the progress window's events
  DWORD time_limit_ms = 20000; // for each wait
  DWORD poll_ms = 10;          // how often a wait looks again
  std::string screenshot_dir; // empty: no screenshots
  std::string screenshot_name; // file names start with it
  std::function<void(const std::string&)> echo; // told every transcript line as it comes (may be empty)
};

struct PlayResult {
  std::vector<std::string> transcript; // what the run showed, in the scenario's own notation
  std::string stopped;                 // why the play stopped early; empty when it went through
  std::vector<std::string> editor_texts; // demo: the texts of the editor's window, top to bottom
  int last_disk = 1;                     // demo: the highest disk a prompt asked for
  // demo, for the install benchmark: how long the scripted user held the run up, from finding each
  // waiting window to posting its answer (reading the window and swapping the disk included), for
  // how many windows, and when the editor's process was created (100 ns units since 1601; 0 when
  // no editor was seen).
  double answering_ms = 0;
  int answered = 0;
  ULONGLONG editor_created = 0;
};

PlayResult play(const Scenario& scenario, RunView& run, const PlayOptions& options);

// The demo has no scenario: every window is met as it comes and written to the transcript with the
// answer it got, in the scenarios' notation. Either the scripted user gives every window its default
// button (and puts the disk a prompt asks for into drive A: first) and closes the editor's window
// once the installer has ended, or a person answers and the scripted user only watches, putting the
// disk asked for into drive A: as soon as the prompt shows. The run's time limit counts from the
// last thing that happened, and only for the scripted user.
enum class DemoUser { defaults, person };

PlayResult play_demo(RunView& run, DemoUser who, const PlayOptions& options);
