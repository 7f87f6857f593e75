// The scripted user of the scenarios: plays a scenario's part against the installer's windows. It
// waits for each window or progress event the scenario lists, records what the run really showed
// (the transcript), and gives the scenario's answers: texts typed into fields, boxes ticked,
// buttons pressed, the disk in drive A: changed, the program killed. A window of the wrong kind,
// one that never comes, or a wait beyond the time limit stops the play.
#pragma once

#include <string>
#include <vector>

#include "run_view.h"
#include "run_watch.h"
#include "scenario.h"

struct PlayResult {
  std::vector<std::string> transcript; // what the run showed, in the scenario's own notation
  std::string stopped;                 // why the play stopped early; empty when it went through
};

PlayResult play(const Scenario& scenario, RunView& run, const PlayOptions& options);
