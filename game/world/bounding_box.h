// Axis-aligned boxes of the world's collision records: a minimum and a maximum corner. Game fiber
// only.
#pragma once

#include "game/core/math/vector.h"

struct BoundingBox {
  Vector4 min;
  Vector4 max;
};
static_assert(sizeof(BoundingBox) == 32);

// The empty box: every minimum 1e30, every maximum -1e30, both w 1.
void CreateDefaultBBox(BoundingBox* box);
// Each axis of the box grown to take in the point.
void GrowBoxToPoint(BoundingBox* box, const Vector4* point);
// The minimum corner moved down and the maximum corner up by `margin` on every axis.
void InflateBox(BoundingBox* box, f32 margin);
