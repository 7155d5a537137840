// Body pairs: the two spheres' overlap, pushes and contact point, touching and coincident spheres,
// the contact drag's threshold and the touch callback.
#include "game/physics/body_pairs.h"
#include "game/core/math/matrix.h"
#include "game/physics/body_table.h"
#include "game/world/collision_hull.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/heap_census.h"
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
  QT_EXPECT_EQ(qt::CallArg("BodyTouched", 0, 2), 77u);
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
      FUN_00291cb8(&a->base.rigid, &m);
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

QT_TEST(BodyPairs, ThePairGoesToTheLowerAddressUnlessItIsNotStepped) {
  SizedBody* a = Sphere(0.5f, 0.0f, true);
  SizedBody* b = Sphere(0.5f, 0.8f);
  SizedBody* low = GuestAddress(a) < GuestAddress(b) ? a : b;
  SizedBody* high = low == a ? b : a;
  QT_EXPECT_EQ(FUN_00292ae0(high, &low->base), 0);
  QT_EXPECT_EQ(FUN_00292ae0(low, &high->base), 1);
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

QT_TEST(HullBodyBuoyancy, CornersBelowTheLevel) {
  const struct {
    const char* label;
    f32 level, force;
  } cases[] = {{"bottom 0.1 below: none", 0.1f, 0.0f},
               {"bottom 0.5 below: four corners of 1.5", 0.5f, 6.0f},
               {"all eight deep", 3.0f, 60.0f}};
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
    FUN_0028fb00_n32(h, c.level);
    QT_EXPECT_NEAR(h->base.rigid.substep_force.y, c.force, 1e-4f);
    if (gm::Abs(h->base.rigid.substep_force.y - c.force) > 1e-4f) QT_FAIL(c.label);
  }
}
