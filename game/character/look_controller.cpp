/*
 * Turns a character's head and upper body towards whatever it should look at. Each frame
 * FUN_001308c8 picks a point from the head tracker's target, reads the camera stick and steps the
 * controller. FUN_00146d98 then drives one yaw and one pitch angle from the first source that
 * applies: raised aim, stick, look point, or a return to centre. SetTargets splits the two angles
 * over five joints, and Approach hands the shares to them. While hold is above 0 the sources are
 * bypassed and FUN_00147a88 winds the angles back to 0 instead.
 */
#include "game/character/look_controller.h"

#include "game/agents/head_tracking.h"
#include "game/animation/ogi_node.h"
#include "game/camera/follow_camera_rig.h"
#include "game/character/coop_link.h"
#include "game/character/joint_motion_part.h"
#include "game/character/part_operations.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/vehicles/vehicle_base.h"

namespace {

constexpr u32 kFollowNodeClass = 22;
constexpr u32 kHeadTrackerWord = 268;
constexpr u32 kNodeAgentWord = 24;
constexpr u32 kFollowCameraWord = 1872;
constexpr u32 kCameraTableWord = 48;
constexpr u32 kBoxWord = 64;  // the world box: min at +64, max at +80
constexpr u32 kPoseCrouching = 0x1;
constexpr u64 kTrackerStopped = 0x20;
constexpr s32 kFixedPointType = 5;

constexpr gm::FloatConstant kAhead{0x3F333333u};          // 0.7
// Compared with the squared length of the input, so the stick must be pushed beyond 0.1: an input
// of 0.05 squares to 0.0025 and is ignored.
constexpr gm::FloatConstant kInputDeadZone{0x3C23D70Au};  // 0.01

f32 Dt(const TimeClock* clock) { return static_cast<f32>(clock->delta) * qr::guest::TimeToTicks(); }
s32 Units(f32 radians) { return FloatToInt(radians * gm::kRadiansToUnits); }
s32 Share(f32 k, s32 angle) { return FloatToInt(k * static_cast<f32>(angle)); }
f32 Dot(const Vector4& a, const f32* row) { return a.x * row[0] + a.y * row[1] + a.z * row[2]; }
f32 Clamp(f32 v, f32 lo, f32 hi) { return v < lo ? lo : v > hi ? hi : v; }

InstanceContext* ContextOf(const LookController* l) { return l->owner->common.base.owner; }
HeadTrackingController* TrackerOf(PlayableCharacterContext* c) {
  GameNode* node = GetGameNode_(&c->common.base.owner->nodes, kObjectNodeClass);
  if (node == nullptr) return nullptr;
  return GuestPointer<HeadTrackingController>(
      *GuestPointer<u32>(GuestAddress(node) + kHeadTrackerWord));
}
bool Crouching(PlayableCharacterContext* c) {
  return (CharacterBody(c)->requests & kPoseCrouching) != 0;
}

enum class Column { kNormal, kRaised, kFixedPoint };
Column ColumnOf(const LookController* l, s32 type) {
  // Type 5 wins over the raised state, so a raised character of that type still uses the
  // fixed-point shares.
  if (type == kFixedPointType) return Column::kFixedPoint;
  return l->raised != 0 ? Column::kRaised : Column::kNormal;
}

// The share of each look joint in the pitch P and yaw Y (x, y, z), by the column that applies.
void SetTargets(s32 type, Column column, s32 P, s32 Y, s32 targets[5][3]) {
  // Cleared first because each column fills only some axes; the rest must be 0 rather than stack
  // contents.
  for (s32 j = 0; j < 5; ++j) targets[j][0] = targets[j][1] = targets[j][2] = 0;
  const f32 k25 = Exact(0.25f), k3 = Exact(0.3f), k4 = Exact(0.4f), k2 = Exact(0.2f),
            k05 = Exact(0.05f), k35 = Exact(0.35f);
  if (column == Column::kFixedPoint) {
    // A pitch of 1000 units gives 250 to each of three joints, so together they turn three
    // quarters of the angle.
    for (s32 j = 0; j < 3; ++j) {
      targets[j][0] = Share(k25, P);
      targets[j][1] = Share(k25, Y);
    }
    // Look joints 3 and 4 are not read for this type: they keep their targets of 0.
    return;
  }
  if (column == Column::kRaised) {
    targets[0][0] = Share(-k3, P);
    targets[0][2] = Share(k3, Y);
    targets[1][0] = Share(-k3, P);
    targets[1][1] = Share(-k3, Y);
    targets[2][0] = Share(k05, P);
    targets[2][1] = Share(k05, Y);
    targets[3][0] = targets[4][0] = Share(k35, P);
    targets[3][1] = targets[4][1] = Share(k35, Y);
    return;
  }
  // Here joint 0 takes its yaw on the z axis with the sign reversed, while joint 2 takes it on y.
  // Joint 1 depends on the type: y for type 0, reversed z for the others. A pitch of 1000 is split
  // as about 250, 400 and 300, with 200 each for joints 3 and 4.
  targets[0][0] = Share(k25, P);
  targets[0][2] = Share(-k25, Y);
  targets[1][0] = Share(k4, P);
  if (type == 0) {
    targets[1][1] = Share(k4, Y);
  } else {
    targets[1][2] = Share(-k4, Y);
  }
  targets[2][0] = Share(k3, P);
  targets[2][1] = Share(k3, Y);
  targets[3][0] = targets[4][0] = Share(k2, P);
  targets[3][1] = targets[4][1] = Share(k2, Y);
}

void Approach(LookController* l, const s32 targets[5][3], f32 dt) {
  for (s32 j = 0; j < 5; ++j) FUN_00147448_n32(l->joints[j], targets[j], dt);
}

// Aims the two angle springs at the look point; 0, nothing changed, when the point is not within
// about 45 degrees of the character's facing.
s32 FollowPoint(LookController* l, f32 dt) {
  Matrix4x4* joint = CharacterJointMatrix(l->owner, 0);
  if (joint == nullptr) return 0;
  Vector4 d{l->point.x - joint->m[12], l->point.y - joint->m[13], l->point.z - joint->m[14], 1.0f};
  const f32 inverse = RSQRT_n32(&d, gm::kNormaliseEps);
  d = Vector4{d.x * inverse, d.y * inverse, d.z * inverse, 1.0f};
  ObjectPlace* place = ContextOf(l)->place;
  RotateAndTranslate(place);
  // Compares the unit direction with the character's facing, not the head's, so turning the head
  // cannot widen the range. 0.7 is the cosine of about 45.6 degrees. Returning before the speeds
  // are touched lets the caller fall through to the return to centre.
  if (Dot(d, &place->matrix.m[8]) <= kAhead) return 0;
  // The error is the direction's part along the joint's own axes, and so shrinks to 0 as the joint
  // comes to face the point. The stored yaw and pitch are not used: the feedback comes through the
  // posed skeleton. The 5.6 term damps the swing.
  l->yaw_speed += dt * (Dot(d, &joint->m[0]) * 26.0f - Exact(5.6f) * l->yaw_speed);
  l->pitch_speed += dt * (Dot(d, &joint->m[4]) * -26.0f - Exact(5.6f) * l->pitch_speed);
  return 1;
}

// The tracker must exist, be active and not be stopped. FUN_001308c8 tests only the stopped bit
// when it picks a point, so this is where an inactive tracker loses its target.
bool Tracking(PlayableCharacterContext* c) {
  const HeadTrackingController* h = TrackerOf(c);
  return h != nullptr && (h->state & kHeadActive) != 0 && (h->state & kTrackerStopped) == 0;
}

// The camera's look input: both 0 unless the character may look around with the camera.
void CameraInput(PlayableCharacterContext* c, f32* yaw, f32* pitch) {
  *yaw = *pitch = 0.0f;
  GameNode* follow = GetGameNode_(&c->common.base.owner->nodes, kFollowNodeClass);
  if (follow == nullptr) return;
  const u32 mode = ModeOf(c);
  // Any early return leaves both inputs at 0, which is inside the dead zone, so the stick then has
  // no say and the look point or the return to centre takes over.
  if (mode == 7 || mode == 11 || Crouching(c)) return;
  if (c->vehicle != 0 && CallClassTableAt(GuestPointer<void>(c->vehicle), VehicleBase::kTableWord,
                                          ride_slot::kAllowsCameraLook) == 0)
    return;
  const u32 camera = *GuestPointer<u32>(GuestAddress(follow) + kFollowCameraWord);
  if (camera == 0) return;
  CallClassTableAt(GuestPointer<void>(camera), kCameraTableWord, follow_rig_slot::kLookStick, yaw,
                   pitch);
}

}  // namespace

// The offsets are stored raw; FUN_00146d98 scales them into spring targets. Only the low byte of
// holding is kept, and a nonzero one also selects the raised joint shares and the raised pitch
// limit.
void FUN_0015eda8_n32(LookController* l, u32 holding, f32 x_offset, f32 z_offset, f32 size) {
  l->raised_yaw = x_offset;
  l->raised_pitch = z_offset;
  l->raised_rate = size;
  l->raised = static_cast<u8>(holding);
}

void FUN_0015edc0(LookController* l, const Vector4* point, u8 has_target) {
  l->point = *point;
  l->has_target = has_target;
}

void FUN_0015edd0(LookController* l, const Vector4* point, u8 valid) {
  l->fixed_point = *point;
  l->fixed = valid;
}

f32 FUN_00146d98(LookController* l, TimeClock* clock) {
  const f32 dt = Dt(clock);
  PlayableCharacterContext* c = l->owner;
  const s32 type = CharacterType(c);
  // The fixed point replaces the tracker's point stored earlier in the frame. Its has_target can
  // still be cleared below, when the game is resting or the tracker is not active.
  if (type == kFixedPointType && l->fixed != 0) {
    l->has_target = 1;
    l->point = l->fixed_point;
  }
  if (l->hold > 0.0f) return l->hold;
  const u32 controller = qr::guest::GameController();
  const u32 state = controller != 0 ? GameFlowState(GuestPointer<u8>(controller)) : 0;
  const bool resting = state == game_controller::kTitle || state == game_controller::kWatching;
  // In these two game states the raised state and the target are dropped and the stick is ignored,
  // so the angles spring back to centre.
  if (resting) {
    l->raised = 0;
    l->has_target = 0;
  } else if (!Tracking(c)) {
    l->has_target = 0;
  }
  const f32 yaw_in = l->inputs[0], pitch_in = l->inputs[1];
  if (!resting && l->raised != 0) {
    const f32 f = l->raised_pitch;
    // A raised_rate of 1 gives g = (0.5 - 0.56) * -5 = 0.3. With f at 0 the pitch then aims at 0.3
    // - 1.2 * 0.3 = -0.06. The sum f + g is written back to raised_pitch, so it carries into the
    // next step unless FUN_0015eda8_n32 sets it again.
    const f32 g = (1.0f / (l->raised_rate + 1.0f) - Exact(0.56f)) * -5.0f;
    l->raised_pitch = f + g;
    l->yaw_speed +=
        dt * ((Exact(-1.1f) * l->raised_yaw - l->yaw) * 26.0f - Exact(5.6f) * l->yaw_speed);
    l->pitch_speed +=
        dt * ((g - Exact(1.2f) * (f + g) - l->pitch) * 26.0f - Exact(5.6f) * l->pitch_speed);
  } else if (!resting && yaw_in * yaw_in + pitch_in * pitch_in > kInputDeadZone) {
    // The stick sets the speeds outright instead of pulling on a spring, so the look turns at once
    // and earlier swing is discarded. With the stick released, the other branches start from this
    // speed.
    l->yaw_speed = -8.0f * yaw_in;
    l->pitch_speed = 5.0f * pitch_in;
  } else if (!resting && l->has_target != 0 && !Crouching(c) && FollowPoint(l, dt) == 1) {
    // FollowPoint has set both speeds.
  } else {
    // A damped spring towards 0. The damping is below critical for this stiffness, so the look can
    // swing slightly past centre before it settles.
    l->yaw_speed += dt * (-20.0f * l->yaw - 5.0f * l->yaw_speed);
    l->pitch_speed += dt * (-20.0f * l->pitch - 5.0f * l->pitch_speed);
  }
  // The speeds are updated before the angles, so each step uses the new speed; swapping the two
  // would make the springs less stable.
  l->pitch += dt * l->pitch_speed;
  l->yaw += dt * l->yaw_speed;
  // Read before the clamp: the answer may lie outside the yaw limits although the stored angle
  // does not.
  const f32 yaw = l->yaw;
  // Only the angles are limited. The speeds keep their values at a limit, so leaving it can take a
  // few steps while the spring turns them round.
  l->pitch = Clamp(l->pitch, l->limits[0], l->raised != 0 ? l->limits[2] : l->limits[1]);
  l->yaw = Clamp(l->yaw, l->limits[3], l->limits[4]);
  return yaw;
}

s32 FUN_00147a88(LookController* l, TimeClock* clock) {
  const s32 type = CharacterType(l->owner);
  // Until FUN_00147618 has linked the controller to the animator, the angles and joints are left
  // alone.
  if (l->registered == 0) return type;
  const f32 dt = Dt(clock);
  // The angles move to 0 by a fixed amount and stop there without crossing it. With dt = 0.01 the
  // step is 0.32, so 0.5 becomes 0.18 and then 0. The speeds are untouched and are picked up again
  // after the hold.
  const f32 e = 32.0f * dt;
  l->pitch = l->pitch > 0.0f ? (l->pitch > e ? l->pitch - e : 0.0f)
                             : (l->pitch < -e ? l->pitch + e : 0.0f);
  l->yaw = l->yaw > 0.0f ? (l->yaw > e ? l->yaw - e : 0.0f) : (l->yaw < -e ? l->yaw + e : 0.0f);
  s32 targets[5][3];
  // The normal column for every type, type 5 included.
  SetTargets(type, Column::kNormal, Units(l->pitch), Units(l->yaw), targets);
  Approach(l, targets, dt);
  return type;
}

s32 FUN_00147618(LookController* l, TimeClock* clock) {
  const f32 dt = Dt(clock);
  // Decided before the linking, so a hold set on a fresh controller only counts down. The last
  // subtraction may take hold below 0, which reads as no hold on the next call.
  if (l->hold > 0.0f) {
    const s32 answer = FUN_00147a88(l, clock);
    l->hold -= dt;
    return answer;
  }
  // The flag makes the link happen once; a repeat on each frame would notify the animator again.
  if (l->registered == 0) {
    NotifyAnimatorLinked(GuestAddress(l), ContextOf(l));
    l->registered = 1;
  }
  FUN_00146d98(l, clock);
  const s32 type = CharacterType(l->owner);
  s32 targets[5][3];
  SetTargets(type, ColumnOf(l, type), Units(l->pitch), Units(l->yaw), targets);
  Approach(l, targets, dt);
  return type;
}

void FUN_001308c8(PlayableCharacterContext* c, TimeClock* clock) {
  auto* l = static_cast<LookController*>(c->look_part);
  if (l == nullptr) return;
  Vector4 point{0.0f, 0.0f, 0.0f, 1.0f};
  u8 has_target = 0;
  HeadTrackingController* h = TrackerOf(c);
  if (h != nullptr && (h->state & kTrackerStopped) == 0 && h->target != nullptr) {
    // The holder can outlive its object, so the target is checked again; when it is gone,
    // has_target stays 0.
    auto* target = static_cast<InstanceContext*>(HolderTarget(&h->target));
    if (target != nullptr) {
      has_target = 1;
      GameNode* node = GetGameNode_(&target->nodes, kCharacterNodeClass);
      const u32 agent =
          node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + kNodeAgentWord) : 0;
      // A target with a character agent is looked at by its joint 0, which follows its animation.
      // Anything else is looked at in the middle of its world box: a box from y = 0 to y = 2 gives
      // y = 1.
      if (agent != 0) {
        if (const Matrix4x4* joint =
                CharacterJointMatrix(GuestPointer<PlayableCharacterContext>(agent), 0))
          point = Vector4{joint->m[12], joint->m[13], joint->m[14], joint->m[15]};
      } else {
        const f32* box = GuestPointer<f32>(GuestAddress(target) + kBoxWord);
        point = Vector4{(box[0] + box[4]) * 0.5f, (box[1] + box[5]) * 0.5f,
                        (box[2] + box[6]) * 0.5f, box[3]};
      }
    }
  }
  // The point and the inputs must be stored before FUN_00147618 runs, as it reads both in the same
  // step.
  FUN_0015edc0(l, &point, has_target);
  CameraInput(c, &l->inputs[0], &l->inputs[1]);
  FUN_00147618(l, clock);
}

QR_RETAIL_PORT(0x001308C8, FUN_001308c8);
QR_RETAIL_PORT(0x0015EDA8, FUN_0015eda8_n32);
QR_RETAIL_PORT(0x0015EDC0, FUN_0015edc0);
QR_RETAIL_PORT(0x0015EDD0, FUN_0015edd0);
QR_RETAIL_PORT(0x00147618, FUN_00147618);
QR_RETAIL_PORT(0x00146D98, FUN_00146d98);
QR_RETAIL_PORT(0x00147A88, FUN_00147a88);
