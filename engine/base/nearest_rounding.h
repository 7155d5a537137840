// Round-to-nearest for a scope, the caller's mode put back after it: host work (formatting,
// the draw device's set-up, host float helpers) done from the game thread, which rounds toward
// zero as the console does.
#pragma once

#include <cfenv>

namespace orvo {

class NearestRounding {
 public:
  NearestRounding() : saved_(std::fegetround()) { std::fesetround(FE_TONEAREST); }
  ~NearestRounding() { std::fesetround(saved_); }
  NearestRounding(const NearestRounding&) = delete;
  NearestRounding& operator=(const NearestRounding&) = delete;

 private:
  int saved_;
};

}  // namespace orvo
