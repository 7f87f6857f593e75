// Placement arithmetic of the installer's dialogs, kept apart from the window system so that it can
// be checked as plain numbers.
#pragma once

#include <cstdint>

// The top-left corner that centres a window of width x height on a screen of the given size.
// A window larger than the screen gets negative coordinates; halves truncate toward zero.
void centered_position(std::int32_t screen_width, std::int32_t screen_height, std::int32_t width,
                       std::int32_t height, std::int32_t* x, std::int32_t* y);
