// The sliding ride: its record, the class operations, the frame step with its four substeps and the
// placement of the rider and the partner; the tricks, jumps, landing squash, pose events and skid
// trails that run inside the step.
#include "game/vehicles/sliding_ride.h"

#include "game/character/surface_sound_part.h"
#include "game/core/class_table.h"
#include "game/core/math/angles.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/platform/float.h"
#include "game/objects/object_contexts.h"
#include "game/sound/character_input.h"
#include "game/sound/surface_sounds.h"
#include "game/vehicles/rolling_ride.h"
#include "game/vehicles/sliding_ride_math.h"
#include "game/world/chunk_link.h"
#include "game/world/segment_cast.h"
#include "game/platform/ports.h"

using slide::Clamp;
using slide::Dot3;
using slide::Row;

namespace {

constexpr u32 kFrozen = 0x4;           // rideFlags bit 2: the simulation stands still
// Tied to the 0.25 that scales dt in the step; changing one without the other makes the ride run
// faster or slower than the frame.
constexpr u32 kSubsteps = 4;
constexpr f32 kStartSpeed = 10.0f;
constexpr f32 kUpDrift = 2.5f;         // per second, toward the vertical without a contact normal
constexpr u32 kObjectNodeKind = 1;
constexpr u32 kGroundIndicator =
    260;  // the object of the rider's kind-1 node whose +100 shows onGround
constexpr u32 kIndicatorValue = 100;
constexpr u32 kSurfacePart = 276;      // the partner's surface-sound part (its first byte 3)
constexpr u8 kSurfacePartKind = 3;
constexpr u32 kNodeAgent = 24;
constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;
// Least fall time for a flip, as kSpinTime is for a half spin. With no vertical speed and gravity
// 35, a drop of about 4.7 takes this long, so drops between 3 and 4.7 give a half spin and larger
// ones a flip.
constexpr f32 kFlipTime = 0.51887906f;
constexpr f32 kSpinTime = 0.3617994f;
constexpr f32 kTrickDrop = 3.0f;
constexpr f32 kJumpSpeed = 13.0f;

InstanceContext* RiderOf(const ScuffglideVehicle* ride) {
  return RideAgentInstance(ride->base.rider);
}

// Accepts a null instance, so callers can pass the result of RideAgentInstance straight in and
// test only the node.
GameNode* NodeOf(InstanceContext* instance, u32 kind) {
  return instance == nullptr ? nullptr : GetGameNode_(&instance->nodes, kind);
}

// The agent the partner instance's character node holds (the partner's controlling agent), 0 none.
u32 PartnerController(const ScuffglideVehicle* ride) {
  GameNode* node = NodeOf(RideAgentInstance(ride->base.partner), kCharacterNodeClass);
  return node == nullptr ? 0 : *GuestPointer<u32>(GuestAddress(node) + kNodeAgent);
}

// The event goes to the controlling agent with that agent's own instance; with no controller it is
// dropped.
void ToPartnerController(const ScuffglideVehicle* ride, s32 event) {
  const u32 agent = PartnerController(ride);
  if (agent != 0) RideEvent(agent, event, RideAgentInstance(agent));
}



}  // namespace

CharacterSurfacePart* SlidePartnerSurfacePart(const ScuffglideVehicle* ride) {
  GameNode* node = NodeOf(RideAgentInstance(ride->base.partner), kObjectNodeKind);
  if (node == nullptr) return nullptr;
  const u32 part = *GuestPointer<u32>(GuestAddress(node) + kSurfacePart);
  // The kind byte is checked before the cast, so a part of another kind is never read as a
  // surface-sound part.
  if (part == 0 || *GuestPointer<u8>(part) != kSurfacePartKind) return nullptr;
  return GuestPointer<CharacterSurfacePart>(part);
}


ScuffglideVehicle* ConstructScuffglideVehicle(ScuffglideVehicle* ride, u32 rider, u32 partner) {
  ride->base.table = qr::guest::kScuffglideVehicleMethods;
  ride->base.partner = partner;
  ride->base.rider = rider;
  ride->base.ride_flags = kMainRide;
  // The rider must be stored before this point, and the contacts and both trails built before the
  // reset, because the reset reads the rider's place and empties the trails' rings.
  ConstructCollisionCache(&ride->contacts, RideAgentInstance(rider), 16);
  ConstructSkidTrail(&ride->first_trail);
  ConstructSkidTrail(&ride->second_trail);
  ScuffglideVehicleReset(ride);
  return ride;
}

void ScuffglideVehicleReset(ScuffglideVehicle* ride) {
  InstanceContext* rider = RiderOf(ride);
  // Brings the place's matrix up to date before it is copied into the ride and its forward row is
  // used for the start speed.
  RotateAndTranslate(rider->place);
  ride->radius_side = ride->radius_up = 0.6f;
  ride->gravity = 35.0f;
  ride->seat_drop = 0.4f;
  ride->radius_fore = 0.8f;
  ride->reach = 1.0f;
  ride->ride_matrix = rider->place->matrix;
  ride->unused_320 = 0.0f;
  // The ride matrix sits at the ride's centre, 0.6 above the rider's position: a rider at height 2
  // gives a centre at 2.6.
  ride->ride_matrix.m[13] += ride->radius_up;
  const Vector4& f = Row(rider->place->matrix, 2);
  ride->velocity = Vector4{kStartSpeed * f.x, kStartSpeed * f.y, kStartSpeed * f.z, 1.0f};
  ride->previous_velocity = ride->velocity;
  ride->trick_state = kSlideRiding;
  ride->trick_timer = 0.0f;
  ride->up_target = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  ride->on_ground = 1;
  // With this at 0 the first substep that touches ground runs the landing branch, which brings the
  // spin and flip angles to their targets.
  ride->was_on_ground = 0;
  ride->crouch = ride->carve_left = ride->carve_right = ride->backwards = 0;
  ride->squash = ride->squash_speed = 0.0f;
  ride->max_speed_crouched = 35.0f;
  ride->max_speed = 25.0f;
  ride->unused_548 = 1.0f;
  ride->on_rail = 0;
  ride->jumped_from_rail = 0;
  ride->jump_cooldown = 0.0f;
  ride->jump_armed = 1.0f;
  // Clears by layout, every field from air_time up to unused_537. A field added to or moved out of
  // that range changes what a reset clears.
  memset(&ride->air_time, 0,
         offsetof(ScuffglideVehicle, unused_537) - offsetof(ScuffglideVehicle, air_time));
  memset(ride->unused_592, 0, 16);  // +592 to +607, the rail cooldown among them
  ride->normal_applied = 0;
  ride->rider_pose = ride->partner_pose = kPoseNone;
  ClearSkidMarks(&ride->first_trail);
  ClearSkidMarks(&ride->second_trail);
  ride->rail_start = ride->rail_end = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ride->ground_surface = 0;
  const TimeClock* clock = GetContextClock(rider);
  // Copied as raw bytes, so the bit pattern arrives unchanged whatever the type of the field.
  memcpy(&ride->clock_rate, reinterpret_cast<const u8*>(clock) + 4, 4);
  ResetBase(&ride->base);
}

s32 ScuffglideVehicleComputeRiderPlacement(ScuffglideVehicle* ride) {
  VehicleBase& b = ride->base;
  s32 angle = 0;
  Matrix4x4 turn;
  AngleFrom(&angle, 0, -ride->flip_angle);
  FUN_0018c278(&turn, &angle);
  Matrix4x4 s = ride->ride_matrix;
  FUN_0018d5b8(&s, &turn);
  // Taken after the flip is applied, so the seat stays on the same face of the ride. Upside down
  // on a level ride, up points down and the 0.4 seat drop raises the parties instead.
  const Vector4 up = Row(s, 1);
  Vector4& p = Row(&s, 3);
  p.x -= ride->seat_drop * up.x, p.y -= ride->seat_drop * up.y, p.z -= ride->seat_drop * up.z;
  b.partner_matrix = s;
  // Copied before the squash and spin below, which therefore change only the partner's matrix.
  b.rider_matrix = s;
  // The board flattens and widens under a landing squash and turns under the rider in a half spin.
  const f32 k = Clamp(-ride->squash, -0.5f, 0.5f);
  Matrix4x4 scale;
  InitIdentityMatrix(&scale);
  // At the deepest squash, -0.5, k is 0.5: the width and length grow to 1.2 and the height falls
  // to 0.5.
  scale.m[0] = scale.m[10] = 1.0f + 0.4f * k;
  scale.m[5] = 1.0f - k;
  FUN_0018d5b8(&b.partner_matrix, &scale);
  AngleFrom(&angle, 0, ride->spin_angle);
  MatrixAboutY(&turn, &angle);
  FUN_0018d5b8(&b.partner_matrix, &turn);
  const Vector4& f = Row(ride->ride_matrix, 2);
  // Built from the horizontal part of the forward row with a fixed vertical up, so flips, spins
  // and banking do not tilt whoever leaves the ride.
  Row(&b.exit_matrix, 0) = Vector4{f.z, 0.0f, -f.x, 0.0f};
  Row(&b.exit_matrix, 1) = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
  Row(&b.exit_matrix, 2) = Vector4{f.x, 0.0f, f.z, 0.0f};
  Row(&b.exit_matrix, 3) = Row(ride->ride_matrix, 3);
  // The rider follows the squash by height alone, at most 0.3 down or up.
  b.rider_matrix.m[13] += ride->squash * 0.6f;
  return 1;
}

void DestroyScuffglideVehicle(ScuffglideVehicle* ride, u32 flags) {
  ride->base.table = qr::guest::kScuffglideVehicleMethods;
  // The trails and the contact cache are members of the ride, so they get flags with bit 0 clear
  // and their memory is not freed on its own. Only the base destructor receives the caller's
  // flags.
  DestroySkidTrail(&ride->second_trail, 2);
  DestroySkidTrail(&ride->first_trail, 2);
  FUN_00292f70(&ride->contacts, 2);
  DestroyVehicleBase(&ride->base, flags);
}

void ScuffglideVehiclePush(ScuffglideVehicle* ride, const Vector4* v, u32 turned) {
  // A copy, since the turn by the rider's facing is written back into the vector and the caller's
  // must stay as it was.
  Vector4 push = *v;
  TurnByRider(&ride->base, turned, &push);
  ride->velocity.x += push.x, ride->velocity.y += push.y, ride->velocity.z += push.z;
}

s32 ScuffglideVehicleChangeChunk(ScuffglideVehicle* ride, ChunkData*, const LinkView* event) {
  if ((event->flags & kLinkViewPassesAttached) != 0) {
    const Matrix4x4& m = event->transform;
    // Everything the ride keeps in world space has to move with the link, or it would still
    // describe the old chunk. Directions go through TransformVector_, while the rail ends are
    // points and take the full matrix. A new world-space field needs a line here too.
    MultiplyMatByMat(&ride->ride_matrix, &m);
    TransformVector_(&m, &ride->velocity, &ride->velocity);
    TransformVector_(&m, &ride->previous_velocity, &ride->previous_velocity);
    TransformVector_(&m, &ride->ground_normal_sum, &ride->ground_normal_sum);
    TransformVector_(&m, &ride->up_target, &ride->up_target);
    MultiplyMatrixByVector(&m, &ride->rail_start, &ride->rail_start);
    MultiplyMatrixByVector(&m, &ride->rail_end, &ride->rail_end);
    return 1;
  }
  // Without the pass flag the ride does not go through: it returns to the rider's last valid
  // position and stops, and 0 reports the refusal.
  Row(&ride->ride_matrix, 3) = RiderOf(ride)->last_valid_position;
  ride->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  return 0;
}

void ScuffglideVehicleStep(ScuffglideVehicle* ride, f32 dt) {
  InstanceContext* rider = RiderOf(ride);
  if ((ride->base.ride_flags & kFrozen) == 0) {
    const f32 h = dt * 0.25f;
    for (u32 i = 0; i < kSubsteps; ++i) {
      // Steering runs first, while on_ground still holds the result of the previous substep. The
      // flags are cleared only afterwards, so that what follows the collision calls sees the
      // contacts of this substep alone.
      ScuffglideVehicleSteer(ride, h);
      ride->on_ground = 0;
      ride->normal_applied = 0;
      ScuffglideVehicleCollide(ride, h);
      ScuffglideVehicleCollideInstances(ride, h);
      if (ride->normal_applied == 0) {
        // In the air and on rails the up direction drifts back to the vertical.
        ride->up_target.y += h * kUpDrift;
        slide::Normalise3(&ride->up_target);
      }
      // A landing cuts an unfinished trick short by jumping to its target angles, so the ride
      // never stays on the ground part way through a turn. Clearing `jumped` allows automatic
      // tricks again.
      if (ride->on_ground == 1 && ride->was_on_ground == 0) {
        ride->jumped = 0;
        ride->spin_angle = ride->spin_target;
        ride->flip_angle = ride->flip_target;
      }
      ScuffglideVehicleLimitSpeed(ride, h);
      ScuffglideVehicleAlignUp(ride, &ride->up_target);
      // Must run before was_on_ground and previous_velocity are overwritten below, since it finds
      // a landing and its speed by comparing them with the current values.
      ScuffglideVehicleSuspension(ride, h);
      // On a rail neither movement nor gravity is applied here. Elsewhere the position moves with
      // the speed from before gravity; with h at 0.005, gravity then takes 0.175 off the vertical
      // speed.
      if (ride->on_rail == 0) {
        Vector4& p = Row(&ride->ride_matrix, 3);
        p.x += h * ride->velocity.x, p.y += h * ride->velocity.y, p.z += h * ride->velocity.z;
        ride->velocity.y -= h * ride->gravity;
      }
      ride->was_on_ground = ride->on_ground;
      // Stored after gravity, so the next landing measures only what the collision changed and not
      // the pull of the substep before.
      ride->previous_velocity = ride->velocity;
      ride->air_time = ride->on_ground != 0 ? 0.0f : ride->air_time + h;
      ScuffglideVehicleTricks(ride, h);
      // Jumping comes last, after was_on_ground was stored. A contact in the substep right after
      // take-off therefore does not count as a landing and does not clear `jumped`.
      ScuffglideVehicleJump(ride, h);
    }
    // Poses, the indicator and the skid marks run once a frame, so this gets the whole dt and not
    // h.
    ScuffglideVehicleSendEvents(ride, dt);
    GameNode* node = NodeOf(rider, kObjectNodeKind);
    const u32 indicator =
        node == nullptr ? 0 : *GuestPointer<u32>(GuestAddress(node) + kGroundIndicator);
    if (indicator != 0)
      *GuestPointer<f32>(indicator + kIndicatorValue) = ride->on_ground != 0 ? 1.0f : 0.0f;
    ScuffglideVehicleLaySkidMarks(ride);
  }
  // Runs for a frozen ride as well, so the rider and partner stay seated while the simulation
  // stands still.
  if (CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kComputeRiderPlacement) == 0)
    return;
  RidePlaceParties(&ride->base);
}

u32 ScuffglideVehicleGetRideKind(ScuffglideVehicle*) { return kRideSliding; }

s32 ScuffglideVehicleGetVelocity(ScuffglideVehicle* ride, Vector4* out) {
  *out = ride->velocity;
  // The 1 tells SetPlayerVehicle to pass this velocity on to the next ride instead of working out
  // one from the character on foot.
  return 1;
}

void ScuffglideVehicleGetBounds(ScuffglideVehicle*, Vector4* min, Vector4* max) {
  *min = Vector4{-1.0f, -1.0f, -1.0f, 1.0f};
  *max = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
}

void ScuffglideVehicleSetStartVelocity(ScuffglideVehicle* ride, const Vector4* v) {
  ride->velocity = *v;
  // Both are set, because a difference in vertical speed between them would be read as landing
  // force by the suspension.
  ride->previous_velocity = *v;
}

void ScuffglideVehicleDraw(ScuffglideVehicle* ride) {
  DrawSkidMarks(&ride->first_trail);
  DrawSkidMarks(&ride->second_trail);
}

s32 ScuffglideVehicleAllowsCameraLook(ScuffglideVehicle*) { return 0; }

s32 ScuffglideVehicleCachedTriangles(ScuffglideVehicle* ride, u32* out, u32 room) {
  u32 n = 0;
  // Stops at `room` entries, so a result equal to `room` may mean that more triangles were cached.
  // The walk calls take no position, so do not start another walk of the same contacts inside this
  // one.
  for (CollisionTriangle* t = FUN_00293298(&ride->contacts); t != nullptr && n < room;
       t = FUN_002932c0(&ride->contacts))
    out[n++] = GuestAddress(t);
  return static_cast<s32>(n);
}

// ---- Jumps, tricks, squash, poses, skid marks ----

void ScuffglideVehicleJump(ScuffglideVehicle* ride, f32 h) {
  const f32 j = CharacterInputOf(ride->base.rider)->action[0];
  // A jump needs ground or a rail, a cooldown of exactly 0 and an input released since the last
  // jump.
  if (j != 0.0f && (ride->on_ground != 0 || ride->on_rail != 0) && ride->jump_cooldown == 0.0f &&
      ride->jump_armed != 0.0f) {
    ride->trick_state = kSlideRiding;
    ride->on_ground = 0;
    ride->jump_cooldown = 0.1f;
    ride->jump_armed = 0.0f;
    ride->jumped = 1;
    ride->rail_cooldown = 0.2f;
    // Copied before on_rail is cleared. It keeps the automatic tricks from starting after a jump
    // off a rail.
    ride->jumped_from_rail = ride->on_rail;
    ride->on_rail = 0;
    // Only the vertical speed changes, scaled by how upright the ride is: with an up.y of 0.5 the
    // jump adds 6.5 instead of 13.
    ride->velocity.y += kJumpSpeed * Row(ride->ride_matrix, 1).y;
    InstanceContext* rider = RiderOf(ride);
    RideEvent(ride->base.rider, kPoseJump, rider);
    RideEvent(ride->base.partner, kPoseJump, rider);
  } else if (j == 0.0f) {
    ride->jump_armed = 1.0f;  // the input must be released between two jumps
  }
  const f32 left = ride->jump_cooldown - h;
  // Stops at exactly 0, which the jump test compares for equality.
  ride->jump_cooldown = left > 0.0f ? left : 0.0f;
}

void ScuffglideVehicleFallTime(ScuffglideVehicle* ride, f32* time, f32* drop) {
  if (ride->on_ground != 0) {
    *time = 0.0f;
    *drop = 0.0f;
    return;
  }
  const Vector4 start = Row(ride->ride_matrix, 3);
  const Vector4& f = Row(ride->ride_matrix, 2);
  // The cast slopes 4 forward and 10 down, so `drop` is the distance along that slope and not the
  // height: on a level ride, ground 5 below is met 2 ahead and gives about 5.4. With no hit, 10 is
  // assumed.
  const Vector4 end{start.x + 4.0f * f.x, start.y - 10.0f + 4.0f * f.y, start.z + 4.0f * f.z,
                    start.w};
  Vector4 hit{};
  f32 fraction = 0.0f;
  if (GetCollisionCheck(RiderOf(ride)->chunk, &start, &end, 16, &fraction, &hit, nullptr) != 0) {
    const Vector4 d{hit.x - start.x, hit.y - start.y, hit.z - start.z, 0.0f};
    *drop = RideLength(d);
  } else {
    *drop = 10.0f;
  }
  // The positive root of the fall under gravity, counting a rise first when v is positive. With v
  // at 0, a drop of 10 and gravity 35, the time is about 0.76.
  const f32 v = ride->velocity.y;
  *time = (v + gm::Sqrt(v * v + 2.0f * ride->gravity * *drop)) / ride->gravity;
}

void ScuffglideVehicleTricks(ScuffglideVehicle* ride, f32 h) {
  f32 time = 0.0f, drop = 0.0f;
  ScuffglideVehicleFallTime(ride, &time, &drop);
  ride->base.ride_param = drop;
  // Tricks start without any input, on a long enough fall that began neither with a jump nor from
  // a rail. Requiring the riding state keeps a new one from starting during a trick or its pause.
  if (ride->trick_state == kSlideRiding && drop > kTrickDrop && ride->air_time > 0.03f &&
      ride->jumped_from_rail == 0 && ride->jumped == 0) {
    s32 event = 0;
    if (time > kFlipTime) {
      ride->trick_state = kSlideFlip;
      ride->flip_target = ride->flip_angle + kTwoPi;
      event = kPoseFlip;
    } else if (time > kSpinTime) {
      ride->trick_state = kSlideHalfSpin;
      ride->spin_target = ride->spin_angle + kPi;
      event = kPoseHalfSpin;
    }
    if (event != 0) {
      RideEvent(ride->base.rider, event, RiderOf(ride));
      ToPartnerController(ride, event);
      ride->rider_pose = ride->partner_pose = kPoseNone;
    }
  }
  if (ride->trick_state == kSlideHalfSpin) {
    // The turn slows as it nears its target, and the constant 1 makes sure it still gets there.
    // With a remaining angle of pi and h at 0.005, the step is about 0.12.
    const f32 a = ride->spin_angle + ((ride->spin_target - ride->spin_angle) * 7.5f + 1.0f) * h;
    if (a > ride->spin_target) {
      // Each completed half turn changes which way the ride faces. If enough fall time is left,
      // the target moves on by another half turn; otherwise the trick ends.
      ride->backwards = ride->backwards != 0 ? 0 : 1;
      if (time < kSpinTime) ride->trick_state = kSlideTrickEnded;
      else ride->spin_target += kPi;
    } else {
      ride->spin_angle = a;
    }
  }
  if (ride->trick_state == kSlideFlip) {
    const f32 a = ride->flip_angle + ((ride->flip_target - ride->flip_angle) * 5.1f + 1.4f) * h;
    if (a > ride->flip_target) {
      if (time < kFlipTime) ride->trick_state = kSlideTrickEnded;
      else ride->flip_target += kTwoPi;
    } else {
      ride->flip_angle = a;
    }
  }
  // Puts the targets back on whole multiples of a half and a full turn, so repeated additions
  // cannot drift away from them.
  ride->spin_target = kPi * static_cast<f32>(FloatToInt(ride->spin_target * 0.31830987f + 0.5f));
  ride->flip_target = kTwoPi * static_cast<f32>(FloatToInt(ride->flip_target * 0.15915494f + 0.5f));
}

void ScuffglideVehicleSuspension(ScuffglideVehicle* ride, f32 h) {
  if (ride->on_ground != 0 && ride->was_on_ground == 0) {
    const f32 d =
        ride->velocity.y - ride->previous_velocity.y;  // the vertical speed the landing took
    const f32 kick = -1.6f * d;
    // A landing can only deepen the squash. Falling at -5 and stopping gives d = 5 and a kick of
    // -8, which replaces the current speed only if that is less negative.
    if (kick < ride->squash_speed) ride->squash_speed = kick;
    if (CharacterSurfacePart* s = SlidePartnerSurfacePart(ride)) PlayCharacterSurfaceSound(s, d);
  }
  ride->squash += ride->squash_speed * h;
  // Because this is per substep, the spring's stiffness and damping change with the number of
  // substeps and the frame rate.
  ride->squash_speed +=
      -0.015f * ride->squash_speed - 1.5f * ride->squash;  // per substep, not scaled by h
  // Speed is cleared at either limit, so the spring leaves it at once instead of first using up
  // speed that pushes further out.
  if (ride->squash > 0.5f) {
    ride->squash = 0.5f;
    ride->squash_speed = 0.0f;
  }
  if (ride->squash < -0.5f) {
    ride->squash = -0.5f;
    ride->squash_speed = 0.0f;
  }
}

namespace {
// 86 level, 87 hard left, 88 hard right.
s32 LeanPose(const ScuffglideVehicle* ride) {
  // A left carve wins if both are set. The crouched poses number their sides the other way round,
  // right 1 and left 2, so this offset cannot be reused for them.
  return ride->carve_left != 0 ? kPoseLevel + 1
                               : (ride->carve_right != 0 ? kPoseLevel + 2 : kPoseLevel);
}
}  // namespace

void ScuffglideVehicleSendEvents(ScuffglideVehicle* ride, f32 dt) {
  s32 r = kPoseNone, p = kPoseNone;
  const s32 turned = ride->backwards != 0 ? 3 : 0;
  switch (ride->trick_state) {
    case kSlideRiding: {
      const s32 base = LeanPose(ride);
      if (ride->crouch != 0) {
        r = ride->carve_left != 0 ? kPoseCrouch + 2
                                  : (ride->carve_right != 0 ? kPoseCrouch + 1 : kPoseCrouch);
      } else {
        r = base + turned;
      }
      p = base + turned;
      break;
    }
    case kSlideTrickEnded:
      // This state lasts a single call, so the finished event is sent once. The partner goes
      // straight to its lean pose, while the rider gets none until the pause is over.
      ride->trick_state = kSlideTrickPause;
      ride->trick_timer = 0.0f;
      RideEvent(ride->base.rider, kPoseTrickFinished, RiderOf(ride));
      ToPartnerController(ride, LeanPose(ride) + turned);
      ride->partner_pose = kPoseNone;
      break;
    case kSlideTrickPause:
      ride->trick_timer += dt;
      if (ride->trick_timer > 0.5f) ride->trick_state = kSlideRiding;
      break;
    case kSlideOnRail:
      r = p = ride->backwards != 0 ? kPoseRail + 1 : kPoseRail;
      break;
    case kSlideRailPause:
      ride->trick_timer += dt;
      if (ride->trick_timer > 0.2f) ride->trick_state = kSlideRiding;
      break;
    // Flips and half spins come here and send kPoseNone to both, as their own events went out when
    // the trick started.
    default:
      break;
  }
  ride->rider_pose = r;
  RideEvent(ride->base.rider, r, RiderOf(ride));
  ride->partner_pose = p;
  ToPartnerController(ride, p);
}

void ScuffglideVehicleLaySkidMarks(ScuffglideVehicle* ride) {
  const Vector4 v{ride->velocity.x, 0.0f, ride->velocity.z, 0.0f};
  // Written as a negated comparison so that a NaN speed also idles the trails. It also keeps the
  // normalisation below from getting a zero vector.
  if (ride->on_ground == 0 || ride->on_rail != 0 || !(RideLength(v) > 0.1f)) {
    IdleSkidMarks(&ride->first_trail);
    IdleSkidMarks(&ride->second_trail);
    return;
  }
  Vector4 n = v;
  slide::Normalise3(&n);
  // Horizontal and at right angles to the travel: moving along +z gives (-1, 0, 0) here and (1, 0,
  // 0) for the other trail.
  const Vector4 side{-n.z, 0.0f, n.x, 1.0f};
  const Vector4 other_side{n.z, 0.0f, -n.x, 1.0f};
  Vector4 g = Row(ride->ride_matrix, 3);
  // Lowers the point 0.52 below the centre and shifts it against the tilt, so it stays under a
  // leaning ride.
  g.y -= 0.866f * ride->radius_up;
  g.x -= 0.5f * ride->up_target.x;
  g.z -= 0.5f * ride->up_target.z;
  Vector4 d = ride->velocity;
  slide::Normalise3(&d);
  const f32 along = Dot3(Row(ride->ride_matrix, 2), d);
  // The trails spread as the ride slides sideways: about 0.31 when facing the travel and 0.70 at
  // right angles to it. The 1.001 keeps the root's argument positive if rounding takes `along`
  // slightly past 1.
  const f32 offset = gm::Sqrt(1.001f - along * along) * 0.4f + 0.3f;
  LaySkidMark(&ride->first_trail, &g, &side, &ride->contacts, offset, GetRandFloat_(0.01f) + 0.16f);
  LaySkidMark(&ride->second_trail, &g, &other_side, &ride->contacts, offset,
              GetRandFloat_(0.01f) + 0.16f);
}

namespace {
// Calls through the class table reach only what is listed here, including the step's own placement
// call. Slots that name a VehicleBase function keep the shared behaviour.
const ClassTableSlot kScuffglideVehicleSlots[] = {
    QR_SLOT_METHOD(ride_slot::kReset, 0, &ScuffglideVehicleReset),
    QR_SLOT_METHOD(ride_slot::kComputeRiderPlacement, 0, &ScuffglideVehicleComputeRiderPlacement),
    QR_SLOT_METHOD(ride_slot::kDestroy, 0, &DestroyScuffglideVehicle),
    QR_SLOT_METHOD(ride_slot::kPush, 0, &ScuffglideVehiclePush),
    QR_SLOT_METHOD(ride_slot::kApplyBlast, 0, &VehicleBaseApplyBlast),
    QR_SLOT_METHOD(ride_slot::kChangeChunk, 0, &ScuffglideVehicleChangeChunk),
    QR_SLOT_METHOD(ride_slot::kStep, 0, &ScuffglideVehicleStep),
    QR_SLOT_METHOD(ride_slot::kGetRideKind, 0, &ScuffglideVehicleGetRideKind),
    QR_SLOT_METHOD(ride_slot::kGetVelocity, 0, &ScuffglideVehicleGetVelocity),
    QR_SLOT_METHOD(ride_slot::kKeepsGun, 0, &VehicleBaseKeepsGun),
    QR_SLOT_METHOD(ride_slot::kGetBounds, 0, &ScuffglideVehicleGetBounds),
    QR_SLOT_METHOD(ride_slot::kSetStartVelocity, 0, &ScuffglideVehicleSetStartVelocity),
    QR_SLOT_METHOD(ride_slot::kDraw, 0, &ScuffglideVehicleDraw),
    QR_SLOT_METHOD(ride_slot::kAllowsCameraLook, 0, &ScuffglideVehicleAllowsCameraLook),
    QR_SLOT_METHOD(ride_slot::kWantsBody, 0, &VehicleBaseWantsBody),
    QR_SLOT_METHOD(ride_slot::kGetFocusPoint, 0, &VehicleBaseGetFocusPoint),
    QR_SLOT_METHOD(ride_slot::kDropPartner, 0, &VehicleBaseDropPartner),
};
}  // namespace
QR_CLASS_TABLE(ScuffglideVehicle, qr::guest::kScuffglideVehicleMethods, kScuffglideVehicleSlots);

QR_RETAIL_PORT(0x00158AD8, ConstructScuffglideVehicle);
