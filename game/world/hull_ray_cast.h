// The cast of a segment against one convex hull placed in the world by a rigid matrix: where the
// segment first enters the hull (a segment that starts inside does not enter), and the face it
// entered by. The hull is trusted as collision_hull.h says. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/world/collision_data.h"
#include "game/world/collision_hull.h"

// The fraction t = -(d + n.start) / (n.(end - start)) at which the segment meets the plane, with
// the meeting point (w 1.0) in `point`. Only for segments that cross the plane.
f32 RayPlaneIntersection(const Vector4* plane, const Vector4* start, const Vector4* end,
                         Vector4* point);

// 1 when the segment from `start` to `end` enters the hull placed by `matrix`: the entry fraction
// goes to `fraction` and, when `hit` is not 0, the entered face's first three corners (placed) and
// the hull's surface index to `hit`. 0 otherwise, with nothing written.
s32 HullRayCast(const CollisionHull* hull, const Matrix4x4* matrix, const Vector4* start,
                const Vector4* end, f32* fraction, CollisionTriangle* hit);
