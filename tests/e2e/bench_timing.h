// The install benchmark's watcher of the demo's run (tarn_demo --timing): it keeps how long the
// scripted user held the run up and when the editor was started, which give the installer's own
// time. The demo's user tells it what it does; the record is the benchmark's alone.
#pragma once

#include <string>
#include <windows.h>

#include "demo_user.h"

class BenchTiming final : public DemoObserver {
public:
  void window_found() override;
  void answer_posted() override;
  // Takes the creation time of the editor's process.
  void editor_shown(HWND editor) override;

  // The timing line: from the installer's process creation (100 ns units since 1601) to the
  // editor's, less the time the user took from finding each window to posting its answer. Empty
  // when no editor was seen.
  std::string line(ULONGLONG installer_created) const;

private:
  double found_ms_ = 0;          // when the window being answered was found
  double answering_ms_ = 0;      // the user's time, reading the windows and swapping the disks included
  int answered_ = 0;             // windows answered
  ULONGLONG editor_created_ = 0; // 100 ns units since 1601; 0 while no editor was seen
};
