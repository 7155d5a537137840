// Radial strips: the ring-shaped HUD and menu element, a Strip2D whose 2n points form a closed
// band between an outer and an inner ring, in segments and subdivisions, with colours by angle,
// a shape between circle and square and optional shape tracks; rings may stack on another's outer
// ring. A rebuild never writes past the arrays made for its n steps (n at most 127). Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/text2d/screen_emitters.h"
#include "game/text2d/sprites.h"

struct RadialStrip2D {
  Strip2D strip;
  u32 colour_a;  // flat colour of the inner ring
  u32 colour_b;  // of the outer ring
  f32 inner_x, inner_y;  // inner scales, 0 when made
  f32 outer_x, outer_y;  // outer scales, 1.0
  const KeyTrack2D* inner_colours;  // colour key tables, keys of four factors
  const KeyTrack2D* outer_colours;
  const KeyTrack2D* inner_shape;  // 2D key tracks
  const KeyTrack2D* outer_shape;
  s32 rotation;    // 16-bit angle units
  s32 start;
  s32 sweep;       // a full turn, 65,536, when made
  f32 squareness;  // 0 circle to 1 square
  u32* colours;    // 2 (n + 1) words
  Vector2* points;  // 2 (n + 1) points
};
static_assert(offsetof(RadialStrip2D, colour_a) == 28);
static_assert(offsetof(RadialStrip2D, inner_colours) == 52);
static_assert(offsetof(RadialStrip2D, rotation) == 68);
static_assert(offsetof(RadialStrip2D, colours) == 84);
static_assert(sizeof(RadialStrip2D) == 92);

// An element of n steps (at most 127) drawn with the material; no arrays when n is out of range
// or the heap refused them (retail 0x001A89F8).
RadialStrip2D* Ring_Construct(RadialStrip2D* e, s32 n, Material* material);
void RadialStripDestroy(RadialStrip2D* e, u32 flags);
// Rebuilds the rings: segments x (subdivisions + 1) steps, colour c, the centre in fractions of the
// screen, the size in pixels, the inner ring from `other`'s outer one when given. Nothing when
// segments x subdivisions is 0 or the steps exceed the element's; the clock is not used (retail
// 0x001AC358).
void Ring_Update(RadialStrip2D* e, u32 clock, s32 segments, s32 subdivisions, u32 c,
                 const Vector2* centre, const Vector2* size, const RadialStrip2D* other);
// The point at fraction t of the sweep on the middle of the band: the mean of the outer and inner
// scales, turned by the rotation, scaled by the size and placed at the centre, all in the
// caller's own units (no screen size, widescreen, shape track or squareness) (retail 0x001A8B78).
void Ring_PointAt(const RadialStrip2D* e, const Vector2* centre, const Vector2* size, Vector2* out,
                  f32 t);
