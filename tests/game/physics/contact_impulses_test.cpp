// Contact impulses and the responses built on them: impulse sizes with restitution and softening,
// the frame's push budget, the spin friction's limits, carried points, and the responses' friction
// limit, landing, scrape and hard-contact events, touches of other instances and body pairs.
#include "game/core/math/matrix.h"
#include "game/instances/instance_node.h"
#include "game/instances/movement_node.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_response.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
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
  SetLinearVelocity(&body->rigid, &v);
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

f32 Bits(u32 bits) { return __builtin_bit_cast(f32, bits); }

// The linked record's surface message (slot 9): records "SurfaceMessage" with its three words.
void SurfaceMessage(void* record, u32 message, u32 body, u32 last) {
  qt::NeighbourCall("SurfaceMessage", 0, record, message, body, last);
}

// The owner's node given an object rigid body and a linked record that hears surface messages.
ObjectRigidBody* HearSurfaceMessages(DynamicBody* body, bool rigid, bool linked) {
  InstanceNodeType0* node = qt::OwnerNode(body->owner);
  ObjectRigidBody* record = rigid ? qt::NewRecord<ObjectRigidBody>() : nullptr;
  node->rigid_body = record;
  if (linked) {
    u8* handler = qt::NewBlock(80);
    qt::FieldAt<u32>(handler, 64) = qt::ClassTable::New(16).Entry(9 * 8, &SurfaceMessage).address();
    node->prototype.linked_record = GuestAddress(handler);
  }
  return record;
}

void ResetEventAnswers() {
  const char* names[] = {"ObjectNodeTouched", "ObjectNodeLanded", "ObjectNodeHardContact",
                         "ObjectNodeScraped"};
  for (const char* name : names) qt::SetReturn(name, 1);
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
  // the budget, exactly. 0x1.99999cp-3 has the length 0.2 exactly (squared and rooted toward zero):
  // not above the budget, so it is not scaled to it (which would give 0x1.999998p-4).
  const struct {
    f32 push, moved_to;
  } first[] = {{0.2f, 0.1f}, {1.0f, 0.1f}, {0.1f, 0.05f}, {0x1.99999cp-3f, 0x1.99999cp-4f}};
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
  // With e 0 and the contact at the centre, dv = -(v . n) n. 1.6770511 against n = (0.6, 0.8, 0)
  // gives |dv|^2 of exactly 1.8 (not above); 1.3416408 along y one unit in the last place above.
  const struct {
    const char* label;
    bool report;
    f32 vy, restitution;
    Vector4 n;
    u32 answer, landings;
    bool landed;
  } cases[] = {
      {"reported, dv 3.9", true, -3.0f, 0.3f, kUp, 1, 1, true},
      {"not asked", false, -3.0f, 0.3f, kUp, 1, 0, false},
      {"reported, |dv|^2 1.69", true, -1.0f, 0.3f, kUp, 1, 0, false},
      {"reported, |dv|^2 exactly 1.8", true, -1.6770511f, 0.0f, {Bits(0x3F19999Au), Bits(0x3F4CCCCDu), 0, 1},
       1, 0, false},
      {"reported, |dv|^2 just above 1.8", true, -1.3416408f, 0.0f, kUp, 1, 1, true},
      {"answered 2: bit 0 clear", true, -3.0f, 0.3f, kUp, 2, 1, false},
      {"answered 3", true, -3.0f, 0.3f, kUp, 3, 1, true},
  };
  for (const auto& c : cases) {
    DynamicBody* body = NewBody();
    SetVelocity(body, 0.0f, c.vy, 0.0f);
    body->softening = 0.0f;
    body->restitution = c.restitution;
    body->bits = c.report ? body->bits | kBodyReportLanding : body->bits & ~kBodyReportLanding;
    body->bits &= ~kBodyLanded;
    if (c.landings != 0 && !c.landed) body->bits |= kBodyLanded;  // a stale bit the answer clears
    ResetEventAnswers();
    qt::SetReturn("ObjectNodeLanded", c.answer);
    CollisionSurface* surface = NewSurface();
    FUN_0028c040(body, &kCentre, &c.n, surface, nullptr);
    if (qt::Calls("ObjectNodeLanded") != c.landings) QT_FAIL(c.label);
    if (((body->bits & kBodyLanded) != 0) != c.landed) QT_FAIL(c.label);
    if (c.landings == 0) continue;
    // The surface, the contact point in the world, the speed change.
    if (qt::CallArg("ObjectNodeLanded", 0, 1) != u64(GuestAddress(surface))) QT_FAIL(c.label);
    if (Arg("ObjectNodeLanded", 0, 3) != 0.0f) QT_FAIL(c.label);
    if (Arg("ObjectNodeLanded", 0, 6) != -c.vy * (1.0f + c.restitution)) QT_FAIL(c.label);
  }
  ResetEventAnswers();
}

QT_TEST(ContactResponses, EventAnswersSetAndClearTheirBits) {
  // A sphere body scrapes, a hull body makes a hard contact; bit 0 of the answer is kept, over a
  // stale bit of the other sense.
  const struct {
    const char* label;
    u32 kind;
    const char* event;
    u32 bit, answer;
    bool set;
  } cases[] = {
      {"scrape answered 1", kSized, "ObjectNodeScraped", kBodyScraped, 1, true},
      {"scrape answered 2", kSized, "ObjectNodeScraped", kBodyScraped, 2, false},
      {"scrape answered 0", kSized, "ObjectNodeScraped", kBodyScraped, 0, false},
      {"hard contact answered 1", kHull, "ObjectNodeHardContact", kBodyHardContact, 1, true},
      {"hard contact answered 2", kHull, "ObjectNodeHardContact", kBodyHardContact, 2, false},
  };
  for (const auto& c : cases) {
    DynamicBody* body = NewBody(c.kind);
    SetVelocity(body, 0.0f, -1.0f, 0.0f);
    body->bits = c.set ? body->bits & ~c.bit : body->bits | c.bit;
    ResetEventAnswers();
    qt::SetReturn(c.event, c.answer);
    FUN_0028c040(body, &kCentre, &kUp, NewSurface(), nullptr);
    if (qt::Calls(c.event) != 1) QT_FAIL(c.label);
    if (((body->bits & c.bit) != 0) != c.set) QT_FAIL(c.label);
  }
  ResetEventAnswers();
}

QT_TEST(ContactResponses, SurfaceMessageOnceTheNodeHasARigidBody) {
  const struct {
    const char* label;
    bool surface;
    u8 byte9;
    bool rigid, linked;
    u32 messages;
    bool flagged;
  } cases[] = {
      {"sent", true, 0x1, true, true, 1, true},
      {"surface byte 9 bit 0x2 only", true, 0x2, true, true, 0, false},
      {"no object rigid body", true, 0x1, false, true, 0, false},
      {"no linked record: only flagged", true, 0x1, true, false, 0, true},
      {"no surface", false, 0x1, true, true, 0, false},
  };
  for (const auto& c : cases) {
    DynamicBody* body = NewBody();
    ObjectRigidBody* rigid = HearSurfaceMessages(body, c.rigid, c.linked);
    if (rigid != nullptr) rigid->flags_g = 0x1;
    CollisionSurface* surface = NewSurface();
    qt::FieldAt<u8>(surface, 9) = c.byte9;
    FUN_0028c040(body, &kCentre, &kUp, c.surface ? surface : nullptr, nullptr);
    if (qt::Calls("SurfaceMessage") != c.messages) QT_FAIL(c.label);
    if (rigid != nullptr && rigid->flags_g != (c.flagged ? 0x100001u : 0x1u)) QT_FAIL(c.label);
    if (c.messages == 0) continue;
    // The surface's message record at +64, the body's own context, 0.
    if (qt::CallArg("SurfaceMessage", 0, 1) != u64(GuestAddress(surface) + 64)) QT_FAIL(c.label);
    if (qt::CallArg("SurfaceMessage", 0, 2) != u64(GuestAddress(body->rigid.node.owner)))
      QT_FAIL(c.label);
    if (qt::CallArg("SurfaceMessage", 0, 3) != 0u) QT_FAIL(c.label);
  }
}

QT_TEST(ContactResponses, FrictionHeldToMuTimesTheNormalImpulse) {
  // Sliding at 5, falling at 1: j = (1 + e) x 1 / 0.5; the slide (momentum 10) loses mu x j (at most
  // all of it), mu the smaller of the surface's and the body's friction; e is the body's 0.3 times
  // the surface's restitution factor. No surface: the body's own friction, factors 1.
  const struct {
    const char* label;
    bool surface;
    f32 surface_friction, factor, body_friction, j;
    int axis;
  } cases[] = {
      {"mu 0.5 of both", true, 0.5f, 1.0f, 0.5f, 2.6f, 0},
      {"the surface's 0.2 is smaller", true, 0.2f, 1.0f, 0.5f, 2.6f, 0},
      {"the body's 0.2 is smaller", true, 0.5f, 1.0f, 0.2f, 2.6f, 0},
      {"restitution factor 0.5: e 0.15", true, 0.5f, 0.5f, 0.5f, 2.3f, 0},
      {"no surface", false, 0.0f, 0.0f, 0.5f, 2.6f, 0},
      {"sliding along z", true, 0.5f, 1.0f, 0.5f, 2.6f, 2},
      {"mu 5: the slide stopped, not reversed", true, 5.0f, 1.0f, 5.0f, 2.6f, 0},
  };
  for (const auto& c : cases) {
    DynamicBody* body = NewBody();
    SetVelocity(body, c.axis == 0 ? 5.0f : 0.0f, -1.0f, c.axis == 2 ? 5.0f : 0.0f);
    body->softening = 0.0f;
    body->friction = c.body_friction;
    CollisionSurface* surface = NewSurface();
    surface->physical[1] = c.surface_friction;
    surface->physical[2] = c.factor;
    Vector4 reaction{};
    FUN_0028c040(body, &kCentre, &kUp, c.surface ? surface : nullptr, &reaction);
    const f32 mu = c.surface && c.surface_friction < c.body_friction ? c.surface_friction
                                                                    : c.body_friction;
    const f32 held = mu * c.j < 10.0f ? mu * c.j : 10.0f;
    const Vector4& m = body->rigid.momentum;
    const f32 want[5] = {-c.j, 10.0f - held, -2.0f + c.j, 0.0f, 0.0f};
    const f32 got[5] = {reaction.y, c.axis == 0 ? m.x : m.z, m.y, reaction.x,
                        c.axis == 0 ? m.z : m.x};
    for (int k = 0; k < 5; ++k)
      if (!(got[k] - want[k] < 1e-5f && want[k] - got[k] < 1e-5f)) QT_FAIL(c.label);
  }
  // The slide is stopped only when faster than 0.01: |vt| of 0.01 exactly keeps it, one unit in the
  // last place more stops it.
  const struct {
    const char* label;
    u32 vx_bits;
    bool stopped;
  } slides[] = {
      {"|vt| exactly 0.01", 0x3C23D70Bu, false},
      {"|vt| just above 0.01", 0x3C23D70Cu, true},
  };
  for (const auto& c : slides) {
    DynamicBody* body = NewBody();
    const f32 vx = Bits(c.vx_bits);
    SetVelocity(body, vx, -1.0f, 0.0f);
    body->softening = 0.0f;
    FUN_0028c040(body, &kCentre, &kUp, NewSurface(), nullptr);
    const f32 slide = body->rigid.momentum.x;
    if (c.stopped ? !(slide < 1e-7f && slide > -1e-7f) : slide != 2.0f * vx) QT_FAIL(c.label);
  }
  // Sliding at 2 and falling at 2 with e 0 and mu 1, the friction impulse is exactly mu x j = 4
  // long: the slide and the fall stop exactly.
  DynamicBody* body = NewBody();
  SetVelocity(body, 2.0f, -2.0f, 0.0f);
  body->softening = 0.0f;
  body->restitution = 0.0f;
  body->friction = 1.0f;
  CollisionSurface* surface = NewSurface();
  surface->physical[1] = 1.0f;
  FUN_0028c040(body, &kCentre, &kUp, surface, nullptr);
  QT_EXPECT_EQ(body->rigid.momentum.x, 0.0f);
  QT_EXPECT_EQ(body->rigid.momentum.y, 0.0f);
  // Sliding at 1.5, the friction impulse comes out at -0x1.7ffffcp+1, of length 0x1.7ffffap+1 (in
  // the game's rounding toward zero); falling at half that, mu x j is exactly that length. It is
  // not rescaled (scaling it to its own length would shorten it by a unit in the last place), so
  // 2^-21 of the slide's momentum of 3 is left.
  DynamicBody* held = NewBody();
  SetVelocity(held, 1.5f, -0x1.7ffffap+0f, 0.0f);
  held->softening = 0.0f;
  held->restitution = 0.0f;
  held->friction = 1.0f;
  FUN_0028c040(held, &kCentre, &kUp, surface, nullptr);
  QT_EXPECT_EQ(held->rigid.momentum.x, 0x1p-21f);
  QT_EXPECT_EQ(held->rigid.momentum.y, 0.0f);
}

QT_TEST(ContactResponses, SpinAndRollingFrictionScaledByTheSurface) {
  // Spinning at (1, 1, 0) (L = 1/3 each), falling at 1 onto the floor: J = (0, 2.6, 0) is the axis.
  // The spin about y is axial, held to spin factor x 0.01 x 2.6; the one about x crosses it, held
  // to rolling factor x 0.01 x 2.6.
  constexpr f32 kThird = 1.0f / 3.0f;
  const struct {
    const char* label;
    f32 rolling, spin;
    bool surface;
  } cases[] = {{"factors 1", 1.0f, 1.0f, true},
               {"rolling factor 3", 3.0f, 1.0f, true},
               {"spin factor 2", 1.0f, 2.0f, true},
               {"no surface: factors 1", 1.0f, 1.0f, false}};
  for (const auto& c : cases) {
    DynamicBody* body = NewBody();
    SetVelocity(body, 0.0f, -1.0f, 0.0f);
    body->softening = 0.0f;
    const Vector4 spin{1.0f, 1.0f, 0.0f, 1.0f};
    FUN_00289d80(&body->rigid, &spin);
    CollisionSurface* surface = NewSurface();
    surface->physical[3] = c.rolling;
    surface->physical[4] = c.spin;
    FUN_0028c040(body, &kCentre, &kUp, c.surface ? surface : nullptr, nullptr);
    const Vector4& l = body->rigid.angular_momentum;
    const f32 x = kThird - c.rolling * 0.026f, y = kThird - c.spin * 0.026f;
    if (!(l.x - x < 1e-6f && x - l.x < 1e-6f && l.y - y < 1e-6f && y - l.y < 1e-6f && l.z == 0.0f))
      QT_FAIL(c.label);
  }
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

// v with its components moved round `turns` times ((x, y, z) to (z, x, y) once): a proper rotation.
Vector4 Turn(const Vector4& v, int turns) {
  Vector4 r = v;
  for (int i = 0; i < turns; ++i) r = Vector4{r.z, r.x, r.y, r.w};
  return r;
}

QT_TEST(ContactResponses, AgainstAMovingSurface) {
  // Falling at 1 onto a surface rising at 1 (n into it, down): vrel = -2, j = 1.3 x 2 / 0.5 = 5.2
  // with the body's restitution 0.3 alone. The slide relative to the surface is stopped up to
  // mu x j, mu the body's friction capped at 1; the spin is pulled toward the surface's, about the
  // friction impulse's axis (x), the axial part held to min(spin friction, 1) x |Ft|, the cross
  // part to min(rolling friction, 1) x |Ft|. No events. The last two cases turn it all round, so
  // that the floor is a wall.
  const struct {
    const char* label;
    f32 vx, surface_vx, friction, spin_friction, rolling_friction;
    Vector4 ws;
    f32 momentum_x;
    Vector4 l;
    int turns;
  } cases[] = {
      {"sliding 3 faster, held to 0.5 x 5.2", 5.0f, 2.0f, 0.5f, 0.01f, 0.01f, {0, 0, 0, 1}, 7.4f,
       {0, 0, 0, 1}, 0},
      {"friction 2 capped at 1", 5.0f, 2.0f, 2.0f, 0.01f, 0.01f, {0, 0, 0, 1}, 4.8f, {0, 0, 0, 1}, 0},
      {"friction 0.2", 5.0f, 2.0f, 0.2f, 0.01f, 0.01f, {0, 0, 0, 1}, 8.96f, {0, 0, 0, 1}, 0},
      {"sliding 0.5 faster: stopped whole", 5.5f, 5.0f, 0.5f, 0.01f, 0.01f, {0, 0, 0, 1}, 10.0f,
       {0, 0, 0, 1}, 0},
      {"surface spinning about x: axial", 5.0f, 2.0f, 0.5f, 0.01f, 0.01f, {9, 0, 0, 1}, 7.4f,
       {0.026f, 0, 0, 1}, 0},
      {"surface spinning about y: cross", 5.0f, 2.0f, 0.5f, 0.01f, 0.01f, {0, 9, 0, 1}, 7.4f,
       {0, 0.026f, 0, 1}, 0},
      {"spin friction 3 capped at 1", 5.0f, 2.0f, 0.5f, 3.0f, 0.01f, {9, 0, 0, 1}, 7.4f,
       {2.6f, 0, 0, 1}, 0},
      {"rolling friction 3 capped at 1", 5.0f, 2.0f, 0.5f, 0.01f, 3.0f, {0, 0, 9, 1}, 7.4f,
       {0, 0, 2.6f, 1}, 0},
      {"a wall, n along -z", 5.0f, 2.0f, 0.5f, 0.01f, 3.0f, {0, 0, 9, 1}, 7.4f, {0, 0, 2.6f, 1}, 1},
      {"a wall, n along -x", 5.0f, 2.0f, 0.5f, 0.01f, 3.0f, {0, 0, 9, 1}, 7.4f, {0, 0, 2.6f, 1}, 2},
  };
  for (const auto& c : cases) {
    DynamicBody* body = NewBody();
    const Vector4 v = Turn(Vector4{c.vx, -1.0f, 0.0f, 1.0f}, c.turns);
    SetVelocity(body, v.x, v.y, v.z);
    body->softening = 0.0f;
    body->friction = c.friction;
    body->spin_friction = c.spin_friction;
    body->rolling_friction = c.rolling_friction;
    const Vector4 into = Turn(Vector4{0.0f, -1.0f, 0.0f, 1.0f}, c.turns);
    const Vector4 vs = Turn(Vector4{c.surface_vx, 1.0f, 0.0f, 1.0f}, c.turns);
    const Vector4 ws = Turn(c.ws, c.turns);
    Vector4 reaction{};
    QT_EXPECT_EQ(FUN_0028cbb0(body, &kCentre, &into, &vs, &ws, &reaction), 1);
    const RigidBody& r = body->rigid;
    const Vector4 out = Turn(reaction, 3 - c.turns), m = Turn(r.momentum, 3 - c.turns);
    const Vector4 l = Turn(r.angular_momentum, 3 - c.turns);
    const f32 got[6] = {out.y, m.y, m.x, l.x, l.y, l.z};
    const f32 want[6] = {-5.2f, 3.2f, c.momentum_x, c.l.x, c.l.y, c.l.z};
    for (int k = 0; k < 6; ++k)
      if (!(got[k] - want[k] < 1e-5f && want[k] - got[k] < 1e-5f)) QT_FAIL(c.label);
  }
  QT_EXPECT_EQ(qt::Calls("ObjectNodeLanded") + qt::Calls("ObjectNodeScraped") +
                   qt::Calls("ObjectNodeHardContact"),
               0u);
}

QT_TEST(ContactResponses, TouchingAMovingInstance) {
  // The other instance rose by 0.1 in a step of 0.1: its surface moves up at 1 under the body
  // falling at 1, which gets 5.2 (as against a moving surface) unless the other vetoes. The other
  // hears I = 5.2 down times the impact scale 2; the body's node the impulse and its velocity; with
  // flag 0x8000 the body's own node the touch back.
  const u32 answers[] = {1, 0};
  for (const u32 accept : answers) {
    DynamicBody* body = NewBody();
    SetVelocity(body, 0.0f, -1.0f, 0.0f);
    body->softening = 0.0f;
    body->rigid.impact_scale = 2.0f;
    body->owner->flags |= 0x8000u;
    InstanceContext* other = qt::NewBodyOwner();
    auto* mover =
        InitMovementNode(reinterpret_cast<MovementNode*>(qt::NewBlock(sizeof(MovementNode))));
    InitIdentityMatrix(&mover->start);
    InitIdentityMatrix(&mover->current);
    mover->current.m[13] = 0.1f;
    mover->step = 0.1f;
    mover->flags |= kMovementCaptured;
    qt::AddNodeToContext(other, &mover->base);
    ResetEventAnswers();
    qt::SetReturn("ObjectNodeTouched", accept);
    QT_EXPECT_EQ(FUN_0028cf90(body, &kCentre, &kUp, NewSurface(), other), s32(accept));
    QT_EXPECT_NEAR(body->rigid.momentum.y, accept != 0 ? 3.2f : -2.0f, 1e-5f);
    QT_ASSERT_EQ(qt::Calls("ObjectNodeTouched"), 2u);
    QT_EXPECT_EQ(qt::CallArg("ObjectNodeTouched", 0, 1), u64(GuestAddress(body->owner)));
    QT_EXPECT_NEAR(Arg("ObjectNodeTouched", 0, 6), -10.4f, 1e-5f);
    QT_ASSERT_EQ(qt::Calls("ObjectNodeTouchedOther"), 1u);
    QT_EXPECT_EQ(qt::CallArg("ObjectNodeTouchedOther", 0, 1), u64(GuestAddress(other)));
    QT_EXPECT_EQ(Arg("ObjectNodeTouchedOther", 0, 3), -1.0f);  // the body's velocity
    QT_EXPECT_NEAR(Arg("ObjectNodeTouchedOther", 0, 6), -5.2f, 1e-5f);
    QT_EXPECT_EQ(qt::CallArg("ObjectNodeTouched", 1, 1), u64(GuestAddress(other)));
    QT_EXPECT_NEAR(Arg("ObjectNodeTouched", 1, 6), 5.2f, 1e-5f);
  }
  ResetEventAnswers();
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
  // The measured impulse I = -j n (softening 4 halves e at 2: j = 1.15 x 2 / 0.5), times the
  // impact scale for the other; the body's node hears I itself with the body's velocity.
  DynamicBody* scaled = NewBody();
  SetVelocity(scaled, 0.0f, -2.0f, 0.0f);
  scaled->rigid.impact_scale = 0.5f;
  QT_EXPECT_EQ(FUN_0028cf90(scaled, &kCentre, &kUp, NewSurface(), other), 1);
  QT_EXPECT_NEAR(Arg("ObjectNodeTouched", 0, 6), -2.3f, 1e-5f);
  QT_EXPECT_NEAR(Arg("ObjectNodeTouchedOther", 0, 6), -4.6f, 1e-5f);
  QT_EXPECT_EQ(Arg("ObjectNodeTouchedOther", 0, 3), -2.0f);
  // No other instance: nobody to veto; the body's node hears of a touch of 0.
  DynamicBody* alone = NewBody();
  SetVelocity(alone, 0.0f, -2.0f, 0.0f);
  QT_EXPECT_EQ(FUN_0028cf90(alone, &kCentre, &kUp, NewSurface(), nullptr), 1);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeTouched"), 0u);
  QT_ASSERT_EQ(qt::Calls("ObjectNodeTouchedOther"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ObjectNodeTouchedOther", 0, 1), 0u);
  QT_EXPECT_GT(alone->rigid.momentum.y, 0.0f);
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
    // Each flagged node hears the other's context and its own impulse: A's -j n, B's +j n.
    for (u32 i = 0; i < c.touches; ++i) {
      const bool first_is_a = c.flags_a != 0 && i == 0;
      DynamicBody* other = first_is_a ? b : a;
      if (qt::CallArg("ObjectNodeTouched", i, 1) != u64(GuestAddress(other->owner)))
        QT_FAIL(c.label);
      if (Arg("ObjectNodeTouched", i, 3) != 0.5f) QT_FAIL(c.label);
      if ((Arg("ObjectNodeTouched", i, 6) < 0.0f) != first_is_a) QT_FAIL(c.label);
    }
  }
  // B alone flagged: only B's node hears, of A.
  DynamicBody* a = NewBody();
  DynamicBody* b = NewBody();
  b->owner->flags |= 0x8000u;
  SetVelocity(a, 0.0f, 1.0f, 0.0f);
  SetVelocity(b, 0.0f, -1.0f, 0.0f);
  FUN_0028c668(a, &kCentre, &kUp, b);
  QT_ASSERT_EQ(qt::Calls("ObjectNodeTouched"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ObjectNodeTouched", 0, 0), u64(GuestAddress(qt::OwnerNode(b->owner))));
  QT_EXPECT_EQ(qt::CallArg("ObjectNodeTouched", 0, 1), u64(GuestAddress(a->owner)));
}

QT_TEST(ContactResponses, BodyPairsFrictionAndRestitution) {
  // A slides at 2 over B and closes at 2, the contact at both centres (K = 0.5 each): j =
  // (1 + e) x 2 / 1 with e the two restitutions' product (no softening); the relative slide needs
  // jt = 2, held to mu x j, mu the smaller friction. A loses what B gains.
  const struct {
    const char* label;
    f32 ra, rb, fa, fb, j, ft;
    int slide = 0, close = 1;  // the axes of the slide and of the normal
  } cases[] = {
      {"e 0.09, mu 0.5", 0.3f, 0.3f, 0.5f, 0.5f, 2.18f, 1.09f},
      {"e 0.15 (0.5 x 0.3)", 0.5f, 0.3f, 0.5f, 0.5f, 2.3f, 1.15f},
      {"A's friction 0.2 is smaller", 0.3f, 0.3f, 0.2f, 0.5f, 2.18f, 0.436f},
      {"B's friction 0.2 is smaller", 0.3f, 0.3f, 0.5f, 0.2f, 2.18f, 0.436f},
      {"mu 5: the slide's 2 whole", 0.3f, 0.3f, 5.0f, 5.0f, 2.18f, 2.0f},
      {"sliding along z", 0.3f, 0.3f, 0.5f, 0.5f, 2.18f, 1.09f, 2},
      {"meeting along x, sliding along y", 0.3f, 0.3f, 0.5f, 0.5f, 2.18f, 1.09f, 1, 0},
  };
  for (const auto& c : cases) {
    DynamicBody* a = NewBody();
    DynamicBody* b = NewBody();
    a->restitution = c.ra, b->restitution = c.rb;
    a->friction = c.fa, b->friction = c.fb;
    a->softening = 0.0f;
    f32 va[3] = {0, 0, 0}, vb[3] = {0, 0, 0}, n[3] = {0, 0, 0};
    va[c.slide] = 2.0f, va[c.close] = 1.0f, vb[c.close] = -1.0f, n[c.close] = 1.0f;
    SetVelocity(a, va[0], va[1], va[2]);
    SetVelocity(b, vb[0], vb[1], vb[2]);
    const Vector4 normal{n[0], n[1], n[2], 1.0f};
    QT_EXPECT_EQ(FUN_0028c668(a, &kCentre, &normal, b), 1);
    const f32* ma = &a->rigid.momentum.x;
    const f32* mb = &b->rigid.momentum.x;
    const f32 got[4] = {ma[c.close], mb[c.close], ma[c.slide], mb[c.slide]};
    const f32 want[4] = {2.0f - c.j, -2.0f + c.j, 4.0f - c.ft, c.ft};
    for (int k = 0; k < 4; ++k)
      if (!(got[k] - want[k] < 1e-5f && want[k] - got[k] < 1e-5f)) QT_FAIL(c.label);
  }
}
