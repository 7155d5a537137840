// The object rigid body's two modes with its membership of the chunk's body register, its
// physics-world body, the size scale, activation and the frame's end (object_rigid_body.h).
#include "game/core/checked_alloc.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/props_holder.h"
#include "game/loading/chunk_data.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_list.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_record.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/body_register.h"
#include "game/world/chunk_world.h"
#include "game/world/collision_information.h"

namespace {

using physics::OwnerOf;
using physics::ContextOf;
using physics::BodyOf;

// Modes from 9 up need a physics-world body; modes 1 to 8 work through the chunk's register lists
// instead. The body is shared, so it may go when neither the contact mode nor the motion mode is 9
// or more.
constexpr u32 kFirstBodyMode = 9;
constexpr u32 kMotionKindBits = 0x300u;         // flags bits 8-9
constexpr u32 kSizeScaleSet = 1u << 16;
constexpr u32 kFrameContacts = (1u << 19) | (1u << 20);
constexpr u32 kAnyContact = 1u << 21;
constexpr u32 kControlFrameBits = (1u << 1) | (1u << 5);
constexpr u32 kControlSuspended = 1u << 10;
constexpr u32 kControlHadContact = 1u << 24;
constexpr u32 kContextTellsOwnNode = 0x8000;
constexpr u32 kNodeTouching = 0x40;  // the owner node's flags
constexpr u32 kListSurfaceMask = 80;

u32 ContactMode(const ObjectRigidBody* r) { return r->flags_f & kBodyModeMask; }
u32 MotionMode(const ObjectRigidBody* r) { return (r->flags_f & kColliderModeMask) >> 4; }
// Neither setter masks m, so callers must pass a value of at most four bits; a larger one would
// spill into the neighbouring flags.
void SetContactMode(ObjectRigidBody* r, u32 m) { r->flags_f = (r->flags_f & ~kBodyModeMask) | m; }
void SetMotionMode(ObjectRigidBody* r, u32 m) {
  r->flags_f = (r->flags_f & ~kColliderModeMask) | (m << 4);
}
bool InFirst(const ObjectRigidBody* r) { return r->first_index != kBodyNotInFirst; }
bool InSecond(const ObjectRigidBody* r) { return r->second_index != kBodyNotInSecond; }

ChunkData* ChunkOf(const ObjectRigidBody* r) {
  InstanceContext* c = ContextOf(r);
  return c != nullptr ? c->chunk : nullptr;
}
// The chunk's register, made on first use; null for an instance in no chunk.
ChunkBodyRegister* RegisterOf(const ObjectRigidBody* r) {
  ChunkData* chunk = ChunkOf(r);
  return chunk != nullptr ? ChunkRigidBodiesOf(chunk) : nullptr;
}
// The register only when the chunk already has one.
ChunkBodyRegister* ExistingRegister(const ObjectRigidBody* r) {
  ChunkData* chunk = ChunkOf(r);
  return chunk != nullptr && chunk->body_register != 0
             ? GuestPointer<ChunkBodyRegister>(chunk->body_register)
             : nullptr;
}

// Lists the record in the contact list when there is room; the flag is set in either case.
void EnterFirst(ObjectRigidBody* r, ChunkBodyRegister* block) {
  if (block == nullptr) return;
  // A full list leaves the record out while the flag below is still set. SetBodyMode then does not
  // try again, but ActivateBody calls here without looking at the flag.
  if (!InFirst(r) && block->first_count < kBodyRegisterRoom) BodyRegisterAddFirst(block, r);
  r->flags_f |= kBodyInContactList;
}

// Unless the owner node has a launch record, its instance stops hearing its own body's touches.
void Tail(ObjectRigidBody* r) {
  InstanceNodeType0* node = OwnerOf(r);
  InstanceContext* c = ContextOf(r);
  if (c != nullptr && (node == nullptr || node->queued_motion == 0))
    c->flags &= ~kContextTellsOwnNode;
}

// The body taken out of the world; modes that asked for it fall back to 1.
void DropBody(ObjectRigidBody* r) {
  if (DynamicBody* body = BodyOf(r)) {
    if (PhysicsWorld* world = GamePhysicsWorld()) RemoveBodyFromTable(world, body);
    r->dynamic_body = 0;
  }
  // The fallback runs even when there was no body to remove. A contact mode of 10 becomes 1, while
  // a mode of 4 stays 4.
  if (ContactMode(r) >= kFirstBodyMode) SetContactMode(r, 1);
  if (MotionMode(r) >= kFirstBodyMode) SetMotionMode(r, 1);
}

// The mass of a new or rescaled body: the launch record's when it gives one, else property 0.
f32 MassValue(InstanceNodeType0* node) {
  if (node->queued_motion != 0) {
    const f32 launch = *GuestPointer<f32>(node->queued_motion + 96);
    // A launch mass of zero or less counts as not given, and the property is used.
    if (launch > 0.0f) return launch;
  }
  return GetFloatPropAtIndex(PacketProperties(&node->prototype.base), 0);
}

}  // namespace

// Sets the contact mode and brings the first list and the body into line with it. Only the low
// four bits of mode count, so 16 acts as 0.
void SetBodyMode(ObjectRigidBody* r, u32 mode) {
  const u32 m = mode & 0xFu;
  if (m == 0) {
    if (InFirst(r)) {
      // Leaving uses the existing register, so that switching off does not create one for a chunk
      // that has none.
      if (ChunkBodyRegister* block = ExistingRegister(r)) BodyRegisterRemoveFirst(block, r);
    }
    SetContactMode(r, 0);
    r->flags_f &= ~kBodyInContactList;
    // A motion mode of 9 or more still needs the body, so it is kept; otherwise it is dropped.
    if (MotionMode(r) >= kFirstBodyMode) return;
    FUN_002545c8(r);
    return;
  }
  ChunkBodyRegister* block = RegisterOf(r);
  SetContactMode(r, m);
  if (m < kFirstBodyMode) {
    if ((r->flags_f & kBodyInContactList) == 0) EnterFirst(r, block);
    if (MotionMode(r) >= kFirstBodyMode || BodyOf(r) == nullptr) return;
    FUN_002545c8(r);
    return;
  }
  // The body is made here unless the motion mode already brought one, and the record then leaves
  // the contact list, which serves the modes below 9.
  if (BodyOf(r) == nullptr) FUN_00247270(r, m);
  if (InFirst(r) && block != nullptr) BodyRegisterRemoveFirst(block, r);
  r->flags_f &= ~kBodyInContactList;
}

// Sets the motion mode, with the second list and the record's own contact list following it. The
// body is made or dropped by the same rule as in SetBodyMode, with the two modes in exchanged
// roles.
void SetColliderMode(ObjectRigidBody* r, u32 mode) {
  const u32 m = mode & 0xFu;
  if (m == 0) {
    // The contact list is given up and its pointer cleared, so a later mode from 1 to 8 builds a
    // new one.
    if (r->contact_list != 0) {
      FUN_00292f70(GuestPointer<ContactList>(r->contact_list), 3);
      r->contact_list = 0;
    }
    if (InSecond(r)) {
      if (ChunkBodyRegister* block = ExistingRegister(r)) BodyRegisterRemoveSecond(block, r);
    }
    SetMotionMode(r, 0);
    if (ContactMode(r) >= kFirstBodyMode) return;
    FUN_002545c8(r);
    return;
  }
  SetMotionMode(r, m);
  // If the second list is full the record stays out of it, and the next nonzero call here or an
  // ActivateBody that acts tries again.
  if (!InSecond(r)) {
    ChunkBodyRegister* block = RegisterOf(r);
    if (block != nullptr && block->second_count < kBodyRegisterRoom)
      BodyRegisterAddSecond(block, r);
  }
  // Modes 1 to 8 need a contact list. One that already exists is reused, and a failed allocation
  // leaves the field 0, so the next such call tries again. Moving on to mode 9 or above keeps the
  // old list.
  if (r->contact_list == 0 && m < kFirstBodyMode) {
    auto* list = static_cast<ContactList*>(QR_ALLOCATE(sizeof(ContactList), "SetColliderMode"));
    if (list != nullptr) {
      ConstructCollisionCache(list, ContextOf(r), kListSurfaceMask);
      list->margin = 1.0f;
      r->contact_list = GuestAddress(list);
    }
  }
  if (m >= kFirstBodyMode) {
    if (BodyOf(r) == nullptr) FUN_00247270(r, m);
    return;
  }
  if (ContactMode(r) >= kFirstBodyMode || BodyOf(r) == nullptr) return;
  FUN_002545c8(r);
}

// Makes the physics-world body for a record that has none; callers check that first, because
// dynamic_body is overwritten here. Without an owner node, an instance or a world it returns and
// leaves the record unchanged.
void FUN_00247270(ObjectRigidBody* r, u32 mode) {
  InstanceNodeType0* node = OwnerOf(r);
  InstanceContext* c = ContextOf(r);
  PhysicsWorld* world = GamePhysicsWorld();
  if (node == nullptr || c == nullptr || world == nullptr) return;
  // Mode 9 alone asks for the sized body; the cast to SizedBody below relies on having asked for
  // that kind.
  const bool sized = mode == kFirstBodyMode;
  DynamicBody* body = FUN_00290880(world, c, sized ? 1 : 0);
  r->dynamic_body = GuestAddress(body);
  if (body == nullptr) return;
  FUN_0028d6e0(body, c, 0);
  const f32 mass = MassValue(node);
  if (sized) FUN_00289e88_n32(&body->rigid, mass, 1.0f, 1.0f, 1.0f);
  SetColliderTuning1(body, 0.3f);
  FUN_00292390_n32(body, 0.8f);
  body->bits |= kBodyPlacesOwner;
  body->placement_mask = qr::guest::BodyPlacementKindMask() | 0x30u;
  if (sized) {
    auto* sphere = reinterpret_cast<SizedBody*>(body);
    sphere->ellipsoid = 0;
    // FUN_00247ba0 reads this size as the body's radius when it tests an object against it.
    sphere->size = node->radius;
  }
  r->flags_f &= ~kMotionKindBits;
  // The instance now hears its own body's touches. Tail takes the flag away again when the body is
  // dropped, unless the node has a launch record.
  c->flags |= kContextTellsOwnNode;
}

// The argument is a size scale, not a mass: the mass comes from MassValue. The scale and its flag
// are stored even when there is no body yet to apply them to.
void SetBodyMass(ObjectRigidBody* r, f32 scale) {
  *GuestPointer<f32>(GuestAddress(r) + 184) = scale;
  r->flags_f |= kSizeScaleSet;
  DynamicBody* body = BodyOf(r);
  InstanceNodeType0* node = OwnerOf(r);
  if (body == nullptr || node == nullptr) return;
  const f32 mass = MassValue(node);
  const u32 m = MotionMode(r);
  if (m == kFirstBodyMode) {
    FUN_00289e88_n32(&body->rigid, mass, scale, scale, scale);
  } else if (m == 10 || m == 11) {
    // Modes 10 and 11 use the local box's edge lengths times the scale: a box of 2 by 4 by 1 at
    // scale 1.5 gives 3, 6 and 1.5.
    const BoundingBox& box = *LocalBox(&ContextOf(r)->collision);
    FUN_00289e88_n32(&body->rigid, mass, (box.max.x - box.min.x) * scale,
                     (box.max.y - box.min.y) * scale, (box.max.z - box.min.z) * scale);
  }
}

// Ends a suspension by putting the record back where its modes want it. The suspended bit is
// cleared on the way, so a second call does nothing.
void ActivateBody(ObjectRigidBody* r) {
  if ((r->flags_g & kControlSuspended) == 0) return;
  ChunkBodyRegister* block = RegisterOf(r);
  r->flags_g &= ~kControlSuspended;
  if (ContactMode(r) >= kFirstBodyMode) {
    if (BodyOf(r) == nullptr) FUN_00247270(r, ContactMode(r));
  } else {
    EnterFirst(r, block);
  }
  if (!InSecond(r) && MotionMode(r) != 0 && block != nullptr &&
      block->second_count < kBodyRegisterRoom) {
    BodyRegisterAddSecond(block, r);
  }
}

// The two mode setters call this with both modes below 9, so DropBody's fallback to mode 1 matters
// for a direct call on a record still in a body mode.
void FUN_002545c8(ObjectRigidBody* r) {
  DropBody(r);
  Tail(r);
}

// Gravity is flagged on both the record and its node, so both bits are cleared together.
void FUN_00254260(ObjectRigidBody* r) {
  r->flags_f &= ~kBodyGravity;
  if (InstanceNodeType0* node = OwnerOf(r)) node->prototype.flags &= ~kAgentGravity;
}

void FUN_00254a10(ObjectRigidBody* r) {
  r->carrier = nullptr;
  r->support = 0;
  // The old flags are saved before clearing, because they decide whether the "had contact" bit is
  // set for the next frame. A contact this frame leaves that bit set until the next call, which
  // clears it if no new contact came.
  const u32 old = r->flags_f;
  r->flags_f &= ~(kFrameContacts | kAnyContact);
  r->flags_g &= ~(kControlFrameBits | kControlHadContact);
  if ((old & kFrameContacts) != 0) r->flags_g |= kControlHadContact;
  if (InstanceNodeType0* node = OwnerOf(r)) node->prototype.flags &= ~kNodeTouching;
}

// The value is the guest address of a float vector, handed on to the body's own operation; a
// record without a body ignores it.
void FUN_002546f0(ObjectRigidBody* r, u32 value) {
  if (DynamicBody* body = BodyOf(r))
    CallClassTableAt(body, GameNode::kTableWord, body_slot::kTakeVector,
                     GuestPointer<const f32>(value));
}

QR_RETAIL_PORT(0x00246C10, SetBodyMode);
QR_RETAIL_PORT(0x00246F70, SetColliderMode);
QR_RETAIL_PORT(0x00247270, FUN_00247270);
QR_RETAIL_PORT(0x00246A88, SetBodyMass);
QR_RETAIL_PORT(0x00246950, ActivateBody);
QR_RETAIL_PORT(0x002545C8, FUN_002545c8);
QR_RETAIL_PORT(0x00254260, FUN_00254260);
QR_RETAIL_PORT(0x00254A10, FUN_00254a10);
QR_RETAIL_PORT(0x002546F0, FUN_002546f0);
