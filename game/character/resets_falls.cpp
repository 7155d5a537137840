/*
 * Returns a playable character to a known state and keeps the books on its falls. A fall passes
 * through three calls: FUN_0013f650 stores the start point and marks the body, FUN_001329c0
 * compares the current height with that point, and FUN_00132b50 picks the landing event and ends
 * the tracking. They share fall_point, the body's state and requests words and one bit of the
 * character's state word. The full reset is built from small steps whose order matters, because
 * the motion reset reads the reset point taken before it. The slots filled at the end make the
 * fall and quiet-mode functions class-table operations of the character.
 */
#include "game/character/resets_falls.h"

#include "game/agents/place_sync.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/ground_touches.h"
#include "game/character/state_latch.h"
#include "game/core/class_table.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/object_node.h"
#include "game/instances/reference.h"
#include "game/objects/object_contexts.h"
#include "game/objects/object_instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"
#include "game/script/agent_routines.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kStateCode = 0xFF;
constexpr u32 kStateBits3000 = 0x3000;
constexpr u32 kGroundKind = 0xF00;
// Lies inside kStateBits3000, so TakeResetPoint switches the fall check on again too.
constexpr u32 kNoFallCheck = 0x2000;  // state word

constexpr u32 kLandingKind = 0x10;  // body word +20
constexpr u32 kFallTracked = 0x20;
constexpr u32 kPoseFalling = 0x2000;  // body word +28
constexpr u32 kPoseHardFall = 0x4000;
// Set by the fall reset, cleared by the landing. It holds back event 11 alone: the hard-fall
// branch of FUN_001329c0 does not test it.
constexpr u32 kPoseNoFallDamage = 0x1000000;
constexpr u32 kHurtBlink = 0x400;  // body word +16
constexpr u32 kReducedFrame = 0x100000;

constexpr u32 kContextFullFrame = 0x10;  // InstanceContext word +4

constexpr u32 kEventFallStart = 33;
constexpr u32 kEventHardFall = 34;
constexpr u32 kEventLongDrop = 11;
constexpr u32 kEventLanded = 39;
constexpr u32 kEventLandedSoft = 40;
constexpr u32 kEventLandedHard = 41;
constexpr u32 kEventLandedJumping = 42;

constexpr f32 kHardFallDrop = 10.0f;
constexpr f32 kLongDrop = 20.0f;
constexpr f32 kHardFallHold = 3.0f;
constexpr f32 kLandingHold = 2.0f;

constexpr u32 kModelNodeClass = 1;
constexpr u32 kResetAnimation = 8;
constexpr u32 kNoSnapType = 4;

InstanceContext* Owner(PlayableCharacterContext* c) { return c->common.base.owner; }

// The position with a newer matrix translation taken in first.
const Vector4& FreshPosition(PlayableCharacterContext* c) {
  ObjectPlace* place = Owner(c)->place;
  SyncPlacePosition(place);
  return place->position;
}

void Event(PlayableCharacterContext* c, u32 event) {
  ExecuteEvent(&c->common.base, event, Owner(c), 0, 0);
}

// The reference is removed and the pointer cleared only while the holder still resolves to a
// target; a holder whose target is gone keeps its pointer.
void ReleaseIfLive(ReferenceRecord** holder) {
  if (*holder != nullptr && HolderTarget(holder) != nullptr) {
    RemoveReference(holder);
    *holder = nullptr;
  }
}

// The value replaces what is left of an earlier hold: a hard landing's 2.0 overwrites the 3.0 set
// during the fall. Without a look part nothing happens.
void HoldLook(PlayableCharacterContext* c, f32 seconds) {
  if (auto* look = static_cast<LookController*>(c->look_part)) look->hold = seconds;
}

GameNode* ModelNode(PlayableCharacterContext* c) {
  return GetGameNode_(&Owner(c)->nodes, kModelNodeClass);
}

// Compares bits, not numbers: 0.0 and -0.0 count as different, and a NaN equals a NaN with the
// same bits.
bool SameWords(const Vector4& a, const Vector4& b) {
  const u32* x = reinterpret_cast<const u32*>(&a);
  const u32* y = reinterpret_cast<const u32*>(&b);
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
}

}  // namespace

// Call it after TakeResetPoint: its last step copies probe_point into frame_start, so an older
// probe point would become the start of the next frame's motion.
void ResetCharacterMotion(PlayableCharacterContext* c) {
  c->move = CharacterZeroVector();
  c->input = CharacterInput{};
  c->kick_cooldown = c->shove_cooldown = 0.0f;
  FUN_0013f5c8(c, GuestPointer<CollisionSurface>(qr::guest::kCollisionSurfaces));
  c->state &= ~kGroundKind;
  ReleaseIfLive(&c->first_holder);
  c->velocity = CharacterZeroVector();
  c->forced_move = CharacterZeroVector();
  c->ground_normal = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  c->stood_hull = -1;
  c->ground_stamp = 0;
  c->height_offset = c->remembered_height_offset = 0.0f;
  c->foot_mode = 0;
  c->squeeze = 0;
  c->frame_start = c->probe_point;
}

void EmptyContactReport(PlayableCharacterContext* c) {
  // The report's holders are counted references: they are released first, or the instances they
  // name could never be freed.
  ReleaseAll(&c->contact_report);
  InitReferenceSet(&c->contact_report);
}

void ReleaseHeldInstance(PlayableCharacterContext* c) { ReleaseIfLive(&c->second_holder); }

void TakeResetPoint(PlayableCharacterContext* c) {
  const Vector4 position = FreshPosition(c);
  c->state &= ~kStateBits3000;
  c->probe_point = position;
}

// TakeResetPoint must run before ResetCharacterMotion, which reads the point it stores. The jump,
// crouch and spin parts are tested one by one because a mounted character has had all three freed
// and set to null.
void CharacterAgent_Reset(PlayableCharacterContext* c) {
  c->root_vertical_speed = 0.0f;
  c->state &= ~kStateCode;
  TakeResetPoint(c);
  EmptyContactReport(c);
  if (auto* jump = static_cast<JumpController*>(c->jump_part)) FUN_00149780(jump);
  if (auto* crouch = static_cast<CrouchPart*>(c->crouch_part)) FUN_0015ea90(crouch);
  if (auto* spin = static_cast<SpinPart*>(c->spin_part)) {
    // 64 is 0x40 in the layout of spin_part.cpp: current state 0 in the low four bits, 4 (nothing
    // pending) in the next four, and the held-button bit clear. A plain 0 would read as a pending
    // change to state 0.
    spin->state = 64;
    spin->angle = 0;
  }
  ResetCharacterMotion(c);
  ReleaseHeldInstance(c);
  // Getting on a ride frees the collision profile and nulls it, so a rider is not snapped to the
  // ground here.
  if (CharacterType(c) != kNoSnapType && c->collision_profile != nullptr)
    FUN_00136800_n32(c, 2.0f, 20.0f);
  if (c->vehicle == 0) {
    // The class-1 node is the character's object node, the agent whose script slot 8 is played.
    if (GameNode* model = ModelNode(c))
      SetAgentModelAndAnimation(reinterpret_cast<InstanceNodeType0*>(model), kResetAnimation, 1,
                                Exact(0.2f));
  }
}

// FUN_0013c1a8 undoes the two flag changes made here, so a bit added to one of the pair needs its
// counterpart in the other.
void FUN_0013c088(PlayableCharacterContext* c) {
  CharacterAgent_ResetFall(c);
  CharacterAgent_LetGoOfStanding(c);
  ResetDamageRecord(&c->common.base.damage);
  Owner(c)->flags &= ~kContextFullFrame;
  CharacterBody(c)->base.events |= kReducedFrame;
  if (GameNode* model = ModelNode(c)) {
    // The model node is the object node: its three steps back to the placement, entry 35 with no
    // value (0), as the put-back and the level reset call it.
    CallClassTableAt(model, GameNode::kTableWord, object_node_slot::kPlacementFirst, 0u);
    CallClassTableAt(model, GameNode::kTableWord, object_node_slot::kPlacementSecond);
    CallClassTableAt(model, GameNode::kTableWord, object_node_slot::kPlacementThird, 1u);
  }
}

// Flattens a row of the placement matrix onto the ground plane, scales it to a direction, builds
// an upright matrix from it and stores that matrix's rotation. Position is left alone; the flags
// of the quiet mode are turned back even when the rotation did not change.
void FUN_0013c1a8(PlayableCharacterContext* c) {
  InstanceContext* owner = Owner(c);
  ObjectPlace* place = owner->place;
  // Runs before any row is read, so that the matrix reflects a rotation or position set since it
  // was last built.
  RotateAndTranslate(place);
  const f32* m = place->matrix.m;
  Vector4 d{m[8], 0.0f, m[10], 1.0f};
  // The squared length is compared, so the limit is a horizontal length of 0.001. A character
  // looking straight up has the forward row (0, 1, 0), which flattens to zero and gives no
  // heading; its up row then lies level and serves instead.
  if (d.x * d.x + d.z * d.z < Exact(1e-6f)) d = Vector4{m[4], 0.0f, m[6], 1.0f};
  const f32 k = RSQRT_n32(&d, Exact(2.4999998e-9f));
  d.x *= k;
  d.y *= k;
  d.z *= k;
  Matrix4x4 upright;
  FUN_001861d0(&upright, &d);
  // The stored rotation may be older than the matrix, so it is refreshed before the comparison
  // below.
  SyncPlaceRotation(place);
  Vector4 q;
  GetRotationVec_(&q, &upright);
  if (!SameWords(q, place->rotation)) {
    place->rotation = q;
    // The rotation is now the newer side. Leaving kPlaceMatrixNewer set would let the old matrix
    // overwrite it at the next sync.
    place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
    CreateContextRef(owner);
  }
  CharacterBody(c)->base.events &= ~kReducedFrame;
  owner->flags |= kContextFullFrame;
}

void FUN_0013f650(PlayableCharacterContext* c, u32 announce) {
  c->fall_point = FreshPosition(c);
  if (announce != 0) Event(c, kEventFallStart);
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(c);
  // Clears both pose bits before setting one, so a hard fall left from an earlier drop cannot
  // carry over into this one.
  body->requests = (body->requests & ~(kPoseFalling | kPoseHardFall)) | kPoseFalling;
  body->state |= kFallTracked;
}

// The reference point far below the world makes every drop negative: at y = 5 the drop is -100000
// - 5 = -100005, which reaches neither limit even if the falling pose is still set.
void CharacterAgent_ResetFall(PlayableCharacterContext* c) {
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(c);
  body->state &= ~kFallTracked;
  body->requests |= kPoseNoFallDamage;
  c->fall_point = Vector4{0.0f, kNoFallHeight, 0.0f, 1.0f};
}

void FUN_0013fa50(PlayableCharacterContext* c) {
  CharacterAgent_ResetFall(c);
  if (auto* part = static_cast<JointMotionPart*>(c->joint_motion_part)) FUN_0015f308(part);
}

// Each entry gets the zero vector in both steps, unlike RestartSwings in spin_part.cpp, which
// fills them from the current placement.
void FUN_0015f308(JointMotionPart* part) {
  if (part->entries == nullptr) return;
  for (s32 i = 0; i < part->count; ++i) {
    JointEntry& e = part->entries[i];
    e.steps[0] = e.steps[1] = CharacterZeroVector();
  }
}

// The drop is the start height minus the current one. From y = 30, reaching y = 20 gives 10: event
// 34 is sent and the falling pose becomes the hard-fall pose. Later calls therefore take the
// second branch, where y = 10 gives 20 and event 11 if fall damage is on.
void FUN_001329c0(PlayableCharacterContext* c, TimeClock*) {
  const f32 y = FreshPosition(c).y;
  if ((c->state & kNoFallCheck) == 0) {
    const f32 drop = c->fall_point.y - y;
    InstanceCreationHelperPlayableCharacter* body = CharacterBody(c);
    if ((body->requests & kPoseFalling) != 0) {
      if (drop >= kHardFallDrop) {
        Event(c, kEventHardFall);
        body->requests = (body->requests & ~(kPoseFalling | kPoseHardFall)) | kPoseHardFall;
        HoldLook(c, kHardFallHold);
      }
    } else if ((body->requests & kPoseNoFallDamage) == 0 && drop >= kLongDrop) {
      Event(c, kEventLongDrop);
    }
  }
  // Runs on every call, also when kNoFallCheck has skipped the measuring.
  FUN_00140908(&c->common.base);
}

// Only the events and the look hold depend on the announce flag. The blink bit and the fall bits
// are handled on a silent landing as well.
void FUN_00132b50(PlayableCharacterContext* c, u32 announce) {
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(c);
  const u32 mode = ModeOf(c);
  if (mode == 13 || mode == 14) body->base.events &= ~kHurtBlink;
  if (announce != 0) {
    if (mode == 7 || mode == 11) {
      Event(c, kEventLandedJumping);
    } else if (mode != 6 && mode != 10) {
      // This pose is what FUN_001329c0 sets once the drop reaches 10, so the landing needs no
      // height of its own.
      if ((body->requests & kPoseHardFall) != 0) {
        HoldLook(c, kLandingHold);
        Event(c, kEventLandedHard);
      } else {
        Event(c, (body->state & kLandingKind) != 0 ? kEventLandedSoft : kEventLanded);
      }
    }
  }
  // Landing turns fall damage back on, ends the tracking and lets the fall check run again; the
  // next fall has to be opened by FUN_0013f650.
  body->requests &= ~kPoseNoFallDamage;
  body->state &= ~kFallTracked;
  c->state &= ~kNoFallCheck;
}

void FUN_00160310(WalkController* walk) { FUN_00160570(walk); }

namespace {
// A later fill over the context's own table: these replace its defaults. The start is the set-up
// reset, which runs type 3's start first; operation 6 keeps the default (resets_falls.h).
const ClassTableSlot kResetSlots[] = {QR_SLOT_METHOD(agent_op::kStart, 0, &FUN_00131ac8),
                                      QR_SLOT_METHOD(agent_op::kOnWarped, 0, &FUN_0013fa50),
                                      QR_SLOT_METHOD(agent_op::kNotice15, 0, &FUN_0013c088),
                                      QR_SLOT_METHOD(agent_op::kNotice16, 0, &FUN_0013c1a8),
                                      QR_SLOT_METHOD(agent_op::kOperation23, 0, &FUN_001329c0),
                                      QR_SLOT_METHOD(agent_op::kOperation24, 0, &FUN_0013f650),
                                      QR_SLOT_METHOD(character_op::kLanding, 0, &FUN_00132b50)};
// The landing has a name in each of two namespaces. The build stops if they part, since the table
// would then fill a slot other than the one called as operation 25.
static_assert(character_op::kLanding == agent_op::kOperation25);
}  // namespace
QR_LATER_CLASS_TABLE(PlayableCharacterObjectInstanceContext_Resets,
                     PlayableCharacterObjectInstanceContext,
                     qr::guest::kPlayableCharacterContextMethods, kResetSlots);

QR_RETAIL_PORT(0x001317F8, CharacterAgent_Reset);
QR_RETAIL_PORT(0x0013C088, FUN_0013c088);
QR_RETAIL_PORT(0x0013C1A8, FUN_0013c1a8);
QR_RETAIL_PORT(0x0013F650, FUN_0013f650);
QR_RETAIL_PORT(0x0013F790, CharacterAgent_ResetFall);
QR_RETAIL_PORT(0x0013FA50, FUN_0013fa50);
QR_RETAIL_PORT(0x0015F308, FUN_0015f308);
QR_RETAIL_PORT(0x001329C0, FUN_001329c0);
QR_RETAIL_PORT(0x00132B50, FUN_00132b50);
QR_RETAIL_PORT(0x00160310, FUN_00160310);
