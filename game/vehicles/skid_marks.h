// Skid-mark trails: a ride that touches the ground feeds each of its trails a point a frame; each
// new stretch becomes one four-cornered screen model per marked ground triangle it crosses. A trail
// keeps its last 100 models in a ring and draws them every frame; a model that leaves the ring is
// put on the game's pending-delete list, which the game flow deletes a frame later, so no model is
// deleted in a frame that may still draw it. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionTriangle;
struct ContactList;

inline constexpr u32 kSkidRing = 100;

struct SkidTrail {
  u8 active;              // +0 1 while the trail continues from last_point
  u8 unused_1[15];
  Vector4 last_point;     // +16 the start of the next stretch
  Vector4 last_low_point; // +32 last_point lowered by the last width
  u32 inner_colour;       // +48 the next segment's first corner
  u32 outer_colour;       // +52 the next segment's third corner
  u32 marks[kSkidRing];   // +56 screen-model handles, 0 an empty slot
  s32 mark_index;         // +456 the next slot to fill
  s32 gap_count;          // +460 consecutive frames without contact
  f32 length;             // +464 since the trail (re)started
  u8 unused_468[12];
};
static_assert(offsetof(SkidTrail, last_point) == 16);
static_assert(offsetof(SkidTrail, inner_colour) == 48);
static_assert(offsetof(SkidTrail, marks) == 56);
static_assert(offsetof(SkidTrail, mark_index) == 456);
static_assert(offsetof(SkidTrail, length) == 464);
static_assert(sizeof(SkidTrail) == 480);  // 468 used; the rides' slots are 480 bytes

// Inactive, the ring empty, the counters and colours 0.
SkidTrail* ConstructSkidTrail(SkidTrail* trail);
// Empties the ring like ClearSkidMarks without touching `active` or `length`; bit 0 of `flags`
// frees the trail.
void DestroySkidTrail(SkidTrail* trail, u32 flags);
// Feeds one ground point: `side` is the unit direction towards the trail's side, `offset` the
// distance of the mark's centre line from the point, `width` the mark's width, `contacts` the
// ride's current ground triangles. Moves of 0.3 or less on an active trail change nothing.
void LaySkidMark(SkidTrail* trail, const Vector4* point, const Vector4* side, ContactList* contacts,
                 f32 offset, f32 width);
// A frame without ground contact: the fourth in a row ends the trail (the ring stays).
void IdleSkidMarks(SkidTrail* trail);
// Draws every model of the ring with the current render view's matrices.
void DrawSkidMarks(SkidTrail* trail);
// Empties the ring onto the pending-delete list; inactive, length 0.
void ClearSkidMarks(SkidTrail* trail);
// Puts a nonzero handle on the pending-delete list. A full list (1,024 handles between two purges)
// refuses it: the model is counted (DroppedSkidMarks), said once, and never deleted.
void FreeSkidMark(u32 handle);
// Handles refused by a full pending-delete list since the module started.
u32 DroppedSkidMarks();
// Clips the segment a-b (seen from above) to the triangle: 0 when it lies outside or an edge is
// degenerate; else 1 with the clipped ends in outA and outB (heights unchanged).
s32 ClipToTriangle(const Vector4* tri, const Vector4* a, const Vector4* b, Vector4* out_a,
                   Vector4* out_b);
