/*
 * A thin adapter that hands a triangle's corners, order unchanged, to the shared geometry routine
 * and returns its answer.
 */
#include "game/character/triangle_plane.h"

#include "game/core/math/geometry.h"
#include "game/platform/ports.h"
#include "game/world/collision_data.h"

s32 FUN_0013e4f8(const CollisionTriangle* t, Vector4* plane) {
  return PlaneThroughTriangle(plane, &t->points[0], &t->points[1], &t->points[2]);
}

QR_RETAIL_PORT(0x0013E4F8, FUN_0013e4f8);
