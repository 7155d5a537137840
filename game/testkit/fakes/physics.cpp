// Recording fakes of the physics services not built yet: the pushes and the velocity change.
#include "game/libc/string.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/qtest.h"

namespace {
u32 F(f32 v) { return __builtin_bit_cast(u32, v); }
}  // namespace

// The push, recorded with the force and the point.
void FUN_0024c508(ObjectRigidBody* record, const Vector4* force, const Vector4* point) {
  qt::NeighbourCall("PushAtPoint", 0, record, F(force->x), F(force->y), F(force->z), F(point->x),
                    F(point->y), F(point->z), F(point->w));
}
void PushRigidBody(ObjectRigidBody* record, const Vector4* velocity, const Vector4* point) {
  qt::NeighbourCall("PushRigidBody", 0, record, F(velocity->x), F(velocity->y), F(velocity->z), F(velocity->w),
                    F(point->x), F(point->y), F(point->z), F(point->w));
}

void ApplyVelocityChange(ObjectRigidBody* record, const Vector4* change, const Vector4* point) {
  qt::NeighbourCall("ApplyVelocityChange", 0, record, F(change->x), F(change->y), F(change->z),
                    F(point->x), F(point->y), F(point->z));
}

// The tilt relaxation, recorded with the up axis it is given.
void FUN_0024b808_n32(ObjectRigidBody* record, Vector4* up, f32 dt) {
  qt::NeighbourCall("RightRigidBody", 0, record, F(up->x), F(up->y), F(up->z), F(dt));
}

// The clamp to the collision radius, recorded with the step; the step is kept.
void FUN_00254940(ObjectRigidBody* record, Vector4* v) {
  qt::NeighbourCall("ClampToCollisionRadius", 0, record, F(v->x), F(v->y), F(v->z));
}

#include "game/physics/collider_pass.h"
void FUN_002433e8(ChunkBodyRegister* block) { qt::NeighbourCall("FUN_002433e8", 0, block); }
