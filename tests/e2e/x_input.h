// A person's keys and clicks, for the scenarios that need x-input: xdotool sends them through the
// X server with XTEST, as a keyboard and a mouse do, so they reach the window Wine has given the
// focus or has under the pointer and pass Wine's input handling and the dialog manager like a
// person's. Sent to a window directly (XSendEvent) a key is taken differently: a disk prompt
// answered itself over and over.
#pragma once

#include <string>
#include <windows.h>

class XInput {
public:
  // limit_ms bounds the wait for each xdotool run.
  explicit XInput(DWORD limit_ms) : limit_ms_(limit_ms) {}

  // Each returns an empty text or what went wrong.
  // Keys by their X names, blank-separated, one after the other ("Tab shift+Tab Return").
  std::string keys(const std::string& names);
  // The text typed key by key.
  std::string type(const std::string& text);
  // A left click at a point of the Windows screen, which is the virtual desktop: the pointer is
  // placed relative to the desktop's X window, found by its name.
  std::string click(int x, int y);

private:
  // Runs the xdotool command line (shell words) and waits until it has ended.
  std::string run(const std::string& command);

  DWORD limit_ms_;
  int runs_ = 0;
};
