// The plane through a collision triangle's three corners in stored order, for the contact code.
// Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct CollisionTriangle;

// The plane through the corners at +0, +16 and +32 (PlaneThroughTriangle): its answer.
s32 FUN_0013e4f8(const CollisionTriangle* triangle, Vector4* plane);
