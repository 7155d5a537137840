// Shapes the world's module tests share: points, matrices and box hulls made through the product's
// own code.
#pragma once

#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/libc/string.h"
#include "game/world/collision_hull.h"

namespace wt {

inline Vector4 P(f32 x, f32 y, f32 z) { return Vector4{x, y, z, 1.0f}; }

inline Matrix4x4 Identity() {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  return m;
}

inline Matrix4x4 Translation(f32 x, f32 y, f32 z) {
  Matrix4x4 m = Identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// A box hull on the heap between the corners (the unit box by default).
inline CollisionHull* BoxHull(Vector4 lo = P(0, 0, 0), Vector4 hi = P(1, 1, 1)) {
  auto* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  BuildBoxHull(InitHull(hull), &lo, &hi);
  return hull;
}

}  // namespace wt
