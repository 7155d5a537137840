// SnapInstanceRotation: one Euler angle of an instance's rotation snapped to a multiple of a step.
#include "game/agents/place_sync.h"
#include "game/agents/steering.h"
#include "game/core/math/angles.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

// Turns the place's quaternion into three Euler angles in integer units, replaces the one picked
// by `axis` and builds the quaternion again, so the other two angles go back as read. The three
// wrappers differ only in the axis they pass; an axis above 2 changes nothing. `step` is in
// radians and is a divisor, so it must not be 0.
void SnapInstanceRotation(f32 step, InstanceContext* instance, u32 axis) {
  if (axis > 2) return;
  ObjectPlace* place = instance->place;
  SyncPlaceRotation(place);
  s32 e[3];
  FUN_0018ded0(&place->rotation, &e[0], &e[1], &e[2]);
  // Half a step is added before the integer conversion: step 0.5 and angle 0.8 give 1.05 / 0.5 =
  // 2.1, so n is 2 and the angle becomes 1.0.
  const s32 n = FloatToInt((step * 0.5f + static_cast<f32>(e[axis]) * gm::kUnitsToRadians) / step);
  s32 snapped;
  AngleFrom(&snapped, 0, static_cast<f32>(n) * step);
  SyncPlaceRotation(place);
  place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
  FUN_0018ded0(&place->rotation, &e[0], &e[1], &e[2]);
  e[axis] = snapped;
  GetRotationXYZ(&place->rotation, &e[0], &e[1], &e[2]);
  CreateContextRef(instance);
}

void SnapInstanceRotationX(InstanceContext* instance, f32 step) {
  SnapInstanceRotation(step, instance, 0);
}
void SnapInstanceRotationY(InstanceContext* instance, f32 step) {
  SnapInstanceRotation(step, instance, 1);
}
void SnapInstanceRotationZ(InstanceContext* instance, f32 step) {
  SnapInstanceRotation(step, instance, 2);
}
QR_RETAIL_PORT(0x0022E410, SnapInstanceRotationX);
QR_RETAIL_PORT(0x0022E598, SnapInstanceRotationY);
QR_RETAIL_PORT(0x0022E730, SnapInstanceRotationZ);
