/*
 * Each frame the character's gathered contact volumes are turned into pushes, kicks and weight on
 * the dynamic bodies it touches, and one body at a time may be held and carried ahead of it. The
 * per-frame step runs down the cooldowns, lists the touched bodies, updates the hold, then acts on
 * each contact and finally on the limb's body. The hold lives in the character's second holder,
 * with its distance in hold_distance. Cooldowns set early in a frame also block the later steps of
 * that frame, so the order matters.
 */
#include "game/character/body_push.h"

#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/look_controller.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/movement_node.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_set.h"
#include "game/physics/dynamic_body.h"
#include "game/platform/ports.h"

namespace {

using physics::Dot3;
using physics::Length3;
using gm::Normalised;

constexpr u32 kOnGround = 0x4;            // CharacterPart +20
constexpr u32 kHoldAtBodySize = 0x1;      // CharacterPart +28
constexpr u32 kCoopModes = kPoseLeader | kPoseFollower;
constexpr u32 kSlideModeMask = 0xFB;      // motion modes 8 and 12 (the crouch part's slide)
constexpr u32 kSlideMode = 8;
constexpr u32 kSpinMode = 6;
constexpr u32 kLinkSpinMode = 10;
constexpr u32 kBodyHoldable = 0x20 | 0x40;  // RigidBody flags
constexpr u32 kLandingFlag = 0x800000;      // JumpController word 0, one shot
// This sizes the touched array as well as bounding the loops, so the two cannot drift apart.
constexpr u32 kGatherLimit = kVolumesPerList;

constexpr f32 kKickCooldown = 1.0f;
constexpr f32 kShoveCooldown = 0.8f;
constexpr f32 kShoveHeight = 0.8f;       // above the reference point
constexpr f32 kPushForce = 3.5f;         // per unit of relative velocity
constexpr f32 kSpinShove = 1.4f;
constexpr f32 kStandForce = -30.0f;
constexpr f32 kMoveInput = 0.1f;
constexpr f32 kKeepInput = 0.2f;
constexpr f32 kKeepSpeed = 0.2f;
constexpr f32 kKeepReach = 4.0f;
constexpr f32 kKeepAgainst = -0.35f;
constexpr f32 kTakeAhead = 0.5f;
constexpr f32 kCarryLag = 1.3f;
constexpr f32 kCarryLimit = 80.0f;
constexpr f32 kSmallBody = 0.6f;

const Vector4 kCentre{0.0f, 0.0f, 0.0f, 1.0f};  // a body's centre in its own frame

InstanceCreationHelperPlayableCharacter* Part(PlayableCharacterContext* c) {
  return CharacterBody(c);
}
bool OnGround(PlayableCharacterContext* c) { return (Part(c)->state & kOnGround) != 0; }
bool Spinning(PlayableCharacterContext* c) {
  const u32 mode = ModeOf(c);
  return mode == kSpinMode || mode == kLinkSpinMode;
}

// Null for a missing instance and for one without a rigid body node, so callers test only the
// result.
DynamicBody* BodyOf(InstanceContext* instance) {
  if (instance == nullptr) return nullptr;
  return reinterpret_cast<DynamicBody*>(GetGameNode_(&instance->nodes, kRigidBodyClass));
}
bool IsSized(DynamicBody* body) {
  return CallClassTableAt(body, GameNode::kTableWord, body_slot::kSizedQuery) != 0;
}
// Bodies that do not answer the size query count as 0.5, which is below kSmallBody, so their carry
// force is scaled down too.
f32 Size(DynamicBody* body) {
  return IsSized(body) ? reinterpret_cast<SizedBody*>(body)->size : 0.5f;
}

InstanceContext* Held(PlayableCharacterContext* c) {
  return static_cast<InstanceContext*>(HolderTarget(&c->second_holder));
}
// The reference is given back before the holder is cleared; clearing first would lose the record
// that has to be released.
void LetGo(PlayableCharacterContext* c) {
  RemoveReference(&c->second_holder);
  c->second_holder = nullptr;
}

// Length of the two move inputs, not normalised, so the thresholds compare against how far the
// input is pushed.
f32 InputMagnitude(PlayableCharacterContext* c) {
  const f32 a = c->input.move_z, b = c->input.move_x;
  return gm::Sqrt(a * a + b * b);
}

Vector4 Reference(PlayableCharacterContext* c) {
  Vector4 p;
  GetPlayerPosition(&c->common.base, &p);
  return p;
}
Vector4 Raised(Vector4 p) {
  p.y = p.y + kShoveHeight;
  return p;
}
Vector4 InBodyFrame(DynamicBody* body, const Vector4& world) {
  return physics::Transformed(&body->rigid.world_to_body, world);
}
// Row `row` of the character's placement matrix, brought up to date.
Vector4 Axis(PlayableCharacterContext* c, u32 row) {
  ObjectPlace* place = c->common.base.owner->place;
  RotateAndTranslate(place);
  const f32* m = &place->matrix.m[4 * row];
  return Vector4{m[0], m[1], m[2], m[3]};
}
Vector4 Facing(PlayableCharacterContext* c) { return Axis(c, 2); }

// The horizontal direction from the point to the body.
Vector4 FlatDirection(DynamicBody* body, const Vector4& from) {
  const Vector4* at = DynamicBodyPosition(body);
  return Normalised(Vector4{at->x - from.x, 0.0f, at->z - from.z, 1.0f});
}
f32 Distance(DynamicBody* body, const Vector4& from) {
  const Vector4* at = DynamicBodyPosition(body);
  return Length3(Vector4{at->x - from.x, at->y - from.y, at->z - from.z, 1.0f});
}
f32 FlatLength(f32 x, f32 z) { return gm::Sqrt(x * x + z * z); }

// Adds -1 to the angular momentum about y and raises the flag that marks the momenta as changed
// directly.
void Spin(DynamicBody* body) {
  Vector4& l = body->rigid.angular_momentum;
  l.x = l.x + 0.0f;
  l.y = l.y + -1.0f;
  l.z = l.z + 0.0f;
  body->rigid.flags |= kBodyMomentaNewer;
}

bool Listed(InstanceContext* const* list, s32 count, InstanceContext* instance) {
  for (s32 i = 0; i < count; ++i) {
    if (list[i] == instance) return true;
  }
  return false;
}

// The held body's upkeep: let go in the spin modes, else kept or let go, or a new one taken; the
// hold distance follows a body the character touches and shrinks while it walks away from one it
// does not; then the carry.
void HoldStep(PlayableCharacterContext* c, InstanceContext* const* touched, s32 count, f32 dt) {
  // The shove needs the body still held, so it comes before LetGo. It also starts shove_cooldown,
  // which keeps FUN_001332d0 from shoving the same body again later this frame.
  if (Spinning(c) && Held(c) != nullptr && c->shove_cooldown == 0.0f) FUN_00133a88(c);
  if (Spinning(c)) {
    if (Held(c) != nullptr) LetGo(c);
    FUN_00134288(c);
    return;
  }
  // Order matters: a body let go here leaves the hold empty, so the next line can take another, or
  // the same one, in the same frame.
  if (Held(c) != nullptr) FUN_00133c58(c);
  if (Held(c) == nullptr) FUN_00133f60(c, touched, count);
  if (InstanceContext* held = Held(c)) {
    DynamicBody* body = BodyOf(held);
    if (body == nullptr) {
      LetGo(c);
    } else if (Listed(touched, count, held)) {
      // The extra 0.1 puts the carry point slightly beyond the body's present distance: a touched
      // body 1.5 away is aimed at 1.6.
      c->hold_distance = Distance(body, Reference(c)) + 0.1f;
    } else if (InputMagnitude(c) > kMoveInput) {
      c->hold_distance = c->hold_distance - dt;
    }
  }
  FUN_00134288(c);
}

// The mask drops bit 0x4, so modes 8 and 12 both compare as 8. The push may be steep but not
// mostly vertical: with a flat length of 1, a y of 1.9 passes and 2 does not.
bool Kicks(PlayableCharacterContext* c, const Vector4& push) {
  return (Part(c)->base.events & kSlideModeMask) == kSlideMode && c->kick_cooldown == 0.0f &&
         OnGround(c) && gm::Abs(push.y) < 2.0f * FlatLength(push.x, push.z);
}

// Stops at exactly 0, which the tests for cooldown == 0.0f rely on.
f32 RunDown(f32 cooldown, f32 dt) {
  const f32 left = cooldown - dt;
  return left < 0.0f ? 0.0f : left;
}

}  // namespace

void FUN_00134780_n32(PlayableCharacterContext* c, ContactSet* set, f32 dt) {
  c->kick_cooldown = RunDown(c->kick_cooldown, dt);
  c->shove_cooldown = RunDown(c->shove_cooldown, dt);
  VolumeList* volumes = &set->a;
  const s32 limit = s32{kGatherLimit};
  // The count is forced into 0..kGatherLimit because touched has that many entries and each volume
  // adds at most one.
  const s32 n = volumes->count < 0 ? 0 : (volumes->count > limit ? limit : volumes->count);

  InstanceContext* touched[kGatherLimit];
  s32 count = 0;
  for (s32 i = 0; i < n; ++i) {
    const ContactVolume& v = volumes->volumes[i];
    InstanceContext* owner = GuestPointer<InstanceContext>(v.owner);
    // Only hull volumes that carry a shared push count as touched. An instance with several such
    // volumes is listed more than once, which the users of the list tolerate.
    if ((v.kind & kVolumeHull) == 0 || (v.kind & kVolumeSharedPush) == 0) continue;
    if (BodyOf(owner) == nullptr) continue;
    touched[count++] = owner;
  }
  // In the co-op poses the whole hold step is skipped, so a held body is neither carried nor
  // dropped by it in that time.
  if ((Part(c)->requests & kCoopModes) == 0) HoldStep(c, touched, count, dt);

  for (s32 i = 0; i < n; ++i) {
    const ContactVolume& v = volumes->volumes[i];
    if ((v.kind & kVolumeHull) == 0) continue;
    DynamicBody* body = BodyOf(GuestPointer<InstanceContext>(v.owner));
    if (body == nullptr) continue;
    // Tested before the shared push bit, so a ground volume without a shared push still feels the
    // character's weight.
    if ((v.kind & kVolumeGround) != 0 && c->velocity.y < 0.0f) FUN_00133900(c, body);
    if ((v.kind & kVolumeSharedPush) == 0) continue;
    if (Kicks(c, v.shared_push)) {
      FUN_001330b0(c, body);
      // Set inside the loop, so at most one contact is kicked per frame; the remaining ones fall
      // through to the ordinary push.
      c->kick_cooldown = kKickCooldown;
    } else {
      FUN_001332d0(c, body, &v.shared_push);
    }
  }

  DynamicBody* limb = BodyOf(static_cast<InstanceContext*>(HolderTarget(&c->third_holder)));
  // The held body is left out because the carry already drives it.
  if (limb != nullptr && limb->owner != Held(c)) FUN_001332d0(c, limb, &c->limb_push);
}

// Throws the body away from the character at a fixed 4.8 horizontally, then adds a lift at its
// centre that grows with the crouch part's strength.
void FUN_001330b0(PlayableCharacterContext* c, DynamicBody* body) {
  const Vector4 p = Reference(c);
  const Vector4 d = FlatDirection(body, p);
  const Vector4 away{d.x * 4.0f * 1.2f, 0.0f, d.z * 4.0f * 1.2f, 1.0f};
  const Vector4 at = InBodyFrame(body, p);
  FUN_0028a518(&body->rigid, &away, &at);
  auto* crouch = static_cast<CrouchPart*>(c->crouch_part);
  // Only the crouch part slides, but a character without one still kicks, with no lift of its own.
  f32 f = crouch != nullptr ? crouch->strength : 0.0f;
  f = gm::Clamp01(f);
  // The lift runs from 3.84 at strength 0 to 10.8 at strength 1; strength 0.5 gives (3.2 + 2.9) *
  // 1.2 = 7.32.
  const Vector4 lift{0.0f, (3.2f + 5.8f * f) * 1.2f, 0.0f, 1.0f};
  FUN_0028a518(&body->rigid, &lift, &kCentre);
  if (crouch != nullptr) crouch->speed_factor = 0.0f;
  // A kicked body must leave the hold, or the carry would pull it back.
  if (body->owner != nullptr && Held(c) == body->owner) LetGo(c);
}

// Pushes the body in proportion to how much faster the character moves than the body's own point
// at shove height, with a stronger push and a one-off shove in the spin modes.
void FUN_001332d0(PlayableCharacterContext* c, DynamicBody* body, const Vector4* push) {
  // Pushes steeper than 45 degrees are ignored: standing on a body or bumping it from below does
  // not shove it sideways.
  if (FlatLength(push->x, push->z) < gm::Abs(push->y)) return;
  const Vector4 point = Raised(Reference(c));
  const Vector4 at = InBodyFrame(body, point);
  InstanceContext* self = c->common.base.owner;
  GameNode* mover = GetGameNode_(&self->nodes, kMovementNodeClass);
  if (mover != nullptr) {
    GetCurrentMatrix(reinterpret_cast<MovementNode*>(mover));
    FUN_0019ab68(self->place);
  }
  Vector4 there;
  FUN_00289c60(&body->rigid, &point, &there);
  const Vector4 r{c->velocity.x - there.x, c->velocity.y - there.y, c->velocity.z - there.z, 1.0f};
  // A negative value means the body already moves ahead faster than the character along the
  // facing, so there is nothing to push.
  if (Dot3(r, Facing(c)) < 0.0f) return;
  Vector4 force{kPushForce * r.x, kPushForce * r.y, kPushForce * r.z, 1.0f};
  if (Spinning(c)) {
    // The one-off shove uses the force before the spin factor. With a relative velocity of 3 along
    // x the force is 10.5, the shove 5.25, and the lasting push afterwards 14.7.
    if (c->shove_cooldown == 0.0f && body->owner != Held(c)) {
      Spin(body);
      const Vector4 shove{0.5f * force.x, 0.0f, 0.5f * force.z, 1.0f};
      FUN_0028a518(&body->rigid, &shove, &at);
      c->shove_cooldown = kShoveCooldown;
    }
    force.x = force.x * kSpinShove;
    force.y = force.y * kSpinShove;
    force.z = force.z * kSpinShove;
  }
  FUN_00292108(&body->rigid, &force, &at);
}

// Puts the character's weight on a body under it; the caller uses it only while the character's
// vertical velocity is negative.
void FUN_00133900(PlayableCharacterContext* c, DynamicBody* body) {
  const Vector4 p = Reference(c);
  const Vector4 q = InBodyFrame(body, p);
  const Vector4 weight{0.0f, kStandForce, 0.0f, 1.0f};
  if (IsSized(body)) {
    Vector4 v;
    FUN_00289c60(&body->rigid, &p, &v);
    // The weight is withheld when the character rises from the body at 2 or more. This call takes
    // the world point p, unlike the body-frame q used below.
    if (c->velocity.y - v.y < 2.0f) FUN_0028a760(&body->rigid, &weight, &p);
    return;
  }
  FUN_00292108(&body->rigid, &weight, &q);
  auto* jump = static_cast<JumpController*>(c->jump_part);
  // The landing is passed on once: the flag is cleared here, so later ground bodies get only the
  // weight. Sized bodies return earlier and leave it set. A velocity of (2, -10, 0) lands as (1.4,
  // -10, 0).
  if (jump != nullptr && (jump->state & kLandingFlag) != 0) {
    const Vector4 landing{0.7f * c->velocity.x, c->velocity.y, 0.7f * c->velocity.z, 1.0f};
    FUN_0028a518(&body->rigid, &landing, &q);
    jump->state &= ~kLandingFlag;
  }
}

// Throws the held body along the facing, leaving the hold itself to the caller. Without a body it
// returns early and no cooldown starts.
void FUN_00133a88(PlayableCharacterContext* c) {
  DynamicBody* body = BodyOf(Held(c));
  if (body == nullptr) return;
  Spin(body);
  const Vector4 f = Facing(c);
  // Moving at 5 along a level facing gives 0.6 * 5 + 15 = 18, with an upward part of 1.8.
  const f32 a = 0.6f * Dot3(c->velocity, f) + 15.0f;
  const Vector4 shove{a * f.x, a * (f.y + 0.1f * FlatLength(f.x, f.z)), a * f.z, 1.0f};
  const Vector4 at = InBodyFrame(body, Raised(Reference(c)));
  FUN_0028a518(&body->rigid, &shove, &at);
  c->shove_cooldown = kShoveCooldown;
}

namespace {

// The hold ends when both come to rest, the character leaves the ground, or the body is not in
// front within 4 units. After that only walking away from it can end the hold.
bool Keeps(PlayableCharacterContext* c, DynamicBody* body) {
  const bool body_resting = Length3(*DynamicBodyVelocity(body)) < kKeepSpeed;
  if (body_resting && Length3(c->velocity) < kKeepSpeed) return false;
  if (!OnGround(c)) return false;
  const Vector4 p = Reference(c);
  const Vector4* at = DynamicBodyPosition(body);
  const Vector4 toward{at->x - p.x, at->y - p.y, at->z - p.z, 1.0f};
  const Vector4 d = Normalised(toward);
  if (!(Dot3(d, Facing(c)) > 0.0f && Length3(toward) < kKeepReach)) return false;
  // Weak input keeps the hold without looking at its direction. Stronger input is not normalised
  // below, so 0.3 straight away from the body still keeps it (-0.3 > -0.35), while 1.0 lets go.
  if (InputMagnitude(c) < kKeepInput) return true;
  const Vector4 h = Normalised(Vector4{d.x, 0.0f, d.z, 1.0f});
  // The move against the direction to the body: +252 (x) with h.x, +248 (z) with h.z.
  return c->input.move_x * h.x + c->input.move_z * h.z > kKeepAgainst;
}

}  // namespace

void FUN_00133c58(PlayableCharacterContext* c) {
  DynamicBody* body = BodyOf(Held(c));
  if (body == nullptr || !Keeps(c, body)) LetGo(c);
}

// Takes a holdable body the character walks toward, except the one in its first holder. The loop
// does not stop at a match, so the last one that qualifies ends up held.
void FUN_00133f60(PlayableCharacterContext* c, InstanceContext* const* list, s32 count) {
  if (!OnGround(c)) return;
  InstanceContext* stood = static_cast<InstanceContext*>(HolderTarget(&c->first_holder));
  for (s32 i = 0; i < count; ++i) {
    InstanceContext* instance = list[i];
    DynamicBody* body = BodyOf(instance);
    if (instance == stood || body == nullptr || (body->rigid.flags & kBodyHoldable) == 0) continue;
    const Vector4 p = Reference(c);
    const Vector4 d = FlatDirection(body, p);
    if (!(InputMagnitude(c) > kMoveInput) || !(Dot3(Facing(c), d) > kTakeAhead)) continue;
    // A repeated entry for the body already held keeps its reference instead of releasing and
    // adding it again.
    if (Held(c) != instance) {
      LetGo(c);
      c->second_holder = AddReference(instance);
    }
    c->hold_distance = Distance(body, p);
    FUN_00291b60(&body->rigid);
  }
}

// Pulls the held body toward a point ahead of the character with a damped spring, and passes the
// lag to the look controller, or zeros when nothing is held.
void FUN_00134288(PlayableCharacterContext* c) {
  auto* look = static_cast<LookController*>(c->look_part);
  InstanceContext* held = Held(c);
  if (held == nullptr) {
    if (look != nullptr) FUN_0015eda8_n32(look, 0, 0.0f, 0.0f, 0.0f);
    return;
  }
  DynamicBody* body = BodyOf(held);
  if (body == nullptr) {
    LetGo(c);
    return;
  }
  const f32 s = Size(body);
  // With the request bit set the distance follows from the size alone: an unsized body is held at
  // 0.5 + 1.15 = 1.65.
  const f32 reach = (Part(c)->requests & kHoldAtBodySize) != 0 ? s + 1.15f : c->hold_distance;
  const Vector4 p = Reference(c);
  const Vector4 f = Facing(c);
  const Vector4* at = DynamicBodyPosition(body);
  const Vector4 e{(p.x + reach * f.x) - at->x, (p.y + reach * f.y) - at->y,
                  (p.z + reach * f.z) - at->z, 1.0f};
  // Height counts toward the lag although the force below has no vertical part, so a body that
  // drops too far is let go.
  if (Length3(e) > kCarryLag) {
    LetGo(c);
    return;
  }
  const Vector4* bv = DynamicBodyVelocity(body);
  // The damping uses velocity relative to the character, so a body keeping pace feels only the
  // spring: 0.1 of lag gives 35, and 0.3 gives 105, cut to 80.
  Vector4 force{350.0f * e.x - 90.0f * (bv->x - c->velocity.x), 0.0f,
                350.0f * e.z - 90.0f * (bv->z - c->velocity.z), 1.0f};
  const f32 length = Length3(force);
  if (length > kCarryLimit) {
    const f32 k = kCarryLimit / length;
    force.x = force.x * k;
    force.z = force.z * k;
  }
  if (s < kSmallBody) {
    // The factor is size / 0.6, so it meets 1 at the threshold without a jump. It comes after the
    // cap, so a body of size 0.3 gets at most 40.
    const f32 k = s * 1.6666666f;
    force.x = force.x * k;
    force.z = force.z * k;
  }
  FUN_00292108(&body->rigid, &force, &kCentre);
  if (look != nullptr) FUN_0015eda8_n32(look, 1, Dot3(e, Axis(c, 0)), Dot3(e, f), s);
}

QR_RETAIL_PORT(0x00134780, FUN_00134780_n32);
QR_RETAIL_PORT(0x001330B0, FUN_001330b0);
QR_RETAIL_PORT(0x001332D0, FUN_001332d0);
QR_RETAIL_PORT(0x00133900, FUN_00133900);
QR_RETAIL_PORT(0x00133A88, FUN_00133a88);
QR_RETAIL_PORT(0x00133C58, FUN_00133c58);
QR_RETAIL_PORT(0x00133F60, FUN_00133f60);
QR_RETAIL_PORT(0x00134288, FUN_00134288);
