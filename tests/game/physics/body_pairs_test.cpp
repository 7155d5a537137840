// Body pairs: the two spheres' overlap, pushes and contact point, touching and coincident spheres,
// the contact drag's threshold and the touch callback.
#include "game/physics/body_pairs.h"
#include "game/physics/body_table.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"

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
