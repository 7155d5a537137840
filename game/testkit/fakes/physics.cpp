// Recording fakes of the physics services not built yet: the pushes, the velocity change and the
// object operations of the contact code.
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

#include "game/physics/object_contacts.h"
// The object operations of the contact code, recorded (vectors as x, y, z bits).
void TellTouched(ObjectRigidBody* record, InstanceContext* own, InstanceContext* other) {
  qt::NeighbourCall("TellTouched", 0, record, own, other);
}
void MoveInstance(InstanceContext* context, const Vector4* v) {
  qt::NeighbourCall("MoveInstance", 0, context, F(v->x), F(v->y), F(v->z));
}
// Answers the solid flag unless a test sets another answer.
s32 FinishWorldContacts(ObjectRigidBody* record, s32 solid, s32 water, u32 surface, const Vector4* start,
                        Vector4* end, Vector4*) {
  return static_cast<s32>(qt::NeighbourCall("FinishWorldContacts", static_cast<u64>(solid), record, solid,
                                            water, surface, F(start->y), F(end->x), F(end->y), F(end->z)));
}
void FUN_002480c0(ObjectRigidBody* record) { qt::NeighbourCall("FUN_002480c0", 0, record); }
void FUN_00248a68(ObjectRigidBody* record, const Vector4*, PlacementQuery* query) {
  qt::NeighbourCall("FUN_00248a68", 0, record, query);
}
s32 FUN_0024b408_n32(ObjectRigidBody* record, Vector4* normal, Vector4*, f32 dt) {
  return static_cast<s32>(qt::NeighbourCall("FUN_0024b408_n32", 0, record, F(normal->x), F(normal->y),
                                            F(normal->z), F(dt)));
}
s32 FUN_0024b168(ObjectRigidBody* record, InstanceContext* other, Vector4* push, Vector4*) {
  return static_cast<s32>(qt::NeighbourCall("FUN_0024b168", 1, record, other, F(push->x), F(push->y), F(push->z)));
}
void FUN_002490a8(ObjectRigidBody* record, void* carrier_node) {
  qt::NeighbourCall("FUN_002490a8", 0, record, carrier_node);
}
