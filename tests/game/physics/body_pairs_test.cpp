// Body pairs: the two spheres' overlap, pushes and contact point, touching and coincident spheres,
// the contact drag's threshold and the touch callback.
#include "game/camera/paths.h"
#include "game/physics/body_pairs.h"
#include "game/physics/body_math.h"
#include "game/core/math/matrix.h"
#include "game/libc/string.h"
#include "game/physics/body_table.h"
#include "game/world/collision_hull.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "tests/game/world/grid_fixture.h"

namespace {

void Touched(u32 other, u32 hull, u32 user) { qt::NeighbourCall("BodyTouched", 0, other, hull, user); }

// A sphere of radius r at rest at x on the x axis, in a fresh frame when asked.
SizedBody* Sphere(f32 r, f32 x, bool fresh = false) {
  if (fresh) {
    qt::InitInstanceFramework();
    qt::InstallBodyClassSlots();
    qt::NewPhysicsWorld();
  }
  auto* s = reinterpret_cast<SizedBody*>(FUN_00290880(GamePhysicsWorld(), qt::NewBodyOwner(), 1));
  s->size = r;
  const Vector4 at{x, 0.0f, 0.0f, 1.0f};
  FUN_00291d08(&s->base.rigid, &at);
  FUN_00289368(&s->base.rigid);
  qt::ClearCalls();
  return s;
}

}  // namespace

QT_TEST(BodyPairs, SpherePushesAndContactPoint) {
  SizedBody* a = Sphere(0.5f, 0.0f, true);
  SizedBody* b = Sphere(1.5f, 1.8f);
  a->base.touch = qt::PortIndex(&Touched);
  a->base.touch_user = 77;
  QT_EXPECT_EQ(FUN_0028e798(a, b), 1);
  // Overlap 0.2: A is pushed 0.2 away from B and B 0.10001 the other way, each move halved.
  QT_EXPECT_NEAR(DynamicBodyPosition(&a->base)->x, -0.1f, 1e-6f);
  QT_EXPECT_NEAR(DynamicBodyPosition(&b->base)->x, 1.8f + 0.050005f, 1e-6f);
  QT_EXPECT_EQ(a->base.rigid.flags & kBodyTouchedOther, kBodyTouchedOther);
  QT_EXPECT_EQ(b->base.rigid.flags & kBodyTouchedOther, kBodyTouchedOther);
  QT_ASSERT_EQ(qt::Calls("BodyTouched"), 1u);
  QT_EXPECT_EQ(qt::CallArg("BodyTouched", 0, 0), u64(GuestAddress(b->base.owner)));
  QT_EXPECT_EQ(qt::CallArg("BodyTouched", 0, 1), 0u);  // no hull: index 0
  QT_EXPECT_EQ(qt::CallArg("BodyTouched", 0, 2), 77u);
  b->base.touch = qt::PortIndex(&Touched);
  b->base.touch_user = 78;
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_0028e798(a, b), 1);
  QT_ASSERT_EQ(qt::Calls("BodyTouched"), 2u);
  QT_EXPECT_EQ(qt::CallArg("BodyTouched", 1, 0), u64(GuestAddress(a->base.owner)));
  QT_EXPECT_EQ(qt::CallArg("BodyTouched", 1, 1), 0u);
  QT_EXPECT_EQ(qt::CallArg("BodyTouched", 1, 2), 78u);
  // Overlap 0.5 along a unit centre line: A's push is the overlap, B's 0.50005 of it, exactly.
  SizedBody* c = Sphere(0.75f, 0.0f, true);
  SizedBody* d = Sphere(0.75f, 1.0f);
  QT_EXPECT_EQ(FUN_0028e798(c, d), 1);
  QT_EXPECT_EQ(c->base.push.x, -0.5f);
  QT_EXPECT_EQ(d->base.push.x, 0.250025f);
  // The same across y and z: the pushes lie along the centre line, away from each other.
  SizedBody* e = Sphere(0.75f, 0.0f, true);
  SizedBody* f = Sphere(0.75f, 0.0f);
  const Vector4 slant{0.0f, 0.6f, 0.8f, 1.0f};
  FUN_00291d08(&f->base.rigid, &slant);
  FUN_00289368(&f->base.rigid);
  QT_EXPECT_EQ(FUN_0028e798(e, f), 1);
  QT_EXPECT_NEAR(e->base.push.y, -0.3f, 1e-6f);
  QT_EXPECT_NEAR(e->base.push.z, -0.4f, 1e-6f);
  QT_EXPECT_NEAR(f->base.push.y, 0.150015f, 1e-6f);
  QT_EXPECT_NEAR(f->base.push.z, 0.20002f, 1e-6f);
}

// The contact point lies on the centre line (rA times the centre distance from A): a sphere running
// into another along a slant across x, y and z, both off the origin, is answered along the line and
// neither starts to spin.
QT_TEST(BodyPairs, TheContactPointOnTheCentreLine) {
  SizedBody* a = Sphere(0.75f, 0.0f, true);
  SizedBody* b = Sphere(0.75f, 0.0f);
  const Vector4 pa{0.0f, 5.0f, 0.0f, 1.0f}, pb{0.48f, 5.6f, 0.64f, 1.0f};
  FUN_00291d08(&a->base.rigid, &pa);
  FUN_00289368(&a->base.rigid);
  FUN_00291d08(&b->base.rigid, &pb);
  FUN_00289368(&b->base.rigid);
  const Vector4 toward{0.48f, 0.6f, 0.64f, 1.0f};
  SetLinearVelocity(&a->base.rigid, &toward);
  QT_EXPECT_EQ(FUN_0028e798(a, b), 1);
  QT_EXPECT_GT(b->base.rigid.momentum.y, 0.0f);  // answered: B takes momentum along the line
  const Vector4* spins[2] = {&a->base.rigid.angular_momentum, &b->base.rigid.angular_momentum};
  for (const Vector4* w : spins) {
    QT_EXPECT_NEAR(w->x, 0.0f, 1e-5f);
    QT_EXPECT_NEAR(w->y, 0.0f, 1e-5f);
    QT_EXPECT_NEAR(w->z, 0.0f, 1e-5f);
  }
}

QT_TEST(BodyPairs, TouchingAndCoincidentSpheres) {
  SizedBody* a = Sphere(0.5f, 0.0f, true);
  SizedBody* b = Sphere(0.5f, 1.0f);
  QT_EXPECT_EQ(FUN_0028e798(a, b), 0);  // exactly touching
  QT_EXPECT_EQ(a->base.rigid.flags & kBodyTouchedOther, 0u);
  SizedBody* c = Sphere(0.5f, 0.0f);
  QT_EXPECT_EQ(FUN_0028e798(a, c), 1);
  QT_EXPECT_EQ(DynamicBodyPosition(&a->base)->x, 0.0f);  // no direction: neither moves
  QT_EXPECT_EQ(DynamicBodyPosition(&c->base)->x, 0.0f);
  QT_EXPECT_EQ(c->base.rigid.flags & kBodyTouchedOther, kBodyTouchedOther);
}

QT_TEST(BodyPairs, ContactDragThreshold) {
  const struct {
    f32 momentum, after;
  } cases[] = {{0.0005f, 0.0f}, {0.00004f, 0.00004f}};
  for (const auto& c : cases) {
    SizedBody* s = Sphere(0.5f, 0.0f, true);
    s->base.rigid.momentum.x = c.momentum;
    BodyContactDrag(&s->base);
    QT_EXPECT_EQ(s->base.rigid.momentum.x, c.after);
  }
}

// The drag on both momenta, every axis: the length shortened by the drag, never below 0 nor
// lengthened; the momenta-changed flag set by an angular momentum above the still length alone.
QT_TEST(BodyPairs, ContactDragOnBothMomenta) {
  // The least momentum whose length is the still length itself, as the game's arithmetic gives it.
  f32 still = physics::kStillLength;
  while (physics::Length3(Vector4{still, 0, 0, 1}) < physics::kStillLength)
    still = __builtin_bit_cast(f32, __builtin_bit_cast(u32, still) + 1);
  QT_ASSERT_EQ(physics::Length3(Vector4{still, 0, 0, 1}), f32{physics::kStillLength});
  const struct {
    const char* label;
    Vector4 linear, angular;
    f32 drag;
    Vector4 linear_after, angular_after;
    bool changed;
  } cases[] = {
      {"linear of length 0.5 shortened by 0.001", {0, 0.3f, 0.4f, 1}, {0, 0, 0, 1}, 0.001f,
       {0, 0.2994f, 0.3992f, 1}, {0, 0, 0, 1}, false},
      {"angular of length 0.5 shortened, the flag set", {0, 0, 0, 1}, {0.4f, 0, 0.3f, 1}, 0.001f,
       {0, 0, 0, 1}, {0.3992f, 0, 0.2994f, 1}, true},
      {"angular shorter than the drag: stopped, the flag set", {0, 0, 0, 1}, {0, 0.0005f, 0, 1},
       0.001f, {0, 0, 0, 1}, {0, 0, 0, 1}, true},
      {"exactly the still length: left", {still, 0, 0, 1}, {0, 0, still, 1}, 0.001f,
       {still, 0, 0, 1}, {0, 0, still, 1}, false},
      {"a negative drag never lengthens", {0, 0.3f, 0.4f, 1}, {0.4f, 0, 0.3f, 1}, -0.1f,
       {0, 0.3f, 0.4f, 1}, {0.4f, 0, 0.3f, 1}, true},
  };
  for (const auto& c : cases) {
    SizedBody* s = Sphere(0.5f, 0.0f, true);
    RigidBody* rb = &s->base.rigid;
    rb->momentum = c.linear;
    rb->angular_momentum = c.angular;
    rb->flags &= ~kBodyMomentaNewer;
    s->base.drag = c.drag;
    BodyContactDrag(&s->base);
    const Vector4* got[2] = {&rb->momentum, &rb->angular_momentum};
    const Vector4* want[2] = {&c.linear_after, &c.angular_after};
    for (u32 i = 0; i < 2; ++i) {
      if (gm::Abs(got[i]->x - want[i]->x) > 1e-6f || gm::Abs(got[i]->y - want[i]->y) > 1e-6f ||
          gm::Abs(got[i]->z - want[i]->z) > 1e-6f)
        QT_FAIL(c.label);
    }
    if (((rb->flags & kBodyMomentaNewer) != 0) != c.changed) QT_FAIL(c.label);
  }
}

QT_TEST(BodyPairs, EllipsoidPairs) {
  const struct {
    const char* label;
    f32 ra, pa[3];  // A's radius and proportions
    f32 rb, pb[3];
    f32 dy, dx;     // B's centre from A's
    bool turned;    // A's long axis turned from x onto y
    s32 contact;
  } cases[] = {
      {"unit spheres 1.9 apart", 1.0f, {1, 1, 1}, 1.0f, {1, 1, 1}, 0.0f, 1.9f, false, 1},
      {"2-0.5-0.5 and a unit sphere 2 apart on y", 1.0f, {2, 0.5f, 0.5f}, 1.0f, {1, 1, 1}, 2.0f, 0.0f,
       false, 0},
      {"the same turned onto y", 1.0f, {2, 0.5f, 0.5f}, 1.0f, {1, 1, 1}, 2.0f, 0.0f, true, 1},
      {"the turned one 2 apart on x", 1.0f, {2, 0.5f, 0.5f}, 1.0f, {1, 1, 1}, 0.0f, 2.0f, true, 0},
      {"a unit sphere and 2-0.5-0.5 2 apart on x", 1.0f, {1, 1, 1}, 1.0f, {2, 0.5f, 0.5f}, 0.0f, 2.0f,
       false, 1},
      {"the same 2 apart on y", 1.0f, {1, 1, 1}, 1.0f, {2, 0.5f, 0.5f}, 2.0f, 0.0f, false, 0},
      {"beyond the largest semi-axes", 1.0f, {1, 1, 1}, 1.0f, {1, 1, 1}, 0.0f, 2.5f, false, 0},
      {"coincident centres", 1.0f, {2, 0.5f, 0.5f}, 0.5f, {1, 1, 1}, 0.0f, 0.0f, false, 1},
  };
  for (const auto& c : cases) {
    SizedBody* a = Sphere(c.ra, 0.0f, true);
    SizedBody* b = Sphere(c.rb, c.dx);
    for (u32 i = 0; i < 3; ++i) {
      a->proportions[i] = c.pa[i];
      b->proportions[i] = c.pb[i];
    }
    a->ellipsoid = 1;
    if (c.turned) {
      Matrix4x4 m;
      InitIdentityMatrix(&m);
      m.m[0] = 0.0f, m.m[1] = 1.0f, m.m[4] = -1.0f, m.m[5] = 0.0f;
      PlaceBodyAtMatrix(&a->base.rigid, &m);
      FUN_00289368(&a->base.rigid);
    }
    const Vector4 at{c.dx, c.dy, 0.0f, 1.0f};
    FUN_00291d08(&b->base.rigid, &at);
    if (FUN_0028ea70(a, b) != c.contact) QT_FAIL(c.label);
  }
  // The unit spheres: t is 1.9 / sqrt(0.9025 x (1 - 5e-5)) long, A is pushed back by the
  // difference from 1.9 (about 0.1) and moves half of it.
  SizedBody* a = Sphere(1.0f, 0.0f, true);
  SizedBody* b = Sphere(1.0f, 1.9f);
  a->ellipsoid = 1;
  FUN_0028ea70(a, b);
  QT_EXPECT_NEAR(DynamicBodyPosition(&a->base)->x, -0.050025f, 2e-5f);
  QT_EXPECT_NEAR(DynamicBodyPosition(&b->base)->x, 1.9f + 0.025015f, 2e-5f);
  // A unit sphere and B of semi-axes 2, 0.5, 0.5 along the centre line, 2.9 apart: they just touch
  // at 3 (t a little longer, by the factor 1 - 5e-5), so A is pushed back about 0.1 and moves half.
  SizedBody* s = Sphere(1.0f, 0.0f, true);
  SizedBody* e = Sphere(1.0f, 2.9f);
  e->proportions[0] = 2.0f;
  e->proportions[1] = e->proportions[2] = 0.5f;
  e->ellipsoid = 1;
  QT_EXPECT_EQ(FUN_0028ea70(s, e), 1);
  QT_EXPECT_NEAR(DynamicBodyPosition(&s->base)->x, -0.0500375f, 2e-6f);
}

// A of semi-axes 2, 0.5, 0.5 and a unit sphere B at d on y: s = 4 d^2 and F = l (1 - l) / (1 + 3 l),
// whose most, 1/9 at l = 1/3, lies between the coarse search's values; s Fmax = 4 d^2 / 9, so they
// just touch at d = 1.5. At 1.4, t = 1.5 / sqrt(1 - 5e-5) and A is pushed by 1.4 - t; a hair past
// 1.5 they are apart though no coarse value shows it: the refined maximum does.
QT_TEST(BodyPairs, TheEllipsoidsMaximumIsRefined) {
  const struct {
    const char* label;
    f32 d;
    s32 contact;
  } cases[] = {{"1.4 apart", 1.4f, 1}, {"1.5000075 apart", 1.5000075f, 0}};
  for (const auto& c : cases) {
    SizedBody* a = Sphere(1.0f, 0.0f, true);
    SizedBody* b = Sphere(1.0f, 0.0f);
    a->proportions[0] = 2.0f;
    a->proportions[1] = a->proportions[2] = 0.5f;
    a->ellipsoid = 1;
    const Vector4 at{0.0f, c.d, 0.0f, 1.0f};
    FUN_00291d08(&b->base.rigid, &at);
    FUN_00289368(&b->base.rigid);
    if (FUN_0028ea70(a, b) != c.contact) QT_FAIL(c.label);
    const f32 push = c.contact == 0 ? 0.0f : c.d - 1.5f / gm::Sqrt(1.0f - 5e-5f);
    if (gm::Abs(a->base.push.y - push) > 1e-6f) QT_FAIL(c.label);
  }
}

// Coincident centres part along the world's up taken through A's semi-axes: t = sum u_i a_i (u_i . y)
// / sqrt(Fmax). A of semi-axes 2, 0.5, 0.5 and a sphere of 0.5: unturned, F = l (1 - l), the most
// 0.25 at 0.5, so t = (0, 1, 0); its long axis turned onto y, F = l (1 - l) / (1 - 15/16 l), the
// most 0.64 at 0.8, so t = (0, 2 / 0.8, 0). A is pushed by -t, B by 0.50005 t.
QT_TEST(BodyPairs, CoincidentEllipsoidsPartAlongUp) {
  const struct {
    const char* label;
    bool turned;
    f32 t;
  } cases[] = {{"unturned", false, 1.0f}, {"long axis up", true, 2.5f}};
  for (const auto& c : cases) {
    SizedBody* a = Sphere(1.0f, 0.0f, true);
    InitMathConstants();  // the world's unit axes, as the game sets them at its start
    SizedBody* b = Sphere(0.5f, 0.0f);
    a->proportions[0] = 2.0f;
    a->proportions[1] = a->proportions[2] = 0.5f;
    a->ellipsoid = 1;
    if (c.turned) {
      Matrix4x4 m;
      InitIdentityMatrix(&m);
      m.m[0] = 0.0f, m.m[1] = 1.0f, m.m[4] = -1.0f, m.m[5] = 0.0f;
      PlaceBodyAtMatrix(&a->base.rigid, &m);
      FUN_00289368(&a->base.rigid);
    }
    if (FUN_0028ea70(a, b) != 1) QT_FAIL(c.label);
    if (gm::Abs(a->base.push.y + c.t) > 1e-4f) QT_FAIL(c.label);
    if (gm::Abs(b->base.push.y - 0.50005f * c.t) > 1e-4f) QT_FAIL(c.label);
    if (gm::Abs(a->base.push.x) > 1e-6f || gm::Abs(a->base.push.z) > 1e-6f) QT_FAIL(c.label);
    // B's share to the bit: 0.50005 is 0x3F000347.
    if (b->base.push.y != -a->base.push.y * __builtin_bit_cast(f32, 0x3F000347u)) QT_FAIL(c.label);
  }
}

// Coincident centres of a tilted ellipsoid A (semi-axes 2, 0.5, 1, rows u_i) and a sphere of 0.5: n_i
// = u_i . y, and with q_i = 0.25 / a_i^2, F = l (1 - l) sum n_i^2 / ((1 - l) + l q_i), whose most a
// fine scan finds; t = sum u_i a_i n_i / sqrt(Fmax) takes every row's part, and A is pushed by -t.
QT_TEST(BodyPairs, CoincidentTiltedEllipsoidsPartAlongEachAxis) {
  const f32 h = 0.70710677f;
  const struct {
    const char* label;
    f32 rows[3][3];
  } cases[] = {
      {"half a right angle about z", {{h, h, 0}, {-h, h, 0}, {0, 0, 1}}},
      {"half a right angle about x", {{1, 0, 0}, {0, h, h}, {0, -h, h}}},
      {"the third axis up", {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
  };
  const f32 axes[3] = {2.0f, 0.5f, 1.0f};
  for (const auto& c : cases) {
    SizedBody* a = Sphere(1.0f, 0.0f, true);
    InitMathConstants();  // the world's unit axes, as the game sets them at its start
    SizedBody* b = Sphere(0.5f, 0.0f);
    for (u32 i = 0; i < 3; ++i) a->proportions[i] = axes[i];
    a->ellipsoid = 1;
    Matrix4x4 m;
    InitIdentityMatrix(&m);
    for (u32 i = 0; i < 3; ++i)
      for (u32 j = 0; j < 3; ++j) m.m[4 * i + j] = c.rows[i][j];
    PlaceBodyAtMatrix(&a->base.rigid, &m);
    FUN_00289368(&a->base.rigid);
    double best = 0.0;
    for (u32 k = 1; k < 100000; ++k) {
      const double l = k / 100000.0;
      double sum = 0.0;
      for (u32 i = 0; i < 3; ++i) {
        const double n = c.rows[i][1];
        sum += n * n / ((1.0 - l) + l * 0.25 / (axes[i] * axes[i]));
      }
      const double f = l * (1.0 - l) * sum;
      if (f > best) best = f;
    }
    f32 t[3] = {};
    for (u32 i = 0; i < 3; ++i)
      for (u32 j = 0; j < 3; ++j)
        t[j] += static_cast<f32>(c.rows[i][j] * axes[i] * c.rows[i][1] / __builtin_sqrt(best));
    if (FUN_0028ea70(a, b) != 1) QT_FAIL(c.label);
    const f32 push[3] = {a->base.push.x, a->base.push.y, a->base.push.z};
    for (u32 j = 0; j < 3; ++j)
      if (gm::Abs(push[j] + t[j]) > 1e-4f) QT_FAIL(c.label);
  }
}

namespace {

// The most of s F over [0, 1] for ellipsoids of rows u (semi-axes a) and v (semi-axes b), centres r
// apart: l (1 - l) r^T [(1 - l) E_A + l E_B]^-1 r with E = sum e_i^2 u_i u_i^T, by a fine scan in
// double precision.
double MostOfSF(const Matrix4x4& u, const f32* a, const Matrix4x4& v, const f32* b, const f32* r) {
  double ea[3][3] = {}, eb[3][3] = {};
  for (u32 k = 0; k < 3; ++k)
    for (u32 i = 0; i < 3; ++i)
      for (u32 j = 0; j < 3; ++j) {
        ea[i][j] += double(a[k]) * a[k] * u.m[4 * k + i] * u.m[4 * k + j];
        eb[i][j] += double(b[k]) * b[k] * v.m[4 * k + i] * v.m[4 * k + j];
      }
  double best = 0.0;
  for (u32 step = 1; step < 20000; ++step) {
    const double l = step / 20000.0;
    double c[3][3];
    for (u32 i = 0; i < 3; ++i)
      for (u32 j = 0; j < 3; ++j) c[i][j] = (1.0 - l) * ea[i][j] + l * eb[i][j];
    double inv[3][3];
    for (u32 i = 0; i < 3; ++i)
      for (u32 j = 0; j < 3; ++j) {
        const u32 i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
        inv[i][j] = c[i1][j1] * c[i2][j2] - c[i1][j2] * c[i2][j1];
      }
    const double det = c[0][0] * inv[0][0] + c[0][1] * inv[1][0] + c[0][2] * inv[2][0];
    double f = 0.0;
    for (u32 i = 0; i < 3; ++i)
      for (u32 j = 0; j < 3; ++j) f += r[i] * inv[i][j] * r[j];
    f = l * (1.0 - l) * f / det;
    if (f > best) best = f;
  }
  return best;
}

// Rows of a turn about axis 0 (x), 1 (y) or 2 (z) of cosine c and sine s, then about z by the
// turn of cosine c2 and sine s2.
Matrix4x4 Turn(u32 axis, f32 c, f32 s, f32 c2, f32 s2) {
  Matrix4x4 a, b, m;
  InitIdentityMatrix(&a);
  InitIdentityMatrix(&b);
  const u32 i = (axis + 1) % 3, j = (axis + 2) % 3;
  a.m[4 * i + i] = a.m[4 * j + j] = c;
  a.m[4 * i + j] = s;
  a.m[4 * j + i] = -s;
  b.m[0] = b.m[5] = c2;
  b.m[1] = s2;
  b.m[4] = -s2;
  MultiplyMatrices(&a, &b, &m);
  return m;
}

}  // namespace

// Two turned ellipsoids of unequal semi-axes (each turned out of every axis), both centres off
// the axes, B's off every axis of A: the push on A is r - t with t = r / sqrt(s Fmax (1 - 5e-5)), s Fmax the most of the
// contact function (a fine scan here); pairs a little apart (s Fmax above 1) are left alone. The
// largest semi-axis of either may lie on y or z: the centres' reach takes it. Met, both bodies are
// marked touched and told the other's owner (hull 0), and B closing on A at 1 no longer closes
// along the contact normal.
QT_TEST(BodyPairs, TurnedEllipsoidsPushedByTheirContactFunction) {
  // Turns: the cosine and sine about the row's axis, then those about z.
  const f32 ta[4] = {0.87758255f, 0.47942555f, 0.92106099f, 0.38941834f};
  const f32 tb[4] = {0.76484219f, 0.64421769f, 0.82533561f, -0.56464247f};
  const f32 none[4] = {1.0f, 0.0f, 1.0f, 0.0f};
  const struct {
    const char* label;
    f32 pa[3], pb[3];  // proportions of A and B (radius 1)
    u32 axis_a, axis_b;
    const f32 *turn_a, *turn_b;
    f32 r[3];  // B's centre from A's
    s32 contact;
  } cases[] = {
      {"both turned, B off every axis", {1.2f, 0.6f, 0.9f}, {0.5f, 0.8f, 0.7f}, 0, 1, ta, tb,
       {1.1f, 0.7f, 0.4f}, 1},
      {"A's longest on y", {0.4f, 1.5f, 0.6f}, {0.5f, 0.45f, 0.6f}, 0, 1, none, tb,
       {0.1f, 1.6f, 0.1f}, 1},
      {"A's longest on z", {0.4f, 0.6f, 1.5f}, {0.5f, 0.45f, 0.6f}, 0, 1, none, tb,
       {0.1f, 0.1f, 1.6f}, 1},
      {"B's longest on y", {0.5f, 0.45f, 0.6f}, {0.4f, 1.5f, 0.6f}, 0, 1, ta, none,
       {0.1f, 1.6f, 0.1f}, 1},
      {"B's longest on z", {0.5f, 0.45f, 0.6f}, {0.4f, 0.6f, 1.5f}, 0, 1, ta, none,
       {0.1f, 0.1f, 1.6f}, 1},
      {"a little apart", {1.2f, 0.6f, 0.9f}, {0.5f, 0.8f, 0.7f}, 0, 1, ta, tb, {1.6f, 1.0f, 0.6f},
       0},
  };
  for (const auto& c : cases) {
    SizedBody* a = Sphere(1.0f, 0.0f, true);
    SizedBody* b = Sphere(1.0f, 0.0f);
    a->ellipsoid = 1;
    for (u32 i = 0; i < 3; ++i) {
      a->proportions[i] = c.pa[i];
      b->proportions[i] = c.pb[i];
    }
    const Matrix4x4 ma = Turn(c.axis_a, c.turn_a[0], c.turn_a[1], c.turn_a[2], c.turn_a[3]);
    const Matrix4x4 mb = Turn(c.axis_b, c.turn_b[0], c.turn_b[1], c.turn_b[2], c.turn_b[3]);
    PlaceBodyAtMatrix(&a->base.rigid, &ma);
    PlaceBodyAtMatrix(&b->base.rigid, &mb);
    const Vector4 base{0.25f, -0.5f, 0.75f, 1.0f};  // A's centre, off every axis
    const Vector4 at{base.x + c.r[0], base.y + c.r[1], base.z + c.r[2], 1.0f};
    FUN_00291d08(&a->base.rigid, &base);
    FUN_00291d08(&b->base.rigid, &at);
    FUN_00289368(&a->base.rigid);
    FUN_00289368(&b->base.rigid);
    const double sf =
        MostOfSF(a->base.rigid.body_to_world, c.pa, b->base.rigid.body_to_world, c.pb, c.r);
    if ((sf < 1.0) != (c.contact == 1)) QT_FAIL(c.label);  // the fixture's own check
    a->base.touch = b->base.touch = qt::PortIndex(&Touched);
    a->base.touch_user = 1;
    b->base.touch_user = 2;
    const Vector4 closing{-c.r[0], -c.r[1], -c.r[2], 1.0f};
    const f32 k = 1.0f / gm::Sqrt((c.r[0] * c.r[0] + c.r[1] * c.r[1]) + c.r[2] * c.r[2]);
    const Vector4 v{closing.x * k, closing.y * k, closing.z * k, 1.0f};
    SetLinearVelocity(&b->base.rigid, &v);
    qt::ClearCalls();
    if (FUN_0028ea70(a, b) != c.contact) QT_FAIL(c.label);
    const f32 push[3] = {a->base.push.x, a->base.push.y, a->base.push.z};
    const double scale = c.contact == 0 ? 1.0 : 1.0 / __builtin_sqrt(sf * (1.0 - 5e-5));
    for (u32 i = 0; i < 3; ++i) {
      if (!(gm::Abs(push[i] - static_cast<f32>(c.r[i] * (1.0 - scale))) <= 1e-4f)) QT_FAIL(c.label);
    }
    if (c.contact == 0) {
      if (qt::Calls("BodyTouched") != 0) QT_FAIL(c.label);
      continue;
    }
    if ((a->base.rigid.flags & kBodyTouchedOther) == 0) QT_FAIL(c.label);
    if ((b->base.rigid.flags & kBodyTouchedOther) == 0) QT_FAIL(c.label);
    QT_ASSERT_EQ(qt::Calls("BodyTouched"), 2u);
    if (qt::CallArg("BodyTouched", 0, 0) != u64(GuestAddress(b->base.owner)) ||
        qt::CallArg("BodyTouched", 0, 1) != 0u || qt::CallArg("BodyTouched", 0, 2) != 1u)
      QT_FAIL(c.label);
    if (qt::CallArg("BodyTouched", 1, 0) != u64(GuestAddress(a->base.owner)) ||
        qt::CallArg("BodyTouched", 1, 1) != 0u || qt::CallArg("BodyTouched", 1, 2) != 2u)
      QT_FAIL(c.label);
    FUN_00289368(&a->base.rigid);
    FUN_00289368(&b->base.rigid);
    const Vector4 g{-push[0], -push[1], -push[2], 1.0f};
    const f32 kg = 1.0f / gm::Sqrt((g.x * g.x + g.y * g.y) + g.z * g.z);
    const Vector4& va = a->base.rigid.velocity;
    const Vector4& vb = b->base.rigid.velocity;
    const f32 closing_after =
        ((vb.x - va.x) * g.x + (vb.y - va.y) * g.y + (vb.z - va.z) * g.z) * kg;
    if (!(closing_after >= -1e-4f)) QT_FAIL(c.label);
    QT_EXPECT_NEAR(closing_after, 0.0f, 0.5f);
  }
}

// The overlap test itself answers 1 for an overlap, with t the offset from A's centre at which B's
// would just touch (unit spheres 1.9 apart: 1.9 / sqrt(0.9025 x (1 - 5e-5)) along x, w 1); 0 for a
// pair in reach but apart and for one beyond the reach, t then (0, 0, 0, 1) whatever it held.
// Touching counts as overlapping. Coincident centres always overlap, t along y, whatever the record
// held before; so do centres whose squared distance in A's unit frame is no more than 2.4999998e-9.
QT_TEST(BodyPairs, TheEllipsoidOverlapTestsAnswer) {
  const struct {
    const char* label;
    Vector4 ea;
    f32 bx, by;  // B's centre (a unit sphere)
    s32 overlap;
    f32 tx, ty;
  } cases[] = {
      {"unit spheres 1.9 apart", Vector4{1, 1, 1, 1}, 1.9f, 0.0f, 1, 1.9f / 0.94997625f, 0.0f},
      {"2-0.5-0.5 and a unit sphere 2 apart on y", Vector4{2, 0.5f, 0.5f, 1}, 0.0f, 2.0f, 0, 0.0f,
       0.0f},
      {"beyond the largest semi-axes", Vector4{1, 1, 1, 1}, 2.5f, 0.0f, 0, 0.0f, 0.0f},
      {"unit spheres exactly 2 apart: touching", Vector4{1, 1, 1, 1}, 2.0f, 0.0f, 1,
       2.0f / 0.999975f, 0.0f},
      {"coincident centres: along y, 1 / sqrt(0.25)", Vector4{1, 1, 1, 1}, 0.0f, 0.0f, 1, 0.0f,
       2.0f},
      // 0x3851B717 squared, rounded toward zero as the game rounds, is 2.4999998e-9 exactly.
      {"a hair apart, s exactly 2.4999998e-9: as coincident", Vector4{1, 1, 1, 1},
       __builtin_bit_cast(f32, 0x3851B717u), 0.0f, 1, 0.0f, 2.0f},
  };
  for (const auto& c : cases) {
    qt::InitInstanceFramework();
    InitMathConstants();  // the world's unit axes, as the game sets them at its start
    // Room for the record, over words a previous use left (every one 1e9).
    auto* words = reinterpret_cast<f32*>(qt::NewBlock(256));
    for (u32 i = 0; i < 64; ++i) words[i] = 1e9f;
    auto* work = reinterpret_cast<EllipsoidPairWork*>(words);
    Matrix4x4 ma, mb;
    InitIdentityMatrix(&ma);
    InitIdentityMatrix(&mb);
    mb.m[12] = c.bx;
    mb.m[13] = c.by;
    const Vector4 eb{1, 1, 1, 1};
    Vector4 t{9.0f, 9.0f, 9.0f, 9.0f};
    if (FUN_00290f28(work, &t, &ma, &c.ea, &mb, &eb) != c.overlap) QT_FAIL(c.label);
    if (!(gm::Abs(t.x - c.tx) <= 1e-5f) || !(gm::Abs(t.y - c.ty) <= 1e-4f) || t.z != 0.0f ||
        t.w != 1.0f)
      QT_FAIL(c.label);
  }
}

// The met pair's contact drag takes both bodies: unit spheres as ellipsoids 1.9 apart, each
// spinning about the centre line (so the response adds nothing) slower than its drag of 1, both
// stop.
QT_TEST(BodyPairs, MetEllipsoidsBothTakeTheirDrag) {
  SizedBody* a = Sphere(1.0f, 0.0f, true);
  SizedBody* b = Sphere(1.0f, 1.9f);
  a->ellipsoid = 1;
  SizedBody* both[2] = {a, b};
  for (SizedBody* s : both) {
    s->base.drag = 1.0f;
    s->base.rigid.angular_momentum = Vector4{0.5f, 0.0f, 0.0f, 1.0f};
  }
  QT_EXPECT_EQ(FUN_0028ea70(a, b), 1);
  QT_EXPECT_EQ(a->base.rigid.angular_momentum.x, 0.0f);
  QT_EXPECT_EQ(b->base.rigid.angular_momentum.x, 0.0f);
}

// The sized pair operation meets two sized bodies as spheres unless either one's ellipsoid byte is
// set: flat proportions (1, 0.2, 1) then keep them apart.
QT_TEST(BodyPairs, EitherEllipsoidMakesAnEllipsoidPair) {
  const struct {
    const char* label;
    u8 ellipsoid_a, ellipsoid_b;
    s32 contact;
  } cases[] = {{"two spheres", 0, 0, 1}, {"A an ellipsoid", 1, 0, 0}, {"B an ellipsoid", 0, 1, 0}};
  for (const auto& c : cases) {
    SizedBody* a = Sphere(0.5f, 0.0f, true);
    SizedBody* b = Sphere(0.5f, 0.0f);
    const Vector4 above{0.0f, 0.8f, 0.0f, 1.0f};
    FUN_00291d08(&b->base.rigid, &above);
    FUN_00289368(&b->base.rigid);
    SizedBody* pair[2] = {a, b};
    for (SizedBody* s : pair) {
      s->proportions[0] = s->proportions[2] = 1.0f;
      s->proportions[1] = 0.2f;
    }
    a->ellipsoid = c.ellipsoid_a;
    b->ellipsoid = c.ellipsoid_b;
    SizedBody* low = GuestAddress(a) < GuestAddress(b) ? a : b;
    SizedBody* high = low == a ? b : a;
    if (FUN_00292ae0(low, &high->base) != c.contact) QT_FAIL(c.label);
  }
}

QT_TEST(BodyPairs, ThePairGoesToTheLowerAddressUnlessItIsNotStepped) {
  SizedBody* a = Sphere(0.5f, 0.0f, true);
  SizedBody* b = Sphere(0.5f, 0.8f);
  SizedBody* low = GuestAddress(a) < GuestAddress(b) ? a : b;
  SizedBody* high = low == a ? b : a;
  QT_EXPECT_EQ(FUN_00292ae0(high, &low->base), 0);
  QT_EXPECT_EQ(FUN_00292ae0(low, &high->base), 1);
  QT_EXPECT_EQ(FUN_00292ae0(low, &low->base), 1);  // B's address not below A's: taken
  low->base.rigid.flags |= kBodyFrozen;
  QT_EXPECT_EQ(FUN_00292ae0(high, &low->base), 1);
}

namespace {

// A sphere of radius 0.5 at height 0.4 over an instance of the chunk's grid whose box hull's top
// is at y 0.
struct OverHull {
  SizedBody* s;
  InstanceContext* p;
};
OverHull SphereOverHull() {
  OverHull o{};
  o.s = Sphere(0.5f, 0.0f, true);
  wt::WriteLevels();
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  qt::GiveChunkGrid(chunk);
  o.s->base.owner->chunk = chunk;
  o.s->base.placement_mask = 1;
  const Vector4 at{0.0f, 0.4f, 0.0f, 1.0f};
  FUN_00291d08(&o.s->base.rigid, &at);
  o.p = wt::NewPlaced(Vector4{0, 0, 0, 1}, Vector4{1, 0.25f, 1, 1}, 1, 0x10);
  qt::GiveBoxHull(o.p, Vector4{-1, -0.5f, -1, 1}, Vector4{1, 0, 1, 1});
  wt::Move(o.p, Vector4{0, 0, 0, 1});
  qt::SortIntoChunk(chunk, o.p);
  qt::ClearCalls();
  return o;
}

}  // namespace

QT_TEST(BodyInstances, HullsOfNearbyInstances) {
  const struct {
    const char* label;
    bool no_response, held;
    f32 y;
    bool touched;
  } cases[] = {
      {"pushed out: half of the push-out, through the budget", false, false, 0.425f, true},
      {"the no-response instance is only marked", true, false, 0.4f, true},
      {"an instance the owner holds is never met", false, true, 0.4f, false},
  };
  for (const auto& c : cases) {
    OverHull o = SphereOverHull();
    if (c.no_response) o.s->base.rigid.no_response = GuestAddress(o.p);
    if (c.held) o.p->attachment_parent = o.s->base.owner;
    FUN_0028efd8(o.s);
    if (gm::Abs(DynamicBodyPosition(&o.s->base)->y - c.y) > 1e-6f) QT_FAIL(c.label);
    if ((o.s->base.rigid.touched == GuestAddress(o.p)) != c.touched) QT_FAIL(c.label);
    if (((o.s->base.rigid.flags & kBodyTouchedOther) != 0) != c.touched) QT_FAIL(c.label);
  }
}

QT_TEST(HullBodyHulls, BuiltInTheBodyFrameAndRebuiltForANewCentre) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  InstanceContext* owner = qt::NewBodyOwner();
  qt::GiveBoxHull(owner, Vector4{-1, 0, -1, 1}, Vector4{1, 2, 1, 1});
  auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
  FUN_0028f590(h, &owner->collision);
  QT_ASSERT_EQ(h->hull_count, 1);
  Matrix4x4 identity;
  InitIdentityMatrix(&identity);
  BoundingBox box;
  GetHullBoundingBox(&h->hulls[0], &identity, &box);
  QT_EXPECT_EQ(box.min.y, 0.0f);
  QT_EXPECT_EQ(box.max.y, 2.0f);
  const u32 items = qt::HeapItemsInUse();
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  FUN_00292d08(h, &up);
  QT_EXPECT_EQ(DynamicBodyPosition(&h->base)->y, 1.0f);
  GetHullBoundingBox(&h->hulls[0], &identity, &box);
  QT_EXPECT_EQ(box.min.y, -1.0f);  // the hull stays where it was in the world
  QT_EXPECT_EQ(box.max.y, 1.0f);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);  // the old array and its data block were freed
}

// A centre change on each axis, from the default and from an offset already set, on an unrotated
// body and on one turned a quarter about y (rows x -> -z, z -> x): the position moves by the change
// turned into the world, the world-to-body matrix follows it, and the box hull (-1, 0, -1)..(1, 2, 1)
// is rebuilt the new offset away from the owner's origin in the body frame.
QT_TEST(HullBodyHulls, CentreChangeOnEachAxis) {
  const struct {
    const char* label;
    Vector4 old_offset, offset;
    bool turned;
    Vector4 moved, lo, hi;
  } cases[] = {
      {"x and z from the default", {0, 0, 0, 1}, {2, 0, -3, 1}, false, {2, 0, -3, 1}, {-3, 0, 2, 1}, {-1, 2, 4, 1}},
      {"back from a set offset", {1, 2, 3, 1}, {-1, 1, 0.5f, 1}, false, {-2, -1, -2.5f, 1}, {0, -1, -1.5f, 1},
       {2, 1, 0.5f, 1}},
      {"a turned body", {0, 0, 0, 1}, {1, 0, 2, 1}, true, {2, 0, -1, 1}, {-2, 0, -3, 1}, {0, 2, -1, 1}},
  };
  for (const auto& c : cases) {
    qt::InitInstanceFramework();
    qt::InstallBodyClassSlots();
    qt::NewPhysicsWorld();
    InstanceContext* owner = qt::NewBodyOwner();
    qt::GiveBoxHull(owner, Vector4{-1, 0, -1, 1}, Vector4{1, 2, 1, 1});
    auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    h->base.centre_offset = c.old_offset;
    Matrix4x4& to_world = h->base.rigid.body_to_world;
    if (c.turned) {
      const f32 rows[12] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
      for (int k = 0; k < 12; ++k) to_world.m[k] = rows[k];
    }
    const Vector4 start{3, 4, 5, 1};
    FUN_00291d08(&h->base.rigid, &start);
    FUN_0028f590(h, &owner->collision);
    FUN_00292d08(h, &c.offset);
    const Vector4* at = DynamicBodyPosition(&h->base);
    const f32 moved[3] = {at->x - 3, at->y - 4, at->z - 5};
    const f32 want[3] = {c.moved.x, c.moved.y, c.moved.z};
    const Vector4& o = h->base.centre_offset;
    if (o.x != c.offset.x || o.y != c.offset.y || o.z != c.offset.z) QT_FAIL(c.label);
    Matrix4x4 identity;
    InitIdentityMatrix(&identity);
    BoundingBox box;
    if (h->hull_count != 1) QT_FAIL(c.label);
    GetHullBoundingBox(&h->hulls[0], &identity, &box);
    const f32 got_box[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    const f32 want_box[6] = {c.lo.x, c.lo.y, c.lo.z, c.hi.x, c.hi.y, c.hi.z};
    const Matrix4x4& to_body = h->base.rigid.world_to_body;
    for (int k = 0; k < 3; ++k) {
      if (gm::Abs(moved[k] - want[k]) > 1e-5f) QT_FAIL(c.label);
      // The new position taken into the body frame is the body's origin.
      const f32 back = at->x * to_body.m[k] + at->y * to_body.m[4 + k] + at->z * to_body.m[8 + k] + to_body.m[12 + k];
      if (gm::Abs(back) > 1e-5f) QT_FAIL(c.label);
    }
    for (int k = 0; k < 6; ++k) {
      if (gm::Abs(got_box[k] - want_box[k]) > 1e-5f) QT_FAIL(c.label);
    }
  }
}

// Two hulls, each moved by the offset; the release destroys every record and frees the array.
QT_TEST(HullBodyHulls, EveryHullBuiltAndReleased) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  InstanceContext* owner = qt::NewBodyOwner();
  const BoundingBox boxes[2] = {{{-1, 0, -1, 1}, {1, 1, 1, 1}}, {{2, 0, 0, 1}, {3, 1, 1, 1}}};
  qt::GiveModelHulls(owner, boxes, 2);
  auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
  h->base.centre_offset = Vector4{0.5f, 0, 0, 1};
  const u32 items = qt::HeapItemsInUse();
  FUN_0028f590(h, &owner->collision);
  QT_ASSERT_EQ(h->hull_count, 2);
  QT_ASSERT_EQ(*reinterpret_cast<u32*>(reinterpret_cast<u8*>(h->hulls) - 16), 2u);
  Matrix4x4 identity;
  InitIdentityMatrix(&identity);
  const f32 lo_x[2] = {-1.5f, 1.5f};
  for (int j = 0; j < 2; ++j) {
    BoundingBox box;
    GetHullBoundingBox(&h->hulls[j], &identity, &box);
    QT_EXPECT_EQ(box.min.x, lo_x[j]);
    QT_EXPECT_EQ(box.max.x, lo_x[j] + (j == 0 ? 2.0f : 1.0f));
  }
  FUN_0028f590(h, &owner->collision);  // the rebuild frees the first array and its blocks
  QT_EXPECT_EQ(h->hull_count, 2);
  FreeHullBodyHulls(h);
  QT_EXPECT_TRUE(h->hulls == nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

// One hull takes a 48-byte array (16 bytes of count, 32 of hull), which fills its heap item: the
// live item just past the array keeps its bytes, and the record is set up empty before the copy,
// so a model that names a hull but holds none gives an empty one, not the item's old bytes. An
// array the heap refuses leaves the body with none and a count of 0.
QT_TEST(HullBodyHulls, TheArrayStaysInItsBlockAndARefusedOneIsNone) {
  const struct {
    const char* label;
    bool no_hull_array;  // the model counts one hull but has no hull array
  } cases[] = {{"the owner's box hull", false}, {"a model naming a hull it lacks", true}};
  HullBody* h = nullptr;
  InstanceContext* owner = nullptr;
  for (const auto& c : cases) {
    qt::InitInstanceFramework();
    qt::InstallBodyClassSlots();
    qt::NewPhysicsWorld();
    owner = qt::NewBodyOwner();
    const BoundingBox box{{-1, 0, -1, 1}, {1, 2, 1, 1}};
    qt::GiveModelHulls(owner, &box, 1);
    if (c.no_hull_array) {
      *GuestPointer<u32>(owner->collision.model_record + kModelRecordHulls) = 0;
    }
    h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    u8* array = nullptr;
    u8* next = nullptr;
    for (u32 tries = 0; tries < 100 && next == nullptr; ++tries) {
      auto* a = static_cast<u8*>(MemoryAllocate(48));
      auto* b = static_cast<u8*>(MemoryAllocate(48));
      if (b == a + 48) array = a, next = b;
    }
    QT_ASSERT_TRUE(next != nullptr);
    QT_ASSERT_EQ(qt::HeapItemBytes(array), 48u);
    memset(array, 0x5A, 48);
    memset(next, 0xA5, 48);
    MemoryDeallocate_(array);  // the next 48-byte request takes it back
    FUN_0028f590(h, &owner->collision);
    QT_ASSERT_EQ(h->hull_count, 1);
    QT_ASSERT_TRUE(reinterpret_cast<u8*>(h->hulls) == array + 16);
    u32 written = 0, unset = 0;
    for (u32 i = 0; i < 48; ++i) written += next[i] != 0xA5 ? 1u : 0u;
    for (u32 i = 0; i < 32; ++i) unset += (array + 16)[i] != 0 ? 1u : 0u;
    if (written != 0) QT_FAIL(c.label);
    if (c.no_hull_array && unset != 0) QT_FAIL(c.label);
    if (!c.no_hull_array && h->hulls[0].point_count != 8) QT_FAIL(c.label);
  }
  FreeHullBodyHulls(h);
  qt::FillHeap();
  FUN_0028f590(h, &owner->collision);
  QT_EXPECT_TRUE(h->hulls == nullptr);
  QT_EXPECT_EQ(h->hull_count, 0);
}

namespace {

u32 HullSetNodeKind(GameNode*) { return 4; }

// The owner's hulls as a node's hull set ({+4 count, +8 hulls} at the kind-4 node's +24): the
// count claimed, the one box hull behind it.
void GiveHullSet(InstanceContext* owner, s32 count) {
  auto* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  const Vector4 lo{-1, 0, -1, 1}, hi{1, 2, 1, 1};
  BuildBoxHull(InitHull(hull), &lo, &hi);
  auto* set = static_cast<u32*>(MemoryAllocate(12));
  set[0] = 0;
  set[1] = static_cast<u32>(count);
  set[2] = GuestAddress(hull);
  GameNode* node = qt::NewKitNode(MemoryAllocate(48), 48,
                                  qt::DefaultNodeClass(10, &HullSetNodeKind).address());
  *GuestPointer<u32>(GuestAddress(node) + 24) = GuestAddress(set);
  qt::AddNodeToContext(owner, node);
}

}  // namespace

// A count the array's size cannot hold is taken as none: an empty array of its 16 bytes. The most
// hulls a size holds (67108863, 2^31 - 16 bytes) is still asked for, and the heap refuses it.
QT_TEST(HullBodyHulls, CountsPastWhatAnArrayHolds) {
  const struct {
    const char* label;
    s32 count;
    s32 hulls;   // the body's count after the build
    bool array;  // an array made
  } cases[] = {{"one hull", 1, 1, true},
               {"the most a size holds: refused", 67108863, 0, false},
               {"one more: none", 67108864, 0, true},
               {"the greatest count: none", 0x7FFFFFFF, 0, true}};
  for (const auto& c : cases) {
    qt::InitInstanceFramework();
    qt::InstallBodyClassSlots();
    qt::NewPhysicsWorld();
    InstanceContext* owner = qt::NewBodyOwner();
    GiveHullSet(owner, c.count);
    auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    FUN_0028f590(h, &owner->collision);
    if (h->hull_count != c.hulls) QT_FAIL(c.label);
    if ((h->hulls != nullptr) != c.array) QT_FAIL(c.label);
    if (!c.array) continue;
    const u32 counted = *reinterpret_cast<u32*>(reinterpret_cast<u8*>(h->hulls) - 16);
    if (counted != static_cast<u32>(c.hulls)) QT_FAIL(c.label);
  }
}

namespace {

u32 SkeletonNodeKind(GameNode*) { return 3; }

}  // namespace

// A model hull on a joint is placed by the joint's matrix, its translation too, and then moved by
// the centre offset: the box (-1, 0, -1)..(1, 2, 1) on a joint at (5, 7, 9), offset (0.5, 1, 2).
QT_TEST(HullBodyHulls, AHullOnAJointIsPlacedByItsMatrix) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  InstanceContext* owner = qt::NewBodyOwner();
  const BoundingBox box{{-1, 0, -1, 1}, {1, 2, 1, 1}};
  qt::GiveModelHulls(owner, &box, 1);
  *GuestPointer<s8>(*GuestPointer<u32>(owner->collision.model_record + kModelRecordJoints)) = 0;
  auto* joint = static_cast<Matrix4x4*>(MemoryAllocate(sizeof(Matrix4x4)));
  InitIdentityMatrix(joint);
  joint->m[12] = 5.0f, joint->m[13] = 7.0f, joint->m[14] = 9.0f;
  // The skeleton's joint table ({entries, count} at the kind-3 node's +36 record's +24).
  auto* table = static_cast<u32*>(MemoryAllocate(16));
  memset(table, 0, 16);
  table[0] = GuestAddress(joint);
  auto* entries = static_cast<u32*>(MemoryAllocate(8));
  entries[0] = GuestAddress(table);
  entries[1] = 4;
  auto* skeleton = static_cast<u32*>(MemoryAllocate(28));
  memset(skeleton, 0, 28);
  skeleton[6] = GuestAddress(entries);
  GameNode* node = qt::NewKitNode(MemoryAllocate(48), 48,
                                  qt::DefaultNodeClass(10, &SkeletonNodeKind).address());
  *GuestPointer<u32>(GuestAddress(node) + 36) = GuestAddress(skeleton);
  qt::AddNodeToContext(owner, node);
  auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
  h->base.centre_offset = Vector4{0.5f, 1.0f, 2.0f, 1.0f};
  FUN_0028f590(h, &owner->collision);
  QT_ASSERT_EQ(h->hull_count, 1);
  Matrix4x4 identity;
  InitIdentityMatrix(&identity);
  BoundingBox placed;
  GetHullBoundingBox(&h->hulls[0], &identity, &placed);
  const f32 got[6] = {placed.min.x, placed.min.y, placed.min.z,
                      placed.max.x, placed.max.y, placed.max.z};
  const f32 want[6] = {3.5f, 6.0f, 6.0f, 5.5f, 8.0f, 8.0f};
  for (u32 i = 0; i < 6; ++i) QT_EXPECT_NEAR(got[i], want[i], 1e-5f);
}

// A hull body whose owner has gone gets an empty array: no hull is read through a missing owner.
QT_TEST(HullBodyHulls, NoOwnerNoHulls) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  InstanceContext* owner = qt::NewBodyOwner();
  qt::GiveBoxHull(owner, Vector4{-1, 0, -1, 1}, Vector4{1, 2, 1, 1});
  auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
  h->base.owner = nullptr;
  FUN_0028f590(h, &owner->collision);
  QT_EXPECT_EQ(h->hull_count, 0);
  QT_ASSERT_TRUE(h->hulls != nullptr);
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(reinterpret_cast<u8*>(h->hulls) - 16), 0u);
  FreeHullBodyHulls(h);
  h->base.owner = owner;
}

QT_TEST(HullBodyBuoyancy, CornersBelowTheLevel) {
  const struct {
    const char* label;
    f32 level, force;
    f32 raised = 0.0f;  // the place moved up since its matrix was last made
  } cases[] = {{"bottom 0.1 below: none", 0.1f, 0.0f},
               {"bottom 0.5 below: four corners of 1.5", 0.5f, 6.0f},
               {"bottom one step of a float past 0.1 below: four forces",
                __builtin_bit_cast(f32, 0x3DCCCCCEu), 1.2f},
               {"all eight deep", 3.0f, 60.0f},
               {"raised 0.3 since its matrix was made: bottom 0.2 below", 0.5f, 2.4f, 0.3f}};
  for (const auto& c : cases) {
    qt::InitInstanceFramework();
    qt::InstallBodyClassSlots();
    qt::NewPhysicsWorld();
    InstanceContext* owner = qt::NewBodyOwner();
    const Vector4 lo{-1, 0, -1, 1}, hi{1, 1, 1, 1};
    SetCollisionBox(&owner->collision, &lo, &hi, 0, 1);
    auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    FUN_00289e88_n32(&h->base.rigid, 2.0f, 1.0f, 1.0f, 1.0f);
    h->base.buoyancy = 1.5f;
    const Vector4 raised{0.0f, c.raised, 0.0f, 1.0f};
    owner->place->MoveTo(&raised);
    FUN_0028fb00_n32(h, c.level);
    QT_EXPECT_NEAR(h->base.rigid.substep_force.y, c.force, 1e-4f);
    if (gm::Abs(h->base.rigid.substep_force.y - c.force) > 1e-4f) QT_FAIL(c.label);
  }
}

// The lift is damped by each sunk corner's vertical speed (0.3 of it), from the body's motion as
// it is when the corner is met (momenta newer than the velocity are brought in first): a fall
// lifts every corner more, a turn lifts the rising side less and the sinking side more.
QT_TEST(HullBodyBuoyancy, TheLiftDampedByEachCornersSpeed) {
  const struct {
    const char* label;
    f32 fall;    // downward speed, given as momentum newer than the velocity
    Vector4 w;   // angular velocity
    f32 lift, torque_x, torque_z;
  } cases[] = {
      {"falling at 1: each corner 1.5 + 0.3", 1.0f, Vector4{0, 0, 0, 1}, 7.2f, 0.0f, 0.0f},
      {"turning about x: the corners at +z 1.2, at -z 1.8", 0.0f, Vector4{1, 0, 0, 1}, 6.0f,
       -1.2f, 0.0f},
      {"turning about z: the corners at +x 1.8, at -x 1.2", 0.0f, Vector4{0, 0, 1, 1}, 6.0f,
       0.0f, -1.2f},
  };
  for (const auto& c : cases) {
    qt::InitInstanceFramework();
    qt::InstallBodyClassSlots();
    qt::NewPhysicsWorld();
    InstanceContext* owner = qt::NewBodyOwner();
    const Vector4 lo{-1, 0, -1, 1}, hi{1, 1, 1, 1};
    SetCollisionBox(&owner->collision, &lo, &hi, 0, 1);
    auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    RigidBody* rb = &h->base.rigid;
    FUN_00289e88_n32(rb, 2.0f, 1.0f, 1.0f, 1.0f);
    h->base.buoyancy = 1.5f;
    FUN_00289368(rb);
    FUN_00289d80(rb, &c.w);
    rb->momentum = Vector4{0.0f, -c.fall * rb->mass, 0.0f, 1.0f};
    rb->flags |= kBodyMomentaNewer;
    FUN_0028fb00_n32(h, 0.5f);  // the four bottom corners 0.5 under
    const Vector4& f = rb->substep_force;
    const Vector4& t = rb->substep_torque;
    QT_EXPECT_NEAR(f.y, c.lift, 1e-4f);
    if (gm::Abs(f.y - c.lift) > 1e-4f || f.x != 0.0f || f.z != 0.0f) QT_FAIL(c.label);
    QT_EXPECT_NEAR(t.x, c.torque_x, 1e-4f);
    QT_EXPECT_NEAR(t.z, c.torque_z, 1e-4f);
    if (gm::Abs(t.x - c.torque_x) > 1e-4f || gm::Abs(t.z - c.torque_z) > 1e-4f) QT_FAIL(c.label);
  }
}

// Without lift (factor 0) a corner's force is the drag alone: -0.3 (0xBE99999A) x its vertical
// speed, to the bit; four corners falling at 1 sum 0.3 four times (0x3F99999A). At a fall of 3 the
// game's products and sums, rounded toward zero, give 0x40666666, which the factor's float above
// (0xBE99999B) would make 0x40666668; at 1 both give the same.
QT_TEST(HullBodyBuoyancy, TheDragAloneToTheBit) {
  const struct {
    f32 fall;
    u32 sum;  // of the four corners' forces
  } cases[] = {{1.0f, 0x3F99999Au}, {3.0f, 0x40666666u}};
  for (const auto& c : cases) {
    const f32 fall = c.fall;
    qt::InitInstanceFramework();
    qt::InstallBodyClassSlots();
    qt::NewPhysicsWorld();
    InstanceContext* owner = qt::NewBodyOwner();
    const Vector4 lo{-1, 0, -1, 1}, hi{1, 1, 1, 1};
    SetCollisionBox(&owner->collision, &lo, &hi, 0, 1);
    auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    RigidBody* rb = &h->base.rigid;
    FUN_00289e88_n32(rb, 2.0f, 1.0f, 1.0f, 1.0f);
    h->base.buoyancy = 0.0f;
    FUN_00289368(rb);
    rb->momentum = Vector4{0.0f, -fall * rb->mass, 0.0f, 1.0f};
    rb->flags |= kBodyMomentaNewer;
    FUN_0028fb00_n32(h, 0.5f);
    QT_EXPECT_BITS(rb->substep_force.y, __builtin_bit_cast(f32, c.sum));
  }
}

namespace {

// An owner in the chunk's grid at `at` (found by the bodies' queries) whose box spans lo..hi,
// a box hull when asked, with a body of `kind` placed there; its object node of the class of
// `like`'s when given.
DynamicBody* BodyInGrid(ChunkData* chunk, u32 kind, Vector4 at, Vector4 lo, Vector4 hi, bool hull,
                        InstanceContext* like = nullptr) {
  InstanceContext* owner = qt::NewBodyOwner(like);
  owner->flags |= 0x10;
  SetCollisionBox(&owner->collision, &lo, &hi, hull ? 1 : 0, 1);
  owner->place->MoveTo(&at);
  RotateAndTranslate(owner->place);
  GetInstanceHullBounds(&owner->collision, &owner->place->matrix, WorldBox(&owner->collision));
  qt::SortIntoChunk(chunk, owner);
  DynamicBody* body = FUN_00290880(GamePhysicsWorld(), owner, kind);
  body->placement_mask = 0xFFFFFFFFu;
  FUN_00291d08(&body->rigid, &at);
  FUN_00289368(&body->rigid);
  return body;
}

}  // namespace

QT_TEST(BodyPairs, TheWorldStepMeetsBodiesThroughTheirClassTables) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassPorts();
  PhysicsWorld* world = qt::NewPhysicsWorld();
  qt::SetGameClock(1);
  wt::WriteLevels();
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  qt::GiveChunkGrid(chunk);
  const Vector4 half{0.5f, 0.5f, 0.5f, 1.0f}, less{-0.5f, -0.5f, -0.5f, 1.0f};
  // Two spheres of radius 0.5 overlapping by 0.2, and a sphere resting 0.2 deep in the top of a
  // hull body's box hull (-1, 0, -1) to (1, 2, 1), away from them.
  auto* a = reinterpret_cast<SizedBody*>(BodyInGrid(chunk, 1, Vector4{0, 5, 0, 1}, less, half, false));
  auto* b = reinterpret_cast<SizedBody*>(BodyInGrid(chunk, 1, Vector4{0.8f, 5, 0, 1}, less, half, false));
  auto* h = reinterpret_cast<HullBody*>(
      BodyInGrid(chunk, 0, Vector4{10, 5, 0, 1}, Vector4{-1, 0, -1, 1}, Vector4{1, 2, 1, 1}, true));
  auto* c = reinterpret_cast<SizedBody*>(BodyInGrid(chunk, 1, Vector4{10, 7.3f, 0, 1}, less, half, false));
  SizedBody* spheres[] = {a, b, c};
  for (SizedBody* s : spheres) s->size = 0.5f;
  QT_ASSERT_EQ(h->hull_count, 0);
  StepPhysicsWorld(world);
  // The instance pass built the hull body's hulls; both pairs met and moved apart: the spheres by
  // 0.1 and 0.05 (halved pushes of 0.2 and 0.10001), the sphere on the hull body the same way.
  QT_EXPECT_EQ(h->hull_count, 1);
  QT_EXPECT_NEAR(DynamicBodyPosition(&b->base)->x - DynamicBodyPosition(&a->base)->x, 0.95f, 1e-4f);
  QT_EXPECT_NEAR(DynamicBodyPosition(&c->base)->y - DynamicBodyPosition(&h->base)->y, 2.45f, 1e-4f);
}

namespace {

BoundingBox Box(Vector4 lo, Vector4 hi) { return BoundingBox{lo, hi}; }

// The hull indices the touch callbacks were given for the user word `user`, in order.
u32 TouchedHulls(u32 user, u64* hulls, u32 room) {
  u32 n = 0;
  for (u32 k = 0; k < qt::Calls("BodyTouched"); ++k) {
    if (qt::CallArg("BodyTouched", k, 2) != user || n == room) continue;
    hulls[n++] = qt::CallArg("BodyTouched", k, 1);
  }
  return n;
}

}  // namespace

QT_TEST(BodyPairs, SizedBodyAgainstEachHullOfAHullBody) {
  // A sphere of radius 0.5 at height 0.9 over three hulls of the hull body's owner whose tops are
  // at 0.5: three pushes, the sphere told hull indices 0, 1, 2, the hull body 0 each time.
  SizedBody* s = Sphere(0.5f, 0.0f, true);
  InstanceContext* owner = qt::NewBodyOwner();
  const BoundingBox hulls[3] = {Box(Vector4{-1, -1, -1, 1}, Vector4{1, 0.5f, 1, 1}),
                                Box(Vector4{-2, -1, -1, 1}, Vector4{0.5f, 0.5f, 1, 1}),
                                Box(Vector4{-0.5f, -1, -2, 1}, Vector4{2, 0.5f, 2, 1})};
  qt::GiveModelHulls(owner, hulls, 3);
  auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
  const Vector4 at{0.0f, 0.9f, 0.0f, 1.0f};
  FUN_00291d08(&s->base.rigid, &at);
  FUN_00289368(&s->base.rigid);
  s->base.touch = h->base.touch = qt::PortIndex(&Touched);
  s->base.touch_user = 1;
  h->base.touch_user = 2;
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_0028edb0(s, h), 1);
  u64 seen[4];
  QT_ASSERT_EQ(TouchedHulls(1, seen, 4), 3u);
  for (u32 i = 0; i < 3; ++i) QT_EXPECT_EQ(seen[i], u64(i));
  QT_ASSERT_EQ(TouchedHulls(2, seen, 4), 3u);
  for (u32 i = 0; i < 3; ++i) QT_EXPECT_EQ(seen[i], 0u);
  QT_EXPECT_GT(DynamicBodyPosition(&s->base)->y, 0.9f);  // pushed up
  QT_EXPECT_LT(DynamicBodyPosition(&h->base)->y, 0.0f);
  // A hull body without an owner has no hulls to meet; apart from them, nothing touches.
  auto* bare = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), qt::NewBodyOwner(), 0));
  bare->base.owner = nullptr;
  QT_EXPECT_EQ(FUN_0028edb0(s, bare), 0);
  const Vector4 high{0.0f, 5.0f, 0.0f, 1.0f};
  FUN_00291d08(&s->base.rigid, &high);
  FUN_00289368(&s->base.rigid);
  QT_EXPECT_EQ(FUN_0028edb0(s, h), 0);
}

// Every body contact drags both bodies (small spins stopped) and answers with the contact
// response: the sphere falling onto the other side gives it momentum along the normal.
QT_TEST(BodyPairs, ContactsDragBothAndAnswer) {
  const struct {
    const char* label;
    bool hull;  // the other side a hull body under the sphere, else a sphere under it
  } cases[] = {{"two spheres", false}, {"a sphere on a hull body", true}};
  for (const auto& c : cases) {
    SizedBody* s = Sphere(0.5f, 0.0f, true);
    const Vector4 at{0.0f, 0.9f, 0.0f, 1.0f};
    FUN_00291d08(&s->base.rigid, &at);
    FUN_00289368(&s->base.rigid);
    DynamicBody* other = nullptr;
    s32 touched = 0;
    if (c.hull) {
      InstanceContext* owner = qt::NewBodyOwner();
      const BoundingBox top = Box(Vector4{-1, -1, -1, 1}, Vector4{1, 0.5f, 1, 1});
      qt::GiveModelHulls(owner, &top, 1);
      auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
      other = &h->base;
      s->base.rigid.momentum = Vector4{0, -1, 0, 1};
      s->base.rigid.angular_momentum = other->rigid.angular_momentum = Vector4{0, 0.0005f, 0, 1};
      touched = FUN_0028edb0(s, h);
    } else {
      SizedBody* under = Sphere(0.5f, 0.0f);
      other = &under->base;
      s->base.rigid.momentum = Vector4{0, -1, 0, 1};
      s->base.rigid.angular_momentum = other->rigid.angular_momentum = Vector4{0, 0.0005f, 0, 1};
      touched = FUN_0028e798(s, under);
    }
    if (touched != 1) QT_FAIL(c.label);
    if (s->base.rigid.angular_momentum.y != 0.0f || other->rigid.angular_momentum.y != 0.0f)
      QT_FAIL(c.label);
    if (!(other->rigid.momentum.y < 0.0f) || !(s->base.rigid.momentum.y > -0.999f))
      QT_FAIL(c.label);
  }
}

QT_TEST(BodyInstances, TwoHullsOfOneInstanceAndNothingTouched) {
  // Two hulls under the sphere: two pushes of half its push-out, two touch marks (hulls 0 and 1),
  // the instance named at +160.
  OverHull o = SphereOverHull();
  o.p->collision.box_hull = 0;  // its hulls are its model's now
  const BoundingBox two[2] = {Box(Vector4{-1, -0.5f, -1, 1}, Vector4{1, 0, 1, 1}),
                              Box(Vector4{-1, -0.5f, -1, 1}, Vector4{0.5f, 0, 0.5f, 1})};
  qt::GiveModelHulls(o.p, two, 2);
  o.s->base.touch = qt::PortIndex(&Touched);
  o.s->base.touch_user = 3;
  o.s->base.rigid.touched = 123;
  FUN_0028efd8(o.s);
  u64 seen[4];
  QT_ASSERT_EQ(TouchedHulls(3, seen, 4), 2u);
  QT_EXPECT_EQ(seen[0], 0u);
  QT_EXPECT_EQ(seen[1], 1u);
  QT_EXPECT_EQ(o.s->base.rigid.touched, GuestAddress(o.p));
  // Half of 0.1 deep, then half of the 0.075 the first push (itself halved) left.
  QT_EXPECT_NEAR(o.s->base.push_out_length, 0.05f + 0.0375f, 1e-5f);
  // Nothing near: +160 cleared.
  const Vector4 far{0.0f, 5.0f, 0.0f, 1.0f};
  FUN_00291d08(&o.s->base.rigid, &far);
  FUN_0028efd8(o.s);
  QT_EXPECT_EQ(o.s->base.rigid.touched, 0u);
}

namespace {

// A fresh physics world with a chunk whose grid sorts instances, and a body owner in it.
struct HullScene {
  ChunkData* chunk;
  InstanceContext* owner;
};
HullScene NewHullScene() {
  qt::InitInstanceFramework();
  qt::InstallBodyClassPorts();
  qt::NewPhysicsWorld();
  wt::WriteLevels();
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  qt::GiveChunkGrid(chunk);
  InstanceContext* owner = qt::NewBodyOwner();
  owner->chunk = chunk;
  return {chunk, owner};
}

// A hull body of mass 2 on `owner`'s box hull (2 high), of buoyancy factor `buoyancy`, placed.
HullBody* NewBuoyantHullBody(InstanceContext* owner, f32 buoyancy) {
  qt::GiveBoxHull(owner, Vector4{-1, 0, -1, 1}, Vector4{1, 2, 1, 1});
  auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
  h->base.placement_mask = 1;
  FUN_00289e88_n32(&h->base.rigid, 2.0f, 1.0f, 1.0f, 1.0f);
  h->base.buoyancy = buoyancy;
  FUN_00289368(&h->base.rigid);
  return h;
}

// A water volume at the origin: an instance whose box top is at 0.25, its hull of the kit's
// surface, sorted into `chunk`.
InstanceContext* NewWaterVolume(ChunkData* chunk, u32 instance_flags) {
  InstanceContext* p = wt::NewPlaced(Vector4{0, 0, 0, 1}, Vector4{3, 3.25f, 3, 1}, 1, instance_flags);
  qt::GiveBoxHull(p, Vector4{-3, -3, -3, 1}, Vector4{3, 0.25f, 3, 1});
  AllocateHullSurfaces(&p->collision, 1)[0] = static_cast<u16>(qt::kKitSurface);
  wt::Move(p, Vector4{0, 0, 0, 1});
  qt::SortIntoChunk(chunk, p);
  return p;
}

}  // namespace

QT_TEST(HullBodyInstances, LinkedInstancesAreNeverMet) {
  const struct {
    const char* label;
    u32 link;  // 0 none, 1 the instance's holder (+208), 2 its skipped partner (+40)
    bool touched;
  } cases[] = {{"an instance taking part in hull collision", 0, true},
               {"held by the body's owner", 1, false},
               {"the owner its partner", 2, false}};
  for (const auto& c : cases) {
    const auto [chunk, owner] = NewHullScene();
    qt::GiveBoxHull(owner, Vector4{-1, 0, -1, 1}, Vector4{1, 2, 1, 1});
    auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    h->base.placement_mask = 1;
    const Vector4 at{0.0f, -0.2f, 0.0f, 1.0f};  // 0.2 into the floor's top
    FUN_00291d08(&h->base.rigid, &at);
    FUN_00289368(&h->base.rigid);
    InstanceContext* p = wt::NewPlaced(Vector4{0, 0, 0, 1}, Vector4{3, 0.25f, 3, 1}, 1, 0x10);
    qt::GiveBoxHull(p, Vector4{-3, -0.5f, -3, 1}, Vector4{3, 0, 3, 1});
    wt::Move(p, Vector4{0, 0, 0, 1});
    qt::SortIntoChunk(chunk, p);
    if (c.link == 1) p->attachment_parent = owner;
    if (c.link == 2) p->collision.skip_partner = GuestAddress(owner);
    h->base.rigid.touched = 123;
    h->base.rigid.angular_momentum = Vector4{0, 0.0005f, 0, 1};  // below the contact drag
    FUN_0028fc50(h);
    if (h->hull_count != 1) QT_FAIL(c.label);  // built on first use
    if (h->base.rigid.touched != (c.touched ? GuestAddress(p) : 0u)) QT_FAIL(c.label);
    if ((DynamicBodyPosition(&h->base)->y > -0.2f) != c.touched) QT_FAIL(c.label);
    if (((h->base.rigid.flags & kBodyTouchedOther) != 0) != c.touched) QT_FAIL(c.label);
    if ((h->base.rigid.angular_momentum.y == 0.0f) != c.touched) QT_FAIL(c.label);
    if (!c.touched) continue;
    // Half of the 0.2 push-out through the budget; the owner placed at the body's centre before
    // the pair was tried.
    QT_EXPECT_NEAR(DynamicBodyPosition(&h->base)->y, -0.15f, 1e-5f);
    QT_EXPECT_NEAR(owner->place->matrix.m[13], -0.2f, 1e-5f);
    QT_EXPECT_EQ(FUN_0028fec0(h, p), 1);
  }
}

// An instance neither a body nor in hull collision lifts a hull body whose buoyancy factor is above
// 0 when its first hull's surface has bit 0x40 clear (water): the body's buoyancy at the top of
// the instance's world box (0.25: its four bottom corners 0.25 under, 0.75 each at mass 2, factor
// 1.5).
QT_TEST(HullBodyInstances, WaterLiftsTheBodyAtTheTopOfItsBox) {
  const struct {
    const char* label;
    u8 surface_flags;
    f32 buoyancy;
    u32 instance_flags;
    f32 lift;
    f32 fall = 0.0f;  // downward speed, given as momentum
  } cases[] = {
      {"water", 0x00, 1.5f, 0, 3.0f},
      {"water with every other surface bit set", 0xBF, 1.5f, 0, 3.0f},
      {"a solid surface", 0x40, 1.5f, 0, 0.0f},
      {"a buoyancy factor of 0.5", 0x00, 0.5f, 0, 1.0f},
      {"a buoyancy factor of 0, falling: not even the drag", 0x00, 0.0f, 0, 0.0f, 1.0f},
      {"the default factor -1", 0x00, -1.0f, 0, 0.0f},
      {"an instance in hull collision is met through its hulls", 0x00, 1.5f, 0x10, 0.0f},
  };
  for (const auto& c : cases) {
    const auto [chunk, owner] = NewHullScene();
    HullBody* h = NewBuoyantHullBody(owner, c.buoyancy);
    h->base.rigid.momentum = Vector4{0.0f, -c.fall * h->base.rigid.mass, 0.0f, 1.0f};
    h->base.rigid.flags |= kBodyMomentaNewer;
    NewWaterVolume(chunk, c.instance_flags);
    CollisionSurfaceAt(qt::kKitSurface)->flags = c.surface_flags;
    FUN_0028fc50(h);
    QT_EXPECT_NEAR(h->base.rigid.substep_force.y, c.lift, 1e-4f);
    if (gm::Abs(h->base.rigid.substep_force.y - c.lift) > 1e-4f) QT_FAIL(c.label);
  }
}

// The instance pass meets at most the query's first 20 instances: water volumes alike, each
// lifting the body by 3 (as above), lift 20 x 3 however many more are near.
QT_TEST(HullBodyInstances, OnlyTheQuerysFirstTwentyAreMet) {
  const struct {
    const char* label;
    u32 volumes;
    f32 lift;
  } cases[] = {{"19 volumes", 19, 57.0f}, {"20 volumes", 20, 60.0f}, {"21 volumes", 21, 60.0f}};
  for (const auto& c : cases) {
    const auto [chunk, owner] = NewHullScene();
    HullBody* h = NewBuoyantHullBody(owner, 1.5f);
    CollisionSurfaceAt(qt::kKitSurface)->flags = 0;
    for (u32 k = 0; k < c.volumes; ++k) NewWaterVolume(chunk, 0);
    FUN_0028fc50(h);
    QT_EXPECT_NEAR(h->base.rigid.substep_force.y, c.lift, 1e-3f);
    if (gm::Abs(h->base.rigid.substep_force.y - c.lift) > 1e-3f) QT_FAIL(c.label);
  }
}

// The pass queries the box of all the body's hulls: an instance under its second hull only (4 to
// the side of the first) is met; a body without hulls does nothing, its touched word kept.
QT_TEST(HullBodyInstances, TheQueryCoversEveryHull) {
  const struct {
    const char* label;
    u32 hulls;
    bool touched;
  } cases[] = {{"two hulls, the instance under the second", 2, true},
               {"no hulls", 0, false}};
  for (const auto& c : cases) {
    const auto [chunk, owner] = NewHullScene();
    const BoundingBox two[2] = {Box(Vector4{-1, 0, -1, 1}, Vector4{1, 1, 1, 1}),
                                Box(Vector4{4, 0, -1, 1}, Vector4{6, 1, 1, 1})};
    if (c.hulls != 0) qt::GiveModelHulls(owner, two, c.hulls);
    auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    h->base.placement_mask = 1;
    FUN_00289368(&h->base.rigid);
    InstanceContext* p = wt::NewPlaced(Vector4{5, 0, 0, 1}, Vector4{1.5f, 0.25f, 1.5f, 1}, 1, 0x10);
    qt::GiveBoxHull(p, Vector4{-1.5f, -0.5f, -1.5f, 1}, Vector4{1.5f, 0.2f, 1.5f, 1});
    wt::Move(p, Vector4{5, 0, 0, 1});
    qt::SortIntoChunk(chunk, p);
    h->base.rigid.touched = 123;
    FUN_0028fc50(h);
    QT_EXPECT_EQ(h->hull_count, static_cast<s32>(c.hulls));
    QT_EXPECT_EQ(h->base.rigid.touched, c.touched ? GuestAddress(p) : 123u);
    if (h->base.rigid.touched != (c.touched ? GuestAddress(p) : 123u)) QT_FAIL(c.label);
  }
}

namespace {

s32 HullPaired(HullBody* h, GameNode* other) {
  return static_cast<s32>(qt::NeighbourCall("HullPaired", 0, h, other));
}

}  // namespace

// The body's owner, sorted into its own chunk's grid, is left out of the query: a body beside it
// is paired once, the body itself never (a hull body's pass and a sized body's).
QT_TEST(HullBodyInstances, TheOwnerIsNotMetByItsOwnBody) {
  const struct {
    const char* label;
    u32 kind;  // 0 hull, 1 sized
  } cases[] = {{"a hull body", 0}, {"a sized body", 1}};
  for (const auto& c : cases) {
    const auto [chunk, unused] = NewHullScene();
    DynamicBody* b =
        BodyInGrid(chunk, c.kind, Vector4{0, 5, 0, 1}, Vector4{-1, 0, -1, 1}, Vector4{1, 2, 1, 1},
                   c.kind == 0);
    if (c.kind == 1) reinterpret_cast<SizedBody*>(b)->size = 1.0f;
    const Vector4 half{0.5f, 0.5f, 0.5f, 1.0f}, less{-0.5f, -0.5f, -0.5f, 1.0f};
    DynamicBody* other = BodyInGrid(chunk, 1, Vector4{0.5f, 6, 0, 1}, less, half, false);
    qt::ClassTable(c.kind == 0 ? qr::guest::kHullBodyMethods : qr::guest::kSphereBodyMethods)
        .Entry(14 * 8, &HullPaired);
    qt::ClearCalls();
    if (c.kind == 0) FUN_0028fc50(reinterpret_cast<HullBody*>(b));
    else FUN_0028efd8(reinterpret_cast<SizedBody*>(b));
    if (qt::Calls("HullPaired") != 1u) {
      QT_FAIL(c.label);
      continue;
    }
    if (qt::CallArg("HullPaired", 0, 0) != GuestAddress(b)) QT_FAIL(c.label);
    if (qt::CallArg("HullPaired", 0, 1) != GuestAddress(other)) QT_FAIL(c.label);
  }
}

// The query's box is that of the body's counted hulls: a body under the second of two hulls is
// met while the count holds both, and not once the count is 1 (the second hull still live past it).
QT_TEST(HullBodyInstances, TheQueryBoxStopsAtTheHullCount) {
  const struct {
    const char* label;
    s32 count;
    u32 paired;
  } cases[] = {{"both hulls counted", 2, 1}, {"the first hull counted", 1, 0}};
  for (const auto& c : cases) {
    const auto [chunk, owner] = NewHullScene();
    const BoundingBox two[2] = {Box(Vector4{-1, 0, -1, 1}, Vector4{1, 1, 1, 1}),
                                Box(Vector4{4, 0, -1, 1}, Vector4{6, 1, 1, 1})};
    qt::GiveModelHulls(owner, two, 2);
    auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    h->base.placement_mask = 0xFFFFFFFFu;
    FUN_0028f590(h, &owner->collision);
    h->hull_count = c.count;
    FUN_00289368(&h->base.rigid);
    const Vector4 half{0.5f, 0.5f, 0.5f, 1.0f}, less{-0.5f, -0.5f, -0.5f, 1.0f};
    BodyInGrid(chunk, 1, Vector4{5, 0.5f, 0, 1}, less, half, false);
    qt::ClassTable(qr::guest::kHullBodyMethods).Entry(14 * 8, &HullPaired);
    qt::ClearCalls();
    FUN_0028fc50(h);
    if (qt::Calls("HullPaired") != c.paired) QT_FAIL(c.label);
  }
}

// A sized body's instance pass meets at most its query's first 20 instances: bodies alike under
// it, each handed to the pair operation, 20 however many more are near.
QT_TEST(BodyInstances, OnlyTheQuerysFirstTwentyAreMet) {
  const struct {
    const char* label;
    u32 bodies, met;
  } cases[] = {{"19 bodies", 19, 19}, {"20 bodies", 20, 20}, {"21 bodies", 21, 20}};
  for (const auto& c : cases) {
    const auto [chunk, owner] = NewHullScene();
    auto* s = reinterpret_cast<SizedBody*>(FUN_00290880(GamePhysicsWorld(), owner, 1));
    s->size = 0.5f;
    s->base.placement_mask = 0xFFFFFFFFu;
    const Vector4 at{0.0f, 5.0f, 0.0f, 1.0f};
    FUN_00291d08(&s->base.rigid, &at);
    FUN_00289368(&s->base.rigid);
    const Vector4 half{0.5f, 0.5f, 0.5f, 1.0f}, less{-0.5f, -0.5f, -0.5f, 1.0f};
    InstanceContext* first = BodyInGrid(chunk, 1, at, less, half, false)->owner;
    for (u32 k = 1; k < c.bodies; ++k) BodyInGrid(chunk, 1, at, less, half, false, first);
    qt::ClassTable(qr::guest::kSphereBodyMethods).Entry(14 * 8, &HullPaired);
    qt::ClearCalls();
    FUN_0028efd8(s);
    if (qt::Calls("HullPaired") != c.met) QT_FAIL(c.label);
  }
}

QT_TEST(BodyPairs, HullBodiesPushEachOtherApartHullByHull) {
  // A's one box hull (-1, 0, -1) to (1, 1, 1) and B's two of the same size 0.8 above: each pair
  // pushes A down and B up, and each side is told the other's hull index.
  qt::InitInstanceFramework();
  qt::InstallBodyClassPorts();
  qt::NewPhysicsWorld();
  const BoundingBox box = Box(Vector4{-1, 0, -1, 1}, Vector4{1, 1, 1, 1});
  const BoundingBox two[2] = {box, box};
  InstanceContext* owners[2] = {qt::NewBodyOwner(), qt::NewBodyOwner()};
  qt::GiveModelHulls(owners[0], &box, 1);
  qt::GiveModelHulls(owners[1], two, 2);
  HullBody* bodies[2];
  for (u32 k = 0; k < 2; ++k) {
    bodies[k] = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owners[k], 0));
    FUN_0028f590(bodies[k], &owners[k]->collision);
    bodies[k]->base.touch = qt::PortIndex(&Touched);
    bodies[k]->base.touch_user = 10 + k;
  }
  HullBody* a = bodies[0];
  HullBody* b = bodies[1];
  const Vector4 above{0.0f, 0.8f, 0.0f, 1.0f};
  QT_ASSERT_EQ(FUN_0019ab68(owners[1]->place)->position.y, 0.0f);
  FUN_00291d08(&b->base.rigid, &above);
  FUN_00289368(&b->base.rigid);
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_00290320(a, b), 1);
  u64 seen[4];
  QT_ASSERT_EQ(TouchedHulls(10, seen, 4), 2u);
  QT_EXPECT_EQ(seen[0], 0u);
  QT_EXPECT_EQ(seen[1], 1u);
  QT_ASSERT_EQ(TouchedHulls(11, seen, 4), 2u);
  QT_EXPECT_EQ(seen[0], 0u);
  QT_EXPECT_EQ(seen[1], 0u);
  QT_EXPECT_LT(DynamicBodyPosition(&a->base)->y, 0.0f);
  QT_EXPECT_GT(DynamicBodyPosition(&b->base)->y, 0.8f);
  QT_EXPECT_GT(FUN_0019ab68(owners[1]->place)->position.y, 0.7f);  // placed at its body first
  // Falling onto A, B's small spin stopped by the drag and A's too; the response pushes A down.
  const Vector4 low{0.0f, -0.1f, 0.0f, 1.0f};
  for (HullBody* k : bodies) {
    FUN_00291d08(&k->base.rigid, k == a ? &low : &above);
    FUN_00289368(&k->base.rigid);
    k->base.rigid.momentum = Vector4{0, k == b ? -1.0f : 0.0f, 0, 1};
    k->base.rigid.angular_momentum = Vector4{0, 0.0005f, 0, 1};
  }
  FUN_00290320(a, b);
  QT_EXPECT_EQ(a->base.rigid.angular_momentum.y, 0.0f);
  QT_EXPECT_EQ(b->base.rigid.angular_momentum.y, 0.0f);
  QT_EXPECT_LT(a->base.rigid.momentum.y, 0.0f);
  QT_EXPECT_LT(FUN_0019ab68(owners[0]->place)->position.y, -0.05f);
  // Through the pair operation: the body at the lower address takes the pair, the other leaves it.
  HullBody* first = GuestAddress(a) < GuestAddress(b) ? a : b;
  HullBody* second = first == a ? b : a;
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_00292d40(second, &first->base), 0);
  QT_EXPECT_EQ(qt::Calls("BodyTouched"), 0u);
  QT_EXPECT_EQ(FUN_00292d40(first, &second->base), 1);
  QT_EXPECT_EQ(qt::Calls("BodyTouched"), 4u);
  // Apart: no pair, no touch.
  const Vector4 far{0.0f, 3.0f, 0.0f, 1.0f};
  FUN_00291d08(&b->base.rigid, &far);
  FUN_00289368(&b->base.rigid);
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_00290320(a, b), 1);
  QT_EXPECT_EQ(qt::Calls("BodyTouched"), 0u);
}

// Only the hulls of each body's count are paired: each body's array holds a second live hull
// (the same box) past a count of 1, which is none of its hulls, so the pair is told once.
QT_TEST(BodyPairs, HullPairsStopAtEachBodysHullCount) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassPorts();
  qt::NewPhysicsWorld();
  const BoundingBox box = Box(Vector4{-1, 0, -1, 1}, Vector4{1, 1, 1, 1});
  const BoundingBox two[2] = {box, box};
  HullBody* bodies[2];
  for (u32 k = 0; k < 2; ++k) {
    InstanceContext* owner = qt::NewBodyOwner();
    qt::GiveModelHulls(owner, two, 2);
    bodies[k] = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    FUN_0028f590(bodies[k], &owner->collision);
    QT_ASSERT_EQ(bodies[k]->hull_count, 2);
    bodies[k]->hull_count = 1;
    bodies[k]->base.touch = qt::PortIndex(&Touched);
    bodies[k]->base.touch_user = 20 + k;
  }
  const Vector4 above{0.0f, 0.8f, 0.0f, 1.0f};
  FUN_00291d08(&bodies[1]->base.rigid, &above);
  FUN_00289368(&bodies[1]->base.rigid);
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_00290320(bodies[0], bodies[1]), 1);
  u64 seen[4];
  QT_EXPECT_EQ(TouchedHulls(20, seen, 4), 1u);
  QT_EXPECT_EQ(TouchedHulls(21, seen, 4), 1u);
}

// Both of the game's bodies of the sized query that answer 0 make the other body a hull body to
// the pair operation: two overlapping one-hull bodies are met hull by hull, each side told once,
// both owners placed at their bodies first (the upper owner brought up to its body 0.8 above,
// where a sized pair would leave it at the origin).
QT_TEST(BodyPairs, TheZeroSizedQueriesMeetHullByHull) {
  using Query = s32 (*)(DynamicBody*);
  const struct {
    const char* label;
    Query query;
  } cases[] = {{"FUN_002924c8", &FUN_002924c8}, {"FUN_002924d8", &FUN_002924d8}};
  for (const auto& c : cases) {
    qt::InitInstanceFramework();
    qt::InstallBodyClassPorts();
    qt::NewPhysicsWorld();
    const BoundingBox box = Box(Vector4{-1, 0, -1, 1}, Vector4{1, 1, 1, 1});
    HullBody* bodies[2];
    for (u32 k = 0; k < 2; ++k) {
      InstanceContext* owner = qt::NewBodyOwner();
      qt::GiveModelHulls(owner, &box, 1);
      bodies[k] = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
      FUN_0028f590(bodies[k], &owner->collision);
      bodies[k]->base.touch = qt::PortIndex(&Touched);
      bodies[k]->base.touch_user = 30 + k;
    }
    const Vector4 above{0.0f, 0.8f, 0.0f, 1.0f};
    FUN_00291d08(&bodies[1]->base.rigid, &above);
    FUN_00289368(&bodies[1]->base.rigid);
    qt::ClassTable(qr::guest::kHullBodyMethods).Entry(body_slot::kSizedQuery, c.query);
    HullBody* first = GuestAddress(bodies[0]) < GuestAddress(bodies[1]) ? bodies[0] : bodies[1];
    HullBody* second = first == bodies[0] ? bodies[1] : bodies[0];
    qt::ClearCalls();
    if (FUN_00292d40(first, &second->base) != 1) QT_FAIL(c.label);
    u64 seen[4];
    if (TouchedHulls(30, seen, 4) != 1 || TouchedHulls(31, seen, 4) != 1) QT_FAIL(c.label);
    if (!(FUN_0019ab68(bodies[1]->base.owner->place)->position.y > 0.7f)) QT_FAIL(c.label);
  }
}

// Before each hull pair both owners are placed at their bodies: the whole matrix (the turn too)
// unless the body follows by position only, which takes the translation alone, marks the position
// newer and leaves an owner already there as it was; a placed owner goes on the moved list.
QT_TEST(BodyPairs, OwnersPlacedAtTheirBodiesBeforeAHullPair) {
  const struct {
    const char* label;
    bool position_only, there_already;
  } cases[] = {{"the whole matrix", false, false},
               {"the position only", true, false},
               {"the position only, the owner there already", true, true}};
  for (const auto& c : cases) {
    qt::InitInstanceFramework();
    qt::InstallBodyClassPorts();
    qt::NewPhysicsWorld();
    const BoundingBox box = Box(Vector4{-1, 0, -1, 1}, Vector4{1, 1, 1, 1});
    InstanceContext* owners[2] = {qt::NewBodyOwner(), qt::NewBodyOwner()};
    HullBody* bodies[2];
    for (u32 k = 0; k < 2; ++k) {
      qt::GiveModelHulls(owners[k], &box, 1);
      bodies[k] = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owners[k], 0));
      FUN_0028f590(bodies[k], &owners[k]->collision);
    }
    HullBody* a = bodies[0];
    InstanceContext* owner = owners[0];
    Matrix4x4 turn;  // a quarter round y, at (1, 2, 3)
    InitIdentityMatrix(&turn);
    turn.m[0] = 0.0f, turn.m[2] = -1.0f, turn.m[8] = 1.0f, turn.m[10] = 0.0f;
    turn.m[12] = 1.0f, turn.m[13] = 2.0f, turn.m[14] = 3.0f;
    PlaceBodyAtMatrix(&a->base.rigid, &turn);
    FUN_00289368(&a->base.rigid);
    const Vector4 far{10.0f, 0.0f, 0.0f, 1.0f};
    FUN_00291d08(&bodies[1]->base.rigid, &far);
    FUN_00289368(&bodies[1]->base.rigid);
    if (c.position_only) a->base.bits |= kBodyPositionOnly;
    if (c.there_already) {
      const Vector4 at{1.0f, 2.0f, 3.0f, 1.0f};
      owner->place->MoveTo(&at);
    }
    RotateAndTranslate(owner->place);
    owner->flags &= ~kContextOnMovedList;
    const u64 stale = kPlacePositionNewer | kPlaceTranslationNewer;
    QT_ASSERT_EQ(owner->place->flags & stale, 0u);
    FUN_00290320(a, bodies[1]);
    const Matrix4x4& m = owner->place->matrix;
    const Vector4& p = owner->place->position;
    const bool moved = !c.there_already;
    if (((owner->flags & kContextOnMovedList) != 0) != moved) QT_FAIL(c.label);
    if (c.position_only) {
      if (p.x != 1.0f || p.y != 2.0f || p.z != 3.0f || p.w != 1.0f) QT_FAIL(c.label);
      if (m.m[0] != 1.0f || m.m[10] != 1.0f) QT_FAIL(c.label);  // its turn kept
      if ((owner->place->flags & stale) != (moved ? kPlacePositionNewer : 0u)) QT_FAIL(c.label);
    } else {
      const Matrix4x4& body = a->base.rigid.body_to_world;
      for (u32 i = 0; i < 16; ++i)
        if (m.m[i] != body.m[i]) QT_FAIL(c.label);
      if (gm::Abs(m.m[2] + 1.0f) > 1e-6f || gm::Abs(m.m[13] - 2.0f) > 1e-6f) QT_FAIL(c.label);
    }
  }
}

// A sized body against a hull body's box hull (-1, -1, -1) to (1, 0.5, 1): an ellipsoid of semi-axes
// r x (0.7, 0.5, 0.6), r 1, 0.1 into the top or a side meets it along that semi-axis alone (the
// push halved as it moves); a sphere or an ellipsoid whose box meets the hull's but which stays
// clear of it is not touched.
QT_TEST(BodyPairs, SizedShapesAgainstAHullBodysHull) {
  const struct {
    const char* label;
    bool ellipsoid;
    f32 r;
    Vector4 at, moved;
    s32 touched;
  } cases[] = {
      {"an ellipsoid on the top", true, 1.0f, {0, 0.9f, 0, 1}, {0, 0.05f, 0, 1}, 1},
      {"an ellipsoid at the side across x", true, 1.0f, {1.6f, 0, 0, 1}, {0.05f, 0, 0, 1}, 1},
      {"an ellipsoid at the side across z", true, 1.0f, {0, 0, 1.5f, 1}, {0, 0, 0.05f, 1}, 1},
      {"a sphere clear of the corner", false, 0.5f, {1.4f, 0.9f, 1.4f, 1}, {0, 0, 0, 1}, 0},
      {"an ellipsoid clear of the top", true, 1.0f, {0, 1.2f, 0, 1}, {0, 0, 0, 1}, 0},
  };
  for (const auto& c : cases) {
    SizedBody* s = Sphere(c.r, 0.0f, true);
    s->ellipsoid = c.ellipsoid ? 1 : 0;
    s->proportions[0] = 0.7f, s->proportions[1] = 0.5f, s->proportions[2] = 0.6f;
    InstanceContext* owner = qt::NewBodyOwner();
    const BoundingBox top = Box(Vector4{-1, -1, -1, 1}, Vector4{1, 0.5f, 1, 1});
    qt::GiveModelHulls(owner, &top, 1);
    auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
    FUN_00291d08(&s->base.rigid, &c.at);
    FUN_00289368(&s->base.rigid);
    s->base.touch = qt::PortIndex(&Touched);
    qt::ClearCalls();
    if (FUN_0028edb0(s, h) != c.touched) QT_FAIL(c.label);
    if (qt::Calls("BodyTouched") != static_cast<u32>(c.touched)) QT_FAIL(c.label);
    const Vector4* p = DynamicBodyPosition(&s->base);
    if (!(gm::Abs(p->x - c.at.x - c.moved.x) <= 1e-4f) || !(gm::Abs(p->y - c.at.y - c.moved.y) <= 1e-4f) ||
        !(gm::Abs(p->z - c.at.z - c.moved.z) <= 1e-4f))
      QT_FAIL(c.label);
  }
}

// The contact point handed on is the sphere's surface facing the hull, whatever the body's turn:
// a sphere of radius 0.5 turned a quarter round x, 0.1 into the top, touches at its bottom, which
// its owner's node is told.
QT_TEST(BodyPairs, ATurnedSpheresContactPointFacesTheHull) {
  SizedBody* s = Sphere(0.5f, 0.0f, true);
  Matrix4x4 turn;
  InitIdentityMatrix(&turn);
  turn.m[5] = 0.0f, turn.m[6] = 1.0f, turn.m[9] = -1.0f, turn.m[10] = 0.0f;
  turn.m[13] = 0.9f;
  PlaceBodyAtMatrix(&s->base.rigid, &turn);
  FUN_00289368(&s->base.rigid);
  s->base.owner->flags |= 0x8000;  // its own node hears its touches
  InstanceContext* owner = qt::NewBodyOwner();
  const BoundingBox top = Box(Vector4{-1, -1, -1, 1}, Vector4{1, 0.5f, 1, 1});
  qt::GiveModelHulls(owner, &top, 1);
  auto* h = reinterpret_cast<HullBody*>(FUN_00290880(GamePhysicsWorld(), owner, 0));
  s->base.rigid.momentum = Vector4{0, -1, 0, 1};
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_0028edb0(s, h), 1);
  QT_ASSERT_GE(qt::Calls("ObjectNodeTouched"), 1u);
  const f32 y = __builtin_bit_cast(f32, static_cast<u32>(qt::CallArg("ObjectNodeTouched", 0, 3)));
  QT_EXPECT_NEAR(y, 0.45f, 1e-4f);
}

// Meeting an instance's hull drags the body first (a spin below the drag is stopped); an instance
// without hulls is not met at all, nor one whose hull is only near.
QT_TEST(BodyInstances, TheContactDragAndAnInstanceWithoutHulls) {
  OverHull o = SphereOverHull();
  o.s->base.rigid.angular_momentum = Vector4{0, 0.0005f, 0, 1};
  FUN_0028efd8(o.s);
  QT_EXPECT_EQ(o.s->base.rigid.touched, GuestAddress(o.p));
  QT_EXPECT_EQ(o.s->base.rigid.angular_momentum.y, 0.0f);
  InstanceContext* bare = wt::NewPlaced(Vector4{0, 0, 0, 1}, Vector4{1, 0.25f, 1, 1}, 1, 0x10);
  QT_ASSERT_EQ(GetHullCount(&bare->collision), 0);
  QT_EXPECT_EQ(FUN_0028f428(o.s, bare), 0);
  // The instance's answer: 1 for its hull met, 0 for a hull only near.
  QT_EXPECT_EQ(FUN_0028f428(o.s, o.p), 1);
  const Vector4 near{1.4f, 0.4f, 1.4f, 1.0f};
  FUN_00291d08(&o.s->base.rigid, &near);
  QT_EXPECT_EQ(FUN_0028f428(o.s, o.p), 0);
}
