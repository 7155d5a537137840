// Sliding and stepping through a contact set: the free move, single-plane slides with the steepness
// check, the corner crease, the owner and step bookkeeping, the substepped move's ground, and the
// step-up with its two refusals.
#include "game/physics/contact_queries.h"
#include "game/physics/contact_set.h"
#include "game/physics/contact_slides.h"
#include "game/testkit/qtest.h"
#include "tests/game/physics/contact_fixture.h"

using ct::P;

namespace {

constexpr f32 kFar = 50.0f;

ContactVolume* WallX(ContactSet* set, f32 x, u32 kind = kVolumeTriangle) {  // solid for x > `x`
  return ct::AddBox(set, P(x, -kFar, -kFar), P(x + 1, kFar, kFar), kind);
}
ContactVolume* WallZ(ContactSet* set, f32 z) {
  return ct::AddBox(set, P(-kFar, -kFar, z), P(kFar, kFar, z + 1), kVolumeTriangle);
}
ContactVolume* Floor(ContactSet* set, f32 y) {
  return ct::AddBox(set, P(-kFar, y - 1, -kFar), P(kFar, y, kFar), kVolumeTriangle);
}

bool Near(const Vector4& a, const Vector4& b, f32 e = 1e-4f) {
  return gm::Abs(a.x - b.x) <= e && gm::Abs(a.y - b.y) <= e && gm::Abs(a.z - b.z) <= e;
}

}  // namespace

QT_TEST(ContactSlide, FreeMoveAndWalls) {
  ContactSet* set = ct::FreshSet();
  ContactVolume* wall = WallX(set, 1);
  const Vector4 start = P(0.5f, 0, 0);
  Vector4 out{};
  const Vector4 free_move = P(0.2f, 0, 0.3f);
  QT_EXPECT_EQ(FUN_00285f88(set, &start, &free_move, &out, 0), 1);
  QT_EXPECT_TRUE(Near(out, P(0.7f, 0, 0.3f), 1e-6f));
  QT_EXPECT_EQ(wall->kind, kVolumeTriangle);  // no bookkeeping
  const Vector4 into = P(1, 0, 1);
  QT_EXPECT_EQ(FUN_00285f88(set, &start, &into, &out, 0), 1);
  QT_EXPECT_TRUE(Near(out, P(0.49998f, 0, 1)));  // along the wall, just outside it
  QT_EXPECT_LT(out.x, 1.0f);
  QT_EXPECT_EQ(wall->kind & kVolumeCrossed, kVolumeCrossed);
}

QT_TEST(ContactSlide, SteepnessAndCreases) {
  struct Case {
    const char* label;
    bool corner;
    Vector4 move;
    s32 steep;
    s32 moved;
    Vector4 out;
  };
  const Case cases[] = {
      {"up a wall steeper than 45 degrees, checked", false, P(1, 1.5f, 0), 1, 0, P(0.5f, 0, 0)},
      {"the same unchecked", false, P(1, 1.5f, 0), 0, 1, P(0.49998f, 1.5f, 0)},
      {"a corner: along the crease", true, P(1, 0.5f, 1), 0, 1, P(0.49998f, 0.5f, 0.49998f)},
      {"a corner, moving flat: no crease", true, P(1, 0, 1), 0, 0, P(0.5f, 0, 0.5f)},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    WallX(set, 1);
    if (c.corner) WallZ(set, 1);
    const Vector4 start = c.corner ? P(0.5f, 0, 0.5f) : P(0.5f, 0, 0);
    Vector4 out{};
    const s32 got = FUN_00285f88(set, &start, &c.move, &out, c.steep);
    if (got != c.moved || !Near(out, c.out)) QT_FAIL(c.label);
  }
}

QT_TEST(ContactSlide, BookkeepingOfTheBendingVolume) {
  ContactSet* set = ct::FreshSet();
  ContactVolume* hull = WallX(set, 1, kVolumeHull);
  ContactVolume* low = ct::AddBox(set, P(-5, -5, 1), P(5, 0.02f, 2), kVolumeTriangle);
  const Vector4 start = P(0, 0, 0), move = P(1, 0.1f, 0), position = P(0.5f, 0.1f, 0);
  FUN_00285cb8(set, 0, &move, &start, &position);
  QT_EXPECT_NEAR(hull->shared_push.x, -10.0f, 1e-5f);  // 20 × (0.5 - 0 - 1)
  QT_EXPECT_EQ(hull->kind & kVolumeSharedPush, kVolumeSharedPush);
  QT_EXPECT_EQ(hull->kind & kVolumeCrossed, kVolumeCrossed);  // raised 0.05: still outside
  const Vector4 at_low = P(0, 0, 1.5f);
  FUN_00285cb8(set, 1, &move, &start, &at_low);
  QT_EXPECT_EQ(low->kind & (kVolumeStepInside | kVolumeCrossed), kVolumeCrossed);  // top 0.02: over it
  const Vector4 under = P(0, -0.1f, 1.5f);
  low->kind = kVolumeTriangle;
  FUN_00285cb8(set, 1, &move, &start, &under);
  QT_EXPECT_EQ(low->kind & (kVolumeStepInside | kVolumeSharedPush), kVolumeStepInside);
  const Vector4 down = P(1, -0.1f, 0);
  low->kind = kVolumeTriangle;
  FUN_00285cb8(set, 1, &down, &start, &under);
  QT_EXPECT_EQ(low->kind & kVolumeCrossed, kVolumeCrossed);  // moving down: crossed
}

QT_TEST(ContactMove, SubstepsAndGround) {
  ContactSet* set = ct::FreshSet();
  Floor(set, 0);
  const Vector4 start = P(0, 0.02f, 0), still = P(0, 0, 0);
  Vector4 out{}, normal{};
  // Standing still a little above the floor: the probe finds it and the point stays within 0.05.
  QT_EXPECT_EQ(FUN_002871c8_n32(set, &start, &still, &out, &normal, 1, 1.0f), 0);
  QT_EXPECT_EQ(normal.y, 1.0f);
  QT_EXPECT_NEAR(out.y, 0.02f, 1e-6f);
  const Vector4 higher = P(0, 0.08f, 0);
  QT_EXPECT_EQ(FUN_002871c8_n32(set, &higher, &still, &out, &normal, 1, 1.0f), 0);
  QT_EXPECT_NEAR(out.y, 0.05f, 0.001f);  // snapped down to 0.05 above the floor
  const Vector4 high = P(0, 0.5f, 0);  // beyond the probes' reach of 0.1
  // Without ground, a body below pushed down is stood on.
  ContactSet* air = ct::FreshSet();
  ContactVolume* body = ct::AddSphere(air, P(0, -1, 0), 0.5f);
  QT_EXPECT_EQ(FUN_002871c8_n32(air, &high, &still, &out, &normal, 1, 1.0f), -1);
  body->half_push.y = -0.2f;
  QT_EXPECT_EQ(FUN_002871c8_n32(air, &high, &still, &out, &normal, 1, 1.0f), 0);
  QT_EXPECT_EQ(body->kind & kVolumeGround, kVolumeGround);
  QT_EXPECT_EQ(normal.y, 1.0f);
}

QT_TEST(ContactMove, FallbackPassesOnOtherAnswers) {
  const Vector4 start = P(0, 0, 0), still = P(0, 0, 0);
  Vector4 out{}, normal{};
  ContactSet* set = ct::FreshSet();
  QT_EXPECT_EQ(FUN_00286f48_n32(set, &start, &still, &out, &normal, 1, 1.0f), -1);
  ContactVolume* pit = ct::AddBox(set, P(-1, -5, -1), P(1, 0.1f, 1), kVolumeHull);
  QT_EXPECT_GE(FUN_00286f48_n32(set, &start, &still, &out, &normal, 1, 1.0f), 0);
  QT_EXPECT_EQ(pit->kind & 0x240u, 0x240u);
}

QT_TEST(ContactStep, StepUpByCase) {
  struct Case {
    const char* label;
    Vector4 actual;
    f32 top_ny;
    s32 stepped;
  };
  const Case cases[] = {
      {"blocked and turned away: steps up", P(0, 0, 0.05f), 1.0f, 1},
      {"turned by less than 30 degrees", P(0.05f, 0, 0.02f), 1.0f, 0},
      {"a top tilted 30 degrees", P(0, 0, 0.05f), 0.866f, 0},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    ContactVolume* step = ct::AddBox(set, P(1, -1, -1), P(2, 0.05f, 1), kVolumeTriangle);
    VolumePlanes(step)[3] = Vector4{0, c.top_ny, 0, -0.05f * c.top_ny};
    const Vector4 position = P(0.95f, 0, 0), wanted = P(0.1f, 0, 0);
    Vector4 actual = c.actual;
    const s32 got = FUN_00287798(set, &position, &wanted, &actual, 1);
    if (got != c.stepped) QT_FAIL(c.label);
    if (got != 0 && !Near(actual, P(0.1118034f, 0.1f, 0))) QT_FAIL(c.label);
  }
  ContactSet* set = ct::FreshSet();
  Vector4 actual = P(0, 0, 0.05f);
  const Vector4 position = P(0.95f, 0, 0), wanted = P(0.1f, 0, 0);
  QT_EXPECT_EQ(FUN_00287798(set, &position, &wanted, &actual, 0), 0);  // not enabled
}
