/*
 * Turns a frame's requests into a change of position and heading. FUN_00130268 builds a wanted
 * velocity, lets FUN_00136168 and, on request, FUN_0012e328 change the character's velocity, and
 * multiplies that by dt into a move for FUN_0012fd08. That step compares the position and the
 * grounded bit before and after the stepper to settle landings, blocked rises, the scale and
 * slides. Velocity, frame_start and the foot-mode fields live on the character and carry over
 * between frames, so the order of the calls matters. A follower goes through FollowStep instead,
 * which relies on the target held in its link.
 */
#include "game/character/movement_update.h"

#include "game/agents/place_sync.h"
#include "game/animation/joint_nodes.h"
#include "game/character/character_blocks.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/character/crouch_part.h"
#include "game/character/ground_stepper.h"
#include "game/character/ground_touches.h"
#include "game/character/joint_motion_part.h"
#include "game/character/jump_controller.h"
#include "game/character/part_operations.h"
#include "game/character/body_push.h"
#include "game/character/ground_contact.h"
#include "game/character/resets_falls.h"
#include "game/character/limb_push_out.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/movement_node.h"
#include "game/objects/object_instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/scene_drawing.h"
#include "game/world/triangle_contacts.h"

namespace {

using gm::FloatConstant;

constexpr FloatConstant kLeaderTurnShare{0x3F266666u};  // 0.65
constexpr FloatConstant kLiftTime{0x3DCCCCCDu};         // 0.1 s
constexpr FloatConstant kRisingSpeed{0x3C23D70Au};      // 0.01
constexpr FloatConstant kWantedRiseMin{0x3727C5ACu};    // 1e-5
constexpr FloatConstant kRiseShare{0x3F666666u};        // 0.9
constexpr FloatConstant kBlockedRatio{0x3F34FDF4u};     // 0.707
constexpr FloatConstant kRatioScale{0x3FB50BF3u};       // 1.4144272
constexpr FloatConstant kMoveMin{0x3C23D70Au};          // 0.01
constexpr FloatConstant kDropMin{0x3D4CCCCDu};          // 0.05 (a rise below -0.05 is a drop)
constexpr FloatConstant kSlideMoved{0x3A83126Fu};       // 0.001
constexpr FloatConstant kFootReach{0x3EE66666u};        // 0.45
// Not 0: the velocity keeps a slight downward part on the ground, so the next move still points
// into it.
constexpr FloatConstant kGroundedFall{0xBC23D70Au};     // -0.01
constexpr FloatConstant kGaitTurn{0x3F19999Au};         // 0.6
constexpr FloatConstant kGaitStill{0x3E4CCCCDu};        // 0.2
constexpr FloatConstant kGaitAhead{0x3F4CCCCDu};        // 0.8
constexpr f32 kStalledFall = -150.0f;
constexpr f32 kSlideTraction = 3.5f;
constexpr f32 kSlideDownhill = -4.0f;
constexpr f32 kAirLimit = 10.0f;
constexpr f32 kAirLimitPerTraction = 40.0f;
constexpr f32 kFastSpeed = 30.0f;
constexpr f32 kFastLimit = 1500.0f;

constexpr u32 kGrounded = 0x4;
constexpr u32 kFallTracked = 0x20;  // the body's state word: a fall is measured
constexpr u32 kScaleOutside = 0x10;
// Same value as kScaleOutside, but this one is tested in the requests word and that one is kept in
// the state word.
constexpr u32 kKeepTurn = 0x10;
constexpr u32 kTurnByRate = 0x10000;
constexpr u32 kForwardGiven = 0x20000;
constexpr u32 kSideGiven = 0x40000;
constexpr u32 kRootFollow = 0x80000;
constexpr u32 kAirControlGiven = 0x100000;
constexpr u32 kCoopLeader = 0x200000;
constexpr u32 kCoopFollower = 0x400000;
constexpr u32 kWalkBlend = 9;
constexpr u32 kMovementClass = 0;
constexpr s32 kNoBoxType = 5;
constexpr u32 kBoxJoints = 11;
constexpr u32 kSubsteps = 2;

// Collision bits of motion modes 6 to 14 (the module's own table); every other mode has none.
constexpr u32 kFirstBitMode = 6;
constexpr s32 kPoseCollisionBits[9] = {12, 10, 11, 13, 12, 10, 11, 14, 14};

InstanceContext* Instance(PlayableCharacterContext* a) { return a->common.base.owner; }
Vector4 Row(const Matrix4x4& m, u32 r) {
  return Vector4{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], 1.0f};
}
f32 Length(const Vector4& a) { return gm::Sqrt(gm::Dot3(a, a)); }
f32 HorizontalLength(f32 x, f32 z) { return gm::Sqrt(x * x + z * z); }
bool Within(f32 s) { return s >= -1.0f && s <= 1.0f; }

// The wanted velocity from the facing axes and the given scales; false when a given scale lies
// outside [-1, 1].
bool WantedVelocity(const ObjectPlace* place, const InstanceCreationHelperPlayableCharacter* b,
                    Vector4* w) {
  *w = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  bool within = true;
  if ((b->requests & kForwardGiven) != 0) {
    const f32 s = b->float_requests[0];
    const Vector4 z = Row(place->matrix, 2);
    *w = Vector4{z.x * s, z.y * s, z.z * s, 1.0f};
    // A scale outside the range is still applied as given, not clamped; only the answer changes,
    // and FUN_00130268 records it as kScaleOutside.
    within = within && Within(s);
  }
  // Added to the forward part, so both scales at 1 give a wanted speed of about 1.41 for unit
  // axes.
  if ((b->requests & kSideGiven) != 0) {
    const f32 s = b->float_requests[1];
    const Vector4 x = Row(place->matrix, 0);
    *w = Vector4{w->x + x.x * s, w->y + x.y * s, w->z + x.z * s, 1.0f};
    within = within && Within(s);
  }
  return within;
}

// The follower is put where its leader's stepper left its follow point, with the leader's place.
void FollowStep(PlayableCharacterContext* a, f32 dt) {
  auto* link = static_cast<CoopLink*>(a->coop_link);
  if (link == nullptr) return;
  Vector4 before{};
  // Read before the character is moved, since the speed below comes from the difference.
  FUN_0013f8b0(a, &before);
  PlayableCharacterContext* leader = CharacterLink_Leader(link);
  InstanceContext* self = Instance(a);
  // The leader's place goes in first and the position is set after it; the other way round the
  // leader's position would replace the follow point.
  if (leader != nullptr) SetPlace(self, Instance(leader)->place);
  const Vector4 target{link->target.x, link->target.y, link->target.z, 1.0f};
  if (self->place->MoveTo(&target)) CreateContextRef(self);
  // No time passed: no speed (the division would give infinities).
  Vector4 v{0.0f, 0.0f, 0.0f, 1.0f};
  if (dt != 0.0f)
    v = Vector4{(target.x - before.x) / dt, (target.y - before.y) / dt, (target.z - before.z) / dt,
                1.0f};
  // The gait needs the leader's facing, so without a leader the follower is moved but sends no
  // gait event.
  if (leader == nullptr) return;
  ObjectPlace* leader_place = Instance(leader)->place;
  RotateAndTranslate(leader_place);
  const Vector4 forward = Row(leader_place->matrix, 2);
  FUN_0014e0a8(link, &v, &forward);
}

// The landing's body height offset: the remembered offset taken at landing in the foot-height mode,
// then lowered toward the feet and never left below 0.
void SettleBodyHeight(PlayableCharacterContext* a, bool landed) {
  // The offset has to be remembered before the next line clears the mode that this test reads.
  if (landed && a->foot_mode == 1) a->remembered_height_offset = a->height_offset;
  if (landed) a->foot_mode = 0;
  // Still in a foot mode and not landing: nothing is settled until the landing. A remembered
  // offset of 0 likewise means there is nothing left to settle.
  if (!landed && a->foot_mode != 0) return;
  if (a->remembered_height_offset == 0.0f) return;
  // FUN_0012fa90 subtracts the height offset, so adding it back gives the lowest foot above the
  // place position. With 0.5 remembered and feet at 0.3, the body is lowered by 0.2 and 0.3 is
  // remembered for the next step.
  const f32 feet = FUN_0012fa90(a) + a->height_offset;
  const f32 over = a->remembered_height_offset - feet;
  if (over > 0.0f) {
    FUN_00135438_n32(a, -over);
    a->remembered_height_offset = feet;
  }
  // An offset of -0.1 is corrected by +0.1, and clearing the remembered value ends the settling.
  if (a->height_offset < 0.0f) {
    FUN_00135438_n32(a, -a->height_offset);
    a->remembered_height_offset = 0.0f;
  }
}

// A slide lasts longer on low-traction ground and downhill.
void ExtendSlide(PlayableCharacterContext* a, f32 moved, f32 rise, f32 dt) {
  auto* crouch = static_cast<CrouchPart*>(a->crouch_part);
  if (crouch == nullptr) return;
  const u32 state = crouch->state & 0xFFu;
  f32 u = 0.0f;
  const f32 pressure = a->input.action[2];
  if ((state == kCrouchSliding || state == kCrouchSlideEnding) && pressure > 0.0f) {
    // A physical[0] of 7 gives 0.5. Going down 0.1 over 0.5 of ground adds 0.2 * 4 = 0.8. The test
    // on `moved` also keeps the division away from 0.
    u = a->surface != nullptr ? kSlideTraction / a->surface->physical[0] : 0.0f;
    if (moved > kSlideMoved && rise / moved < 0.0f) u += (rise / moved) * kSlideDownhill;
  }
  // Capped at 1, so a step adds at most its own dt to the duration. At a share of 1 the slide
  // gains as much time as passes and does not run down.
  const f32 share = u < 1.0f ? u : 1.0f;
  crouch->duration += FloatToInt(share * dt * qr::guest::TicksToTime());
}

}  // namespace

void FUN_0013f8b0(PlayableCharacterContext* a, Vector4* out) {
  ObjectPlace* place = Instance(a)->place;
  // The place can hold a newer translation than `position`, so it is synced before the read.
  SyncPlacePosition(place);
  *out = place->position;
}

u32 FUN_00132fe8(PlayableCharacterContext* a) {
  const u32 mode = ModeOf(a);
  if (mode < kFirstBitMode || mode >= kFirstBitMode + 9) return 0;
  // Mode 9, for example, reads index 3 and gives 13.
  return static_cast<u32>(kPoseCollisionBits[mode - kFirstBitMode]);
}

f32 FUN_0012fa90(PlayableCharacterContext* a) {
  static constexpr u32 kFeet[4] = {0, 5, 6, 7};
  bool any = false;
  f32 lowest = 0.0f;
  for (u32 entry : kFeet) {
    const Matrix4x4* m = CharacterJointMatrix(a, entry);
    if (m == nullptr) continue;
    f32 y = m->m[13];
    // Entries 6 and 7 are measured 0.45 along the joint's z axis, not at its origin: with y at 0.2
    // and the axis pointing down by 0.2, the height is 0.11.
    if (entry >= 6) y = y + kFootReach * m->m[9];
    // `any` lets the first entry found replace the initial 0, which would otherwise win over feet
    // at positive heights.
    if (!any || y < lowest) lowest = y;
    any = true;
  }
  if (!any) return 0.0f;
  Vector4 at{};
  FUN_0013f8b0(a, &at);
  // Taking the height offset out keeps an offset already applied to the body from counting as foot
  // height. A lowest foot at 10.4, a position of 10 and an offset of 0.3 give 0.1.
  return lowest - at.y - a->height_offset;
}

s32 FUN_00139510(PlayableCharacterContext* a) {
  if (CharacterType(a) == kNoBoxType) return 0;
  const auto* animator = GuestPointer<const OgiAnimator>(CharacterAnimator(a));
  if (animator == nullptr) return 0;
  InstanceContext* instance = Instance(a);
  ObjectPlace* place = instance->place;
  Matrix4x4 inverse;
  VuInvertRigid(&inverse, &place->matrix);
  BoundingBox box;
  CreateDefaultBBox(&box);
  bool any = false;
  for (u32 i = 0; i < kBoxJoints; ++i) {
    const auto* joint = GuestPointer<const KeyPointTransform>(TableEntry(animator->key_points, i));
    if (joint == nullptr || joint->local == 0) continue;
    // Joint positions are in world space; the inverse of the place matrix brings them into the
    // character's space, where the box is kept.
    const Vector4 world = Row(joint->world, 3);
    Vector4 local{};
    MultiplyMatrixByVector(&inverse, &world, &local);
    GrowBoxByPoint(&box, &local);
    any = true;
  }
  // With no joint found the instance keeps the box it had, rather than taking the empty default
  // one.
  if (!any) return 0;
  // The local box is set first because the world bounds are then worked out from the same
  // collision data.
  SetCollisionBox(&instance->collision, &box.min, &box.max, 1, 0);
  GetInstanceHullBounds(&instance->collision, &place->matrix, WorldBox(&instance->collision));
  return 1;
}

s32 FUN_0014e0a8(CoopLink* link, const Vector4* v, const Vector4* forward) {
  // The gait sits in bits 4 to 7 of the flags. Values above 4 are left untouched and send no
  // event.
  const u32 gait = (link->flags >> 4) & 0xFu;
  if (gait > 4) return 0;
  const f32 speed = HorizontalLength(v->x, v->z);
  const f32 lv = Length(*v), lf = Length(*forward);
  // The cosine between velocity and facing, or 0 when either has no length. The full velocity
  // counts here, so vertical motion lowers it, while `speed` is horizontal only.
  const f32 ahead = lv != 0.0f && lf != 0.0f ? gm::Dot3(*v, *forward) / (lv * lf) : 0.0f;
  const bool turning = ahead < kGaitTurn && speed > kGaitStill;
  u32 next = gait, event = 12;
  // The thresholds leave gaps so a steady speed does not flip the gait: 2 is entered from 1 above
  // 2.0 and left for 1 below 0.5, and 3 is entered above 4.0 and left below 3.0. A call changes
  // the gait by one transition at most: from gait 1 at speed 5, the first call gives 2 and, unless
  // turning, the next gives 3. The event is sent even when the gait stays the same.
  switch (gait) {
    case 0: next = 1, event = 12; break;
    case 1:
      if (speed > 2.0f) next = 2, event = 14;
      else if (turning) next = 4, event = 13;
      break;
    case 2:
      event = 14;
      if (turning) next = 4, event = 13;
      else if (speed > 4.0f) next = 3, event = 15;
      else if (speed < 0.5f) next = 1, event = 12;
      break;
    case 3:
      event = 15;
      if (speed < 3.0f) next = 2, event = 14;
      break;
    default:
      event = 13;
      if (ahead > kGaitAhead || speed > 2.0f) next = 2, event = 14;
      else if (speed < kGaitStill) next = 1, event = 12;
      break;
  }
  // Stored before the owner is tested, so the gait advances even when there is nobody to send the
  // event to.
  link->flags = (link->flags & ~0xF0u) | (next << 4);
  if (link->owner == nullptr) return 0;
  return ExecuteEvent(&link->owner->common.base, event, nullptr, 0, 0);
}

void FUN_00136168_n32(PlayableCharacterContext* a, const Vector4* wanted, f32 dt) {
  if (CollisionSurface* surface = FUN_00135650(a)) {
    FUN_0013f5c8(a, surface);
    AccelerateOnSurface(surface, &a->velocity, wanted, &a->ground_normal, dt);
    // Set after the acceleration, which is handed the whole velocity and could leave another
    // vertical speed in it.
    a->velocity.y = kGroundedFall;
    return;
  }
  f32 limit = kAirLimit;
  if (a->surface != nullptr) limit = kAirLimit + kAirLimitPerTraction * a->surface->physical[1];
  const f32 speed = Length(a->velocity);
  // Above speed 30 the limit is also held to 1500 / speed: at 60 it is at most 25. This can lower
  // the limit but not raise it.
  if (speed > kFastSpeed && kFastLimit / speed < limit) limit = kFastLimit / speed;
  const auto* walk = static_cast<const WalkController*>(a->walk_part);
  // Without a walk part there is no air steering at all. In state 9 the limit is so large that the
  // horizontal velocity reaches the wanted one at once, unless the air control request scales it
  // down.
  f32 accel =
      walk == nullptr ? 0.0f : ((walk->state & 0xFu) == kWalkBlend ? f32(gm::kLargeFloat) : limit);
  const InstanceCreationHelperPlayableCharacter* body = CharacterBody(a);
  if ((body->requests & kAirControlGiven) != 0) accel *= body->float_requests[3];
  f32 dx = wanted->x - a->velocity.x, dz = wanted->z - a->velocity.z;
  // The change is shortened as a vector, so its direction is kept. With an acceleration of 10 and
  // dt 0.02 at most 0.2 is allowed, and a wanted change of (3, 4) becomes (0.12, 0.16).
  const f32 most = accel * dt, length = HorizontalLength(dx, dz);
  if (length > most) {
    const f32 s = most / length;
    dx *= s;
    dz *= s;
  }
  a->velocity.x += dx;
  a->velocity.z += dz;
}

void FUN_0012e328_n32(PlayableCharacterContext* a, u32 grounded, f32 vs) {
  if (grounded == 0) {
    a->velocity.y = a->root_vertical_speed + vs;
    return;
  }
  auto* node = reinterpret_cast<MovementNode*>(GetGameNode_(&Instance(a)->nodes, kMovementClass));
  if (node != nullptr) {
    // The velocity is the distance from frame_start divided by the node's own step time, not the
    // update's dt. FUN_00130268 renews frame_start only after this call, so the older position is
    // still in it here.
    const f32 t = GetStep(node);
    Vector4 now{};
    FUN_0013f8b0(a, &now);
    // A step of no time leaves the horizontal velocity as it was.
    if (t != 0.0f) {
      a->velocity.x = (now.x - a->frame_start.x) / t;
      a->velocity.z = (now.z - a->frame_start.z) / t;
    }
  }
  a->root_vertical_speed = 0.0f;
  a->velocity.y = vs;
}

void FUN_0012fd08_n32(PlayableCharacterContext* a, InstanceCreationHelperPlayableCharacter* body,
                      const Vector4* move, f32* turn_out, u32 collision_bit, f32 dt, f32 turn) {
  const u32 mode = ModeOf(a);
  // Decided before the step, with the seconds counted so far; this step's dt is added only further
  // down.
  const bool lift =
      mode != 13 && mode != 14 && a->foot_mode == 1 && a->foot_mode_seconds > kLiftTime;
  // Kept because the stepper can change the grounded bit; a landing is the bit set now and clear
  // here.
  const u32 was_grounded = body->state & kGrounded;
  // The box is fitted to the current pose before the stepper uses the character.
  FUN_00139510(a);
  Vector4 before{};
  FUN_0013f8b0(a, &before);
  Vector4 m = *move;
  const f32 length = Length(m);
  // Shortened along its direction: (0, -3, 4) has length 5 and becomes (0, -0.6, 0.8). The
  // comparisons below use this shortened move, not the caller's.
  if (length > 1.0f) m = Vector4{m.x / length, m.y / length, m.z / length, m.w};
  if ((body->requests & (kCoopLeader | kCoopFollower)) != 0) {
    FUN_0013a470_n32(a, &m, &turn, turn_out, collision_bit, kSubsteps, dt);
  } else {
    // The lowest foot height is passed on only in foot mode 1; otherwise the stepper gets 0.
    FUN_00139678_n32(a, &m, &turn, turn_out, collision_bit,
                     a->foot_mode == 1 ? FUN_0012fa90(a) : 0.0f, dt);
  }
  Vector4 after{};
  FUN_0013f8b0(a, &after);
  const f32 rise = after.y - before.y, wanted_rise = m.y;
  // A rise that got less than 90% of its wanted height was stopped by something, so the upward
  // speed is replaced by a downward one: with dt 0.02 it becomes -3. The minimum on the wanted
  // rise also protects the division.
  if (lift && a->velocity.y > kRisingSpeed && wanted_rise > kWantedRiseMin &&
      rise / wanted_rise < kRiseShare)
    a->velocity.y = dt * kStalledFall;
  const bool grounded = (body->state & kGrounded) != 0;
  SettleBodyHeight(a, grounded && was_grounded == 0);
  // A tracked fall ends on the first step taken on the ground after coming down (its speed by then
  // the ground's, so the frame's landing check does not open a fall again): the character's
  // landing operation, announced (its landing event).
  if (grounded && was_grounded != 0 && (body->state & kFallTracked) != 0)
    CallAgentOp(&a->common.base, character_op::kLanding, 1u);
  a->foot_mode_seconds += dt;
  const f32 moved = HorizontalLength(after.x - before.x, after.z - before.z);
  const f32 asked = HorizontalLength(m.x, m.z);
  // Reset on each step, so an earlier slowdown does not linger. Asked 0.2 and moved 0.1 gives 0.5
  // * 1.414, about 0.707; tiny moves and drops of more than 0.05 keep 1.
  body->scale = 1.0f;
  if (asked >= kMoveMin && rise >= -kDropMin && moved / asked < kBlockedRatio)
    body->scale = moved / asked * kRatioScale;
  ExtendSlide(a, moved, rise, dt);
}

void FUN_00130268_n32(PlayableCharacterContext* a, u32 grounded, f32 dt) {
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(a);
  InstanceContext* instance = Instance(a);
  RotateAndTranslate(instance->place);
  Vector4 wanted{};
  const bool within = WantedVelocity(instance->place, body, &wanted);
  // The request is a signed rate in angle units per second: 3000 with dt 0.02 gives 60 units. The
  // fraction is dropped here, before the conversion to radians.
  const s32 turn = (body->requests & kTurnByRate) != 0
                       ? FloatToInt(static_cast<f32>(static_cast<s32>(body->int_request)) * dt)
                       : 0;
  FUN_00136168_n32(a, &wanted, dt);
  // Runs after the steering so that it has the last word: on the ground it can replace the whole
  // velocity, in the air only the vertical part.
  if ((body->requests & kRootFollow) != 0) FUN_0012e328_n32(a, grounded, body->float_requests[2]);
  // Taken after the root follow has used the old value and before anything below moves the
  // character.
  GetPlayerPosition(&a->common.base, &a->frame_start);
  // Has to come before `move` is formed, or a change it makes to the velocity would count only
  // from the next frame.
  FUN_00140830_n32(a, dt);
  const Vector4 move{a->velocity.x * dt, a->velocity.y * dt, a->velocity.z * dt, 1.0f};
  const u32 bit = FUN_00132fe8(a);
  f32 total = 0.0f;
  if ((body->requests & kCoopLeader) != 0) {
    // The leader passes on 65% of the turn in whole units: 100 becomes 65. Unlike the plain case
    // below, `total` is not applied to the place here.
    const f32 share = static_cast<f32>(FloatToInt(static_cast<f32>(turn) * kLeaderTurnShare));
    FUN_0012fd08_n32(a, body, &move, &total, bit, dt, share * gm::kUnitsToRadians);
  } else if ((body->requests & kCoopFollower) != 0) {
    // The follower uses neither `move` nor the turn; the velocity steered above stays on the
    // character.
    FollowStep(a, dt);
  } else {
    FUN_0012fd08_n32(a, body, &move, &total, bit, dt, static_cast<f32>(turn) * gm::kUnitsToRadians);
    // The place is turned by the total the step reports, which can differ from the wanted turn. A
    // total that rounds to no angle unit leaves the place alone.
    if ((body->requests & kKeepTurn) == 0) {
      s32 angle = 0;
      AngleFrom(&angle, 0, total);
      if (angle != 0) TurnPlaceAboutY(instance, angle);
    }
  }
  // Written last and from the current state word, so bits the step has changed, such as the
  // grounded one, are kept.
  body->state = within ? body->state & ~kScaleOutside : body->state | kScaleOutside;
}

QR_RETAIL_PORT(0x00130268, FUN_00130268_n32);
QR_RETAIL_PORT(0x0012FD08, FUN_0012fd08_n32);
QR_RETAIL_PORT(0x00136168, FUN_00136168_n32);
QR_RETAIL_PORT(0x0012E328, FUN_0012e328_n32);
QR_RETAIL_PORT(0x0012FA90, FUN_0012fa90);
QR_RETAIL_PORT(0x0013F8B0, FUN_0013f8b0);
QR_RETAIL_PORT(0x00132FE8, FUN_00132fe8);
QR_RETAIL_PORT(0x0014E0A8, FUN_0014e0a8);
QR_RETAIL_PORT(0x00139510, FUN_00139510);
