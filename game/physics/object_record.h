// What the object rigid body's operations reach through the record: its owner node, the owner's
// instance and the physics-world body, each null when absent. Game fiber only.
#pragma once

#include "game/instances/instance_node.h"
#include "game/instances/props_holder.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"

namespace physics {

inline InstanceNodeType0* OwnerOf(const ObjectRigidBody* r) {
  return r->owner_node != 0 ? GuestPointer<InstanceNodeType0>(r->owner_node) : nullptr;
}
inline InstanceContext* ContextOf(const ObjectRigidBody* r) {
  InstanceNodeType0* node = OwnerOf(r);
  return node != nullptr ? node->prototype.base.owner : nullptr;
}
inline DynamicBody* BodyOf(const ObjectRigidBody* r) {
  return r->dynamic_body != 0 ? GuestPointer<DynamicBody>(r->dynamic_body) : nullptr;
}
// The object's mass in its contacts with bodies and objects: float property 0 of the property list
// at +12 of the node's linked record (+132); 0 without a record or list.
inline f32 LinkedRecordMass(const InstanceNodeType0* node) {
  const u32 linked = node->prototype.linked_record;
  const u32 holder = linked != 0 ? *GuestPointer<u32>(linked + 12) : 0;
  return holder != 0 ? GetFloatPropAtIndex(GuestPointer<InstancePropsHolderBase>(holder), 0) : 0.0f;
}

}  // namespace physics
