// The sliding ride against the other instances around it: the body ellipsoid and, while the rider
// stands up, a smaller head ellipsoid 0.8 above it, tested against every hull of each instance the
// placement grid finds near the ride. The rider's and the partner's attachments and the partner
// itself are never met.
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/attachment_node.h"
#include "game/objects/object_contexts.h"
#include "game/physics/contact_events.h"
#include "game/physics/contact_response.h"
#include "game/vehicles/rolling_ride.h"
#include "game/vehicles/sliding_ride.h"
#include "game/vehicles/sliding_ride_math.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/hull_intersection.h"
#include "game/world/placement_query.h"

using slide::Row;

namespace {

// Turns contacts with other instances into notices and, where they are solid, into movement. The
// placement query yields candidates, the exclusion list filters them, the hulls of the rest are
// tested in turn, and a hit is reported before it may move the ride. A push changes ride_matrix at
// once, so later hulls are tested from the corrected position. Velocity and up_target change
// through the ground response the world pass also uses, so standing on an object can set
// on_ground.
constexpr u32 kQueryRoom = 20;
constexpr u32 kNearbyKinds = 0x5B010;
constexpr u32 kSolidForRide = 0x100000;
constexpr u32 kContextSolid = 0x10;
constexpr u8 kHearsOwnTouches = 0x80;         // flag byte +5
constexpr u32 kExcludedRoom = 2 * kMaxLinks;  // both attachment lists; the partner after them
const Vector4 kHeadAxes{0.45f, 0.6f, 0.45f, 1.0f};

GameNode* ObjectNode(InstanceContext* c) {
  return GetGameNode_(&c->nodes, kObjectNodeClassOfContext);
}

}  // namespace

void ScuffglideVehicleCollideInstances(ScuffglideVehicle* ride, f32 h) {
  InstanceContext* rider = RideAgentInstance(ride->base.rider);
  const Vector4 position = Row(ride->ride_matrix, 3);
  BoundingBox box{position, position};
  GrowBox(&box, ride->reach + 0.1f);
  u32 results[kQueryRoom];
  PlacementQuery q;
  InitGatherQuery(&q, results, kQueryRoom);
  q.words_12[0] = 0;
  q.words_12[1] = 24;
  q.words_12[2] = 1;
  SkipInQuery(&q, rider);
  QueryChunkInstances(rider->chunk, &box, kNearbyKinds, &q);  // more than 20 found: the 20 are used
  InstanceContext* partner = RideAgentInstance(ride->base.partner);
  InstanceContext* excluded[kExcludedRoom + 1];
  u32 excluded_count = InstancesAttachedTo(rider, excluded, kExcludedRoom);
  // The partner's list gets the room the rider's left over, and the extra slot past kExcludedRoom
  // means the partner itself still fits.
  excluded_count +=
      InstancesAttachedTo(partner, excluded + excluded_count, kExcludedRoom - excluded_count);
  if (partner != nullptr) excluded[excluded_count++] = partner;
  // The count is cut to the buffer's size before the loop, so no entry past the 20 in results is
  // read.
  const u32 found = q.count < kQueryRoom ? q.count : kQueryRoom;
  for (u32 i = 0; i < found; ++i) {
    InstanceContext* other = GuestPointer<InstanceContext>(results[i]);
    if (!RideExcludes(excluded, excluded_count, other))
      ScuffglideVehicleCollideHulls(ride, other, h);
  }
}

void ScuffglideVehicleCollideHulls(ScuffglideVehicle* ride, InstanceContext* other, f32 h) {
  CollisionInformation* info = &other->collision;
  const s32 n = GetHullCount(info);
  const Vector4 body_axes{ride->radius_side, ride->radius_up, ride->radius_fore, 1.0f};
  for (s32 i = 0; i < n; ++i) {
    CollisionHull* hull = nullptr;
    Matrix4x4 hull_matrix;
    InitIdentityMatrix(&hull_matrix);
    GetInstanceHull(info, i, &hull, &hull_matrix);
    if (hull == nullptr) continue;
    Vector4 push{}, point{}, normal{};
    if (ScuffglideVehicleTouchesHull(ride, &ride->ride_matrix, &body_axes, &hull_matrix, hull,
                                     &push, &point, &normal) != 0) {
      CollisionSurface* surface = CollisionSurfaceAt(HullSurfaceIndex(info, i));
      // Without this bit the body contact sends the surface message below but moves nothing.
      if ((surface->flags & kSolidForRide) != 0)
        ScuffglideVehicleTouchedHull(ride, &point, &push, &normal, other, 1, h);
      SendSurfaceContactMessage(GuestPointer<void>(ride->base.rider), surface);
    }
    if (ride->crouch != 0) continue;  // a crouching rider passes under low obstacles
    // Copied after the body test, so the head starts from any position that test corrected. Its
    // contacts pass solid_push 0: they send touch notices but change neither position nor
    // velocity.
    Matrix4x4 head = ride->ride_matrix;
    const Vector4& up = Row(ride->ride_matrix, 1);
    Vector4& at = Row(&head, 3);
    at.x += 0.8f * up.x, at.y += 0.8f * up.y, at.z += 0.8f * up.z;
    if (ScuffglideVehicleTouchesHull(ride, &head, &kHeadAxes, &hull_matrix, hull, &push, &point,
                                     &normal) != 0)
      ScuffglideVehicleTouchedHull(ride, &point, &push, &normal, other, 0, h);
  }
}

s32 ScuffglideVehicleTouchesHull(ScuffglideVehicle* ride, const Matrix4x4* placement,
                                 const Vector4* half_axes, const Matrix4x4* hull_matrix,
                                 CollisionHull* hull, Vector4* push, Vector4* point,
                                 Vector4* normal) {
  const Vector4 centre = Row(*placement, 3);
  BoundingBox near{centre, centre};
  GrowBox(&near, ride->reach + 0.1f);
  BoundingBox hull_box{};
  GetHullBoundingBox(hull, hull_matrix, &hull_box);
  // A cheap box test first, so the exact ellipsoid test runs just for hulls close to this
  // placement's centre.
  if (!BoxesOverlap(&near, &hull_box)) return 0;
  if (EllipsoidTouchesHull(hull, placement, half_axes, hull_matrix, push, normal) == 0) return 0;
  Matrix4x4 inverse = *placement;
  VuInvertRigidInPlace(&inverse);
  TransformVector_(&inverse, push, point);
  slide::Normalise3(point);
  // The product of the half-axes, not each axis by its own: the point lies that far from the
  // centre.
  const f32 k = -(half_axes->x * half_axes->y * half_axes->z);
  point->x *= k, point->y *= k, point->z *= k;
  return 1;
}

void ScuffglideVehicleTouchedHull(ScuffglideVehicle* ride, const Vector4* point,
                                  const Vector4* push, const Vector4* normal,
                                  InstanceContext* other, s32 solid_push, f32 h) {
  InstanceContext* rider = RideAgentInstance(ride->base.rider);
  Vector4 w{};
  MultiplyMatrixByVector(&ride->ride_matrix, point, &w);
  // An instance without an object node blocks by default; one with a node can answer zero and let
  // the ride through, though the rider is still notified.
  bool blocks = true;
  if (GameNode* node = ObjectNode(other))
    blocks = CallClassTableAt(node, GameNode::kTableWord, contact_slot::kTouched,
                              GuestAddress(rider), &w, &ride->velocity) != 0;
  if (GameNode* own = ObjectNode(rider)) {
    Vector4 back{-ride->velocity.x, -ride->velocity.y, -ride->velocity.z, 1.0f};
    const u32 agent = ride->base.rider;
    CallClassTableAt(GuestPointer<void>(agent), ObjectInstanceContextBase::kTableWord,
                     agent_op::kContactNotice, other, &ride->velocity, &back);
    if ((reinterpret_cast<const u8*>(&rider->flags)[1] & kHearsOwnTouches) != 0) {
      // Built afresh because the notice above was given a pointer to back and could have written
      // to it.
      back = Vector4{-ride->velocity.x, -ride->velocity.y, -ride->velocity.z, 1.0f};
      CallClassTableAt(own, GameNode::kTableWord, contact_slot::kTouched, GuestAddress(other), &w,
                       &back);
    }
  }
  // All three conditions are needed to move the ride. The notices went out first and so carried
  // the velocity before the response. Unlike the world pass, this applies the full push, uses a
  // fixed grip of 1 and does not check on_rail.
  if (solid_push == 1 && (other->flags & kContextSolid) != 0 && blocks) {
    Vector4& p = Row(&ride->ride_matrix, 3);
    p.x += push->x, p.y += push->y, p.z += push->z;
    ScuffglideVehicleGroundResponse(ride, normal, 1.0f, h);
  }
}
