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
  // A moves at va and B at vb along one axis, n from A toward B along it: vrel = vb - va. Against a
  // surface moving as A did, B's n points into the surface (-axis), and vrel is the same; the
  // surface's side has no mass, so j is twice the pair's (K 0.5 against 0.5 + 0.5).
  const struct {
    const char* label;
    int axis;
    f32 va, vb, e, s, pair, surface;
  } cases[] = {
      {"closing at 2 along y", 1, 1.0f, -1.0f, 0.0f, 0.0f, 2.0f, 4.0f},
      {"closing at 2 along x", 0, 1.0f, -1.0f, 0.0f, 0.0f, 2.0f, 4.0f},
      {"closing at 2 along z", 2, 1.0f, -1.0f, 0.0f, 0.0f, 2.0f, 4.0f},
      {"separating at 2", 1, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"separating at 0.5", 0, -0.25f, 0.25f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"e 0.5, no softening", 2, 1.0f, -1.0f, 0.5f, 0.0f, 3.0f, 6.0f},
      {"e 0.5, softening 4 halves e", 2, 1.0f, -1.0f, 0.5f, 4.0f, 2.5f, 5.0f},
  };
  for (const auto& c : cases) {
    DynamicBody* a = NewBody();
    DynamicBody* b = NewBody();
    f32 va[3] = {}, vb[3] = {}, n[3] = {};
    va[c.axis] = c.va;
    vb[c.axis] = c.vb;
    n[c.axis] = 1.0f;
    SetVelocity(a, va[0], va[1], va[2]);
    SetVelocity(b, vb[0], vb[1], vb[2]);
    const Vector4 toward_b{n[0], n[1], n[2], 1.0f};
    const Vector4 toward_a{-n[0], -n[1], -n[2], 1.0f};
    const Vector4 surface{va[0], va[1], va[2], 1.0f};
    if (FUN_0028b3c0_n32(&a->rigid, &kCentre, &b->rigid, &kCentre, &toward_b, c.e, c.s) != c.pair)
      QT_FAIL(c.label);
    if (FUN_0028b690_n32(&b->rigid, &kCentre, &surface, &toward_a, c.e, c.s) != c.surface)
      QT_FAIL(c.label);
  }
}

QT_TEST(ContactImpulses, PushBudgetOfAFrame) {
  const struct {
    f32 push, moved_to;
  } steps[] = {{0.15f, 0.075f}, {0.1f, 0.1f}, {0.1f, 0.1f}};
  // 0.15 then 0.1: o = 0.25, w = 0.05, a move of 0.025; then o = 0.35 and nothing moves. Along
  // each axis in turn.
  for (int axis = 0; axis < 3; ++axis) {
    DynamicBody* body = NewBody();
    for (const auto& s : steps) {
      f32 d[3] = {};
      d[axis] = s.push;
      const Vector4 push{d[0], d[1], d[2], 1.0f};
      FUN_0028dca8(body, &push);
      const Vector4* at = DynamicBodyPosition(body);
      const f32 moved[3] = {at->x, at->y, at->z};
      for (int k = 0; k < 3; ++k)
        QT_EXPECT_NEAR(moved[k], k == axis ? s.moved_to : 0.0f, 1e-6f);
    }
    QT_EXPECT_NEAR(body->rigid.world_to_body.m[12 + axis], -0.1f, 1e-6f);
  }
  // A fresh frame's first push: up to 0.2 (the budget) it moves by half of it, beyond by half of
  // the budget, exactly.
  const struct {
    f32 push, moved_to;
  } first[] = {{0.2f, 0.1f}, {1.0f, 0.1f}, {0.1f, 0.05f}};
  for (const auto& f : first) {
    DynamicBody* other = NewBody();
    const Vector4 d{0.0f, 0.0f, f.push, 1.0f};
    FUN_0028dca8(other, &d);
    QT_EXPECT_EQ(DynamicBodyPosition(other)->z, f.moved_to);
  }
  // A push-out moves by half and sums its half; limited, the half goes through the budget.
  const struct {
    const char* label;
    s32 limited;
    Vector4 d, moved_to;
    f32 length;
  } outs[] = {
      {"unlimited", 0, {0.0f, 2.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f},
      {"unlimited, three axes", 0, {2.0f, 4.0f, 8.0f, 1.0f}, {1.0f, 2.0f, 4.0f, 1.0f}, 4.5825757f},
      {"limited", 1, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.1f, 1.0f}, 0.5f},
      {"limited, below the budget", 1, {0.0f, 0.2f, 0.0f, 1.0f}, {0.0f, 0.05f, 0.0f, 1.0f}, 0.1f},
  };
  for (const auto& o : outs) {
    DynamicBody* body = NewBody();
    FUN_0028db88(body, &o.d, o.limited);
    const Vector4* at = DynamicBodyPosition(body);
    if (at->x != o.moved_to.x || at->y != o.moved_to.y || at->z != o.moved_to.z) QT_FAIL(o.label);
    const Vector4& sum = body->push_out_sum;
    if (sum.x != 0.5f * o.d.x || sum.y != 0.5f * o.d.y || sum.z != 0.5f * o.d.z) QT_FAIL(o.label);
    QT_EXPECT_NEAR(body->push_out_length, o.length, 1e-6f);
    if (body->rigid.world_to_body.m[13] != -o.moved_to.y) QT_FAIL(o.label);
  }
}

QT_TEST(ContactImpulses, SpinFrictionLimits) {
  // Toward rest (wt = 0): dL = -L. With the axis along y the axial part is (0, -Ly, 0) and the
  // cross part (-Lx, 0, -Lz); along z, (0, 0, -Lz) and (-Lx, -Ly, 0). A 1 x 1 x 1 body of mass 2
  // has inertia 1/3 about each axis (L = w / 3); a 1 x 2 x 3 one 13/6, 10/6 and 5/6.
  constexpr f32 kThird = 1.0f / 3.0f, kDiagonal = 0.1f * 0.70710678f;
  const struct {
    const char* label;
    Vector4 sides, spin, axis;
    f32 ka, kc;
    Vector4 after;
    bool exact;
  } cases[] = {
      {"zero axis: nothing", {1, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 0, 1}, 1.0f, 1.0f,
       {kThird, kThird, 0, 1}, false},
      {"axial part held to ka |a|", {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 2, 0, 1}, 0.05f, 100.0f,
       {0, kThird - 0.1f, 0, 1}, false},
      {"cross part held to kc |a|", {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 2, 1}, 100.0f, 0.05f,
       {kThird - kDiagonal, kThird - kDiagonal, 0, 1}, false},
      {"limits are strict: lengths equal to them stay", {1, 1, 1, 1}, {9, 9, 0, 1}, {0, 2, 0, 1},
       1.5f, 1.5f, {0, 0, 0, 1}, true},
      {"both taken whole, through the body's own inertia", {1, 2, 3, 1}, {1, 1, 1, 1},
       {2, 0, 0, 1}, 100.0f, 100.0f, {0, 0, 0, 1}, false},
  };
  // Every body gets its spin first, then each its friction.
  DynamicBody* bodies[5] = {};
  for (u32 i = 0; i < 5; ++i) {
    const auto& c = cases[i];
    bodies[i] = NewBody();
    FUN_00289e88_n32(&bodies[i]->rigid, 2.0f, c.sides.x, c.sides.y, c.sides.z);
    FUN_00289d80(&bodies[i]->rigid, &c.spin);
  }
  for (u32 i = 0; i < 5; ++i) {
    const auto& c = cases[i];
    FUN_0028ba78_n32(&bodies[i]->rigid, &c.axis, &kCentre, c.ka, c.kc);
    const Vector4& l = bodies[i]->rigid.angular_momentum;
    const f32 got[3] = {l.x, l.y, l.z}, want[3] = {c.after.x, c.after.y, c.after.z};
    for (int k = 0; k < 3; ++k) {
      if (c.exact ? got[k] != want[k] : !(got[k] - want[k] < 1e-6f && want[k] - got[k] < 1e-6f))
        QT_FAIL(c.label);
    }
  }
}

QT_TEST(ContactImpulses, CarriedPointVelocity) {
  // A frame that turned half a turn about one axis (S the identity, C = diag with -1 on the other
  // two): its quaternion is that axis with w = 0, whose angle is 32,766 units (the polynomial's
  // acos(0) falls short of a quarter). The point (1, 2, 3) came from (1, 2, 3) with the other two
  // negated. dt = 0.25.
  constexpr f32 kRate = -32766.0f * 9.58738e-5f * 4.0f;
  const struct {
    const char* label;
    f32 diag[3];
    Vector4 linear, angular;
  } turns[] = {
      {"half a turn about x", {1, -1, -1}, {0, 16, 24, 1}, {kRate, 0, 0, 1}},
      {"half a turn about y", {-1, 1, -1}, {8, 0, 24, 1}, {0, kRate, 0, 1}},
      {"half a turn about z", {-1, -1, 1}, {8, 16, 0, 1}, {0, 0, kRate, 1}},
  };
  const Vector4 q{1.0f, 2.0f, 3.0f, 1.0f};
  for (const auto& t : turns) {
    Matrix4x4 s, c;
    InitIdentityMatrix(&s);
    InitIdentityMatrix(&c);
    for (int i = 0; i < 3; ++i) c.m[5 * i] = t.diag[i];
    Vector4 linear{}, angular{};
    FUN_0028b878_n32(&s, &c, &q, &linear, &angular, 0.25f);
    if (linear.x != t.linear.x || linear.y != t.linear.y || linear.z != t.linear.z)
      QT_FAIL(t.label);
    const f32 got[3] = {angular.x, angular.y, angular.z};
    const f32 want[3] = {t.angular.x, t.angular.y, t.angular.z};
    for (int k = 0; k < 3; ++k)
      if (!(got[k] - want[k] < 1e-4f && want[k] - got[k] < 1e-4f)) QT_FAIL(t.label);
  }
  // A quarter turn about x at the start (rows (1,0,0), (0,0,1), (0,-1,0)) and none now: the turn
  // since is the inverse quarter, about -x, about 16,384 units; (1, 2, 3) stood at (1, -3, 2).
  Matrix4x4 s, c;
  InitIdentityMatrix(&s);
  InitIdentityMatrix(&c);
  s.m[5] = 0.0f, s.m[6] = 1.0f, s.m[9] = -1.0f, s.m[10] = 0.0f;
  Vector4 linear{}, angular{};
  FUN_0028b878_n32(&s, &c, &q, &linear, &angular, 0.25f);
  QT_EXPECT_EQ(linear.x, 0.0f);
  QT_EXPECT_EQ(linear.y, 20.0f);
  QT_EXPECT_EQ(linear.z, 4.0f);
  QT_EXPECT_NEAR(angular.x, 16384.0f * 9.58738e-5f * 4.0f, 2e-3f);
  QT_EXPECT_EQ(angular.y, 0.0f);
  // The same quarter turn now, scaled by 2: its quaternion (1.1547, 0, 0, 0.866) is normalised to
  // (0.8, 0, 0, 0.6) before its angle is read, 2 acos(0.6), about 19,344 units (10,922 unnormalised).
  InitIdentityMatrix(&s);
  InitIdentityMatrix(&c);
  c.m[0] = 2.0f, c.m[5] = 0.0f, c.m[6] = 2.0f, c.m[9] = -2.0f, c.m[10] = 0.0f;
  FUN_0028b878_n32(&s, &c, &q, &linear, &angular, 0.25f);
  QT_EXPECT_NEAR(angular.x, -19344.0f * 9.58738e-5f * 4.0f, 0.05f);
  // Moved 0.5 along x: the point's velocity is 2 along x, no turn.
  InitIdentityMatrix(&c);
  c.m[12] = 0.5f;
  const Vector4 p{1.0f, 0.0f, 0.0f, 1.0f};
  InitIdentityMatrix(&s);
  FUN_0028b878_n32(&s, &c, &p, &linear, &angular, 0.25f);
  QT_EXPECT_EQ(linear.x, 2.0f);
  QT_EXPECT_EQ(linear.y, 0.0f);
  QT_EXPECT_EQ(angular.x, 0.0f);
  // No time: no velocity rather than an infinity.
  FUN_0028b878_n32(&s, &c, &p, &linear, &angular, 0.0f);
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
