// What a character does to the bodies around it after a movement substep: pushes against the facing
// and mostly vertical ones doing nothing, shoves while spinning once a cooldown, kicks while
// sliding, standing on bodies, taking hold, keeping or letting go, the hold distance, the carry's
// reach, cap and small bodies, the co-op modes, and the limb probes' push, on a character the kit
// builds and bodies in a physics world, the contact set's volumes written by hand.
#include "game/character/body_push.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/instances/creation_helper.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_set.h"
#include "game/physics/dynamic_body.h"
#include "game/testkit/builders.h"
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

const Vector4& Force(DynamicBody* body) { return body->rigid.frame_force; }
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
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
    s.c->velocity = k.velocity;
    s.c->shove_cooldown = k.shove_cooldown;
    SetModeOf(s.c, k.mode);
    FUN_001332d0(s.c, body, &k.push);
    const bool ok = Force(body).x == k.fx && Force(body).y == 0.0f && Force(body).z == k.fz &&
                    Momentum(body).z == k.jz && s.c->shove_cooldown == k.cooldown &&
                    (body->rigid.angular_momentum.y < 0.0f) == (k.jz != 0.0f);
    if (!ok) QT_FAIL(k.label);
  }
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
  FUN_001330b0(s.c, body);
  QT_EXPECT_EQ(Held(s), nullptr);
  QT_EXPECT_EQ(Momentum(body).z, Times(4.0f, 1.2f));
}

QT_TEST(BodyPush, StandingOnBodies) {
  const struct {
    const char* label;
    u32 kind;
    f32 vy;
    bool landing;
    f32 fy, jx, jy;  // force and impulse
  } cases[] = {
      {"falling onto a hull body", kHull, -1.0f, false, -30.0f, 0.0f, 0.0f},
      {"landing on a hull body", kHull, -1.0f, true, -30.0f, Times(0.7f, 2.0f), -1.0f},
      {"falling onto a sized body", kSized, -1.0f, true, -30.0f, 0.0f, 0.0f},
      {"rising", kHull, 0.0f, true, 0.0f, 0.0f, 0.0f},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, -1.0f, 0.0f, k.kind);
    AddVolume(s, body, kStoodOn);
    s.c->velocity = Vector4{2.0f, k.vy, 0.0f, 1.0f};
    auto* jump = static_cast<JumpController*>(s.c->jump_part);
    if (k.landing) jump->state |= 0x800000;
    FUN_00134780_n32(s.c, s.set, 0.1f);
    const bool flag_taken = k.jy != 0.0f;
    const bool ok = Force(body).y == k.fy && Momentum(body).x == k.jx && Momentum(body).y == k.jy &&
                    ((jump->state & 0x800000) == 0) == (flag_taken || !k.landing);
    if (!ok) QT_FAIL(k.label);
  }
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
      {"standing still", {0, 0, 1.5f, 1}, 0x20, 0.1f, true, false, false},
      {"in the air", {0, 0, 1.5f, 1}, 0x20, 1.0f, false, false, false},
      {"the body stood on", {0, 0, 1.5f, 1}, 0x20, 1.0f, true, true, false},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, k.at.x, k.at.y, k.at.z, kHull, k.flags);
    if (!k.on_ground) CharacterBody(s.c)->state &= ~kOnGround;
    if (k.stood_on) s.c->first_holder = AddReference(body->owner);
    SetInput(s, k.input, 0.0f);
    InstanceContext* list[1] = {body->owner};
    FUN_00133f60(s.c, list, 1);
    const bool ok = (Held(s) == body->owner) == k.taken && (!k.taken || s.c->hold_distance == 1.5f);
    if (!ok) QT_FAIL(k.label);
  }
}

QT_TEST(BodyPush, TheLastCandidateIsTaken) {
  Scene s = NewScene();
  DynamicBody* first = NewBody(s, 0.0f, 0.0f, 1.0f);
  DynamicBody* last = NewBody(s, 0.0f, 0.0f, 2.0f);
  SetInput(s, 1.0f, 0.0f);
  InstanceContext* list[2] = {first->owner, last->owner};
  FUN_00133f60(s.c, list, 2);
  QT_EXPECT_EQ(Held(s), last->owner);
  QT_EXPECT_EQ(s.c->hold_distance, 2.0f);
  // The first one's reference was released.
  QT_EXPECT_EQ(s.c->second_holder->count_flags & kReferenceCountMask, 1u);
}

QT_TEST(BodyPush, KeepingOrLettingGo) {
  // The body is ahead and to the right at (1, 0, 2): its flat direction h is (0.447, 0, 0.894).
  const struct {
    const char* label;
    Vector4 at, velocity;
    bool on_ground;
    f32 move_z, move_x;
    bool kept;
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
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, k.at.x, k.at.y, k.at.z);
    Hold(s, body, 2.0f);
    s.c->velocity = k.velocity;
    if (!k.on_ground) CharacterBody(s.c)->state &= ~kOnGround;
    SetInput(s, k.move_z, k.move_x);
    FUN_00133c58(s.c);
    if ((Held(s) == body->owner) != k.kept) QT_FAIL(k.label);
  }
}

QT_TEST(BodyPush, TheHoldDistanceFollowsTouchesAndShrinksByDt) {
  const struct {
    const char* label;
    bool touched;
    f32 input;
    f32 distance;
  } cases[] = {
      {"pulled closer while walking", false, 1.0f, 1.25f},
      {"kept while still", false, 0.05f, 1.5f},
      {"touched: its distance plus 0.1", true, 1.0f, Plus(1.5f, 0.1f)},
  };
  for (const auto& k : cases) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
    Hold(s, body, 1.5f);
    if (k.touched) AddVolume(s, body, kTouched);
    s.c->velocity = Vector4{0, 0, 1, 1};
    SetInput(s, k.input, 0.0f);
    FUN_00134780_n32(s.c, s.set, 0.25f);
    if (Held(s) != body->owner || s.c->hold_distance != k.distance) QT_FAIL(k.label);
  }
}

QT_TEST(BodyPush, SpinModesShoveTheHeldBodyOnceAndLetGo) {
  const u32 modes[] = {6, 10};
  for (u32 mode : modes) {
    Scene s = NewScene();
    DynamicBody* body = NewBody(s, 0.0f, 0.0f, 1.5f);
    Hold(s, body, 1.5f);
    SetModeOf(s.c, mode);
    FUN_00134780_n32(s.c, s.set, 0.1f);
    QT_EXPECT_EQ(Held(s), nullptr);
    QT_EXPECT_EQ(Momentum(body).z, 15.0f);  // 0.6 x 0 + 15 along the facing
    QT_EXPECT_EQ(Momentum(body).y, 1.5f);   // the lift of 0.1 x the flat length
    QT_EXPECT_EQ(body->rigid.angular_momentum.y < 0.0f, true);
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
                    Force(body).y == 0.0f;
    if (!ok) QT_FAIL(k.label);
  }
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
  QT_EXPECT_EQ(look->raised_yaw, -0.1f);
  QT_EXPECT_EQ(look->raised_pitch, 0.0f);
  QT_EXPECT_EQ(look->raised_rate, 0.75f);
  QT_EXPECT_EQ(look->raised, 1u);
  RemoveReference(&s.c->second_holder);
  s.c->second_holder = nullptr;
  FUN_00134288(s.c);
  QT_EXPECT_EQ(look->raised_yaw, 0.0f);
  QT_EXPECT_EQ(look->raised_rate, 0.0f);
  QT_EXPECT_EQ(look->raised, 0u);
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

QT_TEST(BodyPush, CooldownsRunDownToZero) {
  Scene s = NewScene();
  s.c->kick_cooldown = 0.25f;
  s.c->shove_cooldown = 0.05f;
  FUN_00134780_n32(s.c, s.set, 0.125f);
  QT_EXPECT_EQ(s.c->kick_cooldown, 0.125f);
  QT_EXPECT_EQ(s.c->shove_cooldown, 0.0f);
}
