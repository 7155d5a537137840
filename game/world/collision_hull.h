// The collision hulls of the world (a hull header and the point and plane data it owns), as other
// subsystems make and destroy them. The world gives them their behaviour. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct CollisionHull;

// An empty hull header.
void InitHull(CollisionHull* hull);
// Frees the hull's data and, on bit 0 of `flags`, the hull.
void DestroyHull(CollisionHull* hull, u32 flags);
// Fills the hull as the box between the corners (8 points, 6 face planes, edges).
struct Vector4;
void BuildBoxHull(CollisionHull* hull, const Vector4* minimum, const Vector4* maximum);
