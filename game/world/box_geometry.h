// Small geometric routines over boxes and rectangles that other subsystems call: fractions of a
// rectangle in space and back (camera zones carry a point from one rectangle to the matching place
// on another), two box tests, and the push that separates a sphere from a box (physics contacts).
// Points are 16 bytes (x, y, z, w). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/world/bounding_box.h"

// A rectangle in space, O + U·s + V·t for s in [0, length U], t in [0, length V], inside its
// owner's record (only these fields are read).
struct ZoneRectangle {
  u8 owner[16];
  Vector4 u;       // first axis (unit)
  Vector4 v;       // second axis (unit)
  Vector4 corner;  // O
  f32 length_u;
  f32 length_v;
};
static_assert(offsetof(ZoneRectangle, u) == 16);
static_assert(offsetof(ZoneRectangle, corner) == 48);
static_assert(offsetof(ZoneRectangle, length_v) == 68);

// 1 when the point projects inside the rectangle: `out` its foot, the fractions its place. Else 0,
// with `out` and the fractions those of the nearest point of the border.
s32 BoxFractionsOf(const ZoneRectangle* r, const Vector4* point, Vector4* out, f32* fraction_u,
                   f32* fraction_v);
// The point at the fractions of the rectangle (w 1).
void BoxPointAtFractions(const ZoneRectangle* r, Vector4* out, f32 fraction_u, f32 fraction_v);
// 1 when no corner of the box lies behind the plane (d + n·p < 0), else 0.
s32 BoxInFrontOfPlane(const BoundingBox* box, const Vector4* plane);
// 1 when `a` lies within `b` on every axis (equality counts as inside), else 0.
s32 BoxInsideBox(const BoundingBox* a, const BoundingBox* b);
// 1 when the sphere touches or enters the box, with `out` the vector to add to the centre so that
// the sphere just touches the box from outside (w 1); 0 (out untouched) otherwise.
// Also FUN_001f9118.
s32 SphereBoxPush(const BoundingBox* box, const Vector4* centre, Vector4* out, f32 radius);
