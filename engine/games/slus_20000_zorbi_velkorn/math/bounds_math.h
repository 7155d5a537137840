#pragma once
// Axis-aligned bounds as the game's VU0 routines take them.

#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"

namespace title {

class BoundsMath {
 public:
  struct Box {
    Vec4 min;
    Vec4 max;
  };
};

}  // namespace title
