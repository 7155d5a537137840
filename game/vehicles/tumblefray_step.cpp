// The fighting ball's frame: its states (rolling, open, flattened), the charge rules, the carried
// ball visual, the two skid trails and the touches of the objects around it.
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/objects/attachment_node.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/contact_events.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/rigid_body.h"
#include "game/platform/float.h"
#include "game/vehicles/rolling_ride.h"
#include "game/vehicles/tumblefray.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/hull_intersection.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

// Runs one frame of the fighting ball. The step picks the frame function for the current state,
// which applies forces, places the riders and may change the state; then the charge is updated,
// the carried visual placed, skid marks laid and nearby objects told of touches. A rolling ball
// that rests long enough without charge opens, and an open one rolls again on time, input or
// motion. state_timer is shared by all states, so each change between rolling and open sets it to
// 0.
constexpr u32 kFallEvent = 11;
constexpr u32 kOpenEvent = 76;
constexpr u32 kCloseEvent = 77;
constexpr u32 kSolidInstance = 0x10;
constexpr u32 kDestroyedInstance = 0x1;
constexpr u32 kBallVisual = 0x400;
constexpr u8 kHearsOwnTouches = 0x80;
constexpr u32 kCarriedObject = 284;       // main node word: the object the node carries
constexpr u32 kKeepsDestroyedByte = 138;  // main node byte: bit 4 keeps a destroyed carried object
constexpr u32 kActivityByte = 340;  // main node byte set to a random value when the ball opens
constexpr u32 kGroundKinds = 0x15B090;
constexpr u32 kTouchKinds = 0x5B010;
constexpr u32 kGroundRoom = 8;
constexpr u32 kTouchRoom = 20;
constexpr u32 kExcludedRoom = 19;

DynamicBody* Body(TumblefrayVehicle* ride) { return RideBody(&ride->base); }
InstanceContext* RiderInstance(TumblefrayVehicle* ride) {
  return RideAgentInstance(ride->base.rider);
}

// Both characters hear the event, the rider first.
void TellBoth(TumblefrayVehicle* ride, u32 event) {
  RideEvent(ride->base.rider, event, nullptr);
  // Uses other_rider, not the base's partner, so the second character still hears events after it
  // has been dropped as partner.
  RideEvent(ride->other_rider, event, nullptr);
}

// A query as both of the ball's queries prepare it, the rider skipped.
void InitBallQuery(PlacementQuery* q, u32* results, u32 room, u32 required,
                   InstanceContext* rider) {
  InitGatherQuery(q, results, room);
  q->words_12[kQueryRequired] = required;
  SkipInQuery(q, rider);
}

// The frame's drive, drag and wobble of the rolling state.
void Drive(TumblefrayVehicle* ride, f32 dt) {
  DynamicBody* body = Body(ride);
  RideExtraGravity(body);
  TumblefrayVehicleStickPush(ride, (body->rigid.flags & kRideTouching) != 0 ? 1 : 0);
  TumblefrayVehicleDrag(&ride->base);
  TumblefrayVehicleSpinDrag(&ride->base);
  TumblefrayVehicleWobble(ride, dt);
}

void ChargeFromRolling(TumblefrayVehicle* ride, DynamicBody* body, u32 touching, f32 dt) {
  if ((touching & kRideTouching) != 0) {
    const Vector4& v = body->rigid.velocity;
    // u is the distance moved this frame. Sticky ground adds 1 charge per 100 units and other
    // ground takes 1 per 50, so filling from 0 to 3 takes 300 units and losing it again 150. A
    // ball at rest keeps its charge.
    const f32 u = RideLength(v) * dt;
    if (ride->on_sticky_surface != 0) {
      ride->charge += 0.01f * u;
    } else {
      const f32 left = ride->charge - 0.02f * u;
      ride->charge = left > 0.0f ? left : 0.0f;
    }
    UpdateBallSize(ride, ride->charge);
  }
  // Melting comes on top of the rolling loss and works in the air too: 0.5 per second, so a full
  // charge of 3 is gone in 6 s.
  if (ride->melt_timer > 0.0f) {
    const f32 left = ride->charge - 0.5f * dt;
    ride->charge = left > 0.0f ? left : 0.0f;
    UpdateBallSize(ride, ride->charge);
  }
}


// Every hull of o that the ball's sphere overlaps: the surface message and the touches.
void TouchHulls(TumblefrayVehicle* ride, DynamicBody* body, InstanceContext* o) {
  CollisionInformation* info = &o->collision;
  const s32 hulls = GetHullCount(info);
  const Vector4& v = body->rigid.velocity;
  for (s32 j = 0; j < hulls; ++j) {
    CollisionHull* hull = nullptr;
    Matrix4x4 m;
    InitIdentityMatrix(&m);
    GetInstanceHull(info, j, &hull, &m);
    if (hull == nullptr) continue;
    // m placed the hull; inverted, it brings the ball's centre into the hull's own frame for the
    // sphere test. A rigid inverse holds only for rotation and translation, not for a scaled
    // matrix.
    VuInvertRigidInPlace(&m);
    Vector4 local{}, push{};
    MultiplyMatrixByVector(&m, DynamicBodyPosition(body), &local);
    if (SphereInHull(hull, &local, &push, ride->radius) == 0) continue;
    SendSurfaceContactMessage(GuestPointer<void>(ride->base.rider),
                              CollisionSurfaceAt(HullSurfaceIndex(info, j)));
    Vector4 reverse{-v.x, -v.y, -v.z, 1.0f};
    CallClassTableAt(GuestPointer<void>(ride->base.rider), ObjectInstanceContextBase::kTableWord,
                     agent_op::kContactNotice, o, &body->rigid.velocity, &reverse);
    InstanceContext* rider = RiderInstance(ride);
    // The rider's agent is told of every overlapped hull above; its main node hears of it only
    // when this bit is set in byte 1 of the flags.
    if ((reinterpret_cast<const u8*>(&rider->flags)[1] & kHearsOwnTouches) == 0) continue;
    GameNode* main = RideMainNode(ride->base.rider);
    if (main == nullptr) continue;
    // Built again because the call above received its address and may have written to it; v is a
    // reference, so the present velocity is used.
    reverse = Vector4{-v.x, -v.y, -v.z, 1.0f};
    CallClassTableAt(main, GameNode::kTableWord, contact_slot::kTouched, GuestAddress(o),
                     RigidBodyPosition(&body->rigid), &reverse);
  }
}

}  // namespace

void TumblefrayVehicleStep(TumblefrayVehicle* ride, f32 dt) {
  DynamicBody* body = Body(ride);
  if (body == nullptr) return;  // a ball whose body was refused does not move
  // Contact flags and state are taken before the frame function runs. A ball that opens or closes
  // during this frame therefore still finishes the step, charge included, by the state it began
  // with.
  const u32 touching = body->rigid.flags;
  const s32 state = ride->ball_state;
  if (state == kBallOpen || state == kBallRolling) {
    if (state == kBallOpen) {
      TumblefrayVehicleStoppedFrame(ride, dt);
    } else {
      TumblefrayVehicleRollFrame(ride, dt);
    }
    ChargeFromRolling(ride, body, touching, dt);
    // Cleared only after the charge has used it, so it stands for contacts since the previous
    // update. A flattened ball skips both.
    ride->on_sticky_surface = 0;
  } else if (state == kBallFlattened) {
    TumblefrayVehicleSquashedFrame(ride, dt);
  }
  TumblefrayVehiclePlaceSnowShell(ride, dt);
  // The flags are read afresh here, after the frame's work, unlike the copy used for the charge.
  TumblefrayVehicleLaySkidMarks(ride, (body->rigid.flags & kBodyTouchedWorld) != 0 ? 1 : 0);
  TumblefrayVehicleHitInstances(ride);
}

void TumblefrayVehicleRollFrame(TumblefrayVehicle* ride, f32 dt) {
  DynamicBody* body = Body(ride);
  Drive(ride, dt);
  const Vector4& v = body->rigid.velocity;
  if (v.y < -120.0f) RideEvent(ride->base.rider, kFallEvent, RiderInstance(ride));
  const Vector4& w = body->rigid.angular_velocity;
  const f32 mx = RideStickX(&ride->base), mz = RideStickZ(&ride->base);
  // Resting means little horizontal speed and spin, and a stick under 0.1. Speed 0.5 with spin 0.3
  // gives 0.34 and rests; speed 0.6 with the same spin gives 0.45 and does not. Vertical speed is
  // left out, so the ground test below must rule out a ball in the air.
  const bool resting =
      (v.x * v.x + v.z * v.z) + gm::LengthSquared3(&w) < 0.4f && mx * mx + mz * mz < 0.010000001f;
  if (!resting) {
    ride->state_timer = 0.0f;
  } else {
    ride->state_timer += dt;
    if (ride->state_timer > 0.35f) {
      // The charge must be exactly 0, which the clamps in ChargeFromRolling make reachable. A
      // failed try restarts the wait, so the ground is probed at most once per 0.35 s of rest.
      if (ride->charge != 0.0f || TumblefrayVehicleOnGround(ride) == 0) {
        ride->state_timer = 0.0f;
      } else {
        TumblefrayVehicleStop(ride);
      }
    }
  }
  TumblefrayVehiclePlaceRiders(ride);
}

s32 TumblefrayVehicleOnGround(TumblefrayVehicle* ride) {
  DynamicBody* body = Body(ride);
  InstanceContext* rider = RiderInstance(ride);
  u32 results[kGroundRoom];
  PlacementQuery q;
  InitBallQuery(&q, results, kGroundRoom, 16, rider);
  // The second character takes the next skip slot, so that neither of the two inside the ball
  // counts as ground.
  q.skipped[1] = GuestAddress(RideAgentInstance(ride->other_rider));
  const Vector4& c = *DynamicBodyPosition(body);
  // Starting 0.05 above the lowest point still finds ground the ball has sunk into slightly. With
  // the centre at 5 and radius 0.8, the lowest point is 4.2 and the probe starts at 4.25.
  const Vector4 origin{c.x, (c.y - ride->radius) + 0.05f, c.z, c.w};
  Vector4 down{0.0f, -0.1f, 0.0f, 1.0f};
  return LineOfSight(rider->chunk, &origin, &down, 16, &q, kGroundKinds) != 0 ? 1 : 0;
}

void TumblefrayVehicleStop(TumblefrayVehicle* ride) {
  ObjectPlace* place = RiderInstance(ride)->place;
  RotateAndTranslate(place);
  ride->open_position = *reinterpret_cast<const Vector4*>(&place->matrix.m[12]);
  GetRotationVec_(&ride->open_from_rotation, &place->matrix);
  Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  TransformVector_(&place->matrix, &up, &up);
  const f32 k = RSQRT_n32(&up, 2.5e-9f);
  // Unit length is needed because up.y serves below as the cosine of the tilt.
  up = Vector4{up.x * k, up.y * k, up.z * k, up.w};
  // The cross product of the ball's up axis and the vertical: the level axis about which the
  // shortest turn brings it upright. Its squared length is the squared sine of the tilt, so below
  // about 0.4 degrees there is no dependable axis and the orientation is kept.
  Vector4 axis{-up.z, 0.0f, up.x, 1.0f};
  if (gm::LengthSquared3(&axis) > 5e-5f) {
    const f32 ka = RSQRT_n32(&axis, 2.5e-9f);
    axis = Vector4{axis.x * ka, 0.0f, axis.z * ka, 1.0f};
    s32 angle = 0;
    FUN_0018bec8_n32(&angle, up.y);
    Vector4 q{};
    FUN_0018df28(&q, &axis, &angle, 1);
    RotateVecByVec(&ride->open_to_rotation, &q, &ride->open_from_rotation);
    const s32 yaw = FloatToInt(FUN_0018c910(65536.0f));
    Vector4 turn{};
    RotationFromYaw(&turn, &yaw);
    RotateVecByVec(&ride->open_to_rotation, &ride->open_to_rotation, &turn);
  } else {
    ride->open_to_rotation = ride->open_from_rotation;
  }
  // One random value for both, so the two characters always get the same byte.
  const u8 r = static_cast<u8>(GetRandom(255));
  const u32 both[2] = {ride->base.rider, ride->other_rider};
  for (u32 agent : both) {
    if (GameNode* main = RideMainNode(agent)) reinterpret_cast<u8*>(main)[kActivityByte] = r;
  }
  TellBoth(ride, kOpenEvent);
  ride->state_timer = 0.0f;
  ride->melt_timer = 0.0f;
  ride->ball_state = kBallOpen;
  ride->squash_amount = 0.0f;
}

void TumblefrayVehicleStoppedFrame(TumblefrayVehicle* ride, f32 dt) {
  DynamicBody* body = Body(ride);
  // Applied every frame with the position saved by Stop, so that gravity and knocks do not carry
  // the open ball away.
  FUN_00291d08(&body->rigid, &ride->open_position);
  RideExtraGravity(body);
  TumblefrayVehicleDrag(&ride->base);
  TumblefrayVehicleSpinDrag(&ride->base);
  TumblefrayVehicleWobble(ride, dt);
  // The doubled timer reaches 1 half a second after opening.
  RideEaseBodyTurn(body, ride->open_from_rotation, ride->open_to_rotation, 2.0f * ride->state_timer,
                   *DynamicBodyPosition(body));
  TumblefrayVehicleComputeRiderPlacement(ride);
  TumblefrayVehiclePlaceRiders(ride);
  ride->state_timer += dt;
  const f32 mx = RideStickX(&ride->base), mz = RideStickZ(&ride->base);
  const f32 motion =
      gm::LengthSquared3(&body->rigid.angular_velocity) + gm::LengthSquared3(&body->rigid.velocity);
  // The limits lie above those for opening: a stick over 0.2 against under 0.1, motion over 0.8
  // against under 0.4. The gap keeps a ball near the limit from opening and closing in turn.
  if (ride->state_timer > 8.0f || mx * mx + mz * mz > 0.040000003f || motion > 0.8f)
    TumblefrayVehicleRoll(ride);
}

void TumblefrayVehicleRoll(TumblefrayVehicle* ride) {
  TellBoth(ride, kCloseEvent);
  ride->ball_state = kBallRolling;
  // The rest count starts from zero, so at least another 0.35 s of rest must pass before the ball
  // can open again.
  ride->state_timer = 0.0f;
}

void TumblefrayVehicleSquashedFrame(TumblefrayVehicle* ride, f32 dt) {
  RideExtraGravity(Body(ride));
  ride->squash_axis = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  InitIdentityMatrix(&ride->squash_matrix);
  // Height falls from 1 to its floor of 0.1 in 0.135 s while the width grows from 1 to 2. At 0.075
  // s, h is 0.5 and w about 1.56. The timer must be 0 when this state begins, or the flattening
  // starts partway.
  const f32 fall = 1.0f - ride->state_timer * 20.0f / 3.0f;
  const f32 h = fall > 0.1f ? fall : 0.1f;
  const f32 w = 2.0f - (h - 0.1f) * 1.1111112f;
  const f32 a[3] = {0.0f, 1.0f, 0.0f};
  // w * (I + k * a * aT) scales by h along the axis a and by w across it; with a pointing up the
  // matrix is diagonal: w, h, w.
  const f32 k = h / w - 1.0f;
  for (u32 i = 0; i < 3; ++i) {
    for (u32 j = 0; j < 3; ++j)
      ride->squash_matrix.m[4 * i + j] = w * ((i == j ? 1.0f : 0.0f) + k * a[i] * a[j]);
  }
  ride->squash_offset = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  TumblefrayVehicleComputeRiderPlacement(ride);
  TumblefrayVehiclePlaceRiders(ride);
  ride->state_timer += dt;
  if (ride->state_timer > 3.0f) RideEvent(ride->base.rider, kFallEvent, RiderInstance(ride));
}

void TumblefrayVehiclePlaceSnowShell(TumblefrayVehicle* ride, f32 dt) {
  GameNode* n = RideMainNode(ride->base.rider);
  u32* carried =
      n == nullptr ? nullptr : reinterpret_cast<u32*>(reinterpret_cast<u8*>(n) + kCarriedObject);
  // The null test comes first because `carried` points into the node. When the agent may not act,
  // the visual is left as it was, but the melt timer below still runs.
  if (carried != nullptr && CallClassTableAt(n, GameNode::kTableWord, agent_slot::kMayAct) != 0 &&
      *carried != 0) {
    InstanceContext* o = GuestPointer<InstanceContext>(*carried);
    const u32 f = o->flags;
    if ((f & kDestroyedInstance) != 0 &&
        (reinterpret_cast<const u8*>(n)[kKeepsDestroyedByte] & 0x10) == 0) {
      *carried = 0;
    } else if (!(ride->charge > 0.0f)) {
      o->flags = f & ~(kSolidInstance | kBallVisual);
    } else {
      // Shown but never solid, so the visual does not get in the way of the ball it surrounds.
      o->flags = (f & ~kSolidInstance) | kBallVisual;
      Matrix4x4 m = Body(ride)->rigid.body_to_world;
      for (u32 i = 0; i < 3; ++i) {
        // Scales only the three axes; the translation stays at the body's centre. Charge 1 gives a
        // factor of 1.6.
        for (u32 j = 0; j < 3; ++j) m.m[4 * i + j] *= ride->visual_scale;
      }
      if (SetPlaceMatrix(o->place, &m) != 0) CreateContextRef(o);
    }
  }
  if (ride->melt_timer > 0.0f) {
    // Runs in every state and after the step's charge update, so a remainder shorter than the
    // frame has already melted a full dt.
    const f32 left = ride->melt_timer - dt;
    ride->melt_timer = left < 0.0f ? 0.0f : left;
  }
}

void TumblefrayVehicleLaySkidMarks(TumblefrayVehicle* ride, s32 on_ground) {
  DynamicBody* body = Body(ride);
  const Vector4& v = body->rigid.velocity;
  const Vector4 flat{v.x, 0.0f, v.z, v.w};
  if (on_ground == 0 || !(RideLength(flat) > 0.1f)) {
    // Both trails must be told of the gap, in the air or at a crawl, before any new mark is laid.
    IdleSkidMarks(&ride->first_trail);
    IdleSkidMarks(&ride->second_trail);
    return;
  }
  const Vector4& c = *DynamicBodyPosition(body);
  // 0.866 down and 0.5 to the side make a unit length (0.75 + 0.25), so both tracks lie on the
  // ball's surface: for radius 0.8, about 0.69 below the centre and 0.4 to each side.
  const Vector4 p{c.x, c.y - 0.866f * ride->radius, c.z, c.w};
  const f32 k = RSQRT_n32(&flat, 2.5e-9f);
  // The flat direction turned a quarter about the vertical; the second trail takes its opposite.
  const Vector4 side_raw{-(flat.z * k), 0.0f, flat.x * k, 0.0f};
  const f32 ks = RSQRT_n32(&side_raw, 2.5e-9f);
  const Vector4 side{side_raw.x * ks, 0.0f, side_raw.z * ks, 1.0f};
  const Vector4 other{-side.x, -side.y, -side.z, 1.0f};
  ContactList* contacts = DynamicBodyCache(body);
  LaySkidMark(&ride->first_trail, &p, &side, contacts, 0.5f * ride->radius, 0.16f);
  LaySkidMark(&ride->second_trail, &p, &other, contacts, 0.5f * ride->radius, 0.16f);
}

void TumblefrayVehicleHitInstances(TumblefrayVehicle* ride) {
  DynamicBody* body = Body(ride);
  InstanceContext* rider = RiderInstance(ride);
  BoundingBox box{*DynamicBodyPosition(body), *DynamicBodyPosition(body)};
  GrowBox(&box, ride->radius);
  u32 results[kTouchRoom];
  PlacementQuery q;
  InitBallQuery(&q, results, kTouchRoom, 8, rider);
  // The box only gathers candidates; TouchHulls makes the exact test of the sphere against each
  // hull.
  QueryChunkInstances(rider->chunk, &box, kTouchKinds, &q);
  InstanceContext* excluded[kExcludedRoom + 1];
  InstanceContext* other = RideAgentInstance(ride->other_rider);
  u32 n = InstancesAttachedTo(rider, excluded, kExcludedRoom);
  // The second character's attachments get only the room the rider's left, at most 19 together, so
  // the extra slot is free for the second character itself.
  n += InstancesAttachedTo(other, excluded + n, kExcludedRoom - n);
  excluded[n++] = other;
  // Bounds the loop to the results array should the count exceed its 20 entries.
  const u32 found = q.count < kTouchRoom ? q.count : kTouchRoom;
  for (u32 i = 0; i < found; ++i) {
    InstanceContext* o = GuestPointer<InstanceContext>(results[i]);
    if ((o->flags & kSolidInstance) != 0 || RideExcludes(excluded, n, o)) continue;
    TouchHulls(ride, body, o);
  }
}
