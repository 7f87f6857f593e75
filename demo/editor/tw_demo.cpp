// The editor of the demo distribution, installed as tw.exe: a small window titled "Tarnwell" that
// shows the editor's name and the command line it was started with, so that whoever runs the demo
// sees what the installer handed over. It stays until it is closed.
// Started as "tw.exe +new -p install-update DIR" (how a later installer asks the installed editor
// to list its configuration) it creates the directory DIR + "semaphor", the sign of completion the
// installer may wait for, and ends at once without a window.
#include <windows.h>

#include <cstring>

namespace {

constexpr const char* CLASS_NAME = "TarnwellDemoEditor";
constexpr const char* CAPTION = "Tarnwell";
constexpr int NAME_ID = 101;
constexpr int INTRO_ID = 102;
constexpr int COMMAND_LINE_ID = 103;

HFONT name_font = nullptr;

bool is_transfer(char** marker_dir) {
  if (__argc == 5 && std::strcmp(__argv[1], "+new") == 0 && std::strcmp(__argv[2], "-p") == 0 &&
      std::strcmp(__argv[3], "install-update") == 0) {
    *marker_dir = __argv[4];
    return true;
  }
  return false;
}

void lay_out(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  const int margin = 16;
  MoveWindow(GetDlgItem(window, NAME_ID), margin, margin, r.right - 2 * margin, 48, TRUE);
  MoveWindow(GetDlgItem(window, INTRO_ID), margin, margin + 60, r.right - 2 * margin, 20, TRUE);
  MoveWindow(GetDlgItem(window, COMMAND_LINE_ID), margin, margin + 84, r.right - 2 * margin, r.bottom - 2 * margin - 84,
             TRUE);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
  case WM_CREATE: {
    const HINSTANCE instance = reinterpret_cast<CREATESTRUCTA*>(lparam)->hInstance;
    HWND name = CreateWindowExA(0, "STATIC", CAPTION, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0, 0, 0, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(NAME_ID)), instance, nullptr);
    name_font = CreateFontA(-40, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
    if (name_font) SendMessageA(name, WM_SETFONT, reinterpret_cast<WPARAM>(name_font), FALSE);
    HWND intro = CreateWindowExA(0, "STATIC", "Started with this command line:", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 0,
                                 0, 0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(INTRO_ID)), instance, nullptr);
    SendMessageA(intro, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    HWND line = CreateWindowExA(0, "STATIC", GetCommandLineA(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0,
                                0, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(COMMAND_LINE_ID)), instance,
                                nullptr);
    SendMessageA(line, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    lay_out(window);
    return 0;
  }
  case WM_SIZE:
    lay_out(window);
    return 0;
  case WM_CTLCOLORSTATIC:
    // The labels sit on the window's own background.
    SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(window, message, wparam, lparam);
  }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  char* marker_dir = nullptr;
  if (is_transfer(&marker_dir)) {
    char marker[MAX_PATH + 16];
    lstrcpynA(marker, marker_dir, MAX_PATH);
    lstrcatA(marker, "semaphor");
    return CreateDirectoryA(marker, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS ? 0 : 1;
  }

  WNDCLASSA wc = {};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = CLASS_NAME;
  if (!RegisterClassA(&wc)) return 1;
  HWND window = CreateWindowExA(0, CLASS_NAME, CAPTION, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 560, 240,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, show);
  UpdateWindow(window);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (name_font) DeleteObject(name_font);
  return 0;
}
