// The mask controller: the player's mask companion, flown in, worn and flown off by the player's
// hit points and invincibility.
#include "game/agents/place_sync.h"
#include "game/agents/steering.h"
#include "game/agents/trail_arguments.h"
#include "game/animation/model_joints.h"
#include "game/character/character_blocks.h"
#include "game/character/joint_motion_part.h"
#include "game/core/clock.h"
#include "game/core/game_string.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/virtual_call.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/slot_table.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/platform/ports.h"
#include "game/script/agent_routines.h"
#include "game/title/commands/character_slots.h"
#include "game/title/conditions/title_condition_reads.h"
#include "game/title/controllers/title_controllers.h"

namespace {

namespace tc = title_conditions;
using character_slots::CharacterAgent;
using character_slots::CharacterType;
using character_slots::NodeOf;

// Runs a state machine, one step a frame, that moves, turns, animates and hides the owner's
// instance around the character bound to it. Start hides the instance, looks up the character by
// the owner's slot and sets the inactive state; Frame deals with suspension first and then runs
// the step of the current state. The steps choose the next state from the active character's hit
// points and invincibility bit, and the active ones hide and go inactive once the bound instance
// is not the player. The flying states share the timer and start distance, which are set on entry.
// Stop unlinks the instance from the character's holder and removes it.
constexpr u32 kContextShown = 0x8u;
constexpr u32 kContextVisible = 0x400u;
constexpr u32 kContextKeepsLinks = 0x4u;
constexpr u32 kObjectNodeKind = 1;
constexpr u32 kHolderNodeKind = 6;
constexpr u32 kWornSlot = 1;
constexpr u32 kSquashPart = 180;  // of the current character agent
constexpr f32 kArriveHeight = 20.0f;
constexpr f32 kArriveDepth = 3.0f;
const Vector4 kShoulder{0.7f, 2.0f, 0.0f, 1.0f};

InstanceNodeType0* Owner(MaskController* c) {
  return GuestPointer<InstanceNodeType0>(c->head.owner);
}
InstanceContext* OwnerContext(MaskController* c) { return AgentContext(Owner(c)); }
InstanceContext* Bound(MaskController* c) { return GuestPointer<InstanceContext>(c->bound); }
// The test for 0 comes first so that an unbound controller never matches a missing player.
bool ServesPlayer(MaskController* c) {
  return c->bound != 0 && Bound(c) == tc::PlayerByReference();
}

// Hit points are bits 6-13 of the state word at +20: a word of 0xC0 gives 3.
u32 HitPoints() { return (tc::Word(qr::guest::ActiveCharacterState(), 20) >> 6) & 0xFFu; }
bool Invincible() { return (tc::Byte(qr::guest::ActiveCharacterState(), 17) & 4u) != 0; }

f32 Seconds(MaskController* c) {
  return static_cast<f32>(GetContextClock(OwnerContext(c))->delta) * qr::guest::TimeToTicks();
}

// The place is synced before its position is read, so callers should come through here and not
// read the field directly.
Vector4 PositionOf(InstanceContext* instance) {
  SyncPlacePosition(instance->place);
  return instance->place->position;
}
void MoveOwner(MaskController* c, const Vector4& p) { StoreInstancePosition(OwnerContext(c), &p); }
void TurnOwnerLike(MaskController* c, InstanceContext* instance) {
  SyncPlaceRotation(instance->place);
  StoreInstanceRotation(OwnerContext(c), &instance->place->rotation);
}

// `anchor` + s x the unit direction from it to the owner (zero when the owner is on it).
void FlyOwner(MaskController* c, const Vector4& anchor, f32 s) {
  // The direction is taken from the owner's present position on each call, so the caller sets only
  // the distance and the owner keeps its bearing from the anchor. With the anchor at the origin,
  // the owner at (0, 6, 8) and s = 5, it goes to (0, 3, 4).
  const Vector4 o = PositionOf(OwnerContext(c));
  const Vector4 d{o.x - anchor.x, o.y - anchor.y, o.z - anchor.z, 0.0f};
  const f32 inverse = RSQRT_n32(&d, gm::kNormaliseEps);
  MoveOwner(c, Vector4{anchor.x + s * (d.x * inverse), anchor.y + s * (d.y * inverse),
                       anchor.z + s * (d.z * inverse), o.w});
}

// The shoulder offset in the bound instance's frame.
Vector4 ShoulderPoint(MaskController* c) {
  ObjectPlace* place = Bound(c)->place;
  // Brings the place's matrix up to date before the offset is transformed by it.
  RotateAndTranslate(place);
  Vector4 out{};
  TransformPoint(&out, &c->shoulder, &place->matrix);
  return out;
}

GameNode* BoundNode(MaskController* c, u32 kind) { return NodeOf(Bound(c), kind); }

void DestroyTrails(GameNode* node) {
  if (node != nullptr)
    CallClassTableAt(node, GameNode::kTableWord, agent_slot::kRemoveEffectTriggers);
}
void AddTrail(MaskController* c, u32 record) {
  CallClassTableAt(Owner(c), GameNode::kTableWord, agent_slot::kAddEffectTrigger,
                   GuestAddress(c->trails[record]));
}
void Animate(MaskController* c, u16 slot, u32 flag = 1) {
  SetAgentModelAndAnimation(Owner(c), slot, flag, 0.0f);
}
void Sound(MaskController* c, u16 slot) { PlayAgentSoundSlot(Owner(c), slot, false); }

void Show(MaskController* c) { OwnerContext(c)->flags |= kContextVisible; }
void HideInactive(MaskController* c) {
  MaskController_Hide(c);
  c->state = kMaskInactive;
}

// The world matrix of the bound instance's first exit point into the wear anchor (kept without
// one).
void TakeWearMatrix(MaskController* c) {
  if (Matrix4x4* m = JointWorldMatrix(ModelJointForSlot(Bound(c), 0))) c->wear = *m;
}
Vector4 WearTranslation(const MaskController* c) {
  return Vector4{c->wear.m[12], c->wear.m[13], c->wear.m[14], c->wear.m[15]};
}
void MoveWearTranslation(MaskController* c, f32 x, f32 y, f32 z) {
  c->wear.m[12] += x;
  c->wear.m[13] += y;
  c->wear.m[14] += z;
}

Vector4 Above(MaskController* c) {
  const Vector4 p = PositionOf(Bound(c));
  return Vector4{p.x, p.y + kArriveHeight, p.z + kArriveDepth, p.w};
}

// The timer must start at 0 because StepArriving only adds to it. The start distance is measured
// to the character's position, not to the shoulder: 20 up and 3 along z make about 20.2.
void Arrive(MaskController* c) {
  c->timer = 0.0f;
  c->shoulder = kShoulder;
  const Vector4 p = PositionOf(Bound(c));
  const Vector4 above = Above(c);
  // Moved before it is shown, so that it does not appear where it was last hidden.
  MoveOwner(c, above);
  c->start_distance = gm::Distance3(p, above);
  Show(c);
  c->state = kMaskArriving;
}

void Arrived(MaskController* c) {
  c->state = kMaskGotMask;
  Animate(c, 0);
  Sound(c, 0);
}

void Leave(MaskController* c) {
  c->timer = 0.0f;
  // The anchor is stored once, so the flight off heads for a fixed point even if the character
  // moves on.
  c->leave_anchor = Above(c);
  c->state = kMaskLeaving;
  // This is the length of the offset that Above adds, about 20.2, and not a measured distance from
  // the owner.
  c->start_distance = gm::Sqrt(kArriveHeight * kArriveHeight + kArriveDepth * kArriveDepth);
  Animate(c, 2, 0);
  Sound(c, 1);
  DestroyTrails(&Owner(c)->prototype.base);
}

void Boost(MaskController* c) {
  c->state = kMaskGotBoostedMask;
  Animate(c, 1);
  Sound(c, 2);
  // Earlier trails are removed before record 0 is added, so that the new one replaces them.
  DestroyTrails(&Owner(c)->prototype.base);
  AddTrail(c, 0);
}

void Unboost(MaskController* c) {
  c->state = kMaskGotMask;
  Animate(c, 0);
  Sound(c, 3);
  DestroyTrails(&Owner(c)->prototype.base);
}

// Entered only from the boosted state. The cleared worn flag makes StepInvincible fly the owner to
// the wear anchor before it is attached.
void BecomeInvincible(MaskController* c) {
  c->state = kMaskInvincible;
  DestroyTrails(&Owner(c)->prototype.base);
  Sound(c, 4);
  Animate(c, 2);
  c->timer = 0.0f;
  c->flags &= static_cast<u8>(~kMaskWorn);
  TakeWearMatrix(c);
  // Elements 8-10 are the matrix's z axis, so the anchor moves 0.15 along it. The start distance
  // below is measured to the moved anchor, which is why this comes first.
  MoveWearTranslation(c, 0.15f * c->wear.m[8], 0.15f * c->wear.m[9], 0.15f * c->wear.m[10]);
  c->start_distance = gm::Distance3(PositionOf(OwnerContext(c)), WearTranslation(c));
}

// Goes to the boosted state whatever the hit points are. With 2 left, the next frame's
// StepGotBoostedMask takes it down to the plain mask.
void EndInvincibility(MaskController* c) {
  c->state = kMaskGotBoostedMask;
  // StepInvincible copies the character's visibility to the owner, so the owner may be hidden at
  // this point and has to be shown again.
  Show(c);
  // Handles 0-2 belong to trail records 2-4, the same pairing StepInvincible uses when it updates
  // them.
  for (u32 i = 0; i < 3; ++i)
    c->trail_handles[i] = StopTrail(c->trails[2 + i], c->trail_handles[i]);
  if (GameNode* holder = BoundNode(c, kHolderNodeKind)) {
    // The object leaves the character's slot so that Follow can move it freely again.
    DropObjectInSlot(reinterpret_cast<AttachmentNode*>(holder), kWornSlot, 0);
  }
  Sound(c, 6);
  Animate(c, 1);
  DestroyTrails(BoundNode(c, kObjectNodeKind));
  DestroyTrails(&Owner(c)->prototype.base);
  AddTrail(c, 0);
}

void Follow(MaskController* c, f32 dt) {
  InstanceContext* bound = Bound(c);
  Vector4 t{};
  // While the character rides, the target is the centre of its collision box plus the shoulder
  // offset along the world axes. Otherwise the offset turns with the character.
  if (tc::Word(qr::guest::ActiveCharacterAgent(), tc::kCharacterRide) != 0) {
    const auto* box = reinterpret_cast<const Vector4*>(bound->collision.world_box);
    const Vector4& lo = box[0];
    const Vector4& hi = box[1];
    t = Vector4{(lo.x + hi.x) * 0.5f + c->shoulder.x, (lo.y + hi.y) * 0.5f + c->shoulder.y,
                (lo.z + hi.z) * 0.5f + c->shoulder.z, 1.0f};
    TurnTowardsPoint(OwnerContext(c), &t, 8.0f * dt, 0.0f, 90.0f);
  } else {
    t = ShoulderPoint(c);
    TurnOwnerLike(c, bound);
  }
  const Vector4 o = PositionOf(OwnerContext(c));
  // Covers a share of the remaining distance each frame, so the owner slows as it gets near: with
  // dt 0.05 the share is 0.2, and a gap of 10 gives a step of 2.
  const f32 k = 4.0f * dt;
  const Vector4 step{k * (t.x - o.x), k * (t.y - o.y), k * (t.z - o.z), 0.0f};
  const f32 still = gm::kZeroComponent;
  // The position is stored only when at least one axis moves noticeably. The turn has already been
  // applied above.
  if (gm::Abs(step.x) <= still && gm::Abs(step.y) <= still && gm::Abs(step.z) <= still) return;
  MoveOwner(c, Vector4{o.x + step.x, o.y + step.y, o.z + step.z, o.w});
}

f32 SmoothFrom(f32 timer) {
  const f32 u = 0.5f + 0.5f * timer;
  return 3.0f * u * u - 2.0f * u * u * u;
}

// Starts the flight at 2 to 4 hit points; otherwise the visible bit is cleared again each frame.
// As in the other steps, a new state's own step first runs on the next frame.
void StepInactive(MaskController* c) {
  const u32 hp = HitPoints();
  if (ServesPlayer(c) && hp >= 2 && hp <= 4) {
    Arrive(c);
  } else {
    OwnerContext(c)->flags &= ~kContextVisible;
  }
}

// Hit points are not looked at during the flight, so a loss on the way is noticed by StepGotMask
// after arrival. The timer reaches 1 after 0.25 units of dt.
void StepArriving(MaskController* c, f32 dt) {
  if (!ServesPlayer(c)) return HideInactive(c);
  const Vector4 a = ShoulderPoint(c);
  c->timer += 4.0f * dt;
  if (c->timer >= 1.0f) return Arrived(c);
  FlyOwner(c, a, SmoothFrom(c->timer) * c->start_distance);
  TurnOwnerLike(c, Bound(c));
}

void StepLeaving(MaskController* c, f32 dt) {
  if (!ServesPlayer(c)) return HideInactive(c);
  c->timer += dt;
  if (c->timer >= 1.0f) return HideInactive(c);
  const f32 h = c->timer / 2.0f;
  // The curve falls smoothly from 1 at timer 0 to 0.5 at timer 1, where h is 0.5. The distance to
  // the anchor so goes from about 20.2 to 10.1 before the owner is hidden.
  FlyOwner(c, c->leave_anchor, (2.0f * h * h * h - 3.0f * h * h + 1.0f) * c->start_distance);
  TurnOwnerLike(c, Bound(c));
}

// At 1 hit point or none it leaves, at 2 it follows, and from 3 up it is boosted. Invincibility is
// not tested here, so it is reached through the boosted state.
void StepGotMask(MaskController* c, f32 dt) {
  if (!ServesPlayer(c)) return HideInactive(c);
  const u32 hp = HitPoints();
  if (hp <= 1) return Leave(c);
  if (hp == 2) return Follow(c, dt);
  Boost(c);
}

void StepGotBoostedMask(MaskController* c, f32 dt) {
  if (!ServesPlayer(c)) return HideInactive(c);
  // Hit points are tested before invincibility, so fewer than 3 lead back to the plain mask even
  // while the invincible bit is set.
  if (HitPoints() < 3) return Unboost(c);
  if (Invincible()) return BecomeInvincible(c);
  Follow(c, dt);
}

void StepInvincible(MaskController* c, f32 dt) {
  if (!ServesPlayer(c)) return HideInactive(c);
  if (HitPoints() <= 1) return Leave(c);
  if (!Invincible()) return EndInvincibility(c);
  // Taken every frame so that the anchor moves with the character's joint. The offset is added in
  // place, and so has to come after it.
  TakeWearMatrix(c);
  MoveWearTranslation(c, 0.1f * c->wear.m[8], 0.1f * c->wear.m[9] - 0.2f, 0.1f * c->wear.m[10]);
  GameNode* character = BoundNode(c, kObjectNodeKind);
  for (u32 i = 0; i < 3; ++i)
    c->trail_handles[i] = UpdateTrail(c->trails[2 + i], character, c->trail_handles[i]);
  InstanceContext* owner = OwnerContext(c);
  // Copies just the visible bit from the character, so that the owner is hidden and shown along
  // with it.
  owner->flags = (owner->flags & ~kContextVisible) | (Bound(c)->flags & kContextVisible);
  // Once worn, the flight below is skipped, while the trails and the visible bit above go on being
  // updated.
  if ((c->flags & kMaskWorn) != 0) {
    const u32 part = tc::Word(qr::guest::ActiveCharacterAgent(), kSquashPart);
    if (part != 0) ProceduralJoints_SetSquash(GuestPointer<JointMotionPart>(part), 0.5f);
    return;
  }
  c->timer += 8.0f * dt;
  const Vector4 anchor = WearTranslation(c);
  FlyOwner(c, anchor, SmoothFrom(c->timer) * c->start_distance);
  Vector4 q{};
  GetRotationVec_(&q, &c->wear);
  StoreInstanceRotation(owner, &q);
  if (c->timer < 1.0f) return;
  // Puts the owner exactly on the anchor before it is attached, since the flight step may end
  // short of it.
  MoveOwner(c, anchor);
  // Set even when the character has no holder node, so the attachment is tried once and the flight
  // does not repeat.
  c->flags |= kMaskWorn;
  if (GameNode* holder = BoundNode(c, kHolderNodeKind)) {
    AttachObjectAtSlot(reinterpret_cast<AttachmentNode*>(holder), Bound(c), owner, kWornSlot, 0,
                       nullptr, 1);
  }
}

bool Suspending() {
  const u8* controller = GameControllerRecord();
  const u32 state = controller != nullptr ? GameFlowState(controller) : 0;
  return state == game_controller::kTitle || state == game_controller::kWatching;
}

}  // namespace

void MaskController_Hide(MaskController* c) {
  DestroyTrails(&Owner(c)->prototype.base);
  OwnerContext(c)->flags &= ~(kContextShown | kContextVisible);
}

void MaskController_FindCharacter(MaskController* c) {
  const s32 slot = OwnerContext(c)->slot;
  const auto* table = GuestPointer<const ContextSlotTable>(qr::guest::ContextSlotTable());
  // The slot is checked for a negative value before the unsigned comparison. A missing table or a
  // slot out of range leaves the controller unbound, with 0.
  c->bound = table != nullptr && slot >= 0 && static_cast<u32>(slot) < kContextSlots
                 ? table->entries[slot].word
                 : 0;
}

void MaskController_Start(MaskController* c) {
  MaskController_Hide(c);
  MaskController_FindCharacter(c);
  if (c->bound != 0) {
    const u32 type = CharacterType(CharacterAgent(Bound(c)));
    if (type == 1 || type == 3 || type == 5) {
      // Types 1, 3 and 5 set the flag and the others clear it, except type 4, which keeps the
      // flag's earlier value.
      c->flags |= kMaskCharacterFlag;
    } else if (type != 4) {
      c->flags &= static_cast<u8>(~kMaskCharacterFlag);
    }
  }
  c->state = kMaskInactive;
}
QR_RETAIL_PORT(0x121938, MaskController_Start);

void MaskController_Frame(MaskController* c, u32) {
  if (Suspending()) {
    // The suspended bit lets the hiding run once, on the first suspended frame.
    if ((c->flags & kMaskSuspended) == 0) {
      const bool visible = c->bound != 0 && (Bound(c)->flags & kContextVisible) != 0;
      c->flags = static_cast<u8>((c->flags & 0x3Fu) | (visible ? kMaskWasVisible : 0));
      MaskController_Hide(c);
      c->flags |= kMaskSuspended;
    }
  } else if ((c->flags & kMaskSuspended) != 0) {
    // An inactive mask stays hidden when suspension ends.
    if (c->state != kMaskInactive) Show(c);
    c->flags &= static_cast<u8>(~(kMaskSuspended | kMaskWasVisible));
  }
  const f32 dt = Seconds(c);
  switch (c->state) {
    case kMaskInactive: return StepInactive(c);
    case kMaskArriving: return StepArriving(c, dt);
    case kMaskLeaving: return StepLeaving(c, dt);
    case kMaskGotMask: return StepGotMask(c, dt);
    case kMaskGotBoostedMask: return StepGotBoostedMask(c, dt);
    case kMaskInvincible: return StepInvincible(c, dt);
    default: return;
  }
}
QR_RETAIL_PORT(0x116FE0, MaskController_Frame);

void MaskController_Stop(MaskController* c) {
  InstanceContext* owner = OwnerContext(c);
  // With this bit set, neither the unlink nor the removal takes place.
  if ((owner->flags & kContextKeepsLinks) != 0) return;
  if (c->bound != 0) {
    if (GameNode* holder = BoundNode(c, kHolderNodeKind)) {
      // The holder gives up its link before the owner is removed, so that it does not keep one to
      // a removed instance.
      UnlinkInstance(reinterpret_cast<AttachmentNode*>(holder), owner, 0, 1);
    }
  }
  CallRemove(owner);
}
QR_RETAIL_PORT(0x1219C8, MaskController_Stop);

namespace {

// The names of the controller kinds 0-5 and of every higher kind, and the separator before the hit
// points (the texts are this port's own).
constexpr const char* kKindNames[] = {"joint aimer", "mask", "spline", "skate", "kind 4", "kind 5"};
constexpr const char* kOtherKindName = "unknown kind";
constexpr const char* kSeparator = ", hit points ";

}  // namespace

void MaskController_Describe(MaskController* c, GameString* result) {
  const u32 kind = c->head.kind;
  CopyToString(result, kind < 6 ? kKindNames[kind] : kOtherKindName);
  ConcatenateString(result, kSeparator);
  // Hit points have at most three digits, so four bytes hold them and the terminator.
  char digits[4];
  u32 value = HitPoints();  // 0-255
  u32 n = 0;
  char reversed[4];
  // Digits come out lowest first and are turned round below: 120 gives 0, 2, 1. The test at the
  // end of the loop lets a value of 0 still print one digit.
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (u32 i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  digits[n] = '\0';
  ConcatenateString(result, digits);
}
QR_RETAIL_PORT(0x116EA8, MaskController_Describe);
