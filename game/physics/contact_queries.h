// Questions about a reference point against the solid volumes (list A) of a filled contact set:
// containment, push-out resolution, the moving bodies' spheres, ground under the point, a bisection
// probe, segment clips and the vertical cast, and the ground under a hull found by repeated passes.
// Each walks list A in slot order, skips volumes whose kind meets a mask and records what it found
// in the volumes' kind bits. Empty sets give no containment, a zero push, ground -1, probe -2 and a
// cast of 1e30. Game fiber only; one pass at a time uses the global set.
#pragma once

#include "game/core/math/vector.h"

struct ChunkData;
struct CollisionHull;
struct ContactSet;
struct ContactVolume;
struct DynamicBody;

// True at the first unmasked volume that holds the point.
s32 FUN_00284560_n32(ContactSet* set, const Vector4* point, u32 mask, f32 margin);
// The number of unmasked volumes that hold the point.
s32 FUN_002846a8_n32(ContactSet* set, const Vector4* point, u32 mask, f32 margin);
// Pushes the point out of the hull (`hulls`) and triangle (`triangles`) volumes in slot order; a
// hull body owning a volume takes half the push the other way. `length` (when given) sums the
// pushes' lengths.
void FUN_00285220(ContactSet* set, const Vector4* point, Vector4* push, s32 hulls, s32 triangles,
                  s32 record, f32* length);
// Moves the body by the displacement and refreshes its inverse matrix.
void FUN_00291d58(DynamicBody* body, const Vector4* displacement);
// Pushes the box (half-width, height) standing at point + offset and the moving bodies' spheres
// apart, half each; `push` the box's share.
void FUN_00285648_n32(ContactSet* set, const Vector4* point, const Vector4* offset, Vector4* push,
                      f32 height, f32 half_width);
// True when a solid volume lies 0.5 or 1.6 of the record's direction (+32) ahead of its position
// (+48), 0.8 down.
s32 FUN_00287fd8(ContactSet* set, const void* motion);
// The first volume the point stands in as ground (kVolumeGround | kVolumeStoodOn), or -1.
s32 FUN_002867f8(ContactSet* set, const Vector4* point, Vector4* normal);
// Bisection from the point along the probe: the ground volume met, -1 when none qualified, -2 when
// the probe never entered a volume (the free position then untouched).
s32 FUN_00286a50(ContactSet* set, const Vector4* point, const Vector4* probe,
                 Vector4* free_position, Vector4* normal);
// Clips the segment against one plane list: 0 a miss, 1 the entry point (and plane), 2 when the
// start lies inside.
s32 FUN_00283b80(const ContactVolume* list, const Vector4* start, const Vector4* end,
                 Vector4* entry, Vector4* entry_plane);
// The vertical segment from up above the point to down below it: the distance from the point down
// to the highest volume top met (1e30 for none, 0 on a moving body pushed downward), with the
// entry point, plane, list A triangle or owner of that volume.
f32 FUN_00287cc8_n32(ContactSet* set, const Vector4* point, Vector4* hit_point, Vector4* hit_plane,
                     u32* triangle, u32* owner, f32 up, f32 down);
// The ground under the hull standing at the point, to 0.002; false when nothing lies within the
// maximum drop (not finite: false at once) or the search stops moving down.
s32 FUN_002816f8_n32(ChunkData* chunk, const CollisionHull* hull, const Vector4* point, u32 unused,
                     u32 category, Vector4* out, const u32* excluded, f32 most_drop,
                     s32 excluded_count);
