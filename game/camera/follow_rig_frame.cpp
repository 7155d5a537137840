// The follow camera rig's per-frame logic: pad input to the positioner's blenders, the manual-look
// latch that switches the automatic return, the automatic turn after the movement stick, the
// retuning as the character's ride changes state, and the preparation on a character.
#include "game/camera/camera_tuning.h"
#include "game/camera/follow_camera_rig.h"
#include "game/character/character_shared.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/float.h"
#include "game/vehicles/vehicle_base.h"

namespace {

using namespace follow_rig;
using blender_flag::kAlternate;
using blender_flag::kAutoReturn;

constexpr u32 kAgentTableWord = 64;
constexpr u32 kAgentNodeClass = 12;
constexpr u32 kMechaKind = 5;
// The threshold applies to the size of an axis value, so a stick resting slightly off centre does
// not count as a look or a push.
constexpr f32 kNoInput = 5e-5f;
// Compared with a squared length to spare a root; it equals a speed of about 0.71.
constexpr f32 kMovingSquared = 0.5f;
// Angles are 16-bit units with 65536 to a full turn, so this is 2 pi / 65536 and the constant
// below is its inverse.
constexpr f32 kRadiansPerUnit = 9.58738e-5f;
constexpr f32 kUnitsPerRadian = 10430.378f;

constexpr u32 kAvoidPitchSpeed = 0x30A548;
constexpr u32 kAvoidYawSpeed = 0x30A550;
constexpr u32 kPitchInputRate = 0x30A558;
constexpr u32 kYawInputRate = 0x30A560;
constexpr u32 kPitchLow = 0x30A568;
constexpr u32 kPitchHigh = 0x30A570;
constexpr u32 kHalfTurn = 0x30A580;
constexpr u32 kRightAngle = 0x30A588;
constexpr u32 kTenDegrees = 0x30A590;

s32 Global(u32 address) { return *CameraTuningWord(address); }
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }
void SetFlag(u32* flags, u32 bit, bool on) { *flags = on ? (*flags | bit) : (*flags & ~bit); }
// The ride state stored by the last FollowCameraRigFollowRide; read it before that function writes
// the new one, or a change of ride goes unnoticed.
u32 PreviousRideState(const FollowCameraRig* rig) {
  return (rig->state & kRideStateMask) >> kRideStateShift;
}
f32 Speed(const Vector4& v) { return gm::Sqrt(gm::LengthSquared3(&v)); }
s32 Kind(u8* agent) {
  const auto* holder =
      GuestPointer<InstancePropsHolderBase>(AgentWord(agent, agent_field::kHolder));
  return holder != nullptr ? GetInstanceIntProp(holder, 0) : 0;
}

}  // namespace

// The return value tells whether the character rides, not whether it moves. The ride's velocity
// takes precedence; on foot the agent's own table call fills the vector, which is zeroed
// beforehand.
bool CharacterMovingVelocity(u8* agent, Vector4* out) {
  *out = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  if (u8* ride = GuestPointer<u8>(AgentWord(agent, agent_field::kRide))) {
    CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetVelocity, out);
    return true;
  }
  CallClassTableAt(agent, kAgentTableWord, agent_op::kGetPoint, out);
  return false;
}

// Zero is returned for no ride, so a ride whose kind is 0 looks the same here;
// FollowCameraRigFollowRide tells them apart by the result of CharacterMovingVelocity.
s32 CharacterRideState(u8* agent) {
  u8* ride = GuestPointer<u8>(AgentWord(agent, agent_field::kRide));
  if (ride == nullptr) return 0;
  return static_cast<s32>(CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kGetRideKind));
}

InstanceContext* CharacterPartnerInstance(u8* agent) {
  u8* link = GuestPointer<u8>(AgentWord(agent, agent_field::kLink));
  if (link == nullptr) return nullptr;
  return static_cast<InstanceContext*>(
      HolderTarget(reinterpret_cast<ReferenceRecord* const*>(link + 12)));
}

bool FollowCameraRigCheckMoving(FollowCameraRig* rig, u8* agent) {
  Vector4 v;
  const bool rides = CharacterMovingVelocity(agent, &v);
  // Height is left out, so a straight fall or climb is not movement. With x and z both 0.5 the sum
  // is exactly 0.5 and counts as moving; 0.6 and 0.3 give 0.45 and do not.
  const bool moving = v.x * v.x + v.z * v.z >= kMovingSquared;
  SetFlag(&rig->state, kMoving, moving);
  SetFollowMode(&rig->positioner, 6, moving);
  return rides;
}

void FollowCameraRigIgnoreLinked(FollowCameraRig* rig, u8* agent) {
  // Written again each time, so a partner from an earlier frame does not stay ignored after the
  // link is gone.
  rig->positioner.ignored_instance = GuestAddress(CharacterPartnerInstance(agent));
}

// The order matters: the look and moving flags and the push weights must be set before
// FollowCameraRigFollowRide, whose holds and walking turn read them.
void FollowCameraRigFrame(FollowCameraRig* rig, const TimeClock*, u8* agent) {
  if (agent == nullptr) return;  // a character without its agent has no camera frame
  FollowCameraPositioner* p = &rig->positioner;
  if ((agent[agent_field::kCameraState] & 0x40u) != 0) p->mode |= follow_mode::Bit(20);
  const u32 ride = AgentWord(agent, agent_field::kRide);
  rig->target.tracked_matrix = ride != 0 ? ride + 16 : 0;
  rig->target.floor_height = AgentFloat(agent, agent_field::kFloorHeight);
  rig->target.offset_mix = p->pitch.fraction;
  p->probe_height = AgentFloat(agent, agent_field::kFloorHeight);
  // Mode 5 silences the blenders' inputs, but the look test below reads the pad itself, so a moved
  // stick still latches the manual look.
  if ((p->mode & follow_mode::Bit(5)) != 0) {
    p->pitch.input = p->yaw.input = p->distance.input = 0.0f;
  } else {
    p->pitch.input = rig->analog[1];
    p->yaw.input = -rig->analog[0];
    p->distance.input = -rig->analog[2];
  }
  // The distance axis counts too: zooming alone stops the automatic return just as turning does.
  const bool looking = gm::Abs(rig->analog[1]) > kNoInput || gm::Abs(rig->analog[0]) > kNoInput ||
                       gm::Abs(rig->analog[2]) > kNoInput;
  SetFollowMode(p, 3, looking);
  SetFlag(&rig->state, kLookInput, looking);
  SetFlag(&rig->target.flags, 1u << 10, looking);
  FollowCameraRigCheckMoving(rig, agent);
  p->pitch.push_weight = rig->digital[1];
  // While moving, the yaw weight is left as it stands, which is 0 after a full positioner update,
  // so that FollowCameraRigStepWalkYaw goes on to the turn by the movement stick.
  if ((rig->state & kMoving) == 0) p->yaw.push_weight = rig->digital[0];
  p->distance.push_weight = rig->digital[2];
  FollowCameraRigFollowRide(rig, agent);
  // Radians become 16-bit units: a facing of pi / 2 gives 16384.
  p->yaw_bias = FloatToInt(AgentFloat(agent, agent_field::kFacing) * kUnitsPerRadian);
  FollowCameraRigIgnoreLinked(rig, agent);
}

// Look input wins over movement, and movement wins over standing. Standing with the latch set
// matches no branch, so the flags stay as the look left them and the view holds until the
// character moves.
void FollowCameraRigUpdateHolds(FollowCameraRig* rig) {
  FollowCameraPositioner* p = &rig->positioner;
  if ((rig->state & kLookInput) != 0) {
    rig->state |= kLookLatched;
    p->yaw.flags &= ~kAutoReturn;
    p->pitch.flags &= ~kAutoReturn;
    p->mode |= follow_mode::Bit(19);
  } else if ((rig->state & kMoving) != 0) {
    rig->state &= ~(kLookInput | kLookLatched);
    p->yaw.flags |= kAutoReturn;
    p->pitch.flags |= kAutoReturn;
    p->mode &= ~follow_mode::Bit(19);
  } else if ((rig->state & kLookLatched) == 0) {
    // Standing without a latched look, the pitch may return by itself while the yaw stays where it
    // is.
    p->pitch.flags |= kAutoReturn;
    p->yaw.flags &= ~kAutoReturn;
    p->mode &= ~follow_mode::Bit(19);
  }
  // This comes last because it overrides the choice above: with the target not moving, neither
  // angle returns by itself.
  if ((p->mode & follow_mode::kTargetMoving) == 0) {
    p->pitch.flags &= ~kAutoReturn;
    p->yaw.flags &= ~kAutoReturn;
  }
}

// Compares the stored ride state with the present one, so that some tuning runs on a change and
// the rest in each call, then stores the present state for the next call.
void FollowCameraRigFollowRide(FollowCameraRig* rig, u8* agent) {
  Vector4 v;
  const bool rides = CharacterMovingVelocity(agent, &v);
  FollowCameraPositioner* p = &rig->positioner;
  const u32 previous = PreviousRideState(rig);
  if (rides) {
    const s32 s = CharacterRideState(agent);
    if (s == 3) {
      FollowCameraRigSetScuffglideView(rig);
      FollowCameraRigUpdateHolds(rig);
      p->mode |= follow_mode::Bit(16);
    } else if (s == 1) {
      // The view is set on entering state 1, while the per-frame part below runs each time with
      // the length of the velocity, height included.
      if (previous != 1) FollowCameraRigSetTumblefrayView(rig);
      FollowCameraRigUpdateHolds(rig);
      FollowCameraRigTumblefrayFrame(rig, agent, Speed(v));
    } else if (s == 5) {
      if (previous != 5) {
        rig->target.ride_flag = 1;
        p->mode |= follow_mode::Bit(16);
      }
      FollowCameraRigUpdateHolds(rig);
      FollowCameraRigStepWalkYaw(rig, agent);
    } else {
      // Any other kind restores the tilts once, on the change, and only while tracking.
      if (static_cast<s32>(previous) != CharacterRideState(agent) &&
          (rig->state & kTracking) != 0) {
        FollowCameraRigSetTilts(rig, 1);
      }
      FollowCameraRigStepWalkYaw(rig, agent);
      rig->target.ride_flag = 0;
    }
    // Three bits are kept, so kinds 0 to 7 come back unchanged in the next comparison.
    const u32 now = static_cast<u32>(CharacterRideState(agent)) & 7u;
    rig->state = (rig->state & ~kRideStateMask) | (now << kRideStateShift);
  } else {
    // A stored state other than 0 means the character has just left a ride. The state is cleared
    // below, so this retuning happens once per dismount.
    if ((rig->state & kTracking) != 0 && previous != 0) {
      if (Kind(agent) == static_cast<s32>(kMechaKind)) {
        FollowCameraRigSetMechaView(rig);
      } else {
        FollowCameraRigSetTilts(rig, 1);
        rig->target.ride_flag = 0;
      }
    }
    FollowCameraRigUpdateHolds(rig);
    FollowCameraRigStepWalkYaw(rig, agent);
    rig->state &= ~kRideStateMask;
  }
  rig->target.motion = v;
}

// Maps the size of a heading to a turn rate, with s the tuning value: from 1 to 90 degrees it
// climbs from 0 to s, up to 135 degrees from s to 1.5 s, then it drops to 1.3 s and falls to about
// 0 near 179 degrees. Outside these ranges it is 0. For 8192 (45 degrees), 8010 / 1.553343 is
// about 5156, or 0.494 radians, giving nearly half of s.
s32 FollowCameraWalkTurnRate(s32 a) {
  const s32 scale = Global(kTenDegrees);
  const f32 s = static_cast<f32>(scale);
  // The divisor is the range's width in radians, so the quotient times kRadiansPerUnit runs from 0
  // to about 1 across the range; the quotient is made whole on the way.
  auto share = [](s32 from, f32 divisor) {
    return static_cast<f32>(FloatToInt(static_cast<f32>(from) / divisor));
  };
  if (a >= 182 && a <= 16383) return FloatToInt(share(a - 182, 1.553343f) * kRadiansPerUnit * s);
  if (a >= 16384 && a <= 24576) {
    const f32 half = static_cast<f32>(FloatToInt(s * 0.5f));
    return scale + FloatToInt(share(a - 16384, 0.7853982f) * kRadiansPerUnit * half);
  }
  if (a >= 24577 && a <= 32584) {
    const f32 more = static_cast<f32>(FloatToInt(s * 1.3f));
    return FloatToInt((1.0f - share(a - 24576, 0.7679449f) * kRadiansPerUnit) * more);
  }
  return 0;
}

void FollowCameraRigStepWalkYaw(FollowCameraRig* rig, u8* agent) {
  FollowCameraPositioner* p = &rig->positioner;
  if ((p->mode & follow_mode::Bit(10)) != 0) return;
  // A direct push takes precedence over the movement stick and turns at twice the tuned half turn.
  if (gm::Abs(p->yaw.push_weight) > kNoInput) {
    p->yaw.rate = 2 * Global(kHalfTurn);
    return;
  }
  Vector4 v;
  CharacterMovingVelocity(agent, &v);
  if ((p->yaw.flags & kAlternate) != 0) {
    rig->turn_angle = 0;
    return;
  }
  s32 wanted = 0;
  const f32 x = rig->analog[4], y = rig->analog[3];
  if (x != 0.0f || y != 0.0f) {
    const Vector4 direction{x, 0.0f, y, 1.0f};
    s32 h = 0;
    FUN_0018cfc0(&h, &direction);
    // The sign is dropped, so headings to either side get the same rate.
    const s32 a = FloatToInt(gm::Abs(static_cast<f32>(h) * kRadiansPerUnit) * kUnitsPerRadian);
    wanted = FollowCameraWalkTurnRate(a);
  }
  // A tenth of the gap is closed per call, whatever the frame's length: toward 1000 from 0 it goes
  // to 100, then 190.
  rig->turn_angle += FloatToInt(static_cast<f32>(wanted - rig->turn_angle) * 0.1f);
  const u8* record = GuestPointer<u8>(AgentWord(agent, agent_field::kRecord));
  const f32 f = record != nullptr && (record[20] & 4u) != 0 ? 1.0f : 0.5f;
  // The rate grows with speed, so a character at rest gets a yaw rate of 0.
  p->yaw.rate =
      FloatToInt(static_cast<f32>(FloatToInt(static_cast<f32>(rig->turn_angle) * Speed(v))) * f);
}

void FollowCameraRigPrepare(FollowCameraRig* rig, InstanceContext* character) {
  CameraPointFollower& look = rig->look_follower;
  look.default_rate = 6.0f;
  // The follow curve sits in bits 4 to 7; the other flags are kept.
  look.flags = (look.flags & ~0xF0u) | (kFollowSquareRoot << 4);
  CameraPointFollower& position = rig->position_follower;
  position.default_rate = 6.0f;
  position.flags = (position.flags & ~0xF0u) | (kFollowLinear << 4);
  FollowCameraTargetFollow(&rig->target, character);
  const Vector4* offsets = GuestPointer<Vector4>(qr::guest::kCameraTuningVectors);
  rig->target.offset_a = offsets[1];  // (0, 1.5, 0)
  rig->target.offset_b = offsets[2];  // (0, 3.5, 0)
  FollowCameraPositioner* p = &rig->positioner;
  static const f32 kProbePairs[16] = {0.5f, -0.5f, 0.8f, -0.8f, 0.42f, -0.42f, 0.42f, -0.42f,
                                      1.0f, -0.8f, 0.8f, -0.8f, 0.5f,  -0.5f,  0.5f,  -0.5f};
  for (u32 k = 0; k < 16; ++k) p->probe_tuning[k] = kProbePairs[k];
  p->probe_offsets[0] = p->probe_offsets[1] = Vector4{0.0f, 0.0f, -0.5f, 1.0f};
  p->probe_offsets[2] = p->probe_offsets[3] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  p->controller_tuning = 10.0f;
  p->pitch_avoid_speed = Global(kAvoidPitchSpeed);
  p->yaw_avoid_speed = Global(kAvoidYawSpeed);
  p->mode |= follow_mode::kDistanceFollowsPitch;
  p->pitch.input_rate = Global(kPitchInputRate);
  p->pitch.low = Global(kPitchLow);
  p->pitch.high = Global(kPitchHigh);
  p->pitch.return_delay = Ticks(0.1f);
  p->pitch.rate = Global(kRightAngle);
  p->yaw.input_rate = Global(kYawInputRate);
  p->yaw.return_delay = Ticks(1.0f);
  p->distance.low = 2.0f;
  p->distance.high = 13.0f;
  p->distance.rate = 10.0f;
  p->distance.input_rate = 10.0f;
  p->distance.return_delay = Ticks(0.1f);
  // A starting value: the ride step at the end may replace it through FollowCameraRigStepWalkYaw.
  p->yaw.rate = Global(kHalfTurn);
  p->view.rate = Global(kHalfTurn);
  p->view.return_delay = 0;
  // Done last so that the tuning for the present ride lies over the defaults above; without an
  // agent those defaults stand.
  if (u8* agent = reinterpret_cast<u8*>(CharacterAgentOf(character))) {
    FollowCameraRigFollowRide(rig, agent);
  }
}
