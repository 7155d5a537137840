#include "game/character/part_machine.h"

#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/crouch_part.h"
#include "game/character/gun_update.h"
#include "game/character/joint_motion_part.h"
#include "game/character/jump_controller.h"
#include "game/character/look_controller.h"
#include "game/character/movement_update.h"
#include "game/character/spin_part.h"
#include "game/character/state_latch.h"
#include "game/character/sub_state_part.h"
#include "game/character/touch_queries.h"
#include "game/character/trigger_tracking.h"
#include "game/character/walk_controller.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/objects/object_instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_list.h"
#include "game/platform/ports.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/bounding_box.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

using Body = InstanceCreationHelperPlayableCharacter;

// The state word +112.
constexpr u32 kStateCode = 0xFu;
constexpr u32 kStateSnaps = 2;           // the state code in which the ground snap runs
constexpr u32 kGroundBelow = 0x1000u;
constexpr u32 kDisabled = 0x4000u;
constexpr u32 kBodyBoxMode = 0x8000u;
// The body's motion-mode word +16, state word +20 and pose flags +28.
constexpr u32 kReducedFrame = 0x100000u;
constexpr u32 kOnGround = 0x4u;
constexpr u32 kPoseSubStateBusy = 0x10u;
constexpr u32 kPoseGunBusy = 0x20u;
constexpr u32 kPoseSpinning = 0x40u;
// The instance: bit 0x10 of its flags lets a full frame run; its model node (class 1) has bit 0
// of byte +139 set while it holds the character to a reduced frame.
constexpr u32 kContextActive = 0x10u;
constexpr u32 kModelNodeClass = 1;
constexpr u32 kModelNodeHoldByte = 139;
// Byte +51 of the character: bit 0x02 keeps the movement update out of a disabled frame.
constexpr u32 kDisabledFlagsByte = 51;
constexpr u8 kDisabledStill = 0x02;

constexpr s32 kBigType = 5;   // the type with the larger cache box and the hitbox contact
constexpr s32 kNoPartsType = 4;
constexpr f32 kSnapLift = 2.0f;
constexpr f32 kSnapReach = 20.0f;

// The ground probe.
constexpr u16 kProbeRoom = 64;
constexpr u32 kProbeContactFlags = 16;
constexpr f32 kProbeDepth = 8.0f;
constexpr f32 kProbeLift = 0.25f;

constexpr f32 kTopSpeed = 60.0f;  // squared: 3600

// The jump states in which the gun is neither driven nor aimed, and the walk bit that stops aiming.
constexpr u32 kJumpStateMask = 0x1F;
constexpr u8 kWalkNoAimBit = 0x1;

void ZeroTurnAndMove(PlayableCharacterContext* c) {
  c->input.turn = 0.0f;
  c->input.move_x = 0.0f;
  c->input.move_z = 0.0f;
}

// The end of full and disabled frames: the float claims released and the push vector reset.
void EndRequests(Body* body) { body->requests &= ~kFloatClaims; }
void ResetPush(Body* body) { body->vectors[0] = CharacterZeroVector(); }

f32 FrameSeconds(const TimeClock* clock) {
  return qr::guest::TimeToTicks() * static_cast<f32>(clock->delta);
}

VehicleBase* Ride(PlayableCharacterContext* c) { return GuestPointer<VehicleBase>(c->vehicle); }

// The ride's step (its class slot 7) while riding, else the movement update. A passenger's seat
// (a ride without the main-ride flag: the partner of a two-person ride) has no step: its driver's
// ride moves and places both, so riding one does neither.
void MoveOrRide(PlayableCharacterContext* c, Body* body, f32 dt, bool move) {
  if (VehicleBase* ride = Ride(c)) {
    if ((ride->ride_flags & kMainRide) != 0)
      CallClassTableAt(ride, VehicleBase::kTableWord, ride_slot::kStep, dt);
  } else if (move) {
    FUN_00130268_n32(c, body->state & kOnGround, dt);
  }
}

// The landing check and the co-op link update, on foot only.
void LandAndLink(PlayableCharacterContext* c, TimeClock* clock, Body* body) {
  if (c->vehicle != 0) return;
  Type3Update(CharacterAsType3(c), clock);
  FUN_0012e9e8(c, clock, body);
}

void RunJointMotion(PlayableCharacterContext* c, TimeClock* clock) {
  if (c->joint_motion_part != nullptr)
    FUN_0014b640(static_cast<JointMotionPart*>(c->joint_motion_part), clock);
}

void SetPose(Body* body, u32 flag, bool set) {
  if (set) {
    body->requests |= flag;
  } else {
    body->requests &= ~flag;
  }
}

bool JumpHoldsGun(const PlayableCharacterContext* c) {
  const auto* jump = static_cast<const JumpController*>(c->jump_part);
  if (jump == nullptr) return false;
  const u32 state = jump->state & kJumpStateMask;
  return state == 12 || state == 13 || state == 14;
}

void RunSubState(PlayableCharacterContext* c, TimeClock* clock, Body* body) {
  auto* part = static_cast<SubStatePart*>(c->sub_state_part);
  if (part == nullptr) {
    SetPose(body, kPoseSubStateBusy, false);
    return;
  }
  FUN_001467d0_n32(part, clock, c->input.action[2], c->input.action[0]);
  const u32 state = part->state & 0xF;
  SetPose(body, kPoseSubStateBusy, state != 0 && state != 3 && state != 13);
}

void RunGun(PlayableCharacterContext* c, TimeClock* clock, Body* body) {
  auto* gun = static_cast<Gun*>(c->gun);
  if (gun == nullptr) {
    SetPose(body, kPoseGunBusy, false);
    return;
  }
  const bool held = JumpHoldsGun(c);
  const auto* walk = static_cast<const u8*>(c->walk_part);
  const bool aims = !held && !(walk != nullptr && (walk[1] & kWalkNoAimBit) != 0);
  FUN_0014a100_n32(gun, clock, held ? 0.0f : c->input.action[1], aims ? 1 : 0);
  SetPose(body, kPoseGunBusy, (gun->counters & 0xF) != 0);
}

// The spin step: the motion mode is written back from what it was before the step (3 and 6
// swapped by the spin state), so a change made by the step itself does not last.
void RunSpin(PlayableCharacterContext* c, TimeClock* clock, Body* body) {
  auto* part = static_cast<SpinPart*>(c->spin_part);
  if (part == nullptr) {
    SetPose(body, kPoseSpinning, false);
    return;
  }
  const u32 mode = ModeOf(c);
  const f32 x = c->input.move_x;
  const f32 z = c->input.move_z;
  const f32 drive = c->input.action[c->gun != nullptr ? 2 : 1];
  FUN_0014ebe0_n32(part, clock, drive, 0.0f, gm::Sqrt(x * x + z * z));
  const u32 state = part->state & 0xF;
  u32 next = mode;
  if (state == kSpinLinked || state == kSpinAlone) {
    if (mode == 3) next = 6;
  } else if (mode == 6) {
    next = 3;
  }
  SetModeOf(c, next);
}

void ClampSpeed(PlayableCharacterContext* c) {
  Vector4& v = c->velocity;
  if (v.x * v.x + v.y * v.y + v.z * v.z <= kTopSpeed * kTopSpeed) return;
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps) * kTopSpeed;
  v.x = v.x * k;
  v.y = v.y * k;
  v.z = v.z * k;
}

void RunFullFrame(PlayableCharacterContext* c, TimeClock* clock, Body* body, f32 dt) {
  body->requests &= ~kIntegerClaim;
  RunSubState(c, clock, body);
  RunGun(c, clock, body);
  FUN_0012f8c0(c, clock, body);
  FUN_0012e638(c, clock, body);
  FUN_0012e478(c, clock, body);
  RunSpin(c, clock, body);
  MoveOrRide(c, body, dt, true);
  RunJointMotion(c, clock);
  FUN_001308c8(c, clock);
  FUN_00130af0(c);
  FUN_00130cb0(c);
  FUN_00130e58(c, clock);
  FUN_00131040(c);
  FUN_001315e0(c, clock);
  LandAndLink(c, clock, body);
  FUN_00134d28(c);
  ZeroTurnAndMove(c);
  EndRequests(body);
  ResetPush(body);
  ClampSpeed(c);
  FUN_00131290(c);
}

void RunDisabledFrame(PlayableCharacterContext* c, TimeClock* clock, Body* body, f32 dt) {
  const u8 flags = reinterpret_cast<const u8*>(c)[kDisabledFlagsByte];
  MoveOrRide(c, body, dt, (flags & kDisabledStill) == 0);
  RunJointMotion(c, clock);
  if (c->look_part != nullptr) FUN_00147a88(static_cast<LookController*>(c->look_part), clock);
  FUN_001315e0(c, clock);
  LandAndLink(c, clock, body);
  ZeroTurnAndMove(c);
  EndRequests(body);
  body->requests &= ~kIntegerClaim;
  ResetPush(body);
  FUN_00131290(c);
}

bool ReducedFrame(PlayableCharacterContext* c, const Body* body) {
  if ((body->base.events & kReducedFrame) != 0) return true;
  InstanceContext* context = c->common.base.owner;
  if ((context->flags & kContextActive) == 0) return true;
  GameNode* model = GetGameNode_(&context->nodes, kModelNodeClass);
  return model != nullptr && (reinterpret_cast<const u8*>(model)[kModelNodeHoldByte] & 1) != 0;
}

}  // namespace

void FUN_001369e8(PlayableCharacterContext* c) {
  ObjectPlace* place = c->common.base.owner->place;
  RotateAndTranslate(place);
  const Vector4 p = place->position;
  const bool big = CharacterType(c) == kBigType;
  const f32 a = big ? 12.0f : 2.0f;
  const f32 b = big ? 3.0f : 1.0f;
  const f32 up = big ? 13.0f : 3.0f;
  const BoundingBox box{Vector4{p.x - a, p.y - b, p.z - a, p.w},
                        Vector4{p.x + a, p.y + up, p.z + a, p.w}};
  FUN_00293048(&c->contacts, &box);
}

f32 FUN_00134d28(PlayableCharacterContext* c) {
  u32 results[kProbeRoom];
  PlacementQuery query;
  InitInstanceQuery(&query, results);
  query.capacity = kProbeRoom;
  InstanceContext* context = c->common.base.owner;
  SkipInQuery(&query, context);
  Vector4& point = c->probe_point;
  GetPlayerPosition(&c->common.base, &point);
  point.y = point.y + kProbeLift;
  Vector4 down{0.0f, -kProbeDepth, 0.0f, 1.0f};
  const bool hit =
      (LineOfSight(context->chunk, &point, &down, kProbeContactFlags, &query, kSolidNodeKinds) &
       1) != 0;
  point.x = point.x + down.x;
  point.z = point.z + down.z;
  if (hit) {
    c->state |= kGroundBelow;
  } else {
    c->state &= ~kGroundBelow;
  }
  point.y = point.y + down.y + Exact(0.02f);
  return point.y;
}

void FUN_00137ab0(PlayableCharacterContext* c, TimeClock* clock) {
  Body* body = CharacterBody(c);
  const s32 type = CharacterType(c);
  if ((c->state & kStateCode) == kStateSnaps && type != kNoPartsType &&
      c->collision_profile != nullptr) {
    FUN_00136800_n32(c, kSnapLift, kSnapReach);
  }
  if (c->squeeze > 0) --c->squeeze;
  FUN_001369e8(c);
  if (type == kBigType) FUN_00136ae0(c);
  const f32 dt = FrameSeconds(clock);
  if ((c->state & kDisabled) != 0) {
    RunDisabledFrame(c, clock, body, dt);
  } else if ((c->state & kBodyBoxMode) != 0) {
    FUN_00139510(c);
    FUN_00131290(c);
    FUN_001315e0(c, clock);
  } else if (ReducedFrame(c, body)) {
    RunJointMotion(c, clock);
    FUN_001315e0(c, clock);
    FUN_00131290(c);
  } else {
    RunFullFrame(c, clock, body, dt);
  }
}

namespace {
// The character's per-frame update (context operation 22). A later fill over the context's own,
// which gives the slot the base's empty update, so a module without the part machine still has a
// callable update.
const ClassTableSlot kPartMachineSlots[] = {QR_SLOT_METHOD(agent_op::kUpdate, 0, &FUN_00137ab0)};
}  // namespace

QR_RETAIL_PORT(0x00137AB0, FUN_00137ab0);
QR_RETAIL_PORT(0x00134D28, FUN_00134d28);
QR_RETAIL_PORT(0x001369E8, FUN_001369e8);
QR_LATER_CLASS_TABLE(PlayableCharacterObjectInstanceContext_PartMachine,
                     PlayableCharacterObjectInstanceContext,
                     qr::guest::kPlayableCharacterContextMethods, kPartMachineSlots);
