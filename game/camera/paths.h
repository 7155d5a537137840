// The path queries of the camera and path code that agents following a placed path use: the
// nearest point of a path and its direction there. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct CameraPath;

// Writes the point of the path nearest to `position` into `out`; answers its parameter along the
// path (callers clamp it to [0, 1]).
f32 NearestPointOnPath(CameraPath* path, const Vector4* position, Vector4* out);
// Writes the unit direction of the path at `parameter`.
void PathDirectionAt(CameraPath* path, Vector4* out, f32 parameter);
