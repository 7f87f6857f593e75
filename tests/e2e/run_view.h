// What the scripted users (the scenario player, the demo's user) need to know of the run they play
// against, and may do to it; run_control.h's Run is the real one.
#pragma once

#include <string>
#include <windows.h>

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
  // Puts copy copy (1 for the disk itself) of disk number disk into drive A:. Returns an empty text
  // or what went wrong.
  virtual std::string swap_disk(int disk, int copy) = 0;
  // Ends the program at once, as the task list's End Process would, and waits until it is gone.
  // Returns an empty text or what went wrong.
  virtual std::string kill_program() = 0;
};
