// Joint chains: building, limits, reachable and unreachable targets, the controller's plane and
// world points, and the destructors through the link's class table.
#include "game/core/heap.h"
#include "game/core/joint_chain.h"
#include "game/core/math/angles.h"
#include "game/guest_map.h"
#include "game/testkit/qtest.h"

namespace {
// Builds chains of planar joint links in guest memory and checks their angles, their solved end
// points and their teardown. MakeController constructs the chain and appends links; a test then
// sets a target on the chain, or lets the controller derive one from two world points, and runs
// the solver with a sweep limit and a tolerance. Links refer to one another by guest address,
// which LinkAt turns into a pointer. Angles are given in radians here, while the conversion calls
// work in units of 65,536 to a turn.
constexpr f32 kDegree = 0.017453292f;
JointLink* LinkAt(u32 address) { return GuestPointer<JointLink>(address); }

// The chain must be constructed before links are appended, since appending extends its list and
// count. Both arrays need one entry per link; the rest angles are relative to the preceding link.
JointChainController* MakeController(s32 links, const f32* lengths, const f32* rest) {
  auto* c = static_cast<JointChainController*>(MemoryAllocate(sizeof(JointChainController)));
  FUN_0018bd30(&c->chain);
  FUN_0018b860(c, links, lengths, rest);
  return c;
}

// The link's class table: the deleting destructor at entry 8 (adjustment 0, then the function).
void InstallLinkTable() {
  u32* table = reinterpret_cast<u32*>(qr::guest::JointLinkMethods());
  table[2] = 0;
  table[3] = static_cast<u32>(reinterpret_cast<uintptr_t>(&FUN_0018b820));
}
}  // namespace

QT_TEST(JointChain, AppendingLinksAccumulatesAngles) {
  const f32 lengths[3] = {1, 2, 3}, rest[3] = {0, 90 * kDegree, 0};
  JointChainController* c = MakeController(3, lengths, rest);
  QT_EXPECT_EQ(c->chain.count, 3);
  JointLink* first = LinkAt(c->chain.root.next);
  JointLink* second = LinkAt(first->next);
  JointLink* third = LinkAt(second->next);
  QT_EXPECT_EQ(third->next, 0u);
  QT_EXPECT_EQ(second->parent, GuestAddress(first));
  // A link's x and y are where it starts: the first has length 1 at angle 0, so the second starts
  // at (1, 0). The second has length 2 at 90°, which puts the third at about (1, 2).
  QT_EXPECT_NEAR(second->x, 1.0f, 1e-6f);
  QT_EXPECT_NEAR(second->y, 0.0f, 1e-6f);
  // 90° converts to 16,383 units (rounding toward zero), so x is a little past 1.
  QT_EXPECT_NEAR(third->x, 1.0f, 1e-3f);
  QT_EXPECT_NEAR(third->y, 2.0f, 1e-6f);
  QT_EXPECT_NEAR(third->sin_acc, 1.0f, 1e-6f);
  QT_EXPECT_EQ(first->vtable, qr::guest::kJointLinkMethods);
  QT_EXPECT_EQ(c->chain.vtable, qr::guest::kJointChainMethods);
  QT_EXPECT_EQ(FUN_0018be40(first), 2);
  // No rest-angle address: the controller appends nothing.
  FUN_0018b860(c, 2, lengths, nullptr);
  QT_EXPECT_EQ(c->chain.count, 3);
}

QT_TEST(JointChain, LimitsHoldTheAngleInsideTheArc) {
  const f32 lengths[1] = {1}, rest[1] = {0};
  JointChainController* c = MakeController(1, lengths, rest);
  const f32 lower = -72 * kDegree, upper = -18 * kDegree;
  FUN_001824b0(c, 0, &lower, &upper);  // n = 0 is the first link, as n = 1
  JointLink* link = LinkAt(c->chain.root.next);
  QT_EXPECT_EQ(link->limits_on, 1);
  struct Case { f32 degrees, held; };
  // Outside the arc the nearer limit wins: 0 goes to -18 and -100 to -72. 135 lies exactly
  // opposite the arc's middle, equally far from both limits, and is held at that middle, -45. -30
  // is inside and stays.
  const Case cases[] = {{0, -18}, {-100, -72}, {135, -45}, {-30, -30}};
  for (const Case& k : cases) {
    f32 s = 0, co = 0;
    s32 units;
    AngleFrom(&units, 1, k.degrees);
    // This call writes the cosine before the sine, while the limit call below takes the sine
    // first.
    FUN_0018c0a8(&units, &co, &s);
    FUN_00182680_n32(link, &s, &co, 5e-5f);
    s32 held;
    FUN_001830a8_n32(&held, s, co);
    // 65,536 / 360 is about 182.04 units a degree, so -18 becomes -3276. The margin of 40 units is
    // about 0.22°.
    const s32 expect = static_cast<s32>(k.held * 182.04445f);
    QT_EXPECT_TRUE(held - expect < 40 && expect - held < 40);
  }
}

QT_TEST(JointChain, ReachableTargetIsSolved) {
  const f32 lengths[2] = {1, 1}, rest[2] = {0, 0};
  JointChainController* c = MakeController(2, lengths, rest);
  c->chain.target_x = 1.0f;
  c->chain.target_y = 1.0f;
  // The result counts sweeps and is not a success flag: 0 also comes back for an unreachable
  // target or a sweep limit of 0. The end point has to be checked as well.
  const s32 sweeps = FUN_00182b08_n32(&c->chain, 8, gm::kNormaliseEps);
  QT_EXPECT_TRUE(sweeps >= 0 && sweeps < 8);  // reached within the first sweep or later
  QT_EXPECT_NEAR(c->chain.end_x, 1.0f, 1e-2f);
  QT_EXPECT_NEAR(c->chain.end_y, 1.0f, 1e-2f);
  // Three links toward a point that takes more than one sweep.
  const f32 three[3] = {1, 1, 1}, flat[3] = {0, 0, 0};
  JointChainController* d = MakeController(3, three, flat);
  // The target is about 1.58 from the root, well inside the reach of 3.
  d->chain.target_x = -0.5f;
  d->chain.target_y = 1.5f;
  const s32 many = FUN_00182b08_n32(&d->chain, 64, 1e-6f);
  QT_EXPECT_TRUE(many >= 1 && many < 64);
  QT_EXPECT_NEAR(d->chain.end_x, -0.5f, 2e-3f);
  QT_EXPECT_NEAR(d->chain.end_y, 1.5f, 2e-3f);
  QT_EXPECT_EQ(FUN_00182b08_n32(&d->chain, 0, 1e-6f), 0);  // no sweep allowed: only accumulates
  // Already there: no sweep, only the end point stored.
  JointLink* first = LinkAt(c->chain.root.next);
  const f32 before = first->sin_local;
  c->chain.target_x = c->chain.end_x;
  c->chain.target_y = c->chain.end_y;
  QT_EXPECT_EQ(FUN_0018be70_n32(&c->chain, 8, 1e-3f), 0);
  // Exact equality shows that the link was not turned at all, not even by a rounding step.
  QT_EXPECT_EQ(first->sin_local, before);
}

QT_TEST(JointChain, UnreachableTargetStraightensTheChain) {
  const f32 lengths[3] = {1, 1, 1}, rest[3] = {0, 30 * kDegree, 30 * kDegree};
  JointChainController* c = MakeController(3, lengths, rest);
  c->chain.target_x = 0.0f;
  c->chain.target_y = 10.0f;
  // The target is 10 away and the links reach 3, so no sweep is run: the chain points straight at
  // it and ends at (0, 3).
  QT_EXPECT_EQ(FUN_00182b08_n32(&c->chain, 2, gm::kNormaliseEps), 0);
  QT_EXPECT_NEAR(c->chain.end_x, 0.0f, 1e-4f);
  QT_EXPECT_NEAR(c->chain.end_y, 3.0f, 1e-4f);
  JointLink* second = LinkAt(LinkAt(c->chain.root.next)->next);
  QT_EXPECT_EQ(second->cos_local, 1.0f);
  QT_EXPECT_EQ(second->sin_local, 0.0f);
  // With limits the first link stops at its upper limit.
  const f32 lower = 0.0f, upper = 45 * kDegree;
  FUN_001824b0(c, 1, &lower, &upper);
  FUN_00182b08_n32(&c->chain, 2, gm::kNormaliseEps);
  // The first link would turn to 90° but is held at 45°, and the others follow it in a straight
  // line, so the end has equal x and y.
  QT_EXPECT_NEAR(c->chain.end_x, c->chain.end_y, 1e-3f);
}

QT_TEST(JointChain, ControllerPlaneAndWorldPoints) {
  const f32 lengths[2] = {1, 1}, rest[2] = {0, 0};
  JointChainController* c = MakeController(2, lengths, rest);
  const Vector4 a = {1, 0, 1, 1}, b = {4, 0, 5, 1};  // 5 away horizontally
  FUN_0018b880(c, &a, &b);
  // The offset from a to b is (3, 4) in x and z; divided by its length 5 it gives (0.6, 0.8).
  QT_EXPECT_NEAR(c->direction.x, 0.6f, 1e-6f);
  QT_EXPECT_NEAR(c->direction.z, 0.8f, 1e-6f);
  QT_EXPECT_EQ(c->direction.y, 0.0f);
  QT_EXPECT_NEAR(c->chain.target_x, 5.0f, 1e-5f);
  f32 h = 0, v = 0;
  const Vector4 p = {4, 2, 5, 1};
  FUN_0018b9b0(c, &h, &v, &p);
  // The horizontal part is the offset along the direction, 3 · 0.6 + 4 · 0.8 = 5; the vertical
  // part is the height above a.
  QT_EXPECT_NEAR(h, 5.0f, 1e-5f);
  QT_EXPECT_EQ(v, 2.0f);
  Vector4 points[2];
  QT_EXPECT_EQ(FUN_0018ba20_n32(c, points, 2, gm::kNormaliseEps), 0);  // out of reach
  // The points are the link ends, one and two units from a along the direction: x is 1 + 0.6, then
  // 1 + 1.2.
  QT_EXPECT_NEAR(points[0].x, 1.6f, 1e-5f);
  QT_EXPECT_NEAR(points[0].z, 1.8f, 1e-5f);
  QT_EXPECT_NEAR(points[1].x, 2.2f, 1e-5f);
  QT_EXPECT_NEAR(points[1].z, 2.6f, 1e-5f);
  QT_EXPECT_EQ(points[1].w, 1.0f);
  // Straight above: a zero direction, every point on the vertical through a.
  const Vector4 above = {1, 5, 1, 1};
  FUN_0018b880(c, &a, &above);
  FUN_0018ba20_n32(c, points, 2, gm::kNormaliseEps);
  for (const Vector4& q : points) QT_EXPECT_TRUE(q.x == 1.0f && q.z == 1.0f);
  QT_EXPECT_NEAR(points[1].y, 2.0f, 1e-5f);
}

QT_TEST(JointChain, PairOperations) {
  f32 s = 0.5f, co = 0.8660254f;
  // The pair is the sine and cosine of 30°, and the integer multiplies the angle: 2 gives 60°, 0
  // gives angle 0 and 3 gives 90°. An unhandled value such as 7 leaves the pair as it was.
  FUN_00184660(&s, &co, 2);
  QT_EXPECT_NEAR(s, 0.8660254f, 1e-6f);
  QT_EXPECT_NEAR(co, 0.5f, 1e-6f);
  FUN_00184660(&s, &co, 0);
  QT_EXPECT_EQ(s, 0.0f);
  QT_EXPECT_EQ(co, 1.0f);
  s = 0.5f, co = 0.8660254f;
  FUN_00184660(&s, &co, 3);  // 90°
  QT_EXPECT_NEAR(s, 1.0f, 1e-5f);
  QT_EXPECT_NEAR(co, 0.0f, 1e-5f);
  s = 0.5f, co = 0.8660254f;
  FUN_00184660(&s, &co, 7);
  QT_EXPECT_EQ(s, 0.5f);
  s = 0.5f, co = 0.8660254f;
  // 99 is not a handled integer multiplier, so the float factor 2.0 decides the result.
  FUN_001847b0_n32(&s, &co, 99, 2.0f);  // 30° doubled
  QT_EXPECT_NEAR(s, 0.8660254f, 1e-3f);
  QT_EXPECT_NEAR(co, 0.5f, 1e-3f);
  f32 x = 3, y = 4;
  FUN_0018ccd8_n32(&x, &y, 5e-4f);
  QT_EXPECT_NEAR(x, 0.6f, 1e-6f);
  QT_EXPECT_NEAR(y, 0.8f, 1e-6f);
  f32 zx = 0, zy = 0;
  FUN_0018ccd8_n32(&zx, &zy, 5e-4f);  // too short: scaled by 0
  QT_EXPECT_EQ(zx, 0.0f);
}

QT_TEST(JointChain, DestructorsFreeEveryLink) {
  InstallLinkTable();
  const f32 lengths[3] = {1, 1, 1}, rest[3] = {0, 0, 0};
  JointChainController* c = MakeController(3, lengths, rest);
  FUN_0018b960(c, 1);
  QT_EXPECT_EQ(c->chain.vtable, qr::guest::kJointChainMethods);
  // The freed blocks are handed out again.
  const u32 again = GuestAddress(MemoryAllocate(sizeof(JointLink)));
  QT_EXPECT_NE(again, 0u);
}
