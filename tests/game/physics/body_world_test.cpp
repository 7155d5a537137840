// The sized and hull bodies against the static world (solid push-outs, contact drag, water and
// buoyancy, the remembered water level, the switch-off bit), the contact list's block reservation,
// and placing bodies (the centre offset, at the instance with its motion, carried through a link or
// put back at the owner's stored point).
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/movement_node.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_list.h"
#include "game/physics/contact_response.h"
#include "game/physics/dynamic_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/world/collision_information.h"
#include "game/core/math/geometry.h"
#include "game/world/collision_hull.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/chunk_link.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kHull = 0, kSized = 1;
constexpr u32 kSolid = 10, kWater = 11;  // surface records

Vector4 P(f32 x, f32 y, f32 z) { return Vector4{x, y, z, 1.0f}; }

struct Ground {
  bool solid, water;
  bool face_up;  // the planes' winding: their normals up, else down
};

// A sized body of radius 0.5 (or a hull body whose one hull is the box from (-1, 0, -1) to (1, 2, 1)
// about its centre) at rest at height y (over the middle of one triangle of each plane), its owner
// in a chunk with a solid floor at y 0 and a water plane at y 0.2 as asked.
DynamicBody* BodyAt(f32 y, Ground ground, u32 kind = kSized) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  PhysicsWorld* world = qt::NewPhysicsWorld();
  InstanceContext* owner = qt::NewBodyOwner();
  ChunkData* chunk = qt::NewTestChunk();
  qt::PlaceInChunk(owner, chunk);
  CollisionSurface* solid = CollisionSurfaceAt(kSolid);
  InitCollisionSurface(solid);
  solid->flags = 0x50;
  CollisionSurface* water = CollisionSurfaceAt(kWater);
  InitCollisionSurface(water);
  water->flags = 0x10;
  water->kind = 12;
  static Vector4 points[12];
  u32 surfaces[4];
  u32 n = 0;
  const f32 levels[2] = {0.0f, 0.2f};
  for (u32 plane = 0; plane < 2; ++plane) {
    if (plane == 0 ? !ground.solid : !ground.water) continue;
    const f32 h = levels[plane];
    const Vector4 down[6] = {P(-10, h, -10), P(10, h, -10), P(10, h, 10),
                             P(-10, h, -10), P(10, h, 10), P(-10, h, 10)};
    const Vector4 up[6] = {P(-10, h, -10), P(10, h, 10), P(10, h, -10),
                           P(-10, h, -10), P(-10, h, 10), P(10, h, 10)};
    const Vector4* quad = ground.face_up ? up : down;
    for (u32 k = 0; k < 6; ++k) points[3 * n + k] = quad[k];
    surfaces[n] = surfaces[n + 1] = plane == 0 ? kSolid : kWater;
    n += 2;
  }
  qt::GiveChunkSurfaceTriangles(chunk, points, surfaces, n);
  if (kind == kHull) qt::GiveBoxHull(owner, P(-1, 0, -1), P(1, 2, 1));
  DynamicBody* body = FUN_00290880(world, owner, kind);
  if (kind == kHull) FUN_0028f590(reinterpret_cast<HullBody*>(body), &owner->collision);
  const Vector4 at = P(3, y, -5);
  FUN_00291d08(&body->rigid, &at);
  FUN_00289368(&body->rigid);
  qt::OwnerNode(owner)->water_state = 5;
  qt::SeedLibraryRandom(3);  // the water reactions draw from the C library's generator
  qt::ClearCalls();
  return body;
}

s32 WaterState(DynamicBody* body) { return qt::OwnerNode(body->owner)->water_state; }

// The hull body over planes facing up.
HullBody* HullAt(f32 y, Ground ground) {
  ground.face_up = true;
  return reinterpret_cast<HullBody*>(BodyAt(y, ground, kHull));
}

void Lifted(HullBody* h, f32 level) { qt::NeighbourCall("HullBodyLifted", 0, h, __builtin_bit_cast(u32, level)); }

// The hull class's buoyancy (slot 11) recorded with its level.
void RecordBuoyancy() { qt::ClassTable(qr::guest::kHullBodyMethods).Entry(11 * 8, &Lifted); }

f32 LiftedLevel(u32 call) {
  return __builtin_bit_cast(f32, static_cast<u32>(qt::CallArg("HullBodyLifted", call, 1)));
}

void StaticTouch(const CollisionTriangle*, u32 user) { qt::NeighbourCall("StaticTouch", 0, user); }

}  // namespace

QT_TEST(SphereWorld, SwitchedOffOrTouchingNothing) {
  DynamicBody* off = BodyAt(0.4f, {true, false, false});
  off->bits |= kBodyNoWorldContacts;
  QT_EXPECT_EQ(FUN_0028e140(off), 0);
  QT_EXPECT_EQ(WaterState(off), 5);
  QT_EXPECT_EQ(off->contact_list, 0u);
  DynamicBody* high = BodyAt(3.0f, {true, true, false});
  QT_EXPECT_EQ(FUN_0028e140(high), 1);
  QT_EXPECT_EQ(WaterState(high), -1);
  QT_EXPECT_NE(high->contact_list, 0u);
  QT_EXPECT_EQ(high->rigid.flags & kBodyTouchedWorld, 0u);
}

QT_TEST(SphereWorld, SolidTouchPushesOutByHalfTheOverlap) {
  DynamicBody* body = BodyAt(0.4f, {true, false, false});
  QT_EXPECT_EQ(FUN_0028e140(body), 1);
  QT_EXPECT_NEAR(DynamicBodyPosition(body)->y, 0.45f, 1e-6f);
  QT_EXPECT_NEAR(body->push_out_length, 0.05f, 1e-6f);
  QT_EXPECT_NEAR(body->rigid.world_to_body.m[13], -0.45f, 1e-6f);
  QT_EXPECT_EQ(body->rigid.flags & kBodyTouchedWorld, kBodyTouchedWorld);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeScraped"), 1u);  // the response ran (a sphere scrapes)
  QT_EXPECT_EQ(WaterState(body), -1);
}

QT_TEST(SphereWorld, ContactDragStopsSmallMomenta) {
  DynamicBody* body = BodyAt(0.4f, {true, false, false});
  const Vector4 v{0.0005f / body->rigid.mass, 0.0f, 0.0f, 1.0f};
  SetLinearVelocity(&body->rigid, &v);
  FUN_0028e140(body);
  QT_EXPECT_EQ(body->rigid.momentum.x, 0.0f);
}

QT_TEST(SphereWorld, WaterAndSolidInOneSubstep) {
  const struct {
    const char* label;
    Ground ground;
    f32 buoyancy;
    bool lifted, pushed;
  } cases[] = {
      {"water and floor", {true, true, false}, -1.0f, false, true},
      {"water only, no buoyancy", {false, true, false}, -1.0f, false, false},
      {"water only, buoyant", {false, true, false}, 1.0f, true, false},
  };
  for (const auto& c : cases) {
    DynamicBody* body = BodyAt(0.4f, c.ground);
    body->buoyancy = c.buoyancy;
    qt::WatchWaterReactions(qt::OwnerNode(body->owner));
    FUN_0028e140(body);
    if (WaterState(body) != 12) QT_FAIL(c.label);
    // The water entry, not the in-water reaction.
    if (qt::Calls("WaterVelocityAsked") != 1 || qt::Calls("WaterEffectsAsked") != 0) QT_FAIL(c.label);
    if ((body->rigid.flags & kBodyTouchedWorld) == 0) QT_FAIL(c.label);
    if ((body->rigid.substep_force.y > 0.0f) != c.lifted) QT_FAIL(c.label);
    if ((DynamicBodyPosition(body)->y > 0.4f) != c.pushed) QT_FAIL(c.label);
  }
  // The lift: overlap 0.3 of the water plane, mass 1: 0.3 x 1 x 1 less nothing for a body at rest.
  DynamicBody* body = BodyAt(0.4f, {false, true, false});
  body->buoyancy = 1.0f;
  qt::WatchWaterReactions(qt::OwnerNode(body->owner));
  FUN_0028e140(body);
  QT_EXPECT_NEAR(body->rigid.substep_force.y, 0.3f * body->rigid.mass, 1e-5f);
  // Still in water at the next pass: the in-water reaction.
  FUN_0028e140(body);
  QT_EXPECT_EQ(qt::Calls("WaterEffectsAsked"), 1u);
}

// The buoyant force less 0.3 of the rise's speed: a buoyant body sinking at 4 is lifted by 1.2 more
// than one at rest, and no body whose buoyancy factor is not above 0 feels the water's hold.
QT_TEST(SphereWorld, BuoyancyHoldsBackTheSink) {
  const struct {
    const char* label;
    f32 buoyancy, vy;
    f32 more;  // the force over the buoyant body's at rest, or -1: no force
  } cases[] = {
      {"buoyant, at rest", 1.0f, 0.0f, 0.0f},
      {"buoyant, sinking at 4", 1.0f, -4.0f, -0.3f * -4.0f},
      {"buoyancy 0, sinking at 4", 0.0f, -4.0f, -1.0f},
      {"no buoyancy, sinking at 4", -1.0f, -4.0f, -1.0f},
  };
  f32 at_rest = 0.0f;
  for (const auto& c : cases) {
    DynamicBody* body = BodyAt(0.4f, {false, true, false});
    body->buoyancy = c.buoyancy;
    const Vector4 v{0.0f, c.vy, 0.0f, 1.0f};
    SetLinearVelocity(&body->rigid, &v);
    FUN_0028e140(body);
    const RigidBody& rb = body->rigid;
    if (c.buoyancy > 0.0f && c.vy == 0.0f) at_rest = rb.substep_force.y;
    if (c.more < 0.0f ? rb.substep_force.y != 0.0f : rb.substep_force.y != at_rest + c.more)
      QT_FAIL(c.label);
    if (rb.substep_force.x != 0.0f || rb.substep_force.z != 0.0f) QT_FAIL(c.label);
    if (WaterState(body) != 12) QT_FAIL(c.label);
  }
  QT_EXPECT_GT(at_rest, 0.0f);
}

namespace {

// The body turned so that its axis `up` (0 x, 1 y, 2 z) points up the world's y, a right-handed
// turn; another value leaves it as it is. Not refreshed: the pass refreshes the body first.
void TurnAxisUp(DynamicBody* body, u32 up) {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  if (up == 0) m.m[0] = 0.0f, m.m[1] = 1.0f, m.m[4] = -1.0f, m.m[5] = 0.0f;
  if (up == 2) m.m[5] = 0.0f, m.m[6] = -1.0f, m.m[9] = 1.0f, m.m[10] = 0.0f;
  FUN_00291de0(&body->rigid, &m);
}

// An ellipsoid of radius 0.5 and the given stretch.
void MakeEllipsoid(DynamicBody* body, f32 sx, f32 sy, f32 sz) {
  auto* sized = reinterpret_cast<SizedBody*>(body);
  sized->ellipsoid = 1;
  sized->proportions[0] = sx;
  sized->proportions[1] = sy;
  sized->proportions[2] = sz;
}

}  // namespace

// An ellipsoid meets the floor with the semi-axis that points down: the triangle is squeezed into
// its unit sphere's space, the overlap found there is stretched back, half of it taken at once.
QT_TEST(SphereWorld, EllipsoidTouchesWithItsSemiAxisDown) {
  const struct {
    const char* label;
    f32 stretch[3];
    u32 up;  // the body axis turned up
    f32 y, after;
  } cases[] = {
      // Semi-axis 0.25 at 0.2: the overlap 0.05, half of it taken; a sphere would take 0.15.
      {"squeezed on y", {1.0f, 0.5f, 1.0f}, 1, 0.2f, 0.225f},
      {"squeezed on x, x turned up", {0.5f, 1.0f, 1.0f}, 0, 0.2f, 0.225f},
      {"squeezed on z, z turned up", {1.0f, 1.0f, 0.5f}, 2, 0.2f, 0.225f},
      {"squeezed on y, the floor out of its reach", {1.0f, 0.5f, 1.0f}, 1, 0.3f, 0.3f},
  };
  for (const auto& c : cases) {
    DynamicBody* body = BodyAt(c.y, {true, false, false});
    MakeEllipsoid(body, c.stretch[0], c.stretch[1], c.stretch[2]);
    TurnAxisUp(body, c.up);
    FUN_0028e140(body);
    if (gm::Abs(DynamicBodyPosition(body)->y - c.after) > 1e-6f) QT_FAIL(c.label);
    if (gm::Abs(body->push_out_sum.y - (c.after - c.y)) > 1e-6f) QT_FAIL(c.label);
    if (gm::Abs(body->push_out_length - (c.after - c.y)) > 1e-6f) QT_FAIL(c.label);
    QT_EXPECT_NEAR(DynamicBodyPosition(body)->x, 3.0f, 1e-6f);
    QT_EXPECT_NEAR(DynamicBodyPosition(body)->z, -5.0f, 1e-6f);
  }
  // The water's lift is the overlap stretched back and turned up: 0.25 - 0.1 for a body 0.1 over
  // the plane at 0.2, where a sphere would be lifted by 0.4.
  const struct {
    const char* label;
    f32 stretch[3];
    u32 up;
  } lifts[] = {{"on y", {1.0f, 0.5f, 1.0f}, 1},
               {"on x", {0.5f, 1.0f, 1.0f}, 0},
               {"on z", {1.0f, 1.0f, 0.5f}, 2}};
  for (const auto& c : lifts) {
    DynamicBody* body = BodyAt(0.3f, {false, true, false});
    MakeEllipsoid(body, c.stretch[0], c.stretch[1], c.stretch[2]);
    TurnAxisUp(body, c.up);
    body->buoyancy = 1.0f;
    FUN_0028e140(body);
    if (gm::Abs(body->rigid.substep_force.y - 0.15f * body->rigid.mass) > 1e-5f) QT_FAIL(c.label);
  }
}

// Each solid touch of a pass is found from where the touches before it left the body: the body
// over the floor's diagonal touches both triangles, by 0.1 and then by 0.05.
QT_TEST(SphereWorld, TouchesOfOnePassFollowEachOther) {
  DynamicBody* body = BodyAt(0.4f, {true, false, false});
  const Vector4 on_diagonal = P(0, 0.4f, 0);
  FUN_00291d08(&body->rigid, &on_diagonal);
  FUN_0028e140(body);
  QT_EXPECT_NEAR(DynamicBodyPosition(body)->y, 0.475f, 1e-6f);
  QT_EXPECT_NEAR(body->push_out_sum.y, 0.075f, 1e-6f);
  QT_EXPECT_NEAR(body->push_out_length, 0.075f, 1e-6f);
}

namespace {

f32 LandedArg(u32 i) {
  return __builtin_bit_cast(f32, static_cast<u32>(qt::CallArg("ObjectNodeLanded", 0, i)));
}

// A solid wall across the diagonal of the body's axes a and b (the third axis c, so that (a, b, c) is
// (x, z, y) or a turn of it), its plane p_a + p_b = w facing away from the body.
void GiveSlantedWall(DynamicBody* body, u32 a, u32 b, u32 c, f32 w) {
  static Vector4 points[3];
  const Vector4 centre = *DynamicBodyPosition(body);
  const f32 uv[3][2] = {{-10, -11}, {10, -11}, {0, 9}};
  for (u32 k = 0; k < 3; ++k) {
    f32* p = &points[k].x;
    p[a] = (&centre.x)[a] + uv[k][0];
    p[b] = w - p[a];
    p[c] = (&centre.x)[c] + uv[k][1];
    points[k].w = 1.0f;
  }
  const u32 surfaces[1] = {kSolid};
  qt::GiveChunkSurfaceTriangles(body->owner->chunk, points, surfaces, 1);
}

}  // namespace

// An ellipsoid squeezed to 0.5 on one axis meets a slanted solid wall across that axis and another,
// 0.3 of its unit sphere away. With the stretches s_a, s_b of the wall's two axes, the wall's normal
// in that space is (s_a, s_b) / sqrt(s_a^2 + s_b^2) (sqrt 1.25 here) and the overlap 0.2, so the body
// is pushed back by half of 0.2 (s_a^2, s_b^2) / sqrt 1.25. The answer runs along the normal of that
// space (the overlap stretched back, then divided by the stretch), at the point of the ellipsoid's
// surface facing the wall, stretched back: r (s_a^2, s_b^2) / sqrt 1.25.
QT_TEST(SphereWorld, EllipsoidAgainstASlantedWall) {
  const struct {
    const char* label;
    u32 a, b, c;  // the wall's axes and the third
    f32 stretch[3];
  } cases[] = {
      {"squeezed on x, the wall across x and z", 0, 2, 1, {0.5f, 1.0f, 1.0f}},
      {"squeezed on z, the wall across x and z", 0, 2, 1, {1.0f, 1.0f, 0.5f}},
      {"squeezed on y, the wall across y and x", 1, 0, 2, {1.0f, 0.5f, 1.0f}},
  };
  for (const auto& c : cases) {
    DynamicBody* body = BodyAt(1.0f, {false, false, false});
    MakeEllipsoid(body, c.stretch[0], c.stretch[1], c.stretch[2]);
    const f32 sa = c.stretch[c.a], sb = c.stretch[c.b];
    const Vector4 start = *DynamicBodyPosition(body);
    const f32* o = &start.x;
    GiveSlantedWall(body, c.a, c.b, c.c, o[c.a] + o[c.b] + 0.3f * gm::Sqrt(1.25f));
    body->friction = 0.0f;
    body->drag = 0.0f;
    body->spin_friction = 0.0f;
    body->rolling_friction = 0.0f;
    body->bits &= ~kBodyReportLanding;
    Vector4 v{0.0f, 0.0f, 0.0f, 1.0f};  // head-on
    (&v.x)[c.a] = (&v.x)[c.b] = 2.0f;
    SetLinearVelocity(&body->rigid, &v);
    const Vector4 before = body->rigid.momentum;
    FUN_0028e140(body);
    const f32 k = 0.5f * 0.2f / gm::Sqrt(1.25f);
    const f32* x = &DynamicBodyPosition(body)->x;
    const f32* sum = &body->push_out_sum.x;
    if (gm::Abs(x[c.a] - (o[c.a] - sa * sa * k)) > 1e-5f) QT_FAIL(c.label);
    if (gm::Abs(x[c.b] - (o[c.b] - sb * sb * k)) > 1e-5f) QT_FAIL(c.label);
    if (gm::Abs(x[c.c] - o[c.c]) > 1e-6f) QT_FAIL(c.label);
    if (gm::Abs(sum[c.a] + sa * sa * k) > 1e-5f || gm::Abs(sum[c.b] + sb * sb * k) > 1e-5f)
      QT_FAIL(c.label);
    if (gm::Abs(body->push_out_length - k * gm::Sqrt(1.0625f)) > 1e-5f) QT_FAIL(c.label);
    if ((body->bits & kBodyReportLanding) == 0) QT_FAIL(c.label);
    if (qt::Calls("ObjectNodeLanded") != 1) {
      QT_FAIL(c.label);
      continue;
    }
    // The landing's point: the body's centre and the contact point turned into the world.
    const f32 r = 0.5f / gm::Sqrt(1.25f);
    const f32 landed[3] = {LandedArg(2), LandedArg(3), LandedArg(4)};
    if (gm::Abs(landed[c.a] - (x[c.a] + sa * sa * r)) > 1e-5f) QT_FAIL(c.label);
    if (gm::Abs(landed[c.b] - (x[c.b] + sb * sb * r)) > 1e-5f) QT_FAIL(c.label);
    if (gm::Abs(landed[c.c] - x[c.c]) > 1e-5f) QT_FAIL(c.label);
    const f32 dp[3] = {body->rigid.momentum.x - before.x, body->rigid.momentum.y - before.y,
                       body->rigid.momentum.z - before.z};
    if (!(dp[c.a] < -0.1f)) QT_FAIL(c.label);  // turned back
    if (gm::Abs(dp[c.b] - dp[c.a] * sb / sa) > 1e-5f) QT_FAIL(c.label);
    if (gm::Abs(dp[c.c]) > 1e-6f) QT_FAIL(c.label);
    // The angular impulse is the contact point across the linear one: its part on the third axis
    // is c_a dp_b - c_b dp_a = r (s_a s_b - s_b^2) dp_a.
    const f32 l = (&body->rigid.angular_momentum.x)[c.c];
    if (gm::Abs(gm::Abs(l) - gm::Abs(r * (sa * sb - sb * sb) * dp[c.a])) > 1e-4f) QT_FAIL(c.label);
  }
}

QT_TEST(HullWorld, SwitchedOffWithoutHullsOrTouchingNothing) {
  HullBody* off = HullAt(0.5f, {true, true, false});
  off->base.bits |= kBodyNoWorldContacts;
  QT_EXPECT_EQ(FUN_0028f728(off), 0);
  QT_EXPECT_EQ(WaterState(&off->base), 5);
  QT_EXPECT_EQ(off->base.contact_list, 0u);
  // A new hull body has no hulls until its instance pass builds them: nothing touched, and not in
  // water.
  HullBody* bare = HullAt(-0.5f, {true, true, false});
  FreeHullBodyHulls(bare);
  bare->hull_count = 0;
  QT_EXPECT_EQ(FUN_0028f728(bare), 1);
  QT_EXPECT_EQ(WaterState(&bare->base), -1);
  QT_EXPECT_EQ(DynamicBodyPosition(&bare->base)->y, -0.5f);
  QT_EXPECT_EQ(bare->base.rigid.flags & kBodyTouchedWorld, 0u);
  HullBody* high = HullAt(3.0f, {true, true, false});
  QT_EXPECT_EQ(FUN_0028f728(high), 1);
  QT_EXPECT_NE(high->base.contact_list, 0u);
  QT_EXPECT_EQ(high->base.rigid.flags & kBodyTouchedWorld, 0u);
}

// Each counted hull meets the world: held 3 above the floor, the body's first hull touches
// nothing and its second, 3.5 lower, cuts the floor; once the count is 1 that second hull, still
// live past it, is none of the body's.
QT_TEST(HullWorld, EachCountedHullAndNoMore) {
  const struct {
    const char* label;
    s32 count;
    bool touched;
  } cases[] = {{"both hulls counted", 2, true}, {"the first hull counted", 1, false}};
  for (const auto& c : cases) {
    HullBody* h = HullAt(3.0f, {true, false, false});
    BoundingBox two[2];
    two[0].min = P(-1, 0, -1), two[0].max = P(1, 2, 1);
    two[1].min = P(-1, -3.5f, -1), two[1].max = P(1, -1.5f, 1);
    h->base.owner->collision.box_hull = 0;  // the model's two hulls instead of the one box
    qt::GiveModelHulls(h->base.owner, two, 2);
    FUN_0028f590(h, &h->base.owner->collision);
    QT_ASSERT_EQ(h->hull_count, 2);
    h->hull_count = c.count;
    FUN_0028f728(h);
    if (((h->base.rigid.flags & kBodyTouchedWorld) != 0) != c.touched) QT_FAIL(c.label);
    if ((DynamicBodyPosition(&h->base)->y > 3.0f) != c.touched) QT_FAIL(c.label);
  }
}

QT_TEST(HullWorld, SolidFloor) {
  const struct {
    const char* label;
    f32 y, after;
    bool touched;
  } cases[] = {
      {"0.6 deep: half of the push at once, past the budget's 0.1", -0.6f, -0.3f, true},
      {"0.2 deep", -0.2f, -0.1f, true},
      {"resting on the plane: wholly in front of it, never tested", 0.0f, 0.0f, false},
  };
  for (const auto& c : cases) {
    HullBody* h = HullAt(c.y, {true, false, false});
    h->base.static_touch = qt::PortIndex(&StaticTouch);
    h->base.static_touch_user = 41;
    FUN_0028f728(h);
    const DynamicBody& b = h->base;
    if (gm::Abs(DynamicBodyPosition(&h->base)->y - c.after) > 1e-6f) QT_FAIL(c.label);
    if (gm::Abs(b.rigid.world_to_body.m[13] + c.after) > 1e-6f) QT_FAIL(c.label);
    if (gm::Abs(b.push_out_length - (c.after - c.y)) > 1e-6f) QT_FAIL(c.label);
    if (((b.rigid.flags & kBodyTouchedWorld) != 0) != c.touched) QT_FAIL(c.label);
    if ((qt::Calls("StaticTouch") == 1) != c.touched) QT_FAIL(c.label);  // the one under it
    if (WaterState(&h->base) != -1) QT_FAIL(c.label);
  }
  // A stick 4 high about the body's centre at y 1, turned a quarter about z since its last
  // refresh: its box is taken upright (through the floor), but the body is refreshed before the
  // hull's side and cut are asked, and lying it stays 0.9 above the floor: nothing touched.
  HullBody* turned = HullAt(1.0f, {true, false, false});
  turned->base.owner->collision.box_hull = 0;
  const BoundingBox stick{P(-0.1f, -2, -0.1f), P(0.1f, 2, 0.1f)};
  qt::GiveModelHulls(turned->base.owner, &stick, 1);
  turned->base.centre_offset = P(0, 0, 0);
  FUN_0028f590(turned, &turned->base.owner->collision);
  const f32 half = __builtin_bit_cast(f32, 0x3F3504F3u);  // sin and cos of 45 degrees
  turned->base.rigid.orientation = Vector4{0.0f, 0.0f, half, half};
  turned->base.rigid.flags |= kBodyPlaceChanged;
  FUN_0028f728(turned);
  QT_EXPECT_EQ(turned->base.rigid.flags & kBodyTouchedWorld, 0u);
  QT_EXPECT_EQ(DynamicBodyPosition(&turned->base)->y, 1.0f);
  QT_EXPECT_NEAR(gm::Abs(turned->base.rigid.body_to_world.m[1]), 1.0f, 1e-6f);  // refreshed
  // Falling at 2: the immovable response takes the fall out of its momentum.
  HullBody* h = HullAt(-0.2f, {true, false, false});
  const Vector4 fall{0.0f, -2.0f, 0.0f, 1.0f};
  SetLinearVelocity(&h->base.rigid, &fall);
  FUN_0028f728(h);
  QT_EXPECT_GT(h->base.rigid.momentum.y, -2.0f * h->base.rigid.mass);
}

// A solid touch asks the response to report a landing and drags the body after it; a triangle is met
// wherever the hull's box meets the triangle's own box (here the floor's other triangle).
QT_TEST(HullWorld, SolidTouchAnswersAndDrags) {
  HullBody* h = HullAt(-0.2f, {true, false, false});
  h->base.bits &= ~kBodyReportLanding;
  const Vector4 fall{0.0f, -2.0f, 0.0f, 1.0f};
  SetLinearVelocity(&h->base.rigid, &fall);
  FUN_0028f728(h);
  QT_EXPECT_EQ(h->base.bits & kBodyReportLanding, kBodyReportLanding);
  // Sliding slower than the drag, without friction: stopped by the drag alone.
  HullBody* slow = HullAt(-0.2f, {true, false, false});
  slow->base.friction = 0.0f;
  const Vector4 v{0.0005f / slow->base.rigid.mass, 0.0f, 0.0f, 1.0f};
  SetLinearVelocity(&slow->base.rigid, &v);
  FUN_0028f728(slow);
  QT_EXPECT_EQ(slow->base.rigid.momentum.x, 0.0f);
  // Over the floor's other triangle, (-10, -10), (-10, 10), (10, 10) in x and z: at x -5, and at
  // x 5, where only the third corner takes the triangle's box past x 0.
  const struct {
    const char* label;
    f32 x, z;
  } others[] = {{"over the other triangle", -5.0f, 3.0f},
                {"over the other triangle, by its third corner's reach", 5.0f, 8.0f}};
  for (const auto& c : others) {
    HullBody* other = HullAt(-0.2f, {true, false, false});
    const Vector4 at{c.x, -0.2f, c.z, 1.0f};
    FUN_00291d08(&other->base.rigid, &at);
    FUN_0028f728(other);
    if (gm::Abs(DynamicBodyPosition(&other->base)->y + 0.1f) > 1e-6f) QT_FAIL(c.label);
  }
}

QT_TEST(HullWorld, WaterAndTheRememberedLevel) {
  // Default buoyancy: the node is told, but no touch flag, callback or lift.
  HullBody* still = HullAt(0.1f, {false, true, false});
  qt::WatchWaterReactions(qt::OwnerNode(still->base.owner));
  still->base.static_touch = qt::PortIndex(&StaticTouch);
  RecordBuoyancy();
  FUN_0028f728(still);
  QT_EXPECT_EQ(WaterState(&still->base), 12);
  QT_EXPECT_EQ(qt::Calls("WaterVelocityAsked"), 1u);  // the water entry
  QT_EXPECT_EQ(qt::Calls("WaterEffectsAsked"), 0u);
  QT_EXPECT_EQ(still->base.rigid.flags & kBodyTouchedWorld, 0u);
  QT_EXPECT_EQ(qt::Calls("StaticTouch"), 0u);
  QT_EXPECT_EQ(qt::Calls("HullBodyLifted"), 0u);
  QT_EXPECT_EQ(DynamicBodyPosition(&still->base)->y, 0.1f);  // water never pushes

  // Buoyant, its instance's box from 0.1 to 1.1: the level is the contact's height, lifted toward.
  HullBody* h = HullAt(0.1f, {false, true, false});
  RecordBuoyancy();
  h->base.buoyancy = 1.0f;
  BoundingBox* box = WorldBox(&h->base.owner->collision);
  box->min = P(2, 0.1f, -6);
  box->max = P(4, 1.1f, -4);
  FUN_0028f728(h);
  QT_EXPECT_EQ(h->base.rigid.flags & kBodyTouchedWorld, kBodyTouchedWorld);
  const f32 level = h->base.rigid.water_level;
  QT_EXPECT_GT(level, 0.1f);
  QT_EXPECT_EQ(level, qt::OwnerNode(h->base.owner)->water_point.y);
  QT_ASSERT_EQ(qt::Calls("HullBodyLifted"), 1u);
  QT_EXPECT_EQ(LiftedLevel(0), level);

  // Buoyant, its instance's box wholly above the water's contact (from 5 to 6): the water is met,
  // but the contact is no height over the box's bottom, so no level is kept and nothing lifts.
  HullBody* over = HullAt(0.1f, {false, true, false});
  RecordBuoyancy();
  over->base.buoyancy = 1.0f;
  over->base.rigid.water_level = -7.0f;
  BoundingBox* high = WorldBox(&over->base.owner->collision);
  high->min = P(2, 5.0f, -6);
  high->max = P(4, 6.0f, -4);
  FUN_0028f728(over);
  QT_EXPECT_EQ(WaterState(&over->base), 12);
  QT_EXPECT_EQ(over->base.rigid.water_level, -7.0f);
  QT_EXPECT_EQ(qt::Calls("HullBodyLifted"), 0u);

  // Out of the water's reach: lifted toward the kept level while the whole box is below it.
  const struct {
    const char* label;
    f32 top;
    u64 lifts;
  } cases[] = {{"box top below the level", level - 0.05f, 1}, {"box top at the level", level, 0}};
  for (const auto& c : cases) {
    const Vector4 far = P(3, 5, -5);
    FUN_00291d08(&h->base.rigid, &far);
    box->max.y = c.top;
    qt::ClearCalls();
    FUN_0028f728(h);
    if (WaterState(&h->base) != -1) QT_FAIL(c.label);
    if (qt::Calls("HullBodyLifted") != c.lifts) QT_FAIL(c.label);
    if (c.lifts != 0 && LiftedLevel(0) != level) QT_FAIL(c.label);
  }
}

// A buoyancy factor of exactly 0 is no buoyancy: not lifted in the water, nor toward a kept level
// out of it.
QT_TEST(HullWorld, BuoyancyZeroLiftsNothing) {
  HullBody* in = HullAt(0.1f, {false, true, false});
  RecordBuoyancy();
  in->base.buoyancy = 0.0f;
  FUN_0028f728(in);
  QT_EXPECT_EQ(WaterState(&in->base), 12);
  QT_EXPECT_EQ(qt::Calls("HullBodyLifted"), 0u);
  HullBody* out = HullAt(3.0f, {false, true, false});
  RecordBuoyancy();
  out->base.buoyancy = 0.0f;
  out->base.rigid.water_level = 10.0f;  // above the whole box
  FUN_0028f728(out);
  QT_EXPECT_EQ(WaterState(&out->base), -1);
  QT_EXPECT_EQ(qt::Calls("HullBodyLifted"), 0u);
}

QT_TEST(ContactListBlocks, ReservedInOrderAfterFreeingTheOld) {
  qt::InitInstanceFramework();
  ContactList* list = qt::NewRecord<ContactList>();
  ConstructCollisionCache(list, nullptr, 80);
  const u32 before = qt::HeapItemsInUse();
  FUN_00290c58(list, 2);
  ContactBlock* last = FUN_00290c58(list, 3);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before + 3);  // the first two freed
  QT_ASSERT_NE(list->first, 0u);
  ContactBlock* first = GuestPointer<ContactBlock>(list->first);
  QT_ASSERT_NE(first->next, 0u);
  ContactBlock* second = GuestPointer<ContactBlock>(first->next);
  QT_EXPECT_EQ(second->next, GuestAddress(last));
  QT_EXPECT_EQ(last->next, 0u);
  QT_EXPECT_EQ(FUN_00290c58(list, 0), nullptr);
  QT_EXPECT_EQ(list->first, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
  void* room = MemoryAllocate(sizeof(ContactBlock));  // handed back below: room for one block
  qt::FillHeap();
  QT_EXPECT_EQ(FUN_00290c58(list, 2), nullptr);
  QT_EXPECT_EQ(list->first, 0u);
  // The first of two given and the second refused: the first goes back.
  MemoryDeallocate2_(room);
  QT_EXPECT_EQ(FUN_00290c58(list, 2), nullptr);
  QT_EXPECT_EQ(list->first, 0u);
  QT_EXPECT_NE(MemoryAllocate(sizeof(ContactBlock)), nullptr);
}

QT_TEST(BodyPlacing, CentreOffsetMovesTheBodyOnce) {
  DynamicBody* body = BodyAt(1.0f, {false, false, false});
  const Vector4 offset{0.0f, 0.5f, 0.0f, 1.0f};
  FUN_0028bf48(body, &offset);
  FUN_0028bf48(body, &offset);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->y, 1.5f);
  QT_EXPECT_EQ(body->centre_offset.y, 0.5f);
  QT_EXPECT_EQ(body->rigid.world_to_body.m[13], -1.5f);
}

QT_TEST(BodyPlacing, AtTheInstanceWithoutItsMotion) {
  DynamicBody* body = BodyAt(1.0f, {false, false, false});
  const Vector4 v{1.0f, 2.0f, 3.0f, 1.0f};
  SetLinearVelocity(&body->rigid, &v);
  body->centre_offset = Vector4{0.0f, 0.25f, 0.0f, 1.0f};
  ObjectPlace* place = body->owner->place;
  InitIdentityMatrix(&place->matrix);
  place->matrix.m[12] = 4.0f;
  place->position = Vector4{4.0f, 0.0f, 0.0f, 1.0f};
  place->flags = 0;
  FUN_0028d6e0(body, body->owner, 0);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->x, 4.0f);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->y, 0.25f);
  QT_EXPECT_EQ(body->rigid.orientation.w, 1.0f);
  QT_EXPECT_EQ(body->rigid.velocity.z, 3.0f);
  QT_EXPECT_EQ(body->rigid.flags & (kBodyMomentaNewer | kBodyPlaceChanged),
               kBodyMomentaNewer | kBodyPlaceChanged);
}

QT_TEST(BodyPlacing, CarriedThroughALinkOrPutBack) {
  LinkView link{};
  InitIdentityMatrix(&link.transform);
  link.transform.m[12] = 5.0f;
  const struct {
    const char* label;
    u32 flags;
    s32 carried;
    f32 x, vx;
    f32 share;  // of the y and z velocity and of the spin kept
    u32 flags_after;  // body flags 0x1 and 0x2 as the call leaves them
  } cases[] = {{"carried", 0x40000, 1, 6.0f, 2.0f, 1.0f, kBodyMomentaNewer | kBodyPlaceChanged},
               {"put back (refreshed)", 0, 0, -3.0f, 1.6f, 0.8f, 0u}};
  for (const auto& c : cases) {
    DynamicBody* body = BodyAt(0.0f, {false, false, false});
    const Vector4 at = P(1, 0, 0);
    FUN_00291d08(&body->rigid, &at);
    const Vector4 v{2.0f, 1.0f, -1.0f, 1.0f};
    SetLinearVelocity(&body->rigid, &v);
    FUN_00289368(&body->rigid);
    const Vector4 spin{0.0f, 1.0f, 0.0f, 1.0f};
    FUN_00289d80(&body->rigid, &spin);
    body->rigid.flags |= kBodyPlaceChanged;
    body->owner->last_valid_position = P(-3, 0, 0);
    link.flags = c.flags;
    if (FUN_0028def0(body, 0, &link) != c.carried) QT_FAIL(c.label);
    QT_EXPECT_EQ(body->rigid.flags & (kBodyMomentaNewer | kBodyPlaceChanged), c.flags_after);
    FUN_00289368(&body->rigid);
    if (DynamicBodyPosition(body)->x != c.x) QT_FAIL(c.label);
    QT_EXPECT_NEAR(body->rigid.velocity.x, c.vx, 1e-6f);
    QT_EXPECT_NEAR(body->rigid.velocity.y, c.share, 1e-6f);
    QT_EXPECT_NEAR(body->rigid.velocity.z, -c.share, 1e-6f);
    QT_EXPECT_NEAR(body->rigid.angular_velocity.y, c.share, 1e-6f);
  }
}

// A carrying link that turns (a quarter turn about y, moved 5 along x) carries the body's axes, its
// momenta and its position: the new axes are the old ones carried as directions, and the
// world-to-body matrix is rebuilt at the new position at once (before any refresh).
QT_TEST(BodyPlacing, CarriedThroughATurningLink) {
  DynamicBody* body = BodyAt(0.0f, {false, false, false});
  RigidBody* rb = &body->rigid;
  const Vector4 at = P(1, 0, 0);
  FUN_00291d08(rb, &at);
  const f32 s = 0.70710677f;  // a quarter turn about x: the body's y axis along world -z
  rb->orientation = Vector4{s, 0.0f, 0.0f, s};
  rb->flags |= kBodyPlaceChanged;
  FUN_00289368(rb);
  const Vector4 v{1.0f, 2.0f, 3.0f, 1.0f};
  SetLinearVelocity(rb, &v);
  const Vector4 spin{0.5f, 0.0f, 0.0f, 1.0f};
  FUN_00289d80(rb, &spin);
  FUN_00289368(rb);
  LinkView link{};
  InitIdentityMatrix(&link.transform);
  const f32 turn[12] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0};  // x to -z, z to x
  for (int i = 0; i < 12; ++i) link.transform.m[i] = turn[i];
  link.transform.m[12] = 5.0f;
  link.flags = 0x40000;
  QT_EXPECT_EQ(FUN_0028def0(body, 0, &link), 1);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->x, 5.0f);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->z, -1.0f);
  // Rebuilt from the axes the refresh has not turned yet and the new position.
  QT_EXPECT_NEAR(rb->world_to_body.m[12], -5.0f, 1e-5f);
  QT_EXPECT_NEAR(rb->world_to_body.m[13], -1.0f, 1e-5f);
  QT_EXPECT_NEAR(rb->world_to_body.m[14], 0.0f, 1e-5f);
  FUN_00289368(rb);
  const struct {
    const char* label;
    const f32* got;
    f32 x, y, z;
  } rows[] = {{"body x axis", &rb->body_to_world.m[0], 0.0f, 0.0f, -1.0f},
              {"body y axis", &rb->body_to_world.m[4], -1.0f, 0.0f, 0.0f},
              {"body z axis", &rb->body_to_world.m[8], 0.0f, 1.0f, 0.0f},
              {"velocity", &rb->velocity.x, 3.0f, 2.0f, -1.0f},
              {"spin", &rb->angular_velocity.x, 0.0f, 0.0f, -0.5f}};
  for (const auto& r : rows) {
    const f32 want[3] = {r.x, r.y, r.z};
    for (int k = 0; k < 3; ++k) {
      if (!(r.got[k] > want[k] - 1e-5f && r.got[k] < want[k] + 1e-5f)) QT_FAIL(r.label);
    }
  }
}

// Put back with the momenta marked newer and a speed limit below the kept speed: the velocity as it
// was set, times 0.8 to the bit, is kept past the refresh; the momentum is that velocity times the
// mass with w 1; the world-to-body matrix is rebuilt at the stored point though the body was not
// marked moved; the spin keeps 0.8 of itself.
QT_TEST(BodyPlacing, PutBackKeepsEightTenthsOfTheVelocityAsSet) {
  DynamicBody* body = BodyAt(0.0f, {false, false, false});
  RigidBody* rb = &body->rigid;
  const Vector4 at = P(1, 0, 0);
  FUN_00291d08(rb, &at);
  rb->mass = 2.0f;
  rb->inverse_mass = 0.5f;
  const Vector4 v{1.0f, 2.0f, -4.0f, 1.0f};
  SetLinearVelocity(rb, &v);
  const Vector4 spin{0.0f, 1.0f, 0.0f, 1.0f};
  FUN_00289d80(rb, &spin);
  FUN_00289368(rb);
  QT_ASSERT_EQ(rb->flags & (kBodyMomentaNewer | kBodyPlaceChanged), 0u);
  const f32 spin_y = rb->angular_velocity.y;
  rb->flags |= kBodyMomentaNewer;  // as after an impulse
  rb->speed_limit = 1.0f;
  rb->momentum.w = 0.0f;
  body->owner->last_valid_position = P(-3, 0.5f, 2);
  LinkView link{};
  InitIdentityMatrix(&link.transform);
  QT_EXPECT_EQ(FUN_0028def0(body, 0, &link), 0);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->z, 2.0f);
  QT_EXPECT_EQ(rb->world_to_body.m[12], 3.0f);
  QT_EXPECT_EQ(rb->world_to_body.m[13], -0.5f);
  QT_EXPECT_EQ(rb->world_to_body.m[14], -2.0f);
  QT_EXPECT_EQ(rb->velocity.x, 0.8f);
  QT_EXPECT_EQ(rb->velocity.y, 1.6f);
  QT_EXPECT_EQ(rb->velocity.z, -3.2f);
  QT_EXPECT_EQ(rb->momentum.x, 1.6f);
  QT_EXPECT_EQ(rb->momentum.y, 3.2f);
  QT_EXPECT_EQ(rb->momentum.z, -6.4f);
  QT_EXPECT_EQ(rb->momentum.w, 1.0f);
  QT_EXPECT_EQ(rb->angular_velocity.y, spin_y * 0.8f);
  QT_EXPECT_EQ(rb->angular_velocity.x, 0.0f);
}

// The centre offset's change is in the body's axes: on a body turned a quarter about y, a change of
// (1, -0.5, 0.25) from (0, 0.5, 0) moves the body 1 along its own x axis (world +z), lowers it 0.5
// and moves it 0.25 along its z axis (world -x); the offset is kept whole (its w too).
QT_TEST(BodyPlacing, CentreOffsetAlongTheBodysAxes) {
  DynamicBody* body = BodyAt(1.0f, {false, false, false});
  RigidBody* rb = &body->rigid;
  const f32 s = 0.70710677f;
  rb->orientation = Vector4{0.0f, s, 0.0f, s};
  rb->flags |= kBodyPlaceChanged;
  FUN_00289368(rb);
  body->centre_offset = Vector4{0.0f, 0.5f, 0.0f, 1.0f};
  const Vector4 before = *DynamicBodyPosition(body);
  const Vector4 offset{1.0f, 0.0f, 0.25f, 0.5f};
  FUN_0028bf48(body, &offset);
  QT_EXPECT_NEAR(rb->body_to_world.m[2], 1.0f, 1e-6f);
  QT_EXPECT_NEAR(DynamicBodyPosition(body)->x, before.x - 0.25f, 1e-6f);
  QT_EXPECT_NEAR(DynamicBodyPosition(body)->y, before.y - 0.5f, 1e-6f);
  QT_EXPECT_NEAR(DynamicBodyPosition(body)->z, before.z + 1.0f, 1e-6f);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->w, before.w);
  QT_EXPECT_EQ(body->centre_offset.x, 1.0f);
  QT_EXPECT_EQ(body->centre_offset.w, 0.5f);
  // The world-to-body matrix rebuilt at the new position at once: its translation's z is minus the
  // position along the body's z axis (world -x).
  QT_EXPECT_NEAR(rb->world_to_body.m[14], DynamicBodyPosition(body)->x, 1e-6f);
}

namespace {

// Within `tolerance` (a NaN never is).
bool Near(f32 got, f32 want, f32 tolerance) { return gm::Abs(got - want) <= tolerance; }

// Rows 0-2 of a rotation and its translation.
void SetFrame(Matrix4x4* m, const f32 (&rows)[9], Vector4 t) {
  InitIdentityMatrix(m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m->m[4 * r + c] = rows[3 * r + c];
  m->m[12] = t.x;
  m->m[13] = t.y;
  m->m[14] = t.z;
}

}  // namespace

// Placed at a turned instance (a quarter turn about x, then half a radian about world y): the
// body's axes are the instance's and its centre is the offset turned by them. Taking the motion,
// with the movement node moved by (0.5, 1, -1.5) and turned half a radian about world y in 0.5 s,
// the body moves at (1, 2, -3) and spins at -1 about y (the sense in which the body's own step
// turns its x axis toward -z, as the instance's turned): both set directly (kept above a speed
// limit of 1, the momenta w 1), and the spin's momentum found through the new axes (a box of sides
// 1, 2, 3), so that a refresh keeps the spin. Unmoved, or over a step of 0, there is no motion.
QT_TEST(BodyPlacing, AtTheInstanceTakingItsMotion) {
  const f32 c = 0.87758255f, s = 0.47942555f;  // cos and sin of 0.5
  const f32 start[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  const f32 now[9] = {c, 0, -s, s, 0, c, 0, -1, 0};  // start, then turned about world y
  const struct {
    const char* label;
    bool moves;
    f32 step;
    f32 vx, vy, vz, wy;
  } cases[] = {{"moved and turned", true, 0.5f, 1.0f, 2.0f, -3.0f, -1.0f},
               {"unmoved", false, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f},
               {"a step of 0", true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
  for (const auto& k : cases) {
    DynamicBody* body = BodyAt(1.0f, {false, false, false});
    RigidBody* rb = &body->rigid;
    FUN_00289e88_n32(rb, 2.0f, 1.0f, 2.0f, 3.0f);
    body->centre_offset = Vector4{1.0f, 0.25f, 0.0f, 1.0f};
    ObjectPlace* place = body->owner->place;
    const Vector4 from{1.0f, 0.5f, -0.25f, 1.0f};
    const Vector4 to = k.moves ? Vector4{1.5f, 1.5f, -1.75f, 1.0f} : from;
    // The place's position newer than its matrix's translation.
    SetFrame(&place->matrix, k.moves ? now : start, Vector4{0.0f, 0.0f, 0.0f, 1.0f});
    place->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    place->flags = 0;
    place->MoveTo(&to);
    // Without a movement node the motion is not taken.
    FUN_0028d6e0(body, body->owner, 1);
    if (rb->velocity.x != 0.0f || rb->angular_velocity.y != 0.0f) QT_FAIL(k.label);
    auto* mover =
        InitMovementNode(reinterpret_cast<MovementNode*>(qt::NewBlock(sizeof(MovementNode))));
    SetFrame(&mover->start, start, from);
    SetFrame(&mover->current, k.moves ? now : start, to);
    mover->step = k.step;
    mover->flags |= kMovementCaptured;
    qt::AddNodeToContext(body->owner, &mover->base);
    rb->speed_limit = 1.0f;
    rb->velocity.w = 0.0f;
    rb->momentum.w = 0.0f;
    FUN_0028d6e0(body, body->owner, 1);
    // The centre: the offset (1, 0.25, 0) turned by the instance's axes.
    const Matrix4x4& m = place->matrix;
    const Vector4* x = DynamicBodyPosition(body);
    const f32 want[3] = {to.x + m.m[0] + 0.25f * m.m[4], to.y + m.m[1] + 0.25f * m.m[5],
                         to.z + m.m[2] + 0.25f * m.m[6]};
    for (int i = 0; i < 3; ++i) {
      if (!Near((&x->x)[i], want[i], 1e-5f)) QT_FAIL(k.label);
    }
    const Vector4 v{k.vx, k.vy, k.vz, 1.0f};
    for (int i = 0; i < 3; ++i) {
      if (!Near((&rb->velocity.x)[i], (&v.x)[i], 1e-5f)) QT_FAIL(k.label);
      if (!Near((&rb->momentum.x)[i], 2.0f * (&v.x)[i], 1e-5f)) QT_FAIL(k.label);
    }
    if (rb->velocity.w != 1.0f || rb->momentum.w != 1.0f) QT_FAIL(k.label);
    if (!Near(rb->angular_velocity.y, k.wy, 1e-3f)) QT_FAIL(k.label);
    if (!Near(rb->angular_velocity.x, 0.0f, 1e-5f) || !Near(rb->angular_velocity.z, 0.0f, 1e-5f))
      QT_FAIL(k.label);
    FUN_00289368(rb);
    // The body's axes are the instance's.
    for (int i = 0; i < 11; ++i) {
      if (i % 4 != 3 && !Near(rb->body_to_world.m[i], m.m[i], 1e-5f)) QT_FAIL(k.label);
    }
    if (!Near(rb->angular_velocity.y, k.wy, 1e-3f)) QT_FAIL(k.label);
    if (!Near(rb->angular_velocity.x, 0.0f, 1e-5f) || !Near(rb->angular_velocity.z, 0.0f, 1e-5f))
      QT_FAIL(k.label);
    if (!Near(rb->velocity.z, k.vz, 1e-5f)) QT_FAIL(k.label);
  }
}
