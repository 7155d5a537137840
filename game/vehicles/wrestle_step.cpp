// The wrestling ride's frame: the pin states and the creature's behaviour.
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/rigid_body.h"
#include "game/platform/float.h"
#include "game/vehicles/rolling_ride.h"
#include "game/vehicles/wrestle.h"

namespace {

constexpr u32 kPinnedUpEvent = 103;
constexpr u32 kPinnedDownEvent = 105;
constexpr u32 kStruggleObject = 260;  // main node word: the object that takes the struggle value
constexpr u32 kStruggleValue = 100;   // f32 of that object
// Beyond this horizontal distance the creature turns for home. It stops heading there only under
// 6, and the gap keeps it from switching back and forth at one boundary.
constexpr f32 kStray = 9.0f;

DynamicBody* Body(WrestleVehicle* ride) { return RideBody(&ride->base); }

// p shortened to `most` when it is longer.
Vector4 Limited(Vector4 p, f32 most) {
  if (RideLength(p) > most) {
    // The factor is most divided by the length: (3, 0, 4) limited to 2 is scaled by 0.4 to (1.2,
    // 0, 1.6). A zero vector never gets here, so there is no division by zero.
    const f32 k = RSQRT_n32(&p, 2.5e-9f) * most;
    p = Vector4{p.x * k, p.y * k, p.z * k, p.w};
  }
  return p;
}

// Measured on the ground plane only. With dx 3 and dz 4 it gives 5, however far the body is above
// or below the anchor.
f32 HomeDistance(WrestleVehicle* ride, DynamicBody* body) {
  const Vector4& c = *DynamicBodyPosition(body);
  const f32 dx = ride->anchor.x - c.x, dz = ride->anchor.z - c.z;
  return gm::Sqrt(dx * dx + dz * dz);
}

// The push p of a behaviour: remembered as this frame's push and rolled toward.
void Push(WrestleVehicle* ride, Vector4 p) {
  p.w = 1.0f;
  WrestleVehicleCreaturePush(ride, &p);
}

// State and timer change together, so every test of pin_timer measures time in the current state
// alone. Writing pin_state directly would carry the old state's seconds over.
void SetPinState(WrestleVehicle* ride, s32 state) {
  ride->pin_state = state;
  ride->pin_timer = 0.0f;
}

// A fatigue level as an index of the disc's tables (levels 0 to 5; 5 never reaches them).
u32 FatigueIndex(s32 fatigue) {
  return fatigue < 0 ? 0u
                     : (fatigue > kMostFatigue ? static_cast<u32>(kMostFatigue)
                                               : static_cast<u32>(fatigue));
}

void WriteStruggle(WrestleVehicle* ride, f32 value) {
  GameNode* main = RideMainNode(ride->base.rider);
  // With no main node, or a zero object word in it, the value is dropped for this frame.
  if (main == nullptr) return;
  const u32 object =
      *reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(main) + kStruggleObject);
  if (object != 0) *GuestPointer<f32>(object + kStruggleValue) = value;
}

}  // namespace

// For a unit axis this is the sine of its angle above the horizontal: 0.68 is about 43 degrees and
// 0.58 about 35.
f32 WrestleTippingHeight(WrestleVehicle* ride, const Vector4* axis) {
  Vector4 w{};
  TransformVector_(&Body(ride)->rigid.body_to_world, axis, &w);
  return w.y;
}

f32 WrestleStruggle(const WrestleVehicle* ride) {
  Vector4 a = ride->stick_direction, b = ride->push_vector;
  // Either push shorter than 0.01 means there is no contest. The negated test also answers 0 for a
  // NaN.
  if (!(gm::LengthSquared3(&a) > 1e-4f) || !(gm::LengthSquared3(&b) > 1e-4f)) return 0.0f;
  Vector4* const both[2] = {&a, &b};
  for (Vector4* v : both) {
    // Only longer pushes are cut to length 1, while weaker ones keep their strength. This bounds
    // the result by 1.
    if (gm::LengthSquared3(v) > 1.0f) {
      const f32 k = RSQRT_n32(v, 2.5e-9f);
      *v = Vector4{v->x * k, v->y * k, v->z * k, v->w};
    }
  }
  // Only opposition counts: a stick of (1, 0, 0) against a push of (-0.5, 0, 0) gives 0.5, while
  // the same push along +x gives 0.
  const f32 d = (a.x * b.x + a.y * b.y) + a.z * b.z;
  return d <= 0.0f ? -d : 0.0f;
}

void WrestleVehicleStep(WrestleVehicle* ride, f32 dt) {
  if (Body(ride) == nullptr) return;  // a ride whose body was refused does not move
  // Cleared first because the two fields are written only when a push happens. A pinned frame
  // writes neither, so its struggle value is 0.
  ride->stick_direction = ride->push_vector = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  if (ride->pin_state == kPinnedUp || ride->pin_state == kPinnedDown) {
    WrestleVehiclePinnedFrame(ride);
  } else {
    WrestleVehicleRollFrame(ride, dt);
  }
  // The creature acts on the pin state the frame began with. When the next call starts a pin, the
  // pinned pose is first applied in the following step.
  WrestleVehicleStepTactic(ride);
  WrestleVehicleStepState(ride);
  // Advanced after the state tests, so a timer just reset holds one dt when the next frame reads
  // it.
  ride->pin_timer += dt;
  ride->behaviour_timer += dt;
  WriteStruggle(ride, WrestleStruggle(ride));
  if (WrestleVehicleComputeRiderPlacement(ride) != 0) RidePlaceParties(&ride->base);
}

s32 WrestleVehiclePinnedFrame(WrestleVehicle* ride) {
  // The turn takes 0.7 seconds, so a timer of 0.35 passes 0.5. The hold lasts 4 seconds and the
  // fraction goes on growing to about 5.7, so RideEaseBodyTurn has to accept values above 1.
  RideEaseBodyTurn(Body(ride), ride->pin_from_rotation, ride->pin_to_rotation,
                   ride->pin_timer / 0.7f, ride->pin_position);
  return WrestleVehicleComputeRiderPlacement(ride);
}

void WrestleVehicleStepState(WrestleVehicle* ride) {
  // The bottom axis is the exact opposite of the top one, so this one height serves both
  // directions.
  const f32 y = WrestleTippingHeight(ride, &ride->top_axis);
  switch (ride->pin_state) {
    case kPinFree:
      // Tipping starts beyond 0.68 but is given up only inside 0.58. At 0.6 a tip under way keeps
      // counting, though a new one would not begin, so small wobbles do not restart the timer.
      if (y > 0.68f) {
        SetPinState(ride, kPinTippingUp);
      } else if (y < -0.68f) {
        SetPinState(ride, kPinTippingDown);
      }
      break;
    case kPinTippingUp:
      if (y < 0.58f) {
        SetPinState(ride, kPinFree);
      } else if (ride->pin_timer > 1.7f) {
        RideEvent(ride->base.rider, kPinnedUpEvent, nullptr);
        const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
        // Records the start and target poses. SetPinState then zeroes the timer, so the turn
        // begins at fraction 0.
        WrestleVehicleStartPin(ride, &up);
        SetPinState(ride, kPinnedUp);
      }
      break;
    case kPinTippingDown:
      if (y > -0.58f) {
        SetPinState(ride, kPinFree);
      } else if (ride->pin_timer > 1.5f) {
        RideEvent(ride->base.rider, kPinnedDownEvent, nullptr);
        const Vector4 down{0.0f, -1.0f, 0.0f, 1.0f};
        WrestleVehicleStartPin(ride, &down);
        SetPinState(ride, kPinnedDown);
      }
      break;
    case kPinnedUp:
    case kPinnedDown:
      // behaviour_timer has kept running during the hold, so a bout or rest shorter than that may
      // end as soon as the creature acts again.
      if (ride->pin_timer > 4.0f) SetPinState(ride, kPinFree);
      break;
    default:
      break;
  }
}

// Finds the shortest turn that brings the rider's up axis onto the given one, and stores it as a
// start and an end rotation for WrestleVehiclePinnedFrame.
void WrestleVehicleStartPin(WrestleVehicle* ride, const Vector4* up) {
  ObjectPlace* place = RideAgentInstance(ride->base.rider)->place;
  RotateAndTranslate(place);
  ride->pin_position = *reinterpret_cast<const Vector4*>(&place->matrix.m[12]);
  GetRotationVec_(&ride->pin_from_rotation, &place->matrix);
  Vector4 r{0.0f, 1.0f, 0.0f, 1.0f};
  TransformVector_(&place->matrix, &r, &r);
  // The cross product of the rider's up axis and the wanted one is the axis to turn about. From
  // (1, 0, 0) to (0, 1, 0) it is (0, 0, 1).
  Vector4 axis{r.y * up->z - r.z * up->y, r.z * up->x - r.x * up->z, r.x * up->y - r.y * up->x,
               1.0f};
  // Nearly parallel axes, within about 0.4 degrees of aligned or opposite, give no usable turning
  // axis. The pose is then held without a turn.
  if (!(gm::LengthSquared3(&axis) > 5e-5f)) {
    ride->pin_to_rotation = ride->pin_from_rotation;
    return;
  }
  const f32 k = RSQRT_n32(&axis, 2.5e-9f);
  axis = Vector4{axis.x * k, axis.y * k, axis.z * k, 1.0f};
  s32 angle = 0;
  FUN_0018bec8_n32(&angle, (up->x * r.x + up->y * r.y) + up->z * r.z);
  Vector4 q{};
  FUN_0018df28(&q, &axis, &angle, 1);
  RotateVecByVec(&ride->pin_to_rotation, &q, &ride->pin_from_rotation);
}

void WrestleVehicleStepTactic(WrestleVehicle* ride) {
  if (ride->pin_state == kPinnedUp || ride->pin_state == kPinnedDown) return;
  // Checked before the switch, so a spent creature is put back to rolling over each frame,
  // whatever behaviour the last one chose. Only a reset brings fatigue back to 0.
  if (ride->fatigue == kMostFatigue) {
    ride->behaviour = kCreatureRollOver;
    WrestleVehiclePressDown(ride);
    return;
  }
  switch (ride->behaviour) {
    // Choosing takes a frame of its own without a push, and thrashing starts on the next.
    case kCreatureChoose: ride->behaviour = kCreatureThrash; break;
    case kCreatureGoHome: WrestleVehicleHeadHome(ride); break;
    case kCreaturePullHome: PullToAnchor(ride); break;
    case kCreatureThrash: Thrash(ride); break;
    case kCreatureRollOver: WrestleVehiclePressDown(ride); break;
    default: break;
  }
}

void WrestleVehicleHeadHome(WrestleVehicle* ride) {
  DynamicBody* body = Body(ride);
  // A body spinning this fast is not steered; the creature goes back to choosing.
  if (RideLength(body->rigid.angular_velocity) > 30.0f) {
    ride->behaviour = kCreatureChoose;
    return;
  }
  const Vector4& c = *DynamicBodyPosition(body);
  const Vector4 home{ride->anchor.x - c.x, 0.0f, ride->anchor.z - c.z, 0.0f};
  const f32 k = RSQRT_n32(&home, 2.5e-9f);
  const Vector4& v = body->rigid.velocity;
  const f32 near = HomeDistance(ride, body);
  // The push is the gap between a velocity of 6 towards home and the present one, cut to length 2.
  // With home along +x, a body at rest gets 2 and one already moving at 5 gets 1.
  Push(ride,
       Limited(Vector4{6.0f * (home.x * k) - v.x, -v.y, 6.0f * (home.z * k) - v.z, 1.0f}, 2.0f));
  if (near < 6.0f) ride->behaviour = kCreatureChoose;
}

void PullToAnchor(WrestleVehicle* ride) {
  const Vector4& c = *DynamicBodyPosition(Body(ride));
  Push(ride,
       Limited(Vector4{ride->anchor.x - c.x, ride->anchor.y - c.y, ride->anchor.z - c.z, 1.0f},
               2.0f));
  if (ride->behaviour_timer > 1.5f) ride->behaviour = kCreatureChoose;
}

void Thrash(WrestleVehicle* ride) {
  const f32 y = WrestleTippingHeight(ride, &ride->top_axis);
  // The range shrinks as the top axis nears the vertical: 60 at height 0, 50 at 0.5 and 20 at 1 or
  // -1. A zero draw, and so a new direction, becomes more frequent.
  const s32 chance = 60 - FloatToInt(40.0f * (y * y));
  const bool was_resting = ride->resting != 0;
  if (!was_resting) {
    if (GetRandom(chance) == 0) {
      f32 n = 0.0f;
      // Draws again until the squared length lies in 0.5 to 0.8, which rules out feeble and
      // overlong pushes: (0.6, 0.5) gives 0.61 and is kept, (0.9, 0.3) gives 0.9 and is not.
      do {
        ride->thrash_x = GetRandFloat_(1.0f);
        ride->thrash_z = GetRandFloat_(1.0f);
        n = ride->thrash_x * ride->thrash_x + ride->thrash_z * ride->thrash_z;
      } while (!(n >= 0.5f && n <= 0.8f));
    }
    // Taken before fatigue rises, so a bout and the rest after it use the same level.
    const u32 level = FatigueIndex(ride->fatigue);
    if (ride->behaviour_timer > qr::guest::WrestleThrashTimes()[level]) {
      ride->resting = 1;
      ride->behaviour_timer = 0.0f;
      ride->thrash_x = 0.0f;
      ride->rest_duration = qr::guest::WrestleRestTimes()[level];
      ride->fatigue = ride->fatigue + 1 < kMostFatigue ? ride->fatigue + 1 : kMostFatigue;
      ride->thrash_z = 0.0f;
    }
  } else if (ride->behaviour_timer > ride->rest_duration) {
    // The direction was zeroed when the rest began, so the creature stays still until a draw gives
    // it a new one.
    ride->resting = 0;
    ride->behaviour_timer = 0.0f;
  }
  ride->push_vector = Vector4{ride->thrash_x, 0.0f, ride->thrash_z, 1.0f};
  if (ride->thrash_x != 0.0f || ride->thrash_z != 0.0f)
    RidePushToward(Body(ride), ride->push_vector);
  DynamicBody* body = Body(ride);
  // Straying is tested first and wins over rolling over when both hold.
  if (HomeDistance(ride, body) > kStray) {
    ride->behaviour = kCreatureGoHome;
  } else if (WrestleTippingHeight(ride, &ride->bottom_axis) > 0.707f) {
    ride->behaviour = kCreatureRollOver;
  }
}

void WrestleVehiclePressDown(WrestleVehicle* ride) {
  DynamicBody* body = Body(ride);
  Vector4 w{};
  TransformVector_(&body->rigid.body_to_world, &ride->top_axis, &w);
  const Vector4 flat{w.x, 0.0f, w.z, 0.0f};
  const f32 k = RSQRT_n32(&flat, 2.5e-9f);
  // A turned unit axis keeps its length of 1, so the target speed comes to about 7.
  const f32 speed = 5.0f * RideLength(w) + 2.0f;
  const Vector4& v = body->rigid.velocity;
  const Vector4 p{((flat.x * k) * speed - v.x) * 0.25f, -v.y * 0.25f,
                  ((flat.z * k) * speed - v.z) * 0.25f, 1.0f};
  // The limit grows with the timer: 0.4 at 0 seconds, 0.7 at 1, and 1.3 from 3 seconds on.
  const f32 grown = 0.3f * ride->behaviour_timer + 0.4f;
  Push(ride, Limited(p, grown < 1.3f ? grown : 1.3f));
  if (HomeDistance(ride, body) > kStray) {
    ride->behaviour = kCreatureGoHome;
  } else if (ride->behaviour_timer > 2.4f ||
             WrestleTippingHeight(ride, &ride->bottom_axis) < -0.707f) {
    ride->behaviour = kCreatureChoose;
  }
}
