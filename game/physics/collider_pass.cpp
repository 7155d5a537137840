// The chunk's collider pass (collider_pass.h): contact passes over the contact list, then motion
// passes over the motion list, each for objects that take part (node flag bit 3 or context flag
// 0x40).
#include "game/physics/collider_pass.h"

#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/movement_node.h"
#include "game/instances/object_node.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_list.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_contacts.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/world/body_register.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kNodeTakesPart = 0x8;        // object node flags +136
constexpr u32 kNodeCarried = 0x40;         // object node flags: cleared when the carrier is dropped
constexpr u32 kContextTakesPart = 0x40;    // context flags +4
constexpr u32 kHullPlacement = 0x1;        // collision information flags (context +48)
constexpr u32 kForceVolumes = 1u << 23;    // G
constexpr u32 kSupportCountShift = 15;  // G bits 15-18: passes since the carrying support was lost
constexpr u32 kSupportCountMask = 0xFu << kSupportCountShift;
constexpr u32 kSupportDropCount = 5;
constexpr u8 kSupportCarries = 0x1;        // support byte +28
constexpr u32 kNoContactModes = 8;         // contact modes above this have a body instead
constexpr u32 kNoTouchWorld = 0x400 | 0x800;  // F bits 10 and 11
constexpr u32 kQueryRoom = 64;

u32 ContactMode(const ObjectRigidBody* r) { return r->flags_f & kBodyModeMask; }
u32 MotionMode(const ObjectRigidBody* r) { return (r->flags_f & kColliderModeMask) >> 4; }
InstanceContext* ContextOf(const InstanceNodeType0* n) { return n->prototype.base.owner; }
f32& ContactCount(ObjectRigidBody* r) {
  return *reinterpret_cast<f32*>(reinterpret_cast<u8*>(r) + 96);
}

bool TakesPart(const ObjectRigidBody* r) {
  const InstanceNodeType0* n = ObjectOwner(r);
  if (n == nullptr) return false;
  if ((n->prototype.flags & kNodeTakesPart) != 0) return true;
  const InstanceContext* c = ContextOf(n);
  return c != nullptr && (c->flags & kContextTakesPart) != 0;
}

// The collision sphere of an object node: its world box's centre, its collision radius.
Vector4 SphereOf(const InstanceNodeType0* n) {
  return Vector4{n->prototype.box_centre.x, n->prototype.box_centre.y, n->prototype.box_centre.z,
                 n->radius};
}

// The placement's position brought up from its matrix when the matrix is newer.
void RefreshPosition(ObjectPlace* place) {
  if ((place->flags & kPlaceTranslationNewer) == 0) return;
  gm::Copy4(&place->position, reinterpret_cast<const Vector4*>(&place->matrix.m[12]));
  place->flags &= ~kPlaceTranslationNewer;
}

// The object carried by support t: its position in the carrier's frame first, then the ride.
void Carry(ObjectRigidBody* r, InstanceContext* c, u32 t) {
  if (c->place != nullptr) RefreshPosition(c->place);
  if (r->carrier != nullptr) {
    auto* mover =
        reinterpret_cast<MovementNode*>(GetGameNode_(&r->carrier->nodes, kMovementNodeClass));
    if (mover != nullptr && c->place != nullptr) {
      Matrix4x4 inverse = *GetCurrentMatrix(mover);
      VuInvertRigidInPlace(&inverse);
      r->carrier_position = physics::Transformed(&inverse, c->place->position);
    }
  }
  FUN_002490a8(r, GuestPointer<MovementNode>(t));
}

bool Carries(u32 support) {
  return support != 0 && (*GuestPointer<const u8>(support + 28) & kSupportCarries) != 0;
}

// One result of the contact query against the object: true for a contact.
bool Meets(ObjectRigidBody* r, const Vector4* s, const Vector4* p, const BoundingBox* box,
           InstanceContext* c, InstanceContext* other) {
  GameNode* k = GetGameNode_(&other->nodes, kRigidBodyClass);
  if (k != nullptr && CallClassTableAt(k, GameNode::kTableWord, body_slot::kSizedQuery) != 0) {
    if (FUN_00247ba0(r, s, reinterpret_cast<RigidBody*>(k)) != 0) {
      ContactCount(r) = ContactCount(r) + 1.0f;
      r->flags_f |= kObjectTouchedOther | kObjectTouched;
    }
    return false;  // sized bodies are not told through TellTouched; hull bodies' instances go on
  }
  if ((other->collision.flags & kHullPlacement) != 0)
    return FUN_00248bb8(r, p, box, other, &other->collision) != 0;
  if (GuestAddress(c) >= GuestAddress(other)) return false;  // the lower address takes the pair
  auto* o = reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&other->nodes, kObjectNodeClass));
  if (o == nullptr ||
      CallClassTableAt(o, GameNode::kTableWord, object_node_slot::kMotionActive) == 0 ||
      o->rigid_body == nullptr)
    return false;
  const Vector4 so = SphereOf(o);
  return FUN_002498c8(r, s, &so, o->rigid_body) != 0;
}

}  // namespace

void FUN_00247490(ObjectRigidBody* r, const Vector4* s) {
  InstanceNodeType0* n = ObjectOwner(r);
  InstanceContext* c = ContextOf(n);
  if (c == nullptr || c->chunk == nullptr) return;
  r->push.x = 0.0f, r->push.y = 0.0f, r->push.z = 0.0f;
  ContactCount(r) = 0.0f;
  const u32 s0 = r->support;
  r->support = 0;
  BoundingBox box{{s->x - s->w, s->y - s->w, s->z - s->w, 1.0f},
                  {s->x + s->w, s->y + s->w, s->z + s->w, 1.0f}};
  if (ContactMode(r) == kObjectCylinderMode) {
    const f32 h = s->w * ObjectRadiusFactor(r);
    box.min.x = s->x - h, box.max.x = s->x + h;
    box.min.z = s->z - h, box.max.z = s->z + h;
  }
  const Vector4 p{s->x, s->y, s->z, 1.0f};
  u32 found[kQueryRoom];
  PlacementQuery query;
  InitGatherQuery(&query, found, kQueryRoom);
  query.words_12[1] = 16;  // the collider pass's own settings: 2, 16, 1
  SkipInQuery(&query, c);
  QueryChunkInstances(c->chunk, &box, qr::guest::VisibilityKindMask(), &query);
  if ((r->flags_g & kForceVolumes) != 0) FUN_002480c0(r);
  if (ContactMode(r) == kObjectSoftMode) {
    Vector4 probe = *s;  // the separation moves its own copy of the sphere
    FUN_00248a68(r, &probe, &query);
  } else {
    for (u32 i = 0; i < query.count && i < kQueryRoom; ++i) {
      InstanceContext* other = GuestPointer<InstanceContext>(found[i]);
      if (other == nullptr) continue;
      if (other->collision.skip_partner == GuestAddress(c) || other == c->attachment_parent)
        continue;
      if (!Meets(r, s, &p, &box, c, other)) continue;
      ContactCount(r) = ContactCount(r) + 1.0f;
      r->flags_f |= kObjectTouchedOther | kObjectTouched;
      TellTouched(r, c, other);
    }
  }
  Mover* mover = n->mover;
  if ((r->flags_f & kObjectTouchedOther) != 0 && mover != nullptr) {
    const f32 k = ContactCount(r);
    r->push.x = r->push.x / k, r->push.y = r->push.y / k, r->push.z = r->push.z / k;
    const f32 dt = qr::guest::TimeToTicks() * static_cast<f32>(GetContextClock(c)->delta);
    FUN_0024b408_n32(r, &r->push, &mover->velocity, dt);
  }
  const u32 s1 = r->support;
  if (Carries(s1)) {
    Carry(r, c, s1);
    return;
  }
  if (!Carries(s0)) return;
  const u32 count = (((r->flags_g & kSupportCountMask) >> kSupportCountShift) + 1u) & 0xFu;
  r->flags_g = (r->flags_g & ~kSupportCountMask) | count << kSupportCountShift;
  if (count == kSupportDropCount) {
    r->carrier = nullptr;
    r->support = 0;
    n->prototype.flags &= ~kNodeCarried;
    return;
  }
  Carry(r, c, s0);
  r->support = s0;
}

void FUN_00249510(ObjectRigidBody* r) {
  InstanceNodeType0* n = ObjectOwner(r);
  InstanceContext* c = ContextOf(n);
  if (c == nullptr || (GetContextClock(c)->flags & kClockRunning) == 0) return;
  if (r->contact_list == 0) return;
  FUN_00293048(GuestPointer<ContactList>(r->contact_list), WorldBox(&c->collision));
  if ((r->flags_f & kNoTouchWorld) != 0) return;
  const Vector4 s = SphereOf(n);
  const u32 mode = MotionMode(r);
  const s32 touched = mode == 6   ? FUN_00249618(r, &s)
                      : mode == 5 ? FUN_0024ac68(r, &s)
                                  : FUN_0024a7b8(r, &s);
  if (touched != 0) r->flags_f |= kObjectTouchedWorld | kObjectTouched;
}

void CollideChunkRigidBodies(ChunkBodyRegister* block) {
  for (u32 i = 0; i < block->first_count && i < kBodyRegisterRoom; ++i) {
    ObjectRigidBody* r = block->first[i];
    if (r == nullptr || ContactMode(r) > kNoContactModes || !TakesPart(r)) continue;
    const Vector4 s = SphereOf(ObjectOwner(r));
    FUN_00247490(r, &s);
  }
  for (u32 i = 0; i < block->second_count && i < kBodyRegisterRoom; ++i) {
    ObjectRigidBody* r = block->second[i];
    if (r == nullptr || !TakesPart(r)) continue;
    FUN_00249510(r);
  }
}

QR_RETAIL_PORT(0x002433E8, CollideChunkRigidBodies);
QR_RETAIL_PORT(0x00247490, FUN_00247490);
QR_RETAIL_PORT(0x00249510, FUN_00249510);
