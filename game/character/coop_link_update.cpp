// The per-frame update of a co-op link: the object held between the pair, the leader's throw of its
// follower, the swing, and the link's bookkeeping.
#include "game/character/character_blocks.h"
#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/eabi.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kLinkState = 0xF;
constexpr u32 kPendingState = 0xF0;
constexpr u32 kSubState = 0xF00;
// Bits 8-11 hold the pose mode that the joint code sets, so 0x200 is mode 2: the arm chain has
// been solved for both sides.
constexpr u32 kSubStateHolding = 0x200;
constexpr u32 kPoseThrowHigh = 0x2;
constexpr u32 kThrown = 0x400;
constexpr u32 kOnGround = 0x4;
constexpr u32 kGroundKind = 0xF00;
constexpr u32 kContextSwinging = 0x400;
constexpr u32 kNodeHeld = 284;
constexpr u32 kLaunchOperation = 168;  // operation 21 of the character's class
constexpr u32 kWalkHolding = 9;
constexpr u32 kEventSwing = 68;
constexpr u32 kEventSpinThrow = 69;
constexpr u32 kEventHighThrow = 70;

// Takes signed ticks, so callers subtract first and convert the difference.
f32 Seconds(s32 ticks) { return static_cast<f32>(ticks) * qr::guest::TimeToTicks(); }
bool Spinning(u32 mode) { return mode == 6 || mode == 10; }
u32 LinkState(const CoopLink* l) { return l->flags & kLinkState; }
void SetLinkState(CoopLink* l, u32 state) { l->flags = (l->flags & ~kLinkState) | state; }
// Accepts null, so a missing partner passes straight through as a missing link and callers need
// only one test.
CoopLink* LinkOf(PlayableCharacterContext* c) {
  return c != nullptr ? static_cast<CoopLink*>(c->coop_link) : nullptr;
}
f32 Length(const Vector4& v) { return gm::Sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The w of 0 marks a direction, which lets the result be written directly into a matrix row.
Vector4 Cross(const Vector4& a, const Vector4& b) {
  return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
Vector4 Normalised(const Vector4& v) {
  const f32 k = RSQRT_n32(&v, gm::kNormaliseEps);
  return Vector4{v.x * k, v.y * k, v.z * k, v.w};
}
Vector4* Row(Matrix4x4* m, u32 r) { return reinterpret_cast<Vector4*>(&m->m[4 * r]); }

// The object held between the pair placed at the midpoint, its up axis turned along the pair.
void PlaceHeldObject(InstanceContext* object, const Vector4& leader, const Vector4& follower) {
  // The place's matrix is read only after this call. The turn below is applied to that current
  // orientation, so the object keeps its own heading apart from the tilt that brings its up axis
  // onto the pair.
  RotateAndTranslate(object->place);
  Matrix4x4 m = object->place->matrix;
  const Vector4 d = Normalised(
      Vector4{follower.x - leader.x, follower.y - leader.y, follower.z - leader.z, 0.0f});
  const Vector4 u = Normalised(*Row(&m, 1));
  Vector4 axis = Cross(u, d);
  // The cross product vanishes when the up axis already lies along the pair, in either sense.
  // There is then no axis to normalise, so the turn is skipped. With up (0, 1, 0) and the follower
  // toward (1, 0, 0), the axis is (0, 0, -1) and the dot product passed on for the angle is 0.
  if (axis.x * axis.x + axis.y * axis.y + axis.z * axis.z > gm::kZeroComponent) {
    axis = Normalised(axis);
    s32 angle = 0;
    FUN_0018bec8_n32(&angle, u.x * d.x + u.y * d.y + u.z * d.z);
    Matrix4x4 turn;
    FUN_0018d638(&turn, &axis, &angle, 0);
    MultiplyMatrices(&m, &turn, &m);
  }
  *Row(&m, 3) = Vector4{(leader.x + follower.x) * 0.5f, (leader.y + follower.y) * 0.5f,
                        (leader.z + follower.z) * 0.5f, 1.0f};
  MoveInstanceTo(object, Row(&m, 3));
  // Row 1 keeps the pair's direction exactly. Row 2 is rebuilt from rows 0 and 1, then row 0 from
  // rows 1 and 2, so any skew is taken up by the other two axes and never by the up axis.
  for (u32 r = 0; r < 2; ++r) *Row(&m, r) = Normalised(*Row(&m, r));
  // Normalised carries w through unchanged, so it is cleared here before the rows go back into the
  // place.
  Row(&m, 0)->w = Row(&m, 1)->w = Row(&m, 2)->w = 0.0f;
  *Row(&m, 2) = Cross(*Row(&m, 0), *Row(&m, 1));
  *Row(&m, 0) = Cross(*Row(&m, 1), *Row(&m, 2));
  SetPlaceMatrix(object->place, &m);
  CreateContextRef(object);
  *reinterpret_cast<u8*>(&object->flags) &= static_cast<u8>(~0x10u);
}

// Each early return leaves the object where it was last placed. Only the flag test below also
// forgets it, by zeroing the node's held word.
void HeldObjectStep(PlayableCharacterContext* c) {
  GameNode* node = GetGameNode_(&c->common.base.owner->nodes, 1);
  if (node == nullptr || CallClassTableAt(node, GameNode::kTableWord, agent_slot::kMayAct) == 0)
    return;
  u32* held = GuestPointer<u32>(GuestAddress(node) + kNodeHeld);
  if (*held == 0) return;
  auto* object = GuestPointer<InstanceContext>(*held);
  if ((object->flags & 0x1u) != 0 && (*GuestPointer<u8>(GuestAddress(node) + 138) & 0x10u) == 0) {
    *held = 0;
    return;
  }
  Vector4 leader{}, follower{};
  if (FUN_0013fbc0(c, &leader, &follower) == 0) return;
  // Both points are in the world, so this also refuses to place anything once either hand is 1000
  // units or more from the world origin.
  if (Length(leader) >= 1000.0f || Length(follower) >= 1000.0f) return;
  PlayableCharacterContext* lead = CharacterLink_Leader(LinkOf(c));
  if (lead != nullptr && Spinning(ModeOf(lead))) return;
  PlaceHeldObject(object, leader, follower);
}

enum class Throw { kNone, kHigh, kSpin };

// Calls the follower's own class operation through its table: the entry's signed adjustment is
// added to the object address, integer arguments and the float go in separate register blocks, and
// unused registers are zero.
void Launch(PlayableCharacterContext* follower, const Vector4* local, InstanceContext* leader,
            f32 value) {
  const ClassEntry* entry =
      GuestPointer<const ClassEntry>(follower->common.base.table + kLaunchOperation);
  EabiRegisters regs;
  memset(&regs, 0, sizeof regs);
  regs.ints[0] = GuestAddress(follower) + static_cast<u32>(static_cast<s32>(entry->adjust));
  regs.ints[1] = GuestAddress(local);
  regs.ints[2] = GuestAddress(leader);
  regs.floats[0] = value;
  CallEabiTrampoline(entry->function, GuestAddress(regs.ints), GuestAddress(regs.floats));
}

// The velocity is built in world space from the leader's facing, row 2 of its matrix. Facing (0,
// 0, 1), a high throw gives (0, 16, 19) from 2.25 above the leader, and a spin throw gives (0,
// 10.5, 33) from 1 ahead and 0.4 up. The check point is halfway to the target in both cases.
void ThrowFollower(PlayableCharacterContext* c, PlayableCharacterContext* f, Throw kind) {
  InstanceContext* self = c->common.base.owner;
  RotateAndTranslate(self->place);
  const Vector4 p = self->place->position;
  const Vector4 fw = *Row(&self->place->matrix, 2);
  const bool high = kind == Throw::kHigh;
  Vector4 target, check, velocity;
  f32 value;
  u32 event;
  if (high) {
    target = Vector4{p.x, p.y + 2.25f, p.z, p.w};
    check = Vector4{p.x, p.y + 1.125f, p.z, p.w};
    velocity = Vector4{19.0f * fw.x, 19.0f * fw.y + 16.0f, 19.0f * fw.z, 1.0f};
    value = 40.0f;
    event = kEventHighThrow;
  } else {
    target = Vector4{p.x + fw.x, p.y + fw.y + Exact(0.4f), p.z + fw.z, p.w};
    check = Vector4{p.x + 0.5f * fw.x, p.y + 0.5f * fw.y + Exact(0.2f), p.z + 0.5f * fw.z, p.w};
    velocity = Vector4{33.0f * fw.x, 33.0f * fw.y + 10.5f, 33.0f * fw.z, 1.0f};
    value = 25.0f;
    event = kEventSpinThrow;
  }
  // This runs before the two point tests, so the leader's walk state changes even when the throw
  // is then refused.
  if (auto* walk = static_cast<WalkController*>(c->walk_part)) FUN_001603e0(walk);
  // Both points must pass while the pair is still linked; a refusal returns with the link intact.
  if (!FUN_001380f0(f, 0, 0, nullptr, &target) || !FUN_001380f0(f, 0, 0, nullptr, &check)) return;
  CharacterAgent_Unlink(c);
  InstanceContext* other = f->common.base.owner;
  MoveInstanceTo(other, &target);
  // Taken after the move, so the velocity is expressed in the frame the follower is launched from.
  Matrix4x4 inverse = other->place->matrix;
  VuInvertRigidInPlace(&inverse);
  Vector4 local{};
  TransformVector_(&inverse, &velocity, &local);
  Launch(f, &local, self, value);
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(f);
  // From here to the ground stamp, everything that ties the follower to a surface is dropped,
  // including its counted reference to the holder, so it starts the flight as airborne.
  body->state &= ~kOnGround;
  f->state &= ~kGroundKind;
  if (f->first_holder != nullptr) RemoveReference(&f->first_holder);
  f->first_holder = nullptr;
  f->stood_hull = -1;
  f->ground_stamp = 0;
  ExecuteEvent(&c->common.base, event, nullptr, 0, 0);
  ExecuteEvent(&f->common.base, event, self, 0, 0);
  u32 mode = ModeOf(f);
  if (high) {
    // The tests run in sequence and feed each other: 13 becomes 3 and then 14. In the other branch
    // the order is reversed, so 3 becomes 13 but 14 stops at 3.
    if (mode == 13) mode = 3;
    if (mode == 3) mode = 14;
  } else {
    if (mode == 3) mode = 13;
    if (mode == 14) mode = 3;
  }
  SetModeOf(f, mode);
  body->base.events |= kThrown;
}

}  // namespace

// Either character may ask; the leader's record is found first and the follower's reached through
// it. On 0 the output points are left untouched.
s32 FUN_0013fbc0(PlayableCharacterContext* c, Vector4* leader_point, Vector4* follower_point) {
  const u32 pose = CharacterBody(c)->requests;
  CoopLink* own = LinkOf(c);
  CoopLink* lead = nullptr;
  if ((pose & kPoseLeader) != 0) {
    lead = own;
  } else if ((pose & kPoseFollower) != 0) {
    lead = LinkOf(CharacterLink_Leader(own));
  }
  if (lead == nullptr || (lead->flags & kSubState) != kSubStateHolding) return 0;
  CoopLink* follow = LinkOf(CharacterLink_Second(lead));
  if (follow == nullptr) return 0;
  *leader_point = lead->link_point;
  *follower_point = follow->link_point;
  return 1;
}

s32 FUN_0014dd18(CoopLink* l, const u32* now) {
  if (Spinning(ModeOf(l->owner))) return 0;
  PlayableCharacterContext* f = CharacterLink_Second(l);
  CoopLink* other = LinkOf(f);
  // Both records enter state 2, but the start tick is stored only in this one. The joint code
  // reads the phase through the leader's record, so the follower needs no clock of its own.
  SetLinkState(l, 2);
  if (other != nullptr) SetLinkState(other, 2);
  l->owner->common.base.owner->flags |= kContextSwinging;
  if (f != nullptr) f->common.base.owner->flags |= kContextSwinging;
  ExecuteEvent(&l->owner->common.base, kEventSwing, nullptr, 0, 0);
  if (f != nullptr) ExecuteEvent(&f->common.base, kEventSwing, nullptr, 0, 0);
  l->swing_stamp = *now;
  return 1;
}

void FUN_0014de38_n32(CoopLink* l, TimeClock* clock, f32 action) {
  const bool leader = HolderTarget(&l->follower) != nullptr;
  PlayableCharacterContext* f = leader ? CharacterLink_Second(l) : nullptr;
  CoopLink* e = l;
  if (leader && LinkOf(f) != nullptr) e = LinkOf(f);
  // Distance 1.1 gives 0, 1.275 gives 0.5 and 1.45 or more gives 1. A leader measures by its
  // follower's record when there is one.
  f32 blend = (e->distance - Exact(1.1f)) * Exact(2.857143f);
  l->blend = gm::Clamp01(blend);
  const f32 dt = Seconds(clock->delta);
  // Rises by 10 per second, so a ramp starting at 0 reaches full weight after a tenth of a second.
  const f32 ramp = l->ramp + 10.0f * dt;
  l->ramp = ramp < 1.0f ? ramp : 1.0f;
  const u32 now = static_cast<u32>(clock->time);
  if (leader) {
    // The exact comparison with 0 works because the cooldown is clamped to exactly 0 at the end of
    // this function.
    if (action != 0.0f && LinkState(l) == 1 &&
        (CharacterBody(l->owner)->requests & kPoseThrowHigh) == 0 && l->swing_cooldown == 0.0f) {
      FUN_0014dd18(l, &now);
    }
    if (LinkState(l) == 2) {
      // The subtraction is unsigned, so the elapsed time stays right when the tick counter wraps.
      // A swing started just above reads 0 here.
      l->swing_seconds = Seconds(static_cast<s32>(now - l->swing_stamp));
      if (l->swing_seconds > 1.0f) {
        SetLinkState(l, 1);
        if (CoopLink* other = LinkOf(f))
          other->flags = (other->flags & ~(kLinkState | kPendingState)) | 1u;
        l->swing_cooldown = 0.25f;
      }
    }
  }
  const f32 cooldown = l->swing_cooldown - dt;
  l->swing_cooldown = cooldown > 0.0f ? cooldown : 0.0f;
}

void FUN_0012e9e8(PlayableCharacterContext* c, TimeClock* clock,
                  InstanceCreationHelperPlayableCharacter* body) {
  CoopLink* link = LinkOf(c);
  // An unlinked character leaves throw modes 13 and 14 for 3 as soon as its walk state is no
  // longer 9, which is how a thrown follower's mode ends.
  if (link == nullptr) {
    const u32 mode = ModeOf(c);
    const auto* walk = static_cast<const WalkController*>(c->walk_part);
    const u32 walk_state = walk != nullptr ? walk->state & 0xF : 0;
    if ((mode == 13 || mode == 14) && walk_state != kWalkHolding) SetModeOf(c, 3);
    return;
  }
  const u32 pose = body->requests;
  if ((pose & kPoseFollower) != 0) HeldObjectStep(c);
  Throw chosen = Throw::kNone;
  f32 action = 0.0f;
  const f32 action2 = c->input.action[2];
  // Input is ignored for the first half second after the tick in build_word. A throw leaves the
  // action at 0, so one press cannot also start a swing.
  if ((pose & kPoseLeader) != 0 && Seconds(clock->time - static_cast<s32>(c->build_word)) > 0.5f &&
      action2 != 0.0f) {
    if ((pose & kPoseThrowHigh) != 0) {
      chosen = Throw::kHigh;
    } else if (Spinning(ModeOf(c))) {
      chosen = Throw::kSpin;
    } else {
      action = action2;
    }
  }
  FUN_0014de38_n32(link, clock, action);
  // Read after the link's step, which may have just started or ended a swing. State 2 is set on
  // both records, so each character switches between modes 3 and 9 in its own update.
  const u32 mode = ModeOf(c);
  if (LinkState(link) == 2) {
    if (mode == 3) SetModeOf(c, 9);
  } else if (mode == 9) {
    SetModeOf(c, 3);
  }
  if (chosen == Throw::kNone) return;
  // Kept last because a throw breaks the link, after which the record must not be used.
  if (PlayableCharacterContext* f = CharacterLink_Second(link)) ThrowFollower(c, f, chosen);
}

QR_RETAIL_PORT(0x0013FBC0, FUN_0013fbc0);
QR_RETAIL_PORT(0x0014DD18, FUN_0014dd18);
QR_RETAIL_PORT(0x0014DE38, FUN_0014de38_n32);
QR_RETAIL_PORT(0x0012E9E8, FUN_0012e9e8);
