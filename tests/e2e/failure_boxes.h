// Which of the installer's message boxes tell a user that the installation failed: the failure
// texts the installer shows, with their names and numbers filled in, and any text that begins as
// the installer's failures begin. A question, a notice, a check of the user's input or the disk
// prompt is no failure. Portable: the demo's player and try judge their runs by it.
#pragma once

#include <string>

// True when the text of a message box (its lines joined by "\n") reports a failure.
bool is_failure_box(const std::string& text);
