// The scripted user of the demo and of the install benchmark, which have no scenario: every window
// is met as it comes and written to the transcript with the answer it got, in the scenarios'
// notation. Either it gives every window its default button (and puts the disk a prompt asks for
// into drive A: first) and closes the editor's window once the installer has ended, or a person
// answers and it only watches, putting the disk asked for into drive A: as soon as the prompt
// shows. The run's time limit counts from the last thing that happened, and only for the scripted
// user, who also gives up once the same failure box has come back three times (a damaged disk
// that Retry reads again). A person's answers are written to the transcript as the scripted
// user's are: the fields they changed and the button they pressed.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

#include "run_view.h"
#include "run_watch.h"

enum class DemoUser { defaults, person };

struct DemoResult {
  std::vector<std::string> transcript;   // what the run showed, with the answers given
  std::string stopped;                   // why the play stopped early; empty when it went through
  std::vector<std::string> editor_texts; // the texts of the editor's window, top to bottom
  int last_disk = 1;                     // the highest disk a prompt asked for
  std::vector<std::string> failure_boxes; // the texts of the boxes that told of a failure, in order
  // The directories dialog 300 held last (config, executables, macros, bitmaps): what was
  // installed into, should the editor not show the command line that names them. Empty when the
  // dialog was not met.
  std::vector<std::string> directories;
  // What dialog 300's directories held when it was left, before the run changed anything there:
  // an earlier installation (tarn.sta in the config directory or tw.exe in the executables
  // directory, as the installer looks for it) and a tusrmods.e in the macro directory. Until the
  // dialog is met, the installer's proposal (c:\tarn\, c:\tarn\win\, c:\tarn\macros\).
  bool earlier_installation = false;
  bool user_mods = false;
  bool backup_dialog = false; // dialog 200 was met
  std::string backup;         // its backup directory as it was left; empty after No Backup
  // Where the last answer was the user's Cancel (Escape included) that ends a run: "in dialog 300"
  // or "at the prompt for disk N"; empty otherwise.
  std::string cancelled_at;
};

// Told what the user does as it does it, by one who keeps a record of its own (the install
// benchmark's timing, bench_timing.h).
class DemoObserver {
public:
  // A window that waits for the user has been found, before it is read.
  virtual void window_found() = 0;
  // The scripted user's answer to it has been posted: from here on the installer works on it.
  virtual void answer_posted() = 0;
  // The new editor's main window has shown.
  virtual void editor_shown(HWND editor) = 0;

protected:
  ~DemoObserver() = default;
};

// Plays the run to its end; observer (may be null) is told along the way.
DemoResult play_demo(RunView& run, DemoUser who, const PlayOptions& options, DemoObserver* observer);
