/*
 * Finds what lies around a character and acts on each hit. The hull and sphere passes share one
 * path: a result array and a query on the stack are joined by InitGatherQuery, filled from the
 * chunk of the character's instance, then handed to a loop over the results. FUN_001413e0 is the
 * loop for plain touches and FUN_0013f4b0 the one for pick-ups, which acts on the found nodes
 * instead of the character. FUN_00131040 stands apart: it tests particles with a single sphere and
 * sends the character a damage record.
 */
#include "game/character/touch_queries.h"

#include "game/animation/model_joints.h"
#include "game/character/character_blocks.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/core/checked_alloc.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/objects/object_instance_context.h"
#include "game/objects/pickup_node.h"
#include "game/objects/playable_character_context.h"
#include "game/particles/particles.h"
#include "game/platform/ports.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/box_hull_cache.h"
#include "game/world/collision_information.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kSwingKinds = 0x5F000;
constexpr u32 kHitBoxKinds = 0x15F000;
constexpr u32 kSceneryKinds = 0x4000;
constexpr u32 kSceneryMode = 1;  // world boxes touching the sphere's cube
constexpr u32 kHullTouch = 0;    // hulls touching the query's hull
constexpr u32 kLinkStateMask = 0xF;
constexpr u32 kLinkSwinging = 2;
constexpr f32 kSwingStart = 0.2f;
constexpr f32 kSwingEnd = 0.99f;
constexpr f32 kTouchRadius = 1.0f;
constexpr f32 kPickUpRadius = 1.5f;
constexpr f32 kParticleRise = 1.0f;
constexpr f32 kParticleRadius = 0.9f;
constexpr u32 kParticleDamageKind = 8;
constexpr u32 kPickUpEvent = 1;
constexpr u32 kMainNodeClass = 1;

const Vector4 kTouchVector{0.0f, 0.0f, 0.0f, 1.0f};

void Touch(PlayableCharacterContext* c, u32 instance) {
  // A fresh copy for each call: the operation receives a pointer, so anything written through it
  // can reach neither the constant nor the next instance's touch.
  Vector4 touch = kTouchVector;
  CallClassTableAt(c, ObjectInstanceContextBase::kTableWord, agent_op::kOperation19, instance,
                   &touch);
}

u32 Pose(PlayableCharacterContext* c) { return CharacterBody(c)->requests; }

// The hull query into `query` with the character's chunk.
u32 HullQuery(PlayableCharacterContext* c, const CollisionHull* hull, const Matrix4x4* matrix,
              u32 kinds, PlacementQuery* query) {
  // A missing hull or matrix counts as nothing found, which lets callers pass a hit box on without
  // testing it first.
  if (hull == nullptr || matrix == nullptr) return 0;
  return ChunkInstancesInHull(c->common.base.owner->chunk, hull, matrix, kinds, query, kHullTouch);
}

u32 SphereQuery(PlayableCharacterContext* c, const Vector4& centre, f32 radius,
                PlacementQuery* query) {
  // The radius takes the fourth float, so the centre's own w is dropped.
  const f32 sphere[4] = {centre.x, centre.y, centre.z, radius};
  return ChunkInstancesInSphere(c->common.base.owner->chunk, sphere, kSceneryKinds, query,
                                kSceneryMode);
}

}  // namespace

bool FUN_0015fb70(const CoopLink* link) {
  if (link == nullptr || (link->flags & kLinkStateMask) != kLinkSwinging) return false;
  const CoopLink* swing = link;
  // No follower named means this link may be the follower's own, so the time is looked up through
  // the leader; a missing leader, or one without a link, answers false.
  if (link->follower == nullptr) {
    PlayableCharacterContext* leader = CharacterLink_Leader(link);
    swing = leader != nullptr ? static_cast<const CoopLink*>(leader->coop_link) : nullptr;
    if (swing == nullptr) return false;
  }
  return swing->swing_seconds > kSwingStart && swing->swing_seconds < kSwingEnd;
}

// An empty query makes no calls, so callers may skip testing the count. Entries are not compared
// with each other: an instance listed twice is told twice.
void FUN_001413e0(PlayableCharacterContext* c, const PlacementQuery* query) {
  const u32* results = GuestPointer<const u32>(query->results);
  for (u32 i = 0; i < query->count; ++i) Touch(c, results[i]);
}

void FUN_00130af0(PlayableCharacterContext* c) {
  // The link may be null here, since FUN_0015fb70 answers false for it.
  if ((Pose(c) & kPoseFollower) == 0 || !FUN_0015fb70(static_cast<const CoopLink*>(c->coop_link)))
    return;
  // A character without a model joint has nothing to swing the box with.
  const Matrix4x4* joint = JointWorldMatrix(ModelJointForSlot(c->common.base.owner, 0));
  BoxHullCache* set = CharacterHitboxSet();
  if (joint == nullptr || set == nullptr) return;
  // Corners in the joint's space, because the joint's matrix places the hull: 0.8 wide, nowhere
  // above the joint's origin in y, and reaching twice as far along +z (0.8) as along -z (0.4).
  const Vector4 lo{-0.4f, -0.65f, -0.4f, 1.0f}, hi{0.4f, 0.0f, 0.8f, 1.0f};
  const CollisionHull* box = BoxHullOf(set, &lo, &hi);
  u32 results[kHullTouchRoom];
  PlacementQuery query;
  InitGatherQuery(&query, results, kHullTouchRoom);
  if (HullQuery(c, box, joint, kSwingKinds, &query) == 0) return;
  FUN_001413e0(c, &query);
}

void FUN_00130cb0(PlayableCharacterContext* c) {
  const u32 mode = ModeOf(c);
  if (mode != 6 && mode != 10 && mode != 13) return;
  const Matrix4x4* matrix = UpdateObjectMatrix(c->common.base.owner);
  u32 results[kHullTouchRoom];
  PlacementQuery query;
  InitGatherQuery(&query, results, kHullTouchRoom);
  const u32 pose = Pose(c);
  u32 found = 0;
  // The leader flag is tested first, so a character with both flags set would use the leader's
  // box.
  if ((pose & kPoseLeader) != 0) {
    found =
        HullQuery(c, GuestPointer<CollisionHull>(c->hit_boxes[1]), matrix, kHitBoxKinds, &query);
  } else if ((pose & kPoseFollower) != 0) {
    return;
  } else {
    const auto* profile = static_cast<CharacterCollisionProfile*>(c->collision_profile);
    // Both hulls gather through the one query with no reset between them, so they share its 180
    // entries and a single touch loop serves both. The answers are added so that a hit by either
    // hull is enough to go on.
    found =
        HullQuery(c, GuestPointer<CollisionHull>(c->hit_boxes[0]), matrix, kHitBoxKinds, &query);
    if (profile != nullptr) found += HullQuery(c, &profile->standing, matrix, kHitBoxKinds, &query);
  }
  if (found == 0) return;
  FUN_001413e0(c, &query);
}

// Either side of the comparison may be null: a record whose target is null also matches a
// character that has no instance.
bool FUN_0013f488(PlayableCharacterContext* c) {
  InstanceContext* self = c->common.base.owner;
  const u32 reference = qr::guest::PlayerContextRef();
  if (reference == 0) return self == nullptr;
  return GuestPointer<ReferenceRecord>(reference)->target == self;
}

void FUN_0013f4b0(PlayableCharacterContext* c, const PlacementQuery* query, TimeClock* clock) {
  InstanceContext* self = c->common.base.owner;
  const u32* results = GuestPointer<const u32>(query->results);
  for (u32 i = 0; i < query->count; ++i) {
    auto* found = GuestPointer<InstanceContext>(results[i]);
    GameNode* node = GetGameNode_(&found->nodes, kMainNodeClass);
    if (node == nullptr) continue;
    auto* prototype = reinterpret_cast<InstanceNodePrototype*>(node);
    if (CallClassTableAt(node, GameNode::kTableWord, title_node_slot::kGetKind) == kPickupKind) {
      // The focus is set before the mode changes, so the magnet mode starts with its goal in
      // place. The position flag goes off so that the node follows the instance rather than a
      // fixed point; the instance flag is raised only when there is an instance.
      prototype->focus.instance = self;
      prototype->flags &= ~kAgentFocusPosition;
      if (self != nullptr) prototype->flags |= kAgentFocusInstance;
      SetPickupMode(reinterpret_cast<InstanceNodeType1*>(node), clock, kPickupMagnet);
    } else if (prototype->linked_record != 0) {
      ExecuteEvent(GuestPointer<ObjectInstanceContextBase>(prototype->linked_record), kPickUpEvent,
                   nullptr, 0, 0);
    }
  }
}

void FUN_00130e58(PlayableCharacterContext* c, TimeClock* clock) {
  const BoundingBox* box = WorldBox(&c->common.base.owner->collision);
  // The midpoint of the box, so x from 2 to 6 gives 4. It is copied once and used for both
  // spheres, so a touch that moves the character in the first pass does not shift the second.
  const Vector4 centre{(box->min.x + box->max.x) * 0.5f, (box->min.y + box->max.y) * 0.5f,
                       (box->min.z + box->max.z) * 0.5f, 1.0f};
  const u32 mode = ModeOf(c);
  // Modes 6 and 10 already touch through their hit boxes in FUN_00130cb0; mode 13 is not excluded
  // here and so gets both passes.
  if (mode != 6 && mode != 10) {
    u32 results[kSphereTouchRoom];
    PlacementQuery query;
    InitGatherQuery(&query, results, kSphereTouchRoom);
    SphereQuery(c, centre, kTouchRadius, &query);
    FUN_001413e0(c, &query);
  }
  if (!FUN_0013f488(c)) return;
  u32 results[kSphereTouchRoom];
  PlacementQuery query;
  InitGatherQuery(&query, results, kSphereTouchRoom);
  // The same kind mask as the touch sphere, so the results are not only pick-ups; FUN_0013f4b0
  // sorts them by their main node.
  if (SphereQuery(c, centre, kPickUpRadius, &query) == 0) return;
  FUN_0013f4b0(c, &query, clock);
}

void FUN_00131040(PlayableCharacterContext* c) {
  Vector4 centre{};
  f32 radius = kParticleRadius;
  if (c->vehicle != 0) {
    // The ride is given both addresses and may replace the radius as well as the centre; 0.9 is
    // only the starting value.
    CallClassTableAt(GuestPointer<void>(c->vehicle), VehicleBase::kTableWord,
                     ride_slot::kGetFocusPoint, &centre, &radius);
  } else {
    GetPlayerPosition(&c->common.base, &centre);
    // With the player at y 3 the sphere is centred at y 4 and spans 3.1 to 4.9.
    centre.y += kParticleRise;
  }
  // A negative answer means that no particle touched the sphere.
  if (TestParticleCollisionSpheresUnscaled(&centre.x, radius) < 0) return;
  InstanceContext* self = c->common.base.owner;
  // The damage point is the character's own placement, not the centre of the sphere tested, even
  // while riding.
  const Vector4& at = FUN_0019ab68(self->place)->position;
  DamageRecord record{};
  record.point = Vector4{at.x, at.y, at.z, 0.0f};
  record.kind = kParticleDamageKind;
  record.valid = 1;
  CallClassTableAt(c, ObjectInstanceContextBase::kTableWord, agent_op::kDamage, &record, self, 1u);
}

QR_RETAIL_PORT(0x00130AF0, FUN_00130af0);
QR_RETAIL_PORT(0x0015FB70, FUN_0015fb70);
QR_RETAIL_PORT(0x00130CB0, FUN_00130cb0);
QR_RETAIL_PORT(0x00130E58, FUN_00130e58);
QR_RETAIL_PORT(0x0013F488, FUN_0013f488);
QR_RETAIL_PORT(0x00131040, FUN_00131040);
QR_RETAIL_PORT(0x001413E0, FUN_001413e0);
QR_RETAIL_PORT(0x0013F4B0, FUN_0013f4b0);
