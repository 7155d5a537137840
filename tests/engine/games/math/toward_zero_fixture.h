#pragma once
// The title maths' tests run under the game thread's rounding, toward zero, put back after.
#include <gtest/gtest.h>

#include <cfenv>

namespace title {

class TowardZeroTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::fegetround();
    std::fesetround(FE_TOWARDZERO);
  }
  void TearDown() override { std::fesetround(saved_); }
  int saved_ = 0;
};

}  // namespace title
