// What a character does to the bodies around it after a movement substep: pushes against the facing
// and mostly vertical ones doing nothing, shoves while spinning once a cooldown, kicks while
// sliding, standing on bodies, taking hold, keeping or letting go, the hold distance, the carry's
// reach, cap and small bodies, the co-op modes, and the limb probes' push, on a character the kit
// builds and bodies in a physics world, the contact set's volumes written by hand.
#include "game/character/body_push.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/core/math/matrix.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/movement_node.h"
#include "game/instances/reference.h"
#include "game/core/object_place.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_set.h"
#include "game/physics/dynamic_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kHull = 0, kSized = 1;
constexpr u32 kHoldable = 0x20;
constexpr u32 kOnGround = 0x4;
constexpr u32 kTouched = kVolumeHull | kVolumeSharedPush;
constexpr u32 kStoodOn = kVolumeHull | kVolumeGround;

struct Scene {
  qt::ObjectInstance o;
  PlayableCharacterContext* c;
  ContactSet* set;
  PhysicsWorld* world;
};

// A type-0 character on the ground at the origin facing +z (its reference point the origin), and
// an empty contact set.
Scene NewScene() {
  qt::InitInstanceFramework();
  Scene s{qt::NewCharacter(0), nullptr, qt::NewRecord<ContactSet>(), nullptr};
  qt::InstallBodyClassSlots();
  s.world = qt::NewPhysicsWorld();
  s.c = reinterpret_cast<PlayableCharacterContext*>(s.o.agent);
  s.c->height_offset = 0.0f;
  s.c->velocity = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  CharacterBody(s.c)->state |= kOnGround;
  SetModeOf(s.c, 3);
  return s;
}

// A body of mass 1 at rest at (x, y, z), unturned, with the rigid-body flags `flags` added.
DynamicBody* NewBody(Scene& s, f32 x, f32 y, f32 z, u32 kind = kHull, u32 flags = kHoldable) {
  DynamicBody* body = FUN_00290880(s.world, qt::NewBodyOwner(), kind);
  FUN_00289e88_n32(&body->rigid, 1.0f, 1.0f, 1.0f, 1.0f);
  FUN_00289368(&body->rigid);
  const Vector4 at{x, y, z, 1.0f};
  FUN_00291d08(&body->rigid, &at);
  body->rigid.flags |= flags;
  return body;
}

void AddVolume(Scene& s, DynamicBody* body, u32 kind, Vector4 push = {0.0f, 0.0f, -1.0f, 1.0f}) {
  ContactVolume& v = s.set->a.volumes[s.set->a.count++];
  v.owner = GuestAddress(body->owner);
  v.kind = kind;
  v.shared_push = push;
}

void Hold(Scene& s, DynamicBody* body, f32 distance) {
  s.c->second_holder = AddReference(body->owner);
  s.c->hold_distance = distance;
}
InstanceContext* Held(const Scene& s) {
  return static_cast<InstanceContext*>(HolderTarget(&s.c->second_holder));
}

void SetInput(Scene& s, f32 move_z, f32 move_x) {
  s.c->input.move_z = move_z;
  s.c->input.move_x = move_x;
}

// Sums and products at run time, under the module's rounding.
f32 Times(f32 a, f32 b) { return gm::Bits(gm::BitsOf(a)) * b; }
f32 Plus(f32 a, f32 b) { return gm::Bits(gm::BitsOf(a)) + b; }

// The least speed whose length, under the module's rounding, is `length` or more (the length
// itself when the rounding lets one reach it).
f32 SpeedOfLength(f32 length) {
  u32 bits = gm::BitsOf(length);
  for (u32 i = 0; i < 8; ++i, ++bits) {
    if (gm::Length3(Vector4{0.0f, 0.0f, gm::Bits(bits), 1.0f}) >= length) break;
  }
  return gm::Bits(bits);
}

const Vector4& Force(DynamicBody* body) { return body->rigid.frame_force; }
const Vector4& Torque(DynamicBody* body) { return body->rigid.frame_torque; }
bool NoTorque(DynamicBody* body) {
  return Torque(body).x == 0.0f && Torque(body).y == 0.0f && Torque(body).z == 0.0f;
}
// The character turned to face +x by a quaternion newer than its matrix (which still faces +z).
void FaceXByItsQuaternion(Scene& s) {
  ObjectPlace* place = s.o.context->place;
  place->rotation = Vector4{0.0f, 0.70710677f, 0.0f, 0.70710677f};
  place->flags |= kPlaceRotationNewer;
}
const Vector4& Momentum(DynamicBody* body) { return body->rigid.momentum; }

}  // namespace

QT_TEST(BodyPush, PushesAgainstTheFacingOrMostlyVerticalDoNothing) {
  struct Case {
    const char* label;
    Vector4 velocity, push;
    u32 mode;
    f32 shove_cooldown;
    f32 fx, fz;    // the force accumulated
    f32 jz;        // the shove's impulse
    f32 cooldown;  // the shove cooldown after
    f32 fy = 0.0f;
  };
  const f32 spun = Times(7.0f, 1.4f);
  const Case cases[] = {
      {"walking into it", {0, 0, 2, 1}, {0, 0, -1, 1}, 3, 0.0f, 0.0f, 7.0f, 0.0f, 0.0f},
      {"a mostly vertical push", {0, 0, 2, 1}, {0, 1, 0.5f, 1}, 3, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"walking backwards", {0, 0, -2, 1}, {0, 0, -1, 1}, 3, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"at right angles to the facing", {2, 0, 0, 1}, {-1, 0, 0, 1}, 3, 0.0f, 7, 0, 0, 0},
      {"spinning: shoved once", {0, 0, 2, 1}, {0, 0, -1, 1}, 6, 0.0f, 0, spun, 3.5f, 0.8f},
      {"the partner's spin shoves too", {0, 0, 2, 1}, {0, 0, -1, 1}, 10, 0.0f, 0, spun, 3.5f, 0.8f},
      {"spinning within the cooldown", {0, 0, 2, 1}, {0, 0, -1, 1}, 6, 0.5f, 0, spun, 0, 0.5f},
      {"as steep as wide still pushes", {0, 0, 2, 1}, {0, 1, -1, 1}, 3, 0.0f, 0.0f, 7.0f, 0.0f, 0.0f},
      {"rising into it", {0, 1, 2, 1}, {0, 0, -1, 1}, 3, 0.0f, 0.0f, 7.0f, 0.0f, 0.0f, 3.5f},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
    s.c->velocity = k.velocity;
    s.c->shove_cooldown = k.shove_cooldown;
    SetModeOf(s.c, k.mode);
    FUN_001332d0(s.c, body, &k.push);
    const bool ok = Force(body).x == k.fx && Force(body).y == k.fy && Force(body).z == k.fz &&
                    Momentum(body).z == k.jz && Momentum(body).y == 0.0f && s.c->shove_cooldown == k.cooldown &&
                    (body->rigid.angular_momentum.y < 0.0f) == (k.jz != 0.0f);
    if (!ok) QT_FAIL(k.label);
    // The push acts at the reference point raised by 0.8, (0, 0.8, -1.5) in the body's frame: it
    // turns the body about x by -1.5 y - 0.8 z of the force.
    if (gm::Abs(Torque(body).x - (-1.5f * k.fy - 0.8f * k.fz)) > 1e-4f) QT_FAIL(k.label);
    // A shove adds the spin (0, -1, 0) and, at the raised point, a turn about x alone.
    if (k.jz != 0.0f && (body->rigid.angular_momentum.y != -1.0f || body->rigid.angular_momentum.z != 0.0f))
      QT_FAIL(k.label);
  }
}

// Before it reads the velocities a push lets the character's movement node capture the
// placement for the frame.
QT_TEST(BodyPush, APushCapturesTheMovementNode) {
  Scene s = NewScene();
  auto* mover = InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
  AttachNodeToContext(&s.o.context->nodes, &mover->base);
  QT_ASSERT_EQ(mover->flags & kMovementCaptured, 0u);
  DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
  s.c->velocity = Vector4{0, 0, 2, 1};
  const Vector4 push{0, 0, -1, 1};
  FUN_001332d0(s.c, body, &push);
  QT_EXPECT_EQ(mover->flags & kMovementCaptured, kMovementCaptured);
}

QT_TEST(BodyPush, ASpinDoesNotShoveTheHeldBody) {
  Scene s = NewScene();
  DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
  Hold(s, body, 1.5f);
  s.c->velocity = Vector4{0, 0, 2, 1};
  SetModeOf(s.c, 6);
  const Vector4 push{0, 0, -1, 1};
  FUN_001332d0(s.c, body, &push);
  QT_EXPECT_EQ(Momentum(body).z, 0.0f);
  QT_EXPECT_EQ(Force(body).z, Times(7.0f, 1.4f));
  QT_EXPECT_EQ(s.c->shove_cooldown, 0.0f);
}

QT_TEST(BodyPush, SlidesKickOnTheGroundAndPushOtherwise) {
  const struct {
    const char* label;
    u32 mode;
    bool on_ground;
    f32 kick_cooldown;
    Vector4 push;
    bool kicks;
    bool pushed;  // a push force when it does not kick
  } cases[] = {
      {"sliding (mode 8)", 8, true, 0.0f, {0, 0, -1, 1}, true, false},
      {"sliding (mode 12)", 12, true, 0.0f, {0, 0, -1, 1}, true, false},
      {"mode 9 is no slide", 9, true, 0.0f, {0, 0, -1, 1}, false, true},
      {"in the air", 8, false, 0.0f, {0, 0, -1, 1}, false, true},
      {"within the kick cooldown", 8, true, 0.5f, {0, 0, -1, 1}, false, true},
      {"a steep contact", 8, true, 0.0f, {0, 1, -0.4f, 1}, false, false},
      {"one and a half times as steep as wide", 8, true, 0.0f, {0, 1.5f, -1, 1}, true, false},
      {"twice as steep as wide", 8, true, 0.0f, {0, 2, -1, 1}, false, false},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.0f);
    AddVolume(s, body, kTouched, k.push);
    SetModeOf(s.c, k.mode);
    if (!k.on_ground) CharacterBody(s.c)->state &= ~kOnGround;
    s.c->kick_cooldown = k.kick_cooldown;
    s.c->velocity = Vector4{0, 0, 2, 1};
    auto* crouch = static_cast<CrouchPart*>(s.c->crouch_part);
    crouch->speed_factor = 1.0f;
    crouch->strength = 0.5f;
    SetInput(s, 0.0f, 0.0f);
    FUN_00134780_n32(s.c, s.set, 0.1f);
    const f32 lift = Times(3.2f + Times(5.8f, 0.5f), 1.2f);
    const bool kicked = Momentum(body).z == Times(4.0f, 1.2f) && Momentum(body).y == lift &&
                        Momentum(body).x == 0.0f &&
                        s.c->kick_cooldown == 1.0f && crouch->speed_factor == 0.0f;
    const bool untouched =
        Momentum(body).z == 0.0f && Momentum(body).y == 0.0f && crouch->speed_factor == 1.0f;
    const bool ok = k.kicks ? kicked && Force(body).z == 0.0f
                            : untouched && (Force(body).z != 0.0f) == k.pushed;
    if (!ok) QT_FAIL(k.label);
  }
}

QT_TEST(BodyPush, AKickLetsGoOfTheHeldBody) {
  Scene s = NewScene();
  DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.0f);
  Hold(s, body, 1.0f);
  ReferenceRecord* mine = AddReference(body->owner);
  FUN_001330b0(s.c, body);
  QT_EXPECT_EQ(Held(s), nullptr);
  QT_EXPECT_EQ(s.c->second_holder, static_cast<ReferenceRecord*>(nullptr));
  QT_EXPECT_EQ(mine->count_flags & kReferenceCountMask, 1u);  // the held reference released
  QT_EXPECT_EQ(Momentum(body).z, Times(4.0f, 1.2f));
  // The kick's push is along the line to the body and the lift at its centre: no turn.
  QT_EXPECT_EQ(body->rigid.angular_momentum.x, 0.0f);
  QT_EXPECT_EQ(body->rigid.angular_momentum.z, 0.0f);
  // A body off to the side is kicked away along the flat line to it.
  Scene t = NewScene();
  DynamicBody* side = NewBody(t, 1.0f, 0.0f, 1.0f);
  FUN_001330b0(t.c, side);
  QT_EXPECT_NEAR(Momentum(side).x, 0.70710677f * 4.8f, 1e-4f);
  QT_EXPECT_NEAR(Momentum(side).z, 0.70710677f * 4.8f, 1e-4f);
}

// The kick's lift, (3.2 + 5.8 f) x 1.2, takes the slide strength f clamped to 0..1, and 0 for a
// character without a crouch part.
QT_TEST(BodyPush, TheKicksLiftByTheSlideStrength) {
  const struct {
    const char* label;
    bool crouch;
    f32 strength, f;
  } cases[] = {
      {"strength 0.25", true, 0.25f, 0.25f},
      {"strength 2 clamped to 1", true, 2.0f, 1.0f},
      {"a negative strength clamped to 0", true, -1.0f, 0.0f},
      {"no crouch part", false, 0.5f, 0.0f},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.0f);
    auto* crouch = static_cast<CrouchPart*>(s.c->crouch_part);
    crouch->strength = k.strength;
    if (!k.crouch) s.c->crouch_part = nullptr;
    FUN_001330b0(s.c, body);
    if (!k.crouch) s.c->crouch_part = crouch;
    if (Momentum(body).y != Times(3.2f + Times(5.8f, k.f), 1.2f)) QT_FAIL(k.label);
  }
}

QT_TEST(BodyPush, StandingOnBodies) {
  const struct {
    const char* label;
    u32 kind;
    f32 vy;
    bool landing;
    f32 fy, jx, jy;  // force and impulse
    f32 body_vy = 0.0f;
  } cases[] = {
      {"falling onto a hull body", kHull, -1.0f, false, -30.0f, 0.0f, 0.0f},
      {"landing on a hull body", kHull, -1.0f, true, -30.0f, Times(0.7f, 2.0f), -1.0f},
      {"falling onto a sized body", kSized, -1.0f, true, -30.0f, 0.0f, 0.0f},
      {"a sized body falling 1.5 slower", kSized, -1.0f, false, -30.0f, 0.0f, 0.0f, -2.5f},
      {"a sized body falling 2 faster: not below 2", kSized, -1.0f, false, 0.0f, 0.0f, 0.0f, -3.0f},
      {"a sized body falling 2.5 faster", kSized, -1.0f, false, 0.0f, 0.0f, 0.0f, -3.5f},
      {"rising", kHull, 0.0f, true, 0.0f, 0.0f, 0.0f},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, -1.0f, 0.0f, k.kind);
    const Vector4 bv{0.0f, k.body_vy, 0.0f, 1.0f};
    SetLinearVelocity(&body->rigid, &bv);
    AddVolume(s, body, kStoodOn);
    s.c->velocity = Vector4{2.0f, k.vy, 0.0f, 1.0f};
    auto* jump = static_cast<JumpController*>(s.c->jump_part);
    if (k.landing) jump->state |= 0x800000;
    FUN_00134780_n32(s.c, s.set, 0.1f);
    const bool flag_taken = k.jy != 0.0f;
    const bool ok = Force(body).y == k.fy && Force(body).x == 0.0f && Force(body).z == 0.0f &&
                    Momentum(body).x == k.jx && Momentum(body).y == k.jy + k.body_vy &&
                    ((jump->state & 0x800000) == 0) == (flag_taken || !k.landing);
    if (!ok) QT_FAIL(k.label);
  }
  // Falling onto a body's volume without the support mark (nor the push mark) stands on nothing.
  Scene s = NewScene();
  DynamicBody* body = NewBody(s, 0.0f, -1.0f, 0.0f);
  AddVolume(s, body, kVolumeHull);
  s.c->velocity = Vector4{0.0f, -1.0f, 0.0f, 1.0f};
  FUN_00134780_n32(s.c, s.set, 0.1f);
  QT_EXPECT_EQ(Force(body).y, 0.0f);
}

QT_TEST(BodyPush, TakingHold) {
  const struct {
    const char* label;
    Vector4 at;
    u32 flags;
    f32 input;
    bool on_ground, stood_on, taken;
  } cases[] = {
      {"a holdable body ahead", {0, 0, 1.5f, 1}, 0x20, 1.0f, true, false, true},
      {"the other holdable bit", {0, 0, 1.5f, 1}, 0x40, 1.0f, true, false, true},
      {"not holdable", {0, 0, 1.5f, 1}, 0, 1.0f, true, false, false},
      {"too far to the side", {2, 0, 1, 1}, 0x20, 1.0f, true, false, false},
      {"an input of 0.1 is standing still", {0, 0, 1.5f, 1}, 0x20, 0.1f, true, false, false},
      {"in the air", {0, 0, 1.5f, 1}, 0x20, 1.0f, false, false, false},
      {"the body stood on", {0, 0, 1.5f, 1}, 0x20, 1.0f, true, true, false},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, k.at.x, k.at.y, k.at.z, kHull, k.flags);
    if (!k.on_ground) CharacterBody(s.c)->state &= ~kOnGround;
    if (k.stood_on) s.c->first_holder = AddReference(body->owner);
    // An input of 0.1 is one whose length is 0.1 exactly.
    SetInput(s, k.input == 0.1f ? SpeedOfLength(0.1f) : k.input, 0.0f);
    body->rigid.flags |= kBodyFrozen;
    InstanceContext* list[1] = {body->owner};
    FUN_00133f60(s.c, list, 1);
    const bool ok = (Held(s) == body->owner) == k.taken && (!k.taken || s.c->hold_distance == 1.5f);
    if (!ok) QT_FAIL(k.label);
    // A body taken hold of is woken from its rest.
    if (((body->rigid.flags & kBodyFrozen) == 0) != k.taken) QT_FAIL(k.label);
  }
}

// The facing is the placement's brought up to date: a character turned to +x by its quaternion
// takes hold of a body on its +x side, and its spin shoves the held body along +x.
QT_TEST(BodyPush, TheFacingIsBroughtUpToDate) {
  Scene s = NewScene();
  FaceXByItsQuaternion(s);
  DynamicBody* body = NewBody(s, 1.5f, 0.0f, 0.0f);
  SetInput(s, 1.0f, 0.0f);
  InstanceContext* list[1] = {body->owner};
  FUN_00133f60(s.c, list, 1);
  QT_EXPECT_EQ(Held(s), body->owner);
  Scene t = NewScene();
  FaceXByItsQuaternion(t);
  DynamicBody* held = NewBody(t, 1.5f, 0.0f, 0.0f);
  Hold(t, held, 1.5f);
  FUN_00133a88(t.c);
  QT_EXPECT_NEAR(Momentum(held).x, 15.0f, 1e-4f);
  QT_EXPECT_NEAR(Momentum(held).y, 1.5f, 1e-4f);  // 0.1 x the flat length, the facing's y 0
  QT_EXPECT_NEAR(Momentum(held).z, 0.0f, 1e-4f);
}

// A body whose flat direction lies at exactly 0.5 (in the module's rounding) along the facing is
// not ahead enough to be taken.
QT_TEST(BodyPush, ABodyAtHalfTheFacingIsNotTaken) {
  f32 x = 0.0f;
  for (u32 i = 0, bits = gm::BitsOf(1.7320508f) - 16; i < 32 && x == 0.0f; ++i, ++bits) {
    if (gm::Normalised(Vector4{gm::Bits(bits), 0.0f, Plus(1.0f, 0.0f), 1.0f}).z == 0.5f) x = gm::Bits(bits);
  }
  QT_ASSERT_NE(x, 0.0f);
  Scene s = NewScene();
  DynamicBody* body = NewBody(s, x, 0.0f, 1.0f);
  SetInput(s, 1.0f, 0.0f);
  InstanceContext* list[1] = {body->owner};
  FUN_00133f60(s.c, list, 1);
  QT_EXPECT_EQ(Held(s), nullptr);
}

QT_TEST(BodyPush, TheLastCandidateIsTaken) {
  Scene s = NewScene();
  DynamicBody* first = NewBody(s, 0.0f, 0.0f, 1.0f);
  DynamicBody* last = NewBody(s, 0.0f, 0.0f, 2.0f);
  SetInput(s, 1.0f, 0.0f);
  InstanceContext* list[2] = {first->owner, last->owner};
  ReferenceRecord* mine = AddReference(first->owner);
  FUN_00133f60(s.c, list, 2);
  QT_EXPECT_EQ(Held(s), last->owner);
  QT_EXPECT_EQ(s.c->hold_distance, 2.0f);
  // The first one's reference was released.
  QT_EXPECT_EQ(s.c->second_holder->count_flags & kReferenceCountMask, 1u);
  QT_EXPECT_EQ(mine->count_flags & kReferenceCountMask, 1u);
}

QT_TEST(BodyPush, KeepingOrLettingGo) {
  // The body is ahead and to the right at (1, 0, 2): its flat direction h is (0.447, 0, 0.894).
  const struct {
    const char* label;
    Vector4 at, velocity;
    bool on_ground;
    f32 move_z, move_x;
    bool kept;
    f32 body_speed = 0.0f;  // along x
    bool tilted = false;    // facing (0, 0.6, 0.8)
  } cases[] = {
      {"no input", {1, 0, 2, 1}, {0, 0, 1, 1}, true, 0.0f, 0.0f, true},
      {"walking toward it", {1, 0, 2, 1}, {0, 0, 1, 1}, true, 1.0f, 0.0f, true},
      {"the forward move pulls back along h.z", {1, 0, 2, 1}, {0, 0, 1, 1}, true, -0.5f, 0.0f, false},
      {"the move across pairs with the small h.x", {1, 0, 2, 1}, {0, 0, 1, 1}, true, 0.0f, -0.5f, true},
      {"the move across pulling hard", {1, 0, 2, 1}, {0, 0, 1, 1}, true, 0.0f, -1.0f, false},
      {"both at rest", {1, 0, 2, 1}, {0, 0, 0.1f, 1}, true, 0.0f, 0.0f, false},
      {"in the air", {1, 0, 2, 1}, {0, 0, 1, 1}, false, 0.0f, 0.0f, false},
      {"behind", {1, 0, -2, 1}, {0, 0, 1, 1}, true, 0.0f, 0.0f, false},
      {"out of reach", {0, 0, 4.5f, 1}, {0, 0, 1, 1}, true, 0.0f, 0.0f, false},
      {"just within reach", {0, 0, 3.75f, 1}, {0, 0, 1, 1}, true, 0.0f, 0.0f, true},
      {"at 4: out of reach", {0, 0, 4, 1}, {0, 0, 1, 1}, true, 0.0f, 0.0f, false},
      {"pulling back by 0.35 straight from it", {0, 0, 2, 1}, {0, 0, 1, 1}, true, -0.35f, 0.0f, false},
      {"straight to the side", {2, 0, 0, 1}, {0, 0, 1, 1}, true, 0.0f, 0.0f, false},
      {"the body at 0.2 is not at rest", {1, 0, 2, 1}, {0, 0, 0.1f, 1}, true, 0.0f, 0.0f, true, 0.2f},
      {"the character at 0.2 is not at rest", {1, 0, 2, 1}, {0, 0, 0.2f, 1}, true, 0.0f, 0.0f, true},
      {"below a facing tilted up", {0, -2, 0.5f, 1}, {0, 0, 1, 1}, true, 0.0f, 0.0f, false, 0.0f, true},
      {"above a facing tilted up", {0, 2, 0.5f, 1}, {0, 0, 1, 1}, true, 0.0f, 0.0f, true, 0.0f, true},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, k.at.x, k.at.y, k.at.z);
    // Speeds of 0.2 are those whose length is 0.2 exactly.
    const Vector4 bv{k.body_speed == 0.2f ? SpeedOfLength(0.2f) : k.body_speed, 0.0f, 0.0f, 1.0f};
    SetLinearVelocity(&body->rigid, &bv);
    Hold(s, body, 2.0f);
    s.c->velocity = k.velocity;
    if (k.velocity.z == 0.2f) s.c->velocity.z = SpeedOfLength(0.2f);
    const bool at_boundary = k.body_speed == 0.2f || k.velocity.z == 0.2f;
    if (at_boundary && gm::Length3(s.c->velocity) != 0.2f && gm::Length3(bv) != 0.2f)
      QT_FAIL(k.label);  // no speed has the length 0.2
    if (!k.on_ground) CharacterBody(s.c)->state &= ~kOnGround;
    if (k.tilted) {
      f32* m = s.o.context->place->matrix.m;
      m[4] = 0.0f, m[5] = 0.8f, m[6] = -0.6f;
      m[8] = 0.0f, m[9] = 0.6f, m[10] = 0.8f;
    }
    SetInput(s, k.move_z, k.move_x);
    ReferenceRecord* mine = AddReference(body->owner);
    FUN_00133c58(s.c);
    if ((Held(s) == body->owner) != k.kept) QT_FAIL(k.label);
    // Letting go releases the reference and clears the holder.
    const u32 refs = mine->count_flags & kReferenceCountMask;
    if (!k.kept && (s.c->second_holder != nullptr || refs != 1u)) QT_FAIL(k.label);
    if (k.kept && refs != 2u) QT_FAIL(k.label);
  }
}

QT_TEST(BodyPush, TheHoldDistanceFollowsTouchesAndShrinksByDt) {
  const struct {
    const char* label;
    bool touched;
    f32 input;
    f32 distance;
    u32 kind = kTouched;  // of the held body's volume, when touched
  } cases[] = {
      {"pulled closer while walking", false, 1.0f, 1.25f},
      {"a volume without the push mark is no touch", true, 1.0f, 1.25f, kStoodOn},
      {"kept while still", false, 0.05f, 1.5f},
      {"an input of 0.1 is not above it", false, 0.1f, 1.5f},
      {"touched: its distance plus 0.1", true, 1.0f, Plus(1.5f, 0.1f)},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
    Hold(s, body, 1.5f);
    if (k.touched) AddVolume(s, body, k.kind);
    s.c->velocity = Vector4{0, 0, 1, 1};
    SetInput(s, k.input, 0.0f);
    // An input of 0.1 is one whose length is 0.1 exactly.
    if (k.input == 0.1f) {
      SetInput(s, SpeedOfLength(0.1f), 0.0f);
      QT_ASSERT_EQ(gm::Length3(Vector4{0.0f, 0.0f, s.c->input.move_z, 1.0f}), 0.1f);
    }
    // Only the gathered entries are asked: the word past them, left holding the held instance,
    // is not.
    qt::FillFreeDataStack(GuestAddress(body->owner));
    FUN_00134780_n32(s.c, s.set, 0.25f);
    if (Held(s) != body->owner || s.c->hold_distance != k.distance) QT_FAIL(k.label);
  }
}

// The step's hold handling: the keep test lets go of a held body the carry would keep (the
// character in the air), and a touched body ahead is taken when none is held, not while one is.
QT_TEST(BodyPush, TheStepKeepsOrTakes) {
  {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
    Hold(s, body, 1.5f);
    s.c->velocity = Vector4{0, 0, 1, 1};
    CharacterBody(s.c)->state &= ~kOnGround;
    FUN_00134780_n32(s.c, s.set, 0.1f);
    QT_EXPECT_EQ(Held(s), nullptr);
  }
  for (u32 holding = 0; holding < 2; ++holding) {
    Scene s = NewScene();
    DynamicBody* held = NewBody(s, -0.2f, 0.0f, 1.5f);
    DynamicBody* ahead = NewBody(s, 0.2f, 0.0f, 1.5f);
    if (holding != 0) Hold(s, held, 1.5f);
    AddVolume(s, ahead, kTouched);
    s.c->velocity = Vector4{0, 0, 1, 1};
    SetInput(s, 1.0f, 0.0f);
    FUN_00134780_n32(s.c, s.set, 0.1f);
    QT_EXPECT_EQ(Held(s), holding != 0 ? held->owner : ahead->owner);
    // Then carried: the look controller is told of the hold.
    QT_EXPECT_EQ(static_cast<LookController*>(s.c->look_part)->raised, 1u);
  }
}

QT_TEST(BodyPush, SpinModesShoveTheHeldBodyOnceAndLetGo) {
  const u32 modes[] = {6, 10};
  for (u32 mode : modes) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
    Hold(s, body, 1.5f);
    SetModeOf(s.c, mode);
    auto* look = static_cast<LookController*>(s.c->look_part);
    look->raised = 1;
    look->raised_rate = 0.5f;
    FUN_00134780_n32(s.c, s.set, 0.1f);
    QT_EXPECT_EQ(Held(s), nullptr);
    QT_EXPECT_EQ(Momentum(body).z, 15.0f);  // 0.6 x 0 + 15 along the facing
    QT_EXPECT_EQ(Momentum(body).y, 1.5f);   // the lift of 0.1 x the flat length
    // The spin of (0, -1, 0) added; the shove at the raised point, (0, 0.8, -1.5) in the body's
    // frame, turns it about x alone.
    QT_EXPECT_EQ(body->rigid.angular_momentum.y, -1.0f);
    QT_EXPECT_EQ(body->rigid.angular_momentum.z, 0.0f);
    QT_EXPECT_NEAR(body->rigid.angular_momentum.x, -14.25f, 1e-4f);
    // Let go, the carry still runs: the look controller holds nothing.
    QT_EXPECT_EQ(look->raised, 0u);
    QT_EXPECT_EQ(look->raised_rate, 0.0f);
    QT_EXPECT_EQ(s.c->shove_cooldown, 0.8f);
    FUN_00134780_n32(s.c, s.set, 0.1f);
    QT_EXPECT_EQ(Momentum(body).z, 15.0f);
  }
  // Within the shove cooldown it is let go unshoved.
  Scene s = NewScene();
  DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
  Hold(s, body, 1.5f);
  SetModeOf(s.c, 6);
  s.c->shove_cooldown = 0.5f;
  FUN_00134780_n32(s.c, s.set, 0.1f);
  QT_EXPECT_EQ(Held(s), nullptr);
  QT_EXPECT_EQ(Momentum(body).z, 0.0f);
  QT_EXPECT_EQ(s.c->shove_cooldown, Plus(0.5f, -0.1f));
}

QT_TEST(BodyPush, CarryReachCapAndSmallBodies) {
  const struct {
    const char* label;
    u32 kind;
    f32 size;      // a sized body's
    f32 distance;  // the hold distance
    bool at_body_size;
    bool kept;
    f32 fz_min, fz_max;
  } cases[] = {
      {"lagging past 1.3 is let go", kSized, 1.0f, 3.0f, false, false, 0.0f, 0.0f},
      {"a pull capped at 80", kSized, 1.0f, 2.5f, false, true, 79.99f, 80.0f},
      {"a close pull", kSized, 1.0f, 1.6f, false, true, 34.99f, 35.01f},
      {"a small body a share of it", kSized, 0.3f, 1.6f, false, true, 17.49f, 17.51f},
      {"a hull body counts as size 0.5", kHull, 0.0f, 1.6f, false, true, 29.16f, 29.17f},
      {"held at its size: reach 2.15", kSized, 1.0f, 3.0f, true, true, 79.99f, 80.0f},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f, k.kind);
    if (k.kind == kSized) SetBodyCollider(body, k.size, 0);
    Hold(s, body, k.distance);
    if (k.at_body_size) CharacterBody(s.c)->requests |= 0x1;
    FUN_00134288(s.c);
    const f32 fz = Force(body).z;
    const bool ok = (Held(s) == body->owner) == k.kept && fz >= k.fz_min && fz <= k.fz_max &&
                    Force(body).y == 0.0f && NoTorque(body);  // the carry pulls at the centre
    if (!ok) QT_FAIL(k.label);
  }
}

// A lag of exactly 1.3 is still carried; a body of size 0.6 is not yet small; the damping acts
// along z as along x.
QT_TEST(BodyPush, TheCarrysBoundaries) {
  // A body and a hold distance whose lag is 1.3 under the module's rounding.
  const f32 places[] = {1.5f, 1.0f, 2.0f, 0.5f, 1.25f, 1.75f, 3.0f, 0.75f};
  f32 at = 0.0f, reach = 0.0f;
  for (f32 z : places) {
    for (u32 i = 0, bits = gm::BitsOf(Plus(z, 1.3f)) - 8; i < 16 && reach == 0.0f; ++i, ++bits) {
      if (gm::Length3(Vector4{0.0f, 0.0f, Plus(Times(gm::Bits(bits), 1.0f), -z), 1.0f}) == 1.3f) {
        at = z;
        reach = gm::Bits(bits);
      }
    }
    if (reach != 0.0f) break;
  }
  QT_ASSERT_NE(reach, 0.0f);
  {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, at, kSized);
    SetBodyCollider(body, 1.0f, 0);
    Hold(s, body, reach);
    FUN_00134288(s.c);
    QT_EXPECT_EQ(Held(s), body->owner);
  }
  f32 fz[2] = {};
  const f32 sizes[2] = {0.7f, 0.6f};
  for (u32 i = 0; i < 2; ++i) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f, kSized);
    SetBodyCollider(body, sizes[i], 0);
    Hold(s, body, 1.6f);
    FUN_00134288(s.c);
    fz[i] = Force(body).z;
  }
  QT_EXPECT_GT(fz[0], 0.0f);
  QT_EXPECT_EQ(fz[1], fz[0]);
  // The body drifting away along z at 0.1, at the target: -90 x 0.1.
  Scene s = NewScene();
  DynamicBody* body = NewBody(s, 0.0f, 0.0f, 2.0f, kSized);
  SetBodyCollider(body, 1.0f, 0);
  const Vector4 v{0.0f, 0.0f, 0.1f, 1.0f};
  SetLinearVelocity(&body->rigid, &v);
  Hold(s, body, 2.0f);
  FUN_00134288(s.c);
  QT_EXPECT_EQ(Force(body).z, -Times(90.0f, 0.1f));
}

QT_TEST(BodyPush, TheCarryDampsTheBodysLagAndTellsTheLookController) {
  Scene s = NewScene();
  auto* look = static_cast<LookController*>(s.c->look_part);
  QT_ASSERT_NE(look, nullptr);
  DynamicBody* body = NewBody(s, 0.1f, 0.0f, 2.0f, kSized);
  SetBodyCollider(body, 0.75f, 0);
  const Vector4 v{0.1f, 0.0f, 0.0f, 1.0f};
  SetLinearVelocity(&body->rigid, &v);
  Hold(s, body, 2.0f);
  FUN_00134288(s.c);
  // The target (0, 0, 2) is 0.1 to the body's left; the body drifts right at 0.1.
  QT_EXPECT_EQ(Force(body).x, Times(350.0f, -0.1f) - Times(90.0f, 0.1f));
  QT_EXPECT_TRUE(NoTorque(body));  // pulled at its centre
  QT_EXPECT_EQ(look->raised_yaw, -0.1f);
  QT_EXPECT_EQ(look->raised_pitch, 0.0f);
  QT_EXPECT_EQ(look->raised_rate, 0.75f);
  QT_EXPECT_EQ(look->raised, 1u);
  RemoveReference(&s.c->second_holder);
  s.c->second_holder = nullptr;
  look->raised_pitch = 0.25f;
  FUN_00134288(s.c);
  QT_EXPECT_EQ(look->raised_yaw, 0.0f);
  QT_EXPECT_EQ(look->raised_pitch, 0.0f);
  QT_EXPECT_EQ(look->raised_rate, 0.0f);
  QT_EXPECT_EQ(look->raised, 0u);
  // A held instance without a body is let go.
  InstanceContext* bodiless = qt::NewContext(nullptr);
  s.c->second_holder = AddReference(bodiless);
  FUN_00134288(s.c);
  QT_EXPECT_EQ(s.c->second_holder, static_cast<ReferenceRecord*>(nullptr));
}

QT_TEST(BodyPush, CoopModesSkipTheHoldButStillPush) {
  const u32 bits[] = {kPoseLeader, kPoseFollower};
  for (u32 bit : bits) {
    Scene s = NewScene();
    DynamicBody* held = NewBody(s, 0.0f, 0.0f, 1.5f);
    DynamicBody* walked_into = NewBody(s, 1.0f, 0.0f, 1.5f);
    Hold(s, held, 1.5f);
    AddVolume(s, walked_into, kTouched);
    CharacterBody(s.c)->requests |= bit;
    SetModeOf(s.c, 6);
    s.c->velocity = Vector4{0, 0, 2, 1};
    FUN_00134780_n32(s.c, s.set, 0.1f);
    QT_EXPECT_EQ(Held(s), held->owner);  // neither shoved nor let go
    QT_EXPECT_EQ(Momentum(held).z, 0.0f);
    QT_EXPECT_EQ(Force(held).z, 0.0f);  // nor carried
    QT_EXPECT_GT(Force(walked_into).z, 0.0f);
  }
}

QT_TEST(BodyPush, TheLimbProbesBodyIsPushedUnlessHeld) {
  const bool holds[] = {false, true};
  for (bool held : holds) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
    s.c->third_holder = AddReference(body->owner);
    s.c->limb_push = Vector4{0, 0, -1, 1};
    s.c->velocity = Vector4{0, 0, 2, 1};
    if (held) Hold(s, body, 1.5f);
    CharacterBody(s.c)->requests |= kPoseLeader;  // no carry to tell apart
    FUN_00134780_n32(s.c, s.set, 0.1f);
    QT_EXPECT_EQ(Force(body).z, held ? 0.0f : 7.0f);
  }
}

// The volumes are the contact set's count of them: a negative count is none.
QT_TEST(BodyPush, ANegativeVolumeCountIsNone) {
  Scene s = NewScene();
  DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
  AddVolume(s, body, kTouched);
  s.set->a.count = -1;
  s.c->velocity = Vector4{0, 0, 2, 1};
  FUN_00134780_n32(s.c, s.set, 0.1f);
  QT_EXPECT_EQ(Force(body).z, 0.0f);
  // Nor is a volume past the count, left from an earlier pass.
  Scene t = NewScene();
  DynamicBody* first = NewBody(t, 0.0f, 0.0f, 1.5f);
  DynamicBody* stale = NewBody(t, 1.0f, 0.0f, 1.5f);
  AddVolume(t, first, kTouched);
  AddVolume(t, stale, kTouched);
  t.set->a.count = 1;
  t.c->velocity = Vector4{0, 0, 2, 1};
  FUN_00134780_n32(t.c, t.set, 0.1f);
  QT_EXPECT_EQ(Force(first).z, 7.0f);
  QT_EXPECT_EQ(Force(stale).z, 0.0f);
  // A held body's touch past the count is no touch: its hold distance shrinks while walking.
  Scene u = NewScene();
  DynamicBody* other = NewBody(u, 1.0f, 0.0f, 1.5f);
  DynamicBody* held = NewBody(u, 0.0f, 0.0f, 1.5f);
  Hold(u, held, 1.5f);
  AddVolume(u, other, kTouched);
  AddVolume(u, held, kTouched);
  u.set->a.count = 1;
  u.c->velocity = Vector4{0, 0, 1, 1};
  SetInput(u, 1.0f, 0.0f);
  FUN_00134780_n32(u.c, u.set, 0.25f);
  QT_EXPECT_EQ(Held(u), held->owner);
  QT_EXPECT_EQ(u.c->hold_distance, 1.25f);
}

QT_TEST(BodyPush, CooldownsRunDownToZero) {
  Scene s = NewScene();
  s.c->kick_cooldown = 0.25f;
  s.c->shove_cooldown = 0.05f;
  FUN_00134780_n32(s.c, s.set, 0.125f);
  QT_EXPECT_EQ(s.c->kick_cooldown, 0.125f);
  QT_EXPECT_EQ(s.c->shove_cooldown, 0.0f);
}
