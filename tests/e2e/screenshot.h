// Pictures of windows for the screenshot run (Xvfb with Wine's virtual desktop): the screen's
// pixels under a window, title bar included, as a BMP file that the run converts to PNG.
#pragma once

#include <string>
#include <windows.h>

// Saves what the screen shows of window to path, settle_ms after asking it to paint. Returns false
// when nothing could be saved.
bool save_window_picture(HWND window, const std::string& path, DWORD settle_ms = 300);

// The same for a part of the screen, as it shows now (windows are not asked to paint first).
bool save_screen_picture(const RECT& area, const std::string& path);
