// Recording fakes of the physics services (floats recorded by their bits).
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/agents/instance_node.h"
#include "game/instances/instance_context.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_list.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/physics/spring_rig.h"
#include "game/testkit/qtest.h"

namespace {
u32 F(f32 v) { return __builtin_bit_cast(u32, v); }
}  // namespace

void PlaceBodyAtMatrix(RigidBody* body, const Matrix4x4* matrix) {
  qt::NeighbourCall("PlaceBodyAtMatrix", 0, body, matrix);
}

void DampBody(RigidBody* body, f32 rate, f32 step) { qt::NeighbourCall("DampBody", 0, body, F(rate), F(step)); }

void ApplySpringForce(RigidBody* body, const Vector4* anchor, const Vector4* local, s32 slack, f32 rest,
                      f32 stiffness, f32 damping) {
  qt::NeighbourCall("ApplySpringForce", 0, body, anchor, local, slack, F(rest), F(stiffness), F(damping));
}
void SetLinearVelocity(GameNode* body, const Vector4* velocity) {
  qt::NeighbourCall("SetLinearVelocity", 0, body, velocity);
}

// Spring rigs: recorded. A made rig and chain are zeroed (a chain's settings record made, so that
// its weight can be read); a chain's ends are its words 0-2 and 3-5 as floats (tests set them).
SpringRig* InitSpringRig(SpringRig* rig, u32 iterations, InstanceContext* owner) {
  qt::NeighbourCall("InitSpringRig", 0, rig, iterations, owner);
  memset(rig, 0, sizeof(SpringRig));
  return rig;
}
void DestroySpringRig(SpringRig* rig, u32 flags) {
  qt::NeighbourCall("DestroySpringRig", 0, rig, flags);
  if ((flags & 1u) != 0) MemoryDeallocate_(rig);
}
s32 DetachSpringRig(SpringRig* rig) { return static_cast<s32>(qt::NeighbourCall("DetachSpringRig", 0, rig)); }
SpringChain* InitSpringPointList(SpringChain* block, u32 count, void* list) {
  qt::NeighbourCall("InitSpringPointList", 0, block, count, list);
  memset(block, 0, sizeof(SpringChain));
  u32* settings = static_cast<u32*>(MemoryAllocate(16));
  memset(settings, 0, 16);
  block->settings = GuestAddress(settings);
  return block;
}
void AppendSpringPoint(void* list, SpringChain* chain) { qt::NeighbourCall("AppendSpringPoint", 0, list, chain); }
void SetSpringLinkValue(void* list, f32 value) { qt::NeighbourCall("SetSpringLinkValue", 0, list, F(value)); }
void SetSpringPointVector(SpringChain* chain, f32 stiffness, f32 damping) {
  qt::NeighbourCall("SetSpringPointVector", 0, chain, F(stiffness), F(damping));
}
void LayOutSpringPoints(SpringChain* chain, const Vector4* point, Vector4* out) {
  qt::NeighbourCall("LayOutSpringPoints", 0, chain, point, out);
}
void PinSpringAnchor(SpringChain* chain, const Vector4* out) { qt::NeighbourCall("PinSpringAnchor", 0, chain, out); }
void StepSpringBody(void* list, TimeClock* clock, u32 zero, const Vector4* gravity) {
  qt::NeighbourCall("StepSpringBody", 0, list, clock, zero, gravity);
}
void FollowSpringOwner(SpringRig* rig, TimeClock* clock) { qt::NeighbourCall("FollowSpringOwner", 0, rig, clock); }
void ReleaseSpringOwner(SpringRig* rig, u32 value) { qt::NeighbourCall("ReleaseSpringOwner", 0, rig, value); }
void SpringChainEnds(const SpringChain* chain, Vector4* first, Vector4* last) {
  qt::NeighbourCall("SpringChainEnds", 0, chain);
  const f32* w = reinterpret_cast<const f32*>(chain->words);
  *first = Vector4{w[0], w[1], w[2], 1.0f};
  *last = Vector4{w[3], w[4], w[5], 1.0f};
}

void InitContactList(ContactList* set, InstanceContext* owner, u32 user_word) {
  qt::NeighbourCall("InitContactList", 0, set, owner, user_word);
  memset(set, 0, sizeof(ContactList));
}
void FreeContactBlocks(ContactList* set, u32 flags) { qt::NeighbourCall("FreeContactBlocks", 0, set, flags); }

// The body table, recorded. A made body is a kit record (position +0, velocity +16, force +32,
// zeroed) unless the test answers null; the focus query keeps its contract unless answered.
struct DynamicBody {
  Vector4 position;
  Vector4 velocity;
  f32 force[4];
};

DynamicBody* CreateObjectBody(u32 table, InstanceContext* context, u32 kind) {
  auto* body = static_cast<DynamicBody*>(MemoryAllocate(sizeof(DynamicBody)));
  memset(body, 0, sizeof(DynamicBody));
  return reinterpret_cast<DynamicBody*>(
      qt::NeighbourCall("CreateObjectBody", GuestAddress(body), table, context, kind));
}
void RemoveBodyFromTable(u32 table, DynamicBody* body) { qt::NeighbourCall("RemoveBodyFromTable", 0, table, body); }
void SetBodyMassBox(DynamicBody* body, f32 mass, f32 x, f32 y, f32 z) {
  qt::NeighbourCall("SetBodyMassBox", 0, body, F(mass), F(x), F(y), F(z));
}
void SetBodyLimits(DynamicBody* body, f32 first, f32 second) {
  qt::NeighbourCall("SetBodyLimits", 0, body, F(first), F(second));
}
void SetColliderTuning1(DynamicBody* body, f32 value) { qt::NeighbourCall("SetColliderTuning1", 0, body, F(value)); }
void SetColliderTuning2(DynamicBody* body, f32 value) { qt::NeighbourCall("SetColliderTuning2", 0, body, F(value)); }
void SetBodyCollider(DynamicBody* body, f32 value, u8 byte) {
  qt::NeighbourCall("SetBodyCollider", 0, body, F(value), static_cast<u32>(byte));
}
void ApplyImpulseAt(DynamicBody* body, const Vector4* impulse, const Vector4* point) {
  qt::NeighbourCall("ApplyImpulseAt", 0, body, F(impulse->x), F(impulse->y), F(impulse->z), F(point->x),
                    F(point->y), F(point->z));
}
Vector4* DynamicBodyPosition(DynamicBody* body) { return &body->position; }
Vector4* DynamicBodyVelocity(DynamicBody* body) { return &body->velocity; }
f32* DynamicBodyForce(DynamicBody* body) { return body->force; }

// The push, recorded with the force and the point.
void FUN_0024c508(ObjectRigidBody* record, const Vector4* force, const Vector4* point) {
  qt::NeighbourCall("PushAtPoint", 0, record, F(force->x), F(force->y), F(force->z), F(point->x),
                    F(point->y), F(point->z), F(point->w));
}
