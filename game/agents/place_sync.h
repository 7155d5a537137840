// The two synchronisations of an ObjectPlace the motion code runs before it reads a position or a
// rotation, and the stores that put an instance on the moved list only when its place changed.
// Game fiber only.
#pragma once

#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"

// A newer translation row becomes the position (all four words).
inline void SyncPlacePosition(ObjectPlace* place) {
  if ((place->flags & kPlaceTranslationNewer) == 0) return;
  const f32* row = &place->matrix.m[12];
  place->position = Vector4{row[0], row[1], row[2], row[3]};
  place->flags &= ~(kPlacePositionNewer | kPlaceTranslationNewer);
}

// A newer matrix rotation becomes the quaternion.
inline void SyncPlaceRotation(ObjectPlace* place) {
  if ((place->flags & kPlaceMatrixNewer) == 0) return;
  GetRotationVec_(&place->rotation, &place->matrix);
  place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
}

// The instance's quaternion becomes `q` (newer than the matrix) and the instance goes on the moved
// list, when `q` differs from it in any component.
inline void StoreInstanceRotation(InstanceContext* instance, const Vector4* q) {
  if (instance->place->TurnTo(q)) CreateContextRef(instance);
}

// The instance's position becomes `p` (newer than the matrix) and the instance goes on the moved
// list, when `p` differs from it in x, y or z.
inline void StoreInstancePosition(InstanceContext* instance, const Vector4* p) {
  if (instance->place->MoveTo(p)) CreateContextRef(instance);
}
