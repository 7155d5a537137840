/*
 * Checks that StoreUnitClamped limits values to -1 to 1, comparing bits so that the sign of -0.0
 * counts.
 */
#include "engine/sound/unit_clamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace orvo::sound {
namespace {

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

TEST(UnitClamp, LimitsMagnitudeKeepsSignAndNaN) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in, out;
  } cases[] = {
      {1.0f, 1.0f},    {std::nextafter(1.0f, 2.0f), 1.0f}, {-3.5f, -1.0f}, {2.0f, 1.0f},
      {-inf, -1.0f},   {inf, 1.0f},                        {0.25f, 0.25f}, {-0.0f, -0.0f},
  };
  for (const Case& c : cases) {
    // Starts outside the permitted range, so a store that did not happen would show.
    float out = 7.0f;
    StoreUnitClamped(&out, c.in);
    EXPECT_EQ(Bits(out), Bits(c.out)) << c.in;
  }
  // Checked apart from the table, since a NaN's exact bits are not compared.
  float out = 0.0f;
  StoreUnitClamped(&out, nan);
  EXPECT_TRUE(std::isnan(out));
}

}  // namespace
}  // namespace orvo::sound
