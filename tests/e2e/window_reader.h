// Reading the installer's windows from another process, as transcript lines in the scenarios'
// notation: a dialog's fields and check boxes, a message box's text, buttons and icon, and on
// request a window's layout (its size and place, and its controls with their kinds, places, sizes,
// styles and texts). It only reads: answering is the scripted users' part.
#pragma once

#include <string>
#include <vector>
#include <windows.h>

#include "installer_windows.h"

// Sends a message to a window, which may be another process's, waiting at most limit_ms for the
// answer. Returns the answer, 0 when none came.
LRESULT send_with_limit(HWND w, UINT message, WPARAM wparam, LPARAM lparam, DWORD limit_ms);

// An edit field's text as the dialog holds it (asked of the field itself, which may be another
// process's), waiting at most limit_ms; "" when no answer came.
std::string field_text_of(HWND field, DWORD limit_ms);

// s between double quotes, as the notation writes a text.
std::string quoted(const std::string& s);

class WindowReader {
public:
  // Measures the dialog units of the installer's font, once; limit_ms bounds every message sent.
  explicit WindowReader(DWORD limit_ms);

  // The window's transcript entry, header first: "dialog 300" or "dialog 200" with a field line for
  // each edit field and a check line for each check box, "message box" with its text lines, buttons
  // and icon, or "unknown window" with its controls. With layout (dialogs only) the header ends in
  // " layout" and the window's layout lines follow it.
  std::vector<std::string> entry(HWND w, InstallerWindowKind kind, bool layout) const;

  // The window's layout: "size WxH" of its client area in dialog units, "placed centred" or
  // "placed at X,Y", and one control line for each control in tab order. A value that is no whole
  // number of dialog units is given in pixels ("13px"). A window already gone gives one line that
  // says so.
  std::vector<std::string> layout(HWND w) const;

  // The button a person pressing Enter would press: the dialog's default push button; for a message
  // box that names none, its leftmost push button, the default of a box made without a default-button
  // flag. Null when there is none.
  HWND default_button(HWND w) const;

private:
  DWORD limit_ms_;
  int base_x_ = 0; // pixels of 4 horizontal dialog units in the installer's font
  int base_y_ = 0; // pixels of 8 vertical dialog units
};
