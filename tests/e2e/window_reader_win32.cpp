/*
 * Turns a window into transcript lines by walking its child controls in sibling order and
 * describing each by class name and style bits. Dialog units are measured once, at construction,
 * and the layout path divides pixel sizes by them. Text and check states of dialog fields are
 * asked of the controls by messages with a time limit, so a hung window yields empty or zero
 * answers instead of blocking the reader. Finding the default button first asks the dialog itself,
 * then falls back to looking at its buttons.
 */
#include "window_reader.h"

namespace {

std::string class_of(HWND w) {
  char cls[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  return cls;
}

// True for WM_INITDIALOG lets the system set the default focus; false for the rest leaves the
// message to default handling.
INT_PTR CALLBACK plain_dialog_proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// How many pixels the installer's dialog font makes of 4 horizontal and 8 vertical dialog units,
// measured on a dialog of our own with the same font: another process's dialog cannot be asked.
// Zero each when no dialog could be made.
void measure_base_units(int* x, int* y) {
  // A dialog template must start on a DWORD boundary. The zeroed array also leaves the control
  // count at 0, and without WS_VISIBLE the dialog never shows.
  alignas(4) WORD t[64] = {};
  DLGTEMPLATE* d = reinterpret_cast<DLGTEMPLATE*>(t);
  d->style = WS_POPUP | DS_SETFONT;
  d->cx = 10;
  d->cy = 10;
  WORD* p = reinterpret_cast<WORD*>(d + 1);
  *p++ = 0; // no menu
  *p++ = 0; // standard class
  *p++ = 0; // no caption
  *p++ = 8; // point size
  // Template strings are 16-bit even for the A function, so each character is widened, the closing
  // zero included. DS_SETFONT makes the system expect the point size and this name after the
  // caption.
  for (const char* f = "MS Sans Serif";; ++f) {
    *p++ = static_cast<WORD>(*f);
    if (*f == '\0') break;
  }
  *x = *y = 0;
  HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), d, nullptr, plain_dialog_proc, 0);
  if (dialog == nullptr) return;
  // Mapping 4 by 8 units gives the two base values directly as the right and bottom edges.
  RECT r = {0, 0, 4, 8};
  MapDialogRect(dialog, &r);
  DestroyWindow(dialog);
  *x = r.right;
  *y = r.bottom;
}

// px as dialog units when some whole number of units gives exactly px, else "<px>px".
std::string in_units(int px, int base, int per) {
  if (base > 0) {
    // The division truncates while MulDiv rounds to nearest, so neighbours are tried too. With
    // base 7 and per 4, 5 px gives the guess 2, which maps to 4 px; 3 units map to 5, so the
    // answer is "3". With base 6, 13 px lies between 8 units (12) and 9 (14) and stays "13px".
    // Negative positions and a base of 0 also end up in pixels.
    const int guess = px * per / base;
    for (int du = guess - 1; du <= guess + 2; ++du)
      if (du >= 0 && MulDiv(du, base, per) == px) return std::to_string(du);
  }
  return std::to_string(px) + "px";
}

std::string control_kind(HWND c, LONG style) {
  const std::string cls = class_of(c);
  if (lstrcmpiA(cls.c_str(), "Static") == 0) {
    switch (style & SS_TYPEMASK) {
    case SS_LEFT: return "text";
    case SS_CENTER: return "centred text";
    case SS_RIGHT: return "right text";
    case SS_ICON: return "icon";
    case SS_BLACKFRAME: return "black frame";
    case SS_LEFTNOWORDWRAP: return "unwrapped text";
    // A type without a name here keeps its number, so it still shows in the transcript: a group
    // box, type 7, reads "button 7" below.
    default: return "static " + std::to_string(style & SS_TYPEMASK);
    }
  }
  if (lstrcmpiA(cls.c_str(), "Edit") == 0) return "edit";
  if (lstrcmpiA(cls.c_str(), "Button") == 0) {
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON: return "button";
    case BS_DEFPUSHBUTTON: return "default button";
    case BS_AUTOCHECKBOX: return "check box";
    case BS_CHECKBOX: return "manual check box";
    default: return "button " + std::to_string(style & BS_TYPEMASK);
    }
  }
  return "\"" + cls + "\"";
}

bool is_edit(HWND c) { return lstrcmpiA(class_of(c).c_str(), "Edit") == 0; }

bool is_check_box(HWND c) {
  return lstrcmpiA(class_of(c).c_str(), "Button") == 0 && (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
}

} // namespace

// An edit field's text as the dialog holds it. GetWindowTextA does not ask a control of another
// process for its text and gives "" there, so the field is sent the message itself.
std::string field_text_of(HWND c, DWORD limit_ms) {
  const LRESULT n = send_with_limit(c, WM_GETTEXTLENGTH, 0, 0, limit_ms);
  // One more than the length, for the closing zero that WM_GETTEXT writes but leaves out of its
  // count. The resize then cuts the string to what was really copied. The limit holds for each of
  // the two messages, so the call can take twice as long.
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
  const LRESULT got = send_with_limit(c, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(&s[0]), limit_ms);
  s.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return s;
}

LRESULT send_with_limit(HWND w, UINT message, WPARAM wparam, LPARAM lparam, DWORD limit_ms) {
  // Stays 0 when the send fails or times out; callers cannot tell that from a real answer of 0.
  DWORD_PTR result = 0;
  SendMessageTimeoutA(w, message, wparam, lparam, SMTO_NORMAL, limit_ms, &result);
  return static_cast<LRESULT>(result);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

WindowReader::WindowReader(DWORD limit_ms) : limit_ms_(limit_ms) { measure_base_units(&base_x_, &base_y_); }

std::vector<std::string> WindowReader::entry(HWND w, InstallerWindowKind kind, bool layout) const {
  std::vector<std::string> lines;
  switch (kind) {
  case InstallerWindowKind::directories:
  case InstallerWindowKind::backup: {
    lines.push_back(std::string(kind == InstallerWindowKind::directories ? "dialog 300" : "dialog 200") +
                    (layout ? " layout" : ""));
    if (layout) {
      // The parameter hides the method of the same name, hence this->.
      const std::vector<std::string> more = this->layout(w);
      lines.insert(lines.end(), more.begin(), more.end());
    }
    for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
      if (is_edit(c)) lines.push_back("  field " + std::to_string(GetDlgCtrlID(c)) + " " + quoted(field_text_of(c, limit_ms_)));
      if (is_check_box(c))
        lines.push_back("  check " + std::to_string(GetDlgCtrlID(c)) + " " +
                        (send_with_limit(c, BM_GETCHECK, 0, 0, limit_ms_) == BST_CHECKED ? "on" : "off"));
    }
    break;
  }
  case InstallerWindowKind::message_box: {
    lines.push_back("message box");
    // 0xFFFF is the id a system message box gives its text control.
    const std::string text = window_text_of(GetDlgItem(w, 0xFFFF));
    std::size_t from = 0;
    // Splits at each newline and keeps empty lines: "A\n\nB" gives "  | A", "  |" and "  | B", and
    // an empty text still gives one "  |".
    for (;;) {
      const std::size_t nl = text.find('\n', from);
      const std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
      lines.push_back(line.empty() ? "  |" : "  | " + line);
      if (nl == std::string::npos) break;
      from = nl + 1;
    }
    std::string buttons = "  buttons";
    for (const std::string& b : message_box_button_texts(w)) buttons += " " + b;
    lines.push_back(buttons);
    lines.push_back(read_message_box(w).has_icon ? "  icon" : "  no icon");
    break;
  }
  // The progress window lands here as well, and the layout flag has no effect.
  default:
    lines.push_back("unknown window");
    for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
      lines.push_back("  control " + std::to_string(GetDlgCtrlID(c)) + " " + control_kind(c, GetWindowLongA(c, GWL_STYLE)) +
                      " " + quoted(window_text_of(c)));
    break;
  }
  return lines;
}

std::vector<std::string> WindowReader::layout(HWND w) const {
  if (!IsWindow(w)) return {"  (gone before its layout could be read)"};
  std::vector<std::string> lines;
  RECT client;
  GetClientRect(w, &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  lines.push_back("  size " + in_units(client.right, base_x_, 4) + "x" + in_units(client.bottom, base_y_, 8));
  RECT outer;
  GetWindowRect(w, &outer);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // Compared in pixels against the whole primary screen, with the halves truncated: a 301 px wide
  // window on a 1024 px screen must start at 361. One pixel off counts as not centred.
  if (outer.left == (sw - width) / 2 && outer.top == (sh - height) / 2) lines.push_back("  placed centred");
  else lines.push_back("  placed at " + std::to_string(outer.left) + "," + std::to_string(outer.top));
  const bool progress = classify_window(w) == InstallerWindowKind::progress;
  for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    RECT r;
    GetWindowRect(c, &r);
    // Treats the rectangle as two points and moves both from screen to client coordinates of the
    // window, the origin that template positions use.
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
    const int id = GetDlgCtrlID(c);
    std::string line = "  control " + std::to_string(id) + " " + control_kind(c, style) + " at " +
                       in_units(r.left, base_x_, 4) + "," + in_units(r.top, base_y_, 8) + " size " +
                       in_units(r.right - r.left, base_x_, 4) + "x" + in_units(r.bottom - r.top, base_y_, 8);
    // The control's own style bit is read because IsWindowVisible would also be false whenever the
    // parent is hidden.
    if (!(style & WS_VISIBLE)) line += " hidden";
    if (style & WS_DISABLED) line += " disabled";
    if (style & WS_GROUP) line += " group";
    if (style & WS_TABSTOP) line += " tab";
    // An edit field turns its border style into a sunken edge when it is created.
    if ((style & WS_BORDER) || (GetWindowLongA(c, GWL_EXSTYLE) & WS_EX_CLIENTEDGE)) line += " border";
    // The class test is needed: the same bit means something else on other classes, such as
    // SS_NOPREFIX on a static control.
    if (is_edit(c) && (style & ES_AUTOHSCROLL)) line += " hscroll";
    // Field texts have lines of their own; the status line has its events.
    if (!is_edit(c) && !(progress && id == PROGRESS_TEXT_ID)) line += " " + quoted(window_text_of(c));
    lines.push_back(line);
  }
  return lines;
}

HWND WindowReader::default_button(HWND w) const {
  const LRESULT def = send_with_limit(w, DM_GETDEFID, 0, 0, limit_ms_);
  // The high word tells whether the low word holds an id. A timeout gives 0 and so moves on to the
  // search below, as does an id with no control.
  if (HIWORD(def) == DC_HASDEFID)
    if (HWND b = GetDlgItem(w, LOWORD(def))) return b;
  HWND leftmost = nullptr;
  RECT leftmost_rect = {};
  for (HWND c = GetWindow(w, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (lstrcmpiA(class_of(c).c_str(), "Button") != 0 || !IsWindowVisible(c)) continue;
    const LONG type = GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
    // A button styled as default wins at once, wherever it stands; the leftmost is only a
    // fallback.
    if (type == BS_DEFPUSHBUTTON) return c;
    RECT r;
    GetWindowRect(c, &r);
    if (type == BS_PUSHBUTTON && (leftmost == nullptr || r.left < leftmost_rect.left)) {
      leftmost = c;
      leftmost_rect = r;
    }
  }
  // Outside message boxes the leftmost button says nothing about Enter, so the answer there is
  // null.
  return classify_window(w) == InstallerWindowKind::message_box ? leftmost : nullptr;
}
