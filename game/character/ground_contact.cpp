/*
 * Works out what a character stands on and tells the things it touches. FUN_00138700 records the
 * ground from a contact set as a triangle copy or a referenced hull, and FUN_00135730 and
 * FUN_00135650 later read that record to carry the character along and to find the surface under
 * it. The record is spread over the kind bits in the state word, first_holder, stood_hull and
 * ground_stamp, which must change together. The remaining functions walk the contact set's lists
 * for surface messages, touch operations, water, wall grabs and squeezing.
 */
#include "game/character/ground_contact.h"

#include "game/agents/place_sync.h"
#include "game/character/character_agent.h"
#include "game/character/character_blocks.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/character/ground_touches.h"
#include "game/character/state_latch.h"
#include "game/character/movement_update.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/angles.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/object_node.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_events.h"
#include "game/physics/contact_set.h"
#include "game/platform/ports.h"
#include "game/world/collision_surface.h"
#include "game/world/segment_cast.h"

namespace {

constexpr u32 kGrounded = 0x4;          // the body's state word
constexpr u32 kCrushImmune = 0x400;     // the body's word +16
constexpr u32 kCoopModes = 0x600000;    // the body's mode flags
constexpr u32 kGrabClears = 0x186;      // mode flags a wall grab clears
constexpr u32 kContextMoves = 0x4000;   // byte +5 bit 0x40 of the hull's instance
constexpr u32 kWantsMessages = 0x200;   // byte +9 bit 0x2 of a surface
constexpr u32 kGrabSurface = 0x800;     // byte +9 bit 0x8
constexpr u32 kTakesNoSqueeze = 0x800;  // of an object's mask word
constexpr u32 kTouchSides = 0x70;       // kVolumeCrossed, kVolumeStepInside, kVolumeStoodOn
constexpr u32 kSqueezeEvent = 8;
constexpr u32 kCrushFlags = 0xC00;
constexpr u8 kCrushAmount = 100;
constexpr u32 kWallClingRide = 7;
constexpr u32 kRideWallNormal = 336;
constexpr u32 kStaticMask = 16;

InstanceCreationHelperPlayableCharacter* Body(PlayableCharacterContext* a) {
  return CharacterBody(a);
}
InstanceContext* Owner(PlayableCharacterContext* a) { return a->common.base.owner; }
bool Grounded(PlayableCharacterContext* a) { return (Body(a)->state & kGrounded) != 0; }
void SetGroundKind(PlayableCharacterContext* a, u32 kind) {
  a->state = (a->state & ~kGroundKindMask) | kind;
}
const Vector4* Origin() { return GuestPointer<const Vector4>(qr::guest::kDefaultBbox); }

// The reference point: the position (a newer translation taken first) raised by the height offset.
Vector4 ReferencePoint(PlayableCharacterContext* a) {
  Vector4 r;
  GetPlayerPosition(&a->common.base, &r);
  return r;
}

// A list's count within its room.
s32 Bounded(s32 n) {
  const s32 room = static_cast<s32>(kVolumesPerList);
  // The loops index fixed arrays by this count, so a negative count becomes 0 and one above the
  // room is cut to it.
  return n < 0 ? 0 : (n > room ? room : n);
}
s32 SolidCount(const ContactSet* set) { return Bounded(set->a.count); }
s32 WaterCount(const ContactSet* set) { return Bounded(set->b.count); }

// Releases the reference and resets hull number and stamp with it, so that no hull number is left
// to be looked up on an instance that is no longer held.
void DropHull(PlayableCharacterContext* a) {
  RemoveReference(&a->first_holder);
  a->first_holder = nullptr;
  a->stood_hull = -1;
  a->ground_stamp = 0;
}

// The instance's stamp: its collision info's model record word (+128), renewed when its collision
// changes.
u32 Stamp(const InstanceContext* instance) { return instance->collision.model_record; }

CollisionSurface* HullSurface(InstanceContext* instance, s32 hull) {
  return CollisionSurfaceAt(HullSurfaceIndex(&instance->collision, static_cast<u8>(hull)));
}

// A rigid inverse is right only for a matrix without scale, so the first three rows must have a
// length between about 0.9 and 1.1; 1.05 passes and 1.2 fails. The negated test also rejects NaN.
bool UnitRows(const Matrix4x4& m) {
  const f32 tolerance = Exact(0.1f);
  for (u32 r = 0; r < 3; ++r) {
    const Vector4 row{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], 1.0f};
    const f32 d = gm::Sqrt(gm::LengthSquared3(&row)) - 1.0f;
    if (!(d <= tolerance && d >= -tolerance)) return false;
  }
  return true;
}

// Stores the hull as ground. For a hull of a moving instance it also keeps the contact point in
// the hull's own space, which FUN_00135730 needs to follow it.
void RecordHull(PlayableCharacterContext* a, const ContactVolume& v, const Vector4* point) {
  auto* instance = GuestPointer<InstanceContext>(v.owner);
  if (instance == nullptr) {
    // Nothing to follow: a plain hull with no reference.
    DropHull(a);
    a->stood_hull = v.hull_index;
    SetGroundKind(a, kGroundHull);
    return;
  }
  // Standing on the same instance frame after frame keeps the reference already held instead of
  // releasing it and taking a new one.
  if (HolderTarget(&a->first_holder) != instance) {
    RemoveReference(&a->first_holder);
    a->first_holder = AddReference(instance);
  }
  a->stood_hull = v.hull_index;
  a->ground_stamp = Stamp(instance);
  // A scaled or missing hull keeps this plain kind: its surface can still be found, but it does
  // not carry the character.
  u32 kind = kGroundHull;
  if ((instance->flags & kContextMoves) != 0) {
    CollisionHull* hull = nullptr;
    // The field receives the hull's forward matrix first and becomes the inverse below, so the row
    // check has to come before the inversion.
    GetInstanceHull(&instance->collision, v.hull_index, &hull, &a->hull_inverse);
    // No hull leaves the matrix as it was: nothing to carry by.
    if (hull != nullptr && UnitRows(a->hull_inverse)) {
      kind = kGroundMovingHull;
      VuInvertRigidInPlace(&a->hull_inverse);
      MultiplyMatrixByVector(&a->hull_inverse, point, &a->contact_point);
    }
  }
  SetGroundKind(a, kind);
}

void TouchOperation(PlayableCharacterContext* a, u32 instance, const Vector4* direction) {
  CallAgentOp(&a->common.base, agent_op::kOperation19, instance, direction);
}

void TellSurface(PlayableCharacterContext* a, CollisionSurface* s) {
  if (s != nullptr && (s->flags & kWantsMessages) != 0) SendSurfaceContactMessage(a, s);
}

InstanceNodeType0* SlotOneNode(PlayableCharacterContext* a) {
  return reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&Owner(a)->nodes, kObjectNodeClass));
}

// The wall-cling ride against the wall of unit normal n.
void GrabWall(PlayableCharacterContext* a, const Vector4& n) {
  InstanceCreationHelperPlayableCharacter* body = Body(a);
  const f32 gravity = GetFloatPropAtIndex(a->common.base.holder, 1);
  // The field is an unsigned word, so the float's bits are stored unchanged; a plain conversion
  // would round the gravity to an integer.
  body->reserved = __builtin_bit_cast(u32, gravity);
  body->requests &= ~kGrabClears;
  const f32 push = -15.0f;
  // The velocity is replaced, not added to, and runs against n at 15: a normal of (0, 0, 1) gives
  // (0, 0, -15).
  a->velocity = Vector4{push * n.x, push * n.y, push * n.z, 1.0f};
  SetPlayerVehicle(GuestAddress(a), kWallClingRide, 0, 0);
  // The ride is reached through the address in vehicle, so the normal can be written only after
  // SetPlayerVehicle and only if that address is not zero.
  if (a->vehicle != 0)
    *GuestPointer<Vector4>(a->vehicle + kRideWallNormal) = Vector4{n.x, n.y, n.z, 1.0f};
}

}  // namespace

// Replaces the ground record with the chosen solid contact. A contact of -1, or one beyond the
// list, means no ground. The triangle is copied, so later queries do not depend on the contact
// set.
void FUN_00138700(PlayableCharacterContext* a, s32 contact, const Vector4* point,
                  const Vector4* move, const Vector4* normal, ContactSet* set) {
  InstanceCreationHelperPlayableCharacter* body = Body(a);
  if (contact < 0 || contact >= SolidCount(set)) {
    body->state &= ~kGrounded;
  } else {
    const ContactVolume& v = set->a.volumes[contact];
    if ((v.kind & kVolumeHull) != 0) {
      RecordHull(a, v, point);
    } else {
      SetGroundKind(a, kGroundTriangle);
      DropHull(a);
      memcpy(a->ground_triangle, &set->a.triangles[contact], sizeof a->ground_triangle);
    }
    a->ground_normal = *normal;
    // Moving up by 0.001 or more counts as leaving the ground, even with a valid contact. A move
    // of 0.05 records the hull and then drops it again below, while ground_normal keeps the new
    // value.
    if (move->y < Exact(0.001f)) {
      body->state |= kGrounded;
    } else {
      body->state &= ~kGrounded;
    }
  }
  if ((body->state & kGrounded) == 0) {
    SetGroundKind(a, 0);
    DropHull(a);
  }
}

// Finds how far and by what angle the moving hull has carried the character since its contact was
// recorded. Returns 1 when it has written carry and yaw; on 0 both are left untouched, so the
// caller must test the result.
s32 FUN_00135730(PlayableCharacterContext* a, Vector4* carry, f32* yaw) {
  if ((a->state & kGroundKindMask) != kGroundMovingHull) {
    a->platform_yaw = 0.0f;
    return 0;
  }
  auto* instance = static_cast<InstanceContext*>(HolderTarget(&a->first_holder));
  // A different stamp means the instance's collision has changed, so the stored hull number and
  // matrix may no longer belong together.
  if (instance == nullptr || Stamp(instance) != a->ground_stamp) return 0;
  CollisionHull* hull = nullptr;
  Matrix4x4 m;
  GetInstanceHull(&instance->collision, a->stood_hull, &hull, &m);
  if (hull == nullptr) return 0;  // no matrix to carry by
  Vector4 carried;
  // Takes the stored point back to world space with the hull's present matrix. If the hull was at
  // x = 10 and the point at 12, the local x is 2; with the hull now at 10.5 the point is at 12.5,
  // and a reference point still at 12 gives a carry of 0.5.
  MultiplyMatrixByVector(&m, &a->contact_point, &carried);
  const Vector4 r = ReferencePoint(a);
  *carry = Vector4{carried.x - r.x, carried.y - r.y, carried.z - r.z, 1.0f};
  Matrix4x4 turn;
  // The old inverse times the new matrix leaves just the hull's turn since the record. The arcsine
  // of one element gives the angle, which limits it to a quarter turn either way.
  MultiplyMatrices(&a->hull_inverse, &m, &turn);
  s32 angle = 0;
  ArcSin16_n32(&angle, turn.m[2]);
  const f32 radians = -(static_cast<f32>(angle) * gm::kUnitsToRadians);
  *yaw = radians;
  a->platform_yaw = radians;
  return 1;
}

// Finds the surface under the character from the recorded ground. This is not a pure query: a hull
// record whose instance is gone has its kind cleared here.
CollisionSurface* FUN_00135650(PlayableCharacterContext* a) {
  const u32 kind = a->state & kGroundKindMask;
  if (kind == kGroundTriangle)
    return GetTriangleSurface(reinterpret_cast<const CollisionTriangle*>(a->ground_triangle));
  if (kind == kGroundHull || kind == kGroundMovingHull) {
    auto* instance = static_cast<InstanceContext*>(HolderTarget(&a->first_holder));
    if (instance == nullptr) {
      SetGroundKind(a, 0);
      return nullptr;
    }
    // With a changed stamp the old hull number may name another hull, so surface 0 stands in for
    // it.
    if (Stamp(instance) != a->ground_stamp) return CollisionSurfaceAt(0);
    return HullSurface(instance, a->stood_hull);
  }
  return Grounded(a) ? CollisionSurfaceAt(0) : nullptr;
}

// Tells the ground's surface first, then those of the touched solids. Repeats are not filtered, so
// a surface that is both ground and contact can get more than one message. A push counts for hulls
// but not for triangles.
void FUN_00135a68(PlayableCharacterContext* a, ContactSet* set) {
  TellSurface(a, FUN_00135650(a));
  for (s32 i = 0; i < SolidCount(set); ++i) {
    const ContactVolume& v = set->a.volumes[i];
    CollisionSurface* s = nullptr;
    if ((v.kind & kVolumeHull) != 0) {
      auto* instance = GuestPointer<InstanceContext>(v.owner);
      if (instance != nullptr && (v.kind & (kVolumePushed | kTouchSides)) != 0)
        s = HullSurface(instance, v.hull_index);
    } else if ((v.kind & kTouchSides) != 0) {
      s = GetTriangleSurface(&set->a.triangles[i]);
    }
    TellSurface(a, s);
  }
}

// Sends touch operations to the instances of the hulls in the solid list. Stepping inside and
// standing on take precedence: up for the first, down for the second, both in that order if both
// are set. Otherwise a volume that is crossed and pushed gets two operations, one per flag.
void FUN_001358d0(PlayableCharacterContext* a, ContactSet* set) {
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f}, down{0.0f, -1.0f, 0.0f, 1.0f};
  for (s32 i = 0; i < SolidCount(set); ++i) {
    const ContactVolume& v = set->a.volumes[i];
    // A hull volume of no instance has nobody to tell.
    if ((v.kind & kVolumeHull) == 0 || v.owner == 0) continue;
    if ((v.kind & kVolumeStepInside) != 0) {
      TouchOperation(a, v.owner, &up);
      if ((v.kind & kVolumeStoodOn) != 0) TouchOperation(a, v.owner, &down);
    } else if ((v.kind & kVolumeStoodOn) != 0) {
      TouchOperation(a, v.owner, &down);
    } else {
      const u32 flags[3] = {kVolumeCrossed, kVolumeDetected, kVolumePushed};
      for (const u32 flag : flags) {
        if ((v.kind & flag) != 0) TouchOperation(a, v.owner, Origin());
      }
    }
  }
}

void FUN_00135bc8(PlayableCharacterContext* a, ContactSet* set) {
  const Vector4 p = ReferencePoint(a);
  bool in_water = false;
  for (s32 i = 0; i < WaterCount(set); ++i) {
    ContactVolume& v = set->b.volumes[i];
    if (!VolumeHolds(&v, &p, 0.0f)) continue;
    if ((v.kind & kVolumeHull) != 0) {
      // A hull volume of water tells its owner but does not set in_water, so with no water
      // triangle the node's water_state still goes back to -1.
      if (v.owner != 0) TouchOperation(a, v.owner, Origin());
      continue;
    }
    const CollisionTriangle* t = &set->b.triangles[i];
    OnRigidBodyTouchedWater(SlotOneNode(a), t, &p);
    TellSurface(a, GetTriangleSurface(t));
    in_water = true;
  }
  if (in_water) return;
  if (InstanceNodeType0* node = SlotOneNode(a)) node->water_state = -1;
}

// Looks for a wall to cling to while airborne. A triangle must have the grab surface flag, hold a
// probe 0.4 along the character's z axis, face along that axis, be close to vertical and have
// nothing close below the character.
void FUN_00135d90(PlayableCharacterContext* a, ContactSet* set) {
  if (Grounded(a)) return;
  InstanceContext* self = Owner(a);
  ObjectPlace* place = self->place;
  SyncPlacePosition(place);
  const Vector4 pos = place->position;
  const Vector4 z{place->matrix.m[8], place->matrix.m[9], place->matrix.m[10], 1.0f};
  const f32 reach = Exact(0.4f);
  const Vector4 probe{pos.x + reach * z.x, pos.y + reach * z.y, pos.z + reach * z.z, 1.0f};
  for (s32 i = 0; i < SolidCount(set); ++i) {
    ContactVolume& v = set->a.volumes[i];
    if ((v.kind & kVolumeHull) != 0) continue;
    const CollisionTriangle* t = &set->a.triangles[i];
    if ((GetTriangleSurface(t)->flags & kGrabSurface) == 0 || !VolumeHolds(&v, &probe, 0.0f))
      continue;
    Vector4 n;
    PlaneThroughTriangle(&n, &t->points[0], &t->points[1], &t->points[2]);
    if (!((n.x * z.x + n.y * z.y) + n.z * z.z > Exact(0.707f))) continue;
    const f32 k = RSQRT_n32(&n, gm::kNormaliseEps);
    n = Vector4{n.x * k, n.y * k, n.z * k, 1.0f};
    const f32 flat = Exact(0.01f);
    // The normal has unit length by now, so 0.01 allows a lean of about 0.6 degrees from the
    // vertical.
    if (!(n.y < flat && n.y > -flat)) continue;
    // The segment runs from 0.1 above the position to 2 below it. A hit, such as a floor 1.5
    // below, rules the grab out.
    const Vector4 from{pos.x, pos.y + Exact(0.1f), pos.z, 1.0f},
        to{pos.x, pos.y - 2.0f, pos.z, 1.0f};
    if (GetCollisionCheck(self->chunk, &from, &to, kStaticMask, nullptr, nullptr, nullptr) != 0)
      continue;
    GrabWall(a, n);
  }
}

// Posts a squeeze event to the owners of pushed or detected hulls. Returns 0 if at least one
// object takes the squeeze and 1 if none does, in which case the caller goes on to crush.
s32 FUN_001363e8(PlayableCharacterContext* a, ContactSet* set) {
  s32 result = 1;
  for (s32 i = 0; i < SolidCount(set); ++i) {
    const ContactVolume& v = set->a.volumes[i];
    if ((v.kind & kVolumeHull) == 0 || (v.kind & (kVolumePushed | kVolumeDetected)) == 0) continue;
    auto* instance = GuestPointer<InstanceContext>(v.owner);
    u32 mask = 0;
    if (instance == nullptr || !ObjectMaskWord(instance, &mask) || (mask & kTakesNoSqueeze) != 0)
      continue;
    const u32 kind = FUN_00131e40(a, instance);
    // The object squeezes the character whether or not its event could be made.
    result = 0;
    auto* caller = QR_NEW(ObjectEventCaller, "SqueezeEvent");
    if (caller == nullptr) continue;
    ReferenceRecord* from = AddReference(Owner(a));
    InitObjectEventCaller(caller, kSqueezeEvent, &from, kind);
    PostEvent(&caller->head, instance);
  }
  return result;
}

void FUN_001365e8_n32(PlayableCharacterContext* a, ContactSet* set, const Vector4* point,
                      f32 push_length) {
  if (!(push_length > Exact(0.2f))) return;
  if (!(push_length > Exact(0.4f))) {
    const Vector4 r = ReferencePoint(a);
    const Vector4 d{r.x - point->x, r.y - point->y, r.z - point->z, 1.0f};
    if (!(gm::LengthSquared3(&d) < Exact(0.2f) * push_length)) return;
  }
  if (FUN_001363e8(a, set) == 0) return;
  const auto* link = static_cast<const CoopLink*>(a->coop_link);
  if (PlayableCharacterContext* partner = CharacterLink_Second(link)) FUN_00136740(partner);
}

void FUN_00136740(PlayableCharacterContext* a) {
  InstanceCreationHelperPlayableCharacter* body = Body(a);
  // Damage starts once the sum reaches 8: from zero that takes two calls at 4, or four calls at 2
  // when either co-op mode bit is set. The sum also grows while the character is immune, and
  // nothing here lowers it.
  a->squeeze += (body->requests & kCoopModes) != 0 ? 2 : 4;
  if (a->squeeze < 8 || (body->base.events & kCrushImmune) != 0) return;
  DamageRecord hit;
  ContactMessage_Construct(reinterpret_cast<u8*>(&hit));
  SyncPlacePosition(Owner(a)->place);
  hit.point = Owner(a)->place->position;
  hit.kind = kCrushFlags;
  hit.valid = kCrushAmount;
  CallAgentOp(&a->common.base, agent_op::kDamage, &hit, Owner(a), 1u);
}

// Bounces the vector off a plane with unit normal n, where e is the share of normal speed given
// back: 0 slides along the plane and 1 mirrors. With v = (3, -4, 0), n = (0, 1, 0) and e = 0.5, k
// is -6 and v becomes (3, 2, 0).
void FUN_001604b8_n32(WalkController* record, const Vector4* n, f32 e) {
  Vector4& v = record->vector_64;
  const f32 k = (e + 1.0f) * ((v.x * n->x + v.y * n->y) + v.z * n->z);
  v.x = v.x - k * n->x;
  v.y = v.y - k * n->y;
  v.z = v.z - k * n->z;
}

QR_RETAIL_PORT(0x00138700, FUN_00138700);
QR_RETAIL_PORT(0x00135730, FUN_00135730);
QR_RETAIL_PORT(0x00135650, FUN_00135650);
QR_RETAIL_PORT(0x00135A68, FUN_00135a68);
QR_RETAIL_PORT(0x001358D0, FUN_001358d0);
QR_RETAIL_PORT(0x00135BC8, FUN_00135bc8);
QR_RETAIL_PORT(0x00135D90, FUN_00135d90);
QR_RETAIL_PORT(0x001363E8, FUN_001363e8);
QR_RETAIL_PORT(0x001365E8, FUN_001365e8_n32);
QR_RETAIL_PORT(0x00136740, FUN_00136740);
QR_RETAIL_PORT(0x001604B8, FUN_001604b8_n32);
