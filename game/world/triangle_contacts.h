// Contact routines against static triangles: whether a sphere, an ellipsoid or a character's hull
// touches a triangle (or a gathered contact set) and where it must go to stop touching, how the
// surface under a character steers its velocity, and the least-overlap axis search of the hull
// contacts. No routine allocates or fails: no contact is answered instead. Game fiber only; the
// hull check uses the global contact set and must not run inside another contact pass.
#pragma once

#include "game/core/math/vector.h"
#include "game/world/collision_data.h"

struct ChunkData;
struct CollisionHull;
struct CollisionSurface;

// 1 when the sphere touches the triangle; `out` (when given) the centre moved to only touching it:
// behind the plane in the face region, away from the nearest edge point or vertex otherwise.
s32 SphereTouchesTriangle(const CollisionTriangle* triangle, const Vector4* centre, Vector4* out,
                          f32 radius);
// The same for the ellipsoid of the rigid frame and radii, as the unit sphere in its frame.
s32 EllipsoidTouchesTriangle(const CollisionTriangle* triangle, const Matrix4x4* frame,
                             Vector4* out, f32 rx, f32 ry, f32 rz);
// Steers `velocity` toward `desired` plus the surface's flow by at most its acceleration × dt, with
// a downhill push on ground steeper than its slope limit; velocity.y becomes desired.y.
void AccelerateOnSurface(const CollisionSurface* surface, Vector4* velocity, const Vector4* desired,
                         const Vector4* normal, f32 dt);
// 1 when the hull at `position` lies inside a solid contact gathered around it from the chunk; the
// owner words of the hit volumes that carry one go to `values` (up to `capacity`, counted in
// `count`) and the summed push-outs, normalised, to `push`. 0 for a chunk of 0 (outputs untouched).
s32 HullOverlaps(ChunkData* chunk, const CollisionHull* hull, const Vector4* position, u32 unused,
                 u32 f1, u32 f2, u32 f3, u32* values, s32 capacity, s32* count, Vector4* push);
// Over the axes: 0 as soon as one separates the grouped points (range not containing 0); else 1 and
// the axis of least overlap (the axis scaled by the overlap, the plane, its index).
s32 LeastOverlap(const void* groups, s32 group_count, s32 sixteen, const Vector4* axes,
                 s32 axis_count, Vector4* axis_out, Vector4* plane_out, s32* index_out);
