/*
 * Runs centered_position over a table of screen and window sizes and compares both coordinates,
 * including windows larger than the screen.
 */
#include <gtest/gtest.h>

#include "dialogs/layout.h"

namespace {

TEST(CenteredPosition, HalvesTruncateTowardZero) {
  struct Case { std::int32_t sw, sh, w, h, x, y; };
  const Case cases[] = {
      {1024, 768, 400, 300, 312, 234},
      {1024, 768, 401, 301, 311, 233},   // odd differences round down...
      {640, 480, 645, 490, -2, -5},      // ...and negative ones toward zero: -5/2 is -2
      {640, 480, 641, 481, 0, 0},        // -1/2 is 0, not -1
      {800, 600, 800, 600, 0, 0},
  };
  for (const Case& c : cases) {
    // No row expects 99, so an output left unwritten fails even where the answer is 0.
    std::int32_t x = 99, y = 99;
    centered_position(c.sw, c.sh, c.w, c.h, &x, &y);
    EXPECT_EQ(x, c.x) << c.sw << "x" << c.sh << " window " << c.w << "x" << c.h;
    EXPECT_EQ(y, c.y) << c.sw << "x" << c.sh << " window " << c.w << "x" << c.h;
  }
}

} // namespace
