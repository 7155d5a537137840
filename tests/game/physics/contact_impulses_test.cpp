// Contact impulses and the responses built on them: impulse sizes with restitution and softening,
// the frame's push budget, the spin friction's limits, carried points, and the responses' friction
// limit, landing, scrape and hard-contact events, touches of other instances and body pairs.
#include "game/core/math/matrix.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_response.h"
#include "game/testkit/builders.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kHull = 0, kSized = 1;
const Vector4 kUp{0.0f, 1.0f, 0.0f, 1.0f};
const Vector4 kCentre{0.0f, 0.0f, 0.0f, 1.0f};

// A body of mass 2 (inverse 0.5) at the origin, at rest, restitution 0.3 and softening 4.
DynamicBody* NewBody(u32 kind = kSized) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  PhysicsWorld* world = qt::NewPhysicsWorld();
  DynamicBody* body = FUN_00290880(world, qt::NewBodyOwner(), kind);
  FUN_00289e88_n32(&body->rigid, 2.0f, 1.0f, 1.0f, 1.0f);
  FUN_00289368(&body->rigid);
  qt::ClearCalls();
  return body;
}

void SetVelocity(DynamicBody* body, f32 x, f32 y, f32 z) {
  const Vector4 v{x, y, z, 1.0f};
  FUN_00291e28(&body->rigid, &v);
}

// A surface of friction 0.5, restitution factor 1 and friction factors 1, sending no message.
CollisionSurface* NewSurface() {
  auto* s = qt::NewRecord<CollisionSurface>();
  s->physical[1] = 0.5f;
  s->physical[2] = 1.0f;
  s->physical[3] = 1.0f;
  s->physical[4] = 1.0f;
  return s;
}

f32 Arg(const char* name, u32 call, u32 arg) {
  return __builtin_bit_cast(f32, static_cast<u32>(qt::CallArg(name, call, arg)));
}

}  // namespace

QT_TEST(ContactImpulses, AgainstAnImmovableSurface) {
  const struct {
    const char* label;
    f32 vy, e, s, j;
  } cases[] = {
      {"resting", 0.0f, 0.3f, 0.0f, 0.0f},
      {"separating", 1.0f, 0.3f, 0.0f, 0.0f},
      {"approach 2, no softening", -2.0f, 0.5f, 0.0f, 6.0f},
      {"approach 2, softening 4 halves e", -2.0f, 0.5f, 4.0f, 5.0f},
  };
  for (const auto& c : cases) {
    DynamicBody* body = NewBody();
    SetVelocity(body, 0.0f, c.vy, 0.0f);
    const f32 j = FUN_0028b228_n32(&body->rigid, &kCentre, &kUp, c.e, c.s);
    if (j != c.j) QT_FAIL(c.label);
  }
}

QT_TEST(ContactImpulses, BetweenBodiesAndAgainstAMovingSurface) {
  DynamicBody* a = NewBody();
  DynamicBody* b = NewBody();
  SetVelocity(a, 0.0f, 1.0f, 0.0f);
  SetVelocity(b, 0.0f, -1.0f, 0.0f);
  // Closing at 2 with e 0: j = 2 / (0.5 + 0.5).
  QT_EXPECT_EQ(FUN_0028b3c0_n32(&a->rigid, &kCentre, &b->rigid, &kCentre, &kUp, 0.0f, 0.0f), 2.0f);
  QT_EXPECT_EQ(FUN_0028b3c0_n32(&b->rigid, &kCentre, &a->rigid, &kCentre, &kUp, 0.0f, 0.0f), 0.0f);
  // A floor rising at 1 under a body falling at 1: n points from the body into the floor.
  const Vector4 down{0.0f, -1.0f, 0.0f, 1.0f};
  const Vector4 rising{0.0f, 1.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(FUN_0028b690_n32(&b->rigid, &kCentre, &rising, &down, 0.0f, 0.0f), 4.0f);
}

QT_TEST(ContactImpulses, PushBudgetOfAFrame) {
  DynamicBody* body = NewBody();
  const struct {
    f32 push, moved_to;
  } steps[] = {{0.15f, 0.075f}, {0.1f, 0.1f}, {0.1f, 0.1f}};
  // 0.15 then 0.1: o = 0.25, w = 0.05, a move of 0.025; then o = 0.35 and nothing moves.
  for (const auto& s : steps) {
    const Vector4 d{s.push, 0.0f, 0.0f, 1.0f};
    FUN_0028dca8(body, &d);
    QT_EXPECT_NEAR(DynamicBodyPosition(body)->x, s.moved_to, 1e-6f);
  }
  QT_EXPECT_NEAR(body->rigid.world_to_body.m[12], -0.1f, 1e-6f);
  // A fresh frame's first push of 1.0 moves by 0.1.
  DynamicBody* other = NewBody();
  const Vector4 one{0.0f, 0.0f, 1.0f, 1.0f};
  FUN_0028dca8(other, &one);
  QT_EXPECT_NEAR(DynamicBodyPosition(other)->z, 0.1f, 1e-6f);
  // An unlimited push-out moves by half and sums its half.
  const Vector4 two{0.0f, 2.0f, 0.0f, 1.0f};
  FUN_0028db88(other, &two, 0);
  QT_EXPECT_EQ(DynamicBodyPosition(other)->y, 1.0f);
  QT_EXPECT_EQ(other->push_out_sum.y, 1.0f);
  QT_EXPECT_EQ(other->push_out_length, 1.0f);
}

QT_TEST(ContactImpulses, SpinFrictionLimits) {
  const struct {
    const char* label;
    Vector4 axis;
    f32 ka, kc;
  } cases[] = {
      {"zero axis: nothing", {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 1.0f},
      {"axial part held to ka |a|", {0.0f, 2.0f, 0.0f, 1.0f}, 0.05f, 100.0f},
  };
  for (const auto& c : cases) {
    // From a spin of (1, 1, 0) toward rest.
    DynamicBody* body = NewBody();
    const Vector4 spin{1.0f, 1.0f, 0.0f, 1.0f};
    FUN_00289d80(&body->rigid, &spin);
    const Vector4 before = body->rigid.angular_momentum;
    FUN_0028ba78_n32(&body->rigid, &c.axis, &kCentre, c.ka, c.kc);
    const Vector4& after = body->rigid.angular_momentum;
    if (c.axis.y == 0.0f) {
      if (after.x != before.x || after.y != before.y || after.z != before.z) QT_FAIL(c.label);
      continue;
    }
    // The cross part (x) is taken away whole, the axial part (y) by 0.05 x 2 only.
    QT_EXPECT_NEAR(after.x, 0.0f, 1e-6f);
    QT_EXPECT_NEAR(after.y, before.y - 0.1f, 1e-6f);
  }
}

QT_TEST(ContactImpulses, CarriedPointVelocity) {
  Matrix4x4 s, c;
  InitIdentityMatrix(&s);
  InitIdentityMatrix(&c);
  c.m[12] = 0.5f;  // moved 0.5 along x
  const Vector4 q{1.0f, 0.0f, 0.0f, 1.0f};
  Vector4 linear{}, angular{};
  FUN_0028b878_n32(&s, &c, &q, &linear, &angular, 0.25f);
  QT_EXPECT_EQ(linear.x, 2.0f);
  QT_EXPECT_EQ(linear.y, 0.0f);
  QT_EXPECT_EQ(angular.x, 0.0f);
  // No time: no velocity rather than an infinity.
  FUN_0028b878_n32(&s, &c, &q, &linear, &angular, 0.0f);
  QT_EXPECT_EQ(linear.x, 0.0f);
  QT_EXPECT_EQ(angular.y, 0.0f);
}

QT_TEST(ContactResponses, RestingSphereRaisesOnlyTheScrape) {
  DynamicBody* body = NewBody();
  SetVelocity(body, 0.005f, 0.0f, 0.0f);  // sliding below 0.01
  body->bits |= kBodyReportLanding;
  const Vector4 p{0.0f, -0.5f, 0.0f, 1.0f};
  QT_EXPECT_EQ(FUN_0028c040(body, &p, &kUp, NewSurface(), nullptr), 1);
  QT_EXPECT_EQ(body->rigid.momentum.x, 2.0f * 0.005f);
  QT_EXPECT_EQ(body->rigid.momentum.y, 0.0f);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeLanded"), 0u);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeHardContact"), 0u);
  QT_ASSERT_EQ(qt::Calls("ObjectNodeScraped"), 1u);
  QT_EXPECT_EQ(Arg("ObjectNodeScraped", 0, 5), 0.3f * 0.005f);
  QT_EXPECT_EQ(Arg("ObjectNodeScraped", 0, 3), -0.5f);
  QT_EXPECT_EQ(body->bits & kBodyScraped, kBodyScraped);
}

QT_TEST(ContactResponses, LandingNeedsTheBitAndASpeedChangeAbove1_8) {
  const struct {
    const char* label;
    bool report;
    f32 vy;
    u32 landings;
  } cases[] = {
      {"reported, dv 3.9", true, -3.0f, 1},
      {"not asked", false, -3.0f, 0},
      {"reported, |dv|^2 1.69", true, -1.0f, 0},
  };
  for (const auto& c : cases) {
    DynamicBody* body = NewBody();
    SetVelocity(body, 0.0f, c.vy, 0.0f);
    body->softening = 0.0f;
    body->bits = c.report ? body->bits | kBodyReportLanding : body->bits & ~kBodyReportLanding;
    FUN_0028c040(body, &kCentre, &kUp, NewSurface(), nullptr);
    if (qt::Calls("ObjectNodeLanded") != c.landings) QT_FAIL(c.label);
    if (((body->bits & kBodyLanded) != 0) != (c.landings != 0)) QT_FAIL(c.label);
  }
}

QT_TEST(ContactResponses, FrictionHeldToMuTimesTheNormalImpulse) {
  DynamicBody* body = NewBody();
  SetVelocity(body, 5.0f, -1.0f, 0.0f);
  body->softening = 0.0f;
  Vector4 reaction{};
  FUN_0028c040(body, &kCentre, &kUp, NewSurface(), &reaction);
  // j = 1.3 x 1 / 0.5 = 2.6; mu = min(0.5, 0.5): the sliding momentum loses 1.3.
  QT_EXPECT_NEAR(reaction.y, -2.6f, 1e-5f);
  QT_EXPECT_NEAR(body->rigid.momentum.x, 10.0f - 1.3f, 1e-5f);
  QT_EXPECT_NEAR(body->rigid.momentum.y, -2.0f + 2.6f, 1e-5f);
}

QT_TEST(ContactResponses, HullBodyHardContactUnlessItLanded) {
  DynamicBody* body = NewBody(kHull);
  SetVelocity(body, 0.0f, -3.0f, 0.0f);
  body->bits |= kBodyReportLanding;
  FUN_0028c040(body, &kCentre, &kUp, NewSurface(), nullptr);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeLanded"), 1u);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeHardContact"), 0u);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeScraped"), 0u);
  body->bits &= ~(kBodyLanded | kBodyReportLanding);
  SetVelocity(body, 0.0f, -3.0f, 0.0f);
  FUN_0028c040(body, &kCentre, &kUp, NewSurface(), nullptr);
  QT_ASSERT_EQ(qt::Calls("ObjectNodeHardContact"), 1u);
  QT_EXPECT_EQ(Arg("ObjectNodeHardContact", 0, 6), -3.0f);  // the velocity before the impulse
}

QT_TEST(ContactResponses, AnotherInstanceMayVeto) {
  DynamicBody* body = NewBody();
  InstanceContext* other = qt::NewBodyOwner();
  SetVelocity(body, 0.0f, -2.0f, 0.0f);
  body->bits |= kBodyReportLanding;
  qt::SetReturn("ObjectNodeTouched", 0);
  QT_EXPECT_EQ(FUN_0028cf90(body, &kCentre, &kUp, NewSurface(), other), 0);
  QT_EXPECT_EQ(body->rigid.momentum.y, -4.0f);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeTouched"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ObjectNodeTouched", 0, 1), u64(GuestAddress(body->owner)));
  QT_EXPECT_EQ(qt::Calls("ObjectNodeTouchedOther"), 1u);
  QT_EXPECT_EQ(body->bits & kBodyReportLanding, 0u);
  qt::SetReturn("ObjectNodeTouched", 1);
  QT_EXPECT_EQ(FUN_0028cf90(body, &kCentre, &kUp, NewSurface(), other), 1);
  QT_EXPECT_GT(body->rigid.momentum.y, 0.0f);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeLanded"), 0u);  // the touch cleared the landing request
}

QT_TEST(ContactResponses, BodyPairsTellOnlyFlaggedInstances) {
  const struct {
    const char* label;
    u32 flags_a, flags_b, touches;
  } cases[] = {{"neither", 0, 0, 0}, {"A", 0x8000, 0, 1}, {"both", 0x8000, 0x8000, 2}};
  for (const auto& c : cases) {
    DynamicBody* a = NewBody();
    DynamicBody* b = NewBody();
    a->owner->flags |= c.flags_a;
    b->owner->flags |= c.flags_b;
    SetVelocity(a, 0.0f, 1.0f, 0.0f);
    SetVelocity(b, 0.0f, -1.0f, 0.0f);
    const Vector4 q{0.0f, 0.5f, 0.0f, 1.0f};
    FUN_0028c668(a, &q, &kUp, b);
    if (qt::Calls("ObjectNodeTouched") != c.touches) QT_FAIL(c.label);
    // Restitution 0.09, closing at 2: j = 2.18 / 1; each body reverses by 1.09.
    if (!(a->rigid.momentum.y < 0.0f && b->rigid.momentum.y > 0.0f)) QT_FAIL(c.label);
  }
}
