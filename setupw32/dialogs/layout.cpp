#include "layout.h"

void centered_position(std::int32_t screen_width, std::int32_t screen_height, std::int32_t width,
                       std::int32_t height, std::int32_t* x, std::int32_t* y) {
  // C++ division truncates toward zero, which is what the placement has always used.
  *x = (screen_width - width) / 2;
  *y = (screen_height - height) / 2;
}
