// Point queries against a contact set: the resolution's order and what it records, detect-only
// volumes, the half pushes of hull bodies, the spheres of moving bodies, the ground search, the
// bisection probe, the vertical cast, the ground under a hull over a chunk's floor, the look-ahead
// and the moving bodies gathered as spheres or hulls.
#include "game/physics/body_table.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_queries.h"
#include "game/physics/contact_set.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_hull.h"
#include "game/core/object_place.h"
#include "tests/game/physics/contact_fixture.h"

using ct::P;

namespace {

constexpr f32 kDeep = 5.0f;

ContactVolume* Slab(ContactSet* set, f32 x0, f32 x1, f32 y0, f32 y1, u32 kind, u32 owner = 0) {
  return ct::AddBox(set, P(x0, y0, -kDeep), P(x1, y1, kDeep), kind, owner);
}

DynamicBody* BodyFor(InstanceContext* owner, u32 kind) {
  return FUN_00290880(qt::NewPhysicsWorld(), owner, kind);
}

}  // namespace

QT_TEST(ContactPoint, InsideAndCountByMaskAndMargin) {
  struct Case {
    const char* label;
    Vector4 point;
    u32 mask;
    f32 margin;
    s32 count;  // unmasked volumes holding the point; the first test answers count != 0
  };
  const Case cases[] = {
      {"all three hold it", P(0.75f, 0.5f, 0), 0, 0.0f, 3},
      {"triangles masked: the hull alone", P(0.75f, 0.5f, 0), kVolumeTriangle, 0.0f, 1},
      {"triangles and hulls masked", P(0.75f, 0.5f, 0), kVolumeTriangle | kVolumeHull, 0.0f, 0},
      {"a detect-only bit masks its volume", P(0.75f, 0.5f, 0), kVolumeDetectOnly, 0.0f, 2},
      {"beside two, inside one", P(1.01f, 0.5f, 0), 0, 0.0f, 1},
      {"a margin grows every volume", P(1.01f, 0.5f, 0), 0, 0.02f, 3},
      {"a margin below 0 shrinks them", P(0.75f, 0.5f, 0), 0, -0.3f, 0},
      {"in the third alone", P(1.25f, 0.5f, 0), kVolumeDetectOnly, 0.0f, 0},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    Slab(set, 0, 1, 0, 1, kVolumeTriangle);
    Slab(set, 0, 1, 0, 1, kVolumeHull);
    Slab(set, 0.5f, 1.5f, 0, 1, kVolumeTriangle | kVolumeDetectOnly);
    if (FUN_002846a8_n32(set, &c.point, c.mask, c.margin) != c.count) QT_FAIL(c.label);
    if (FUN_00284560_n32(set, &c.point, c.mask, c.margin) != (c.count != 0 ? 1 : 0)) QT_FAIL(c.label);
  }
  // A count below 0 is an empty list: the volume in slot 0 is not asked.
  ContactSet* set = ct::FreshSet();
  Slab(set, 0, 1, 0, 1, kVolumeTriangle);
  set->a.count = -1;
  const Vector4 inside = P(0.5f, 0.5f, 0);
  QT_EXPECT_EQ(FUN_00284560_n32(set, &inside, 0, 0.0f), 0);
  QT_EXPECT_EQ(FUN_002846a8_n32(set, &inside, 0, 0.0f), 0);
}

QT_TEST(ContactPoint, NoQueryAsksTheSlotPastTheList) {
  // A floor below y = 0 and, past the count of one, a slot left over from an earlier list: a box
  // around everything, a body's sphere pushed down, or the same floor again.
  for (s32 stale = 0; stale < 3; ++stale) {
    ContactSet* set = ct::FreshSet();
    Slab(set, -kDeep, kDeep, -kDeep, 0, kVolumeTriangle);
    ContactVolume* left = stale == 0   ? Slab(set, -kDeep, kDeep, -kDeep, kDeep, kVolumeTriangle)
                          : stale == 1 ? ct::AddSphere(set, P(0, 1, 0), 0.5f)
                                       : Slab(set, -kDeep, kDeep, -kDeep, 0, kVolumeTriangle);
    left->half_push = P(0, -1, 0);
    set->a.count = 1;
    const u32 kind = left->kind;
    const Vector4 point = P(0, 1, 0), down = P(0, -2, 0), offset = P(0, 0, 0);
    Vector4 push{9, 9, 9, 9}, free_position{}, normal{};
    QT_EXPECT_EQ(FUN_00284560_n32(set, &point, 0, 0.0f), 0);
    QT_EXPECT_EQ(FUN_002846a8_n32(set, &point, 0, 0.0f), 0);
    FUN_00285220(set, &point, &push, 1, 1, 1, nullptr);
    QT_EXPECT_EQ(push.y, 0.0f);
    FUN_00285648_n32(set, &point, &offset, &push, 2.0f, 0.5f);
    QT_EXPECT_EQ(push.y, 0.0f);
    QT_EXPECT_EQ(FUN_002867f8(set, &point, &normal), -1);
    QT_EXPECT_EQ(FUN_00286a50(set, &point, &down, &free_position, &normal), 0);
    QT_EXPECT_EQ(FUN_00287cc8_n32(set, &point, nullptr, nullptr, nullptr, nullptr, 0, 2), 1.0f);
    QT_EXPECT_EQ(left->kind, kind);
    QT_EXPECT_EQ(left->half_push.y, -1.0f);
  }
}

QT_TEST(ContactResolution, PushesInSlotOrder) {
  ContactSet* set = ct::FreshSet();
  Slab(set, 0, 1, 0, 1, kVolumeTriangle);         // out along +x by 0.1
  Slab(set, 0, 0.95f, 0, 1, kVolumeTriangle);     // the pushed point already left it
  Slab(set, 0.5f, 1.5f, 0.4f, 1, kVolumeTriangle);  // then down by 0.1
  Slab(set, 0, 1, 0, 1, kVolumeHull);             // hulls are not asked for
  const Vector4 point = P(0.9f, 0.5f, 0);
  Vector4 push{};
  f32 length = -1;
  FUN_00285220(set, &point, &push, 0, 1, 1, &length);
  QT_EXPECT_NEAR(push.x, 0.1f, 1e-6f);
  QT_EXPECT_NEAR(push.y, -0.1f, 1e-6f);
  QT_EXPECT_EQ(push.w, 1.0f);
  QT_EXPECT_NEAR(length, 0.2f, 1e-6f);
  QT_EXPECT_EQ(set->a.volumes[0].kind, kVolumeTriangle | kVolumePushed);
  QT_EXPECT_EQ(set->a.volumes[1].kind, kVolumeTriangle);
  QT_EXPECT_EQ(set->a.volumes[3].kind, kVolumeHull);
  // Without recording the same push, no marks.
  FUN_002887e0(set);
  FUN_00285220(set, &point, &push, 0, 1, 0, nullptr);
  QT_EXPECT_NEAR(push.x, 0.1f, 1e-6f);
  QT_EXPECT_EQ(set->a.volumes[0].kind, kVolumeTriangle);
}

QT_TEST(ContactResolution, LeastPushByCase) {
  struct Case {
    const char* label;
    Vector4 lo, hi, point;
    u32 kind;
    Vector4 push;
    bool half_space = false;  // the one plane y = 0 in place of the box
    s32 hulls = 1, triangles = 1;
  };
  const Case cases[] = {
      // The square's middle: four planes 0.5 deep, the first (-x) wins.
      {"of equal depths the first plane", P(0, 0, -kDeep), P(1, 1, kDeep), P(0.5f, 0.5f, 0), kVolumeTriangle, P(-0.5f, 0, 0)},
      {"out through -x", P(0, 0, -kDeep), P(1, 1, kDeep), P(0.25f, 0.5f, 0), kVolumeTriangle, P(-0.25f, 0, 0)},
      {"out through +z", P(-1, -1, -1), P(1, 1, 0.5f), P(0, 0, 0.25f), kVolumeTriangle, P(0, 0, 0.25f)},
      // 0.00005 inside the +x plane is still inside: pushed by that much.
      {"just inside enough", P(-1, -1, -kDeep), P(0.00005f, 1, kDeep), P(0, 0, 0), kVolumeTriangle, P(0.00005f, 0, 0)},
      {"a sphere's kind is never pushed", P(0, 0, -kDeep), P(1, 1, kDeep), P(0.9f, 0.5f, 0), kVolumeSphere | kVolumeTriangle,
       P(0, 0, 0)},
      {"a half-space of one plane", P(0, 0, 0), P(0, 0, 0), P(0, -0.25f, 0), kVolumeTriangle, P(0, 0.25f, 0), true},
      {"a hull without an owner: pushed, nothing shared", P(0, 0, -kDeep), P(1, 1, kDeep), P(0.75f, 0.5f, 0), kVolumeHull,
       P(0.25f, 0, 0)},
      {"a hull, only triangles asked for", P(0, 0, -kDeep), P(1, 1, kDeep), P(0.75f, 0.5f, 0), kVolumeHull, P(0, 0, 0),
       false, 0, 1},
      {"a triangle, only hulls asked for", P(0, 0, -kDeep), P(1, 1, kDeep), P(0.75f, 0.5f, 0), kVolumeTriangle,
       P(0, 0, 0), false, 1, 0},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    ContactVolume* v = ct::AddBox(set, c.lo, c.hi, c.kind);
    if (c.half_space) {
      ReallocateVolumePlanes(v, 1);
      VolumePlanes(v)[0] = Vector4{0, 1, 0, 0};
    }
    Vector4 push{9, 9, 9, 9};
    f32 length = -1;
    FUN_00285220(set, &c.point, &push, c.hulls, c.triangles, 1, &length);
    if (push.x != c.push.x || push.y != c.push.y || push.z != c.push.z || push.w != 1.0f) QT_FAIL(c.label);
    const f32 along = gm::Abs(c.push.x) + gm::Abs(c.push.y) + gm::Abs(c.push.z);  // one axis at a time
    if (gm::Abs(length - along) > 1e-9f) QT_FAIL(c.label);
    if (v->kind != (along != 0.0f ? c.kind | kVolumePushed : c.kind)) QT_FAIL(c.label);
  }
}

QT_TEST(ContactResolution, DetectOnlyIsMarkedNotPushed) {
  ContactSet* set = ct::FreshSet();
  ContactVolume* v = Slab(set, 0, 1, 0, 1, kVolumeTriangle | kVolumeDetectOnly);
  ContactVolume* beside = Slab(set, 1.5f, 2, 0, 1, kVolumeTriangle | kVolumeDetectOnly);  // 0.6 away: no margin
  const Vector4 point = P(0.9f, 0.5f, 0);
  Vector4 push{};
  FUN_00285220(set, &point, &push, 1, 1, 1, nullptr);
  QT_EXPECT_EQ(push.x, 0.0f);
  QT_EXPECT_EQ(v->kind, kVolumeTriangle | kVolumeDetectOnly | kVolumeDetected);
  QT_EXPECT_EQ(beside->kind, kVolumeTriangle | kVolumeDetectOnly);
}

QT_TEST(ContactResolution, HullBodiesTakeHalfThePush) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  InstanceContext* hull_owner = qt::NewBodyOwner();
  InstanceContext* sized_owner = qt::NewBodyOwner();
  DynamicBody* hull_body = BodyFor(hull_owner, 0);
  DynamicBody* sized_body = BodyFor(sized_owner, 1);
  hull_body->rigid.body_to_world.m[12] = 3.0f;
  ContactSet* set = ct::FreshSet();
  ContactVolume* a = Slab(set, 0, 1, 0, 1, kVolumeHull, GuestAddress(hull_owner));
  ContactVolume* b = Slab(set, -1, 2, 0, 0.6f, kVolumeHull, GuestAddress(sized_owner));
  const Vector4 point = P(0.9f, 0.5f, 0);
  Vector4 push{};
  FUN_00285220(set, &point, &push, 1, 0, 1, nullptr);
  QT_EXPECT_NEAR(push.x, 0.1f, 1e-6f);  // the point moves by the whole push
  QT_EXPECT_NEAR(push.y, 0.1f, 1e-6f);
  QT_EXPECT_NEAR(hull_body->rigid.body_to_world.m[12], 2.95f, 1e-6f);
  QT_EXPECT_NEAR(hull_body->rigid.world_to_body.m[12], -2.95f, 1e-6f);  // the inverse follows
  QT_EXPECT_NEAR(a->shared_push.x, 0.05f, 1e-6f);
  QT_EXPECT_EQ(a->kind & kVolumeSharedPush, kVolumeSharedPush);
  QT_EXPECT_EQ(b->kind & kVolumeSharedPush, 0u);  // a sized body is left alone
  QT_EXPECT_EQ(sized_body->rigid.body_to_world.m[13], 0.0f);
  // A slanted face, 0.5 deep at the origin: the push 0.5 (0, 0.6, 0.8), half of it the owner's.
  set = ct::FreshSet();
  ContactVolume* slanted = ct::AddBox(set, P(-kDeep, -kDeep, -kDeep), P(kDeep, kDeep, kDeep), kVolumeHull,
                                      GuestAddress(hull_owner));
  VolumePlanes(slanted)[3] = Vector4{0, 0.6f, 0.8f, -0.5f};
  const Vector4 origin = P(0, 0, 0);
  FUN_00285220(set, &origin, &push, 1, 0, 1, nullptr);
  QT_EXPECT_EQ(push.y, 0.5f * 0.6f);
  QT_EXPECT_EQ(push.z, 0.5f * 0.8f);
  QT_EXPECT_EQ(slanted->shared_push.y, 0.25f * 0.6f);
  QT_EXPECT_EQ(slanted->shared_push.z, 0.25f * 0.8f);
  QT_EXPECT_EQ(hull_body->rigid.body_to_world.m[13], -0.25f * 0.6f);
  QT_EXPECT_EQ(hull_body->rigid.body_to_world.m[14], -0.25f * 0.8f);
}

QT_TEST(ContactResolution, MovingATurnedBodyKeepsItsInverse) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  DynamicBody* body = BodyFor(qt::NewBodyOwner(), 0);
  // A quarter turn about y (rows x -> -z, y, z -> x) at (1, 2, 3), moved by (0.5, -1, 2).
  const f32 turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
  for (s32 i = 0; i < 16; ++i) body->rigid.body_to_world.m[i] = turned[i];
  const Vector4 d = P(0.5f, -1, 2);
  FUN_00291d58(body, &d);
  const f32 moved[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1.5f, 1, 5, 1};
  // The inverse: the rows transposed, the position -(row i . p) = (5, -1, -1.5).
  const f32 inverse[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 5, -1, -1.5f, 1};
  for (s32 i = 0; i < 16; ++i) {
    QT_EXPECT_EQ(body->rigid.body_to_world.m[i], moved[i]);
    QT_EXPECT_EQ(body->rigid.world_to_body.m[i], inverse[i]);
  }
}

QT_TEST(ContactSpheres, BoxAndSpherePushApartHalfEach) {
  ContactSet* set = ct::FreshSet();
  ContactVolume* near = ct::AddSphere(set, P(0.8f, 1, 0), 0.5f);
  ContactVolume* far = ct::AddSphere(set, P(5, 1, 0), 0.5f);
  far->half_push = P(1, 1, 1);
  const Vector4 point = P(0, 0, 0), offset = P(0, 0, 0);
  Vector4 push{};
  FUN_00285648_n32(set, &point, &offset, &push, 2.0f, 0.5f);
  QT_EXPECT_NEAR(near->half_push.x, 0.1f, 1e-6f);
  QT_EXPECT_NEAR(push.x, -0.1f, 1e-6f);
  QT_EXPECT_NEAR(near->shared_push.x, -0.1f, 1e-6f);
  QT_EXPECT_EQ(near->kind & (kVolumeSharedPush | kVolumeCrossed), kVolumeSharedPush | kVolumeCrossed);
  QT_EXPECT_EQ(far->half_push.x, 0.0f);  // a miss clears it
  QT_EXPECT_EQ(far->half_push.w, 1.0f);
}

QT_TEST(ContactSpheres, TheBoxStandsAtThePointPlusTheOffset) {
  // The box [-0.5, 0.5] x [0, 2] x [-0.5, 0.5] around (1, 2, 3) + (0.5, -1, 0.25) = (1.5, 1, 3.25).
  ContactSet* set = ct::FreshSet();
  ContactVolume* top = ct::AddSphere(set, P(1.5f, 3.25f, 3.25f), 0.5f);    // 0.25 into the top face
  ContactVolume* front = ct::AddSphere(set, P(1.5f, 2, 4), 0.5f);          // 0.25 into the +z face
  ContactVolume* side = ct::AddSphere(set, P(0.75f, 2, 3.25f), 0.5f);      // 0.25 into the -x face
  ContactVolume* under = ct::AddSphere(set, P(1.5f, 0.625f, 3.25f), 0.5f);  // 0.125 up into the bottom, y 0
  ContactVolume* no_hull = ct::AddSphere(set, P(1.5f, 2, 3.25f), 0.5f);    // in the middle, but not a body's
  no_hull->kind = kVolumeSphere;
  ContactVolume* no_sphere = ct::AddSphere(set, P(1.5f, 2, 3.25f), 0.5f);  // nor a hull alone
  no_sphere->kind = kVolumeHull;
  no_hull->half_push = no_sphere->half_push = P(7, 7, 7);
  const Vector4 point = P(1, 2, 3), offset = P(0.5f, -1, 0.25f);
  Vector4 push{9, 9, 9, 9};
  FUN_00285648_n32(set, &point, &offset, &push, 2.0f, 0.5f);
  struct Want {
    const char* label;
    const ContactVolume* v;
    Vector4 half;
  };
  const Want wants[] = {{"the top", top, P(0, 0.125f, 0)},
                        {"the front", front, P(0, 0, 0.125f)},
                        {"the side", side, P(-0.125f, 0, 0)},
                        {"the bottom", under, P(0, -0.0625f, 0)}};
  for (const Want& w : wants) {
    const Vector4& h = w.v->half_push;
    const Vector4& s = w.v->shared_push;
    if (h.x != w.half.x || h.y != w.half.y || h.z != w.half.z || h.w != 1.0f) QT_FAIL(w.label);
    if (s.x != -w.half.x || s.y != -w.half.y || s.z != -w.half.z) QT_FAIL(w.label);
    if ((w.v->kind & (kVolumeSharedPush | kVolumeCrossed)) != (kVolumeSharedPush | kVolumeCrossed)) QT_FAIL(w.label);
  }
  QT_EXPECT_EQ(push.x, 0.125f);
  QT_EXPECT_EQ(push.y, -0.0625f);
  QT_EXPECT_EQ(push.z, -0.125f);
  QT_EXPECT_EQ(push.w, 1.0f);
  const ContactVolume* unasked[] = {no_hull, no_sphere};
  for (const ContactVolume* v : unasked) {
    QT_EXPECT_EQ(v->half_push.x, 7.0f);  // not asked at all
    QT_EXPECT_EQ(v->kind & (kVolumeSharedPush | kVolumeCrossed), 0u);
  }
}

QT_TEST(ContactGround, SearchByCase) {
  const Vector4 diagonal{1, 1, 0, -1};  // 1 deep at the origin: the push (1, 1, 0), 45 degrees up
  const Vector4 wall{1, 0, 0, -0.05f};
  struct Case {
    const char* label;
    Vector4 lo, hi;
    u32 planes;  // 0: a volume without planes; 1: the plane `top` alone
    s32 ground;
    f32 ny;
    u32 kind;
    const Vector4* top;  // replaces the box's +y plane when given
  };
  const Case cases[] = {
      {"a floor: out upward", P(-5, -1, -5), P(5, 0.05f, 5), 6, 0, 1.0f, kVolumeTriangle, nullptr},
      {"a wall: out sideways", P(-5, -1, -5), P(0.05f, 5, 5), 6, -1, 0.0f, kVolumeTriangle, nullptr},
      {"no planes: ground, zero normal", P(0, 0, 0), P(0, 0, 0), 0, 0, 0.0f, kVolumeTriangle, nullptr},
      {"a ceiling: straight down is ground", P(-5, -0.05f, -5), P(5, 5, 5), 6, 0, -1.0f, kVolumeTriangle, nullptr},
      {"exactly 45 degrees: a wall", P(-5, -5, -5), P(5, 5, 5), 6, -1, 0.0f, kVolumeTriangle, &diagonal},
      {"a detect-only floor is skipped", P(-5, -1, -5), P(5, 0.05f, 5), 6, -1, 0.0f,
       kVolumeTriangle | kVolumeDetectOnly, nullptr},
      {"a sphere's kind is skipped", P(-5, -1, -5), P(5, 0.05f, 5), 6, -1, 0.0f, kVolumeHull | kVolumeSphere, nullptr},
      {"a wall of one plane", P(0, 0, 0), P(0, 0, 0), 1, -1, 0.0f, kVolumeTriangle, &wall},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    ContactVolume* v = ct::AddBox(set, c.lo, c.hi, c.kind);
    if (c.planes < 6) ReallocateVolumePlanes(v, c.planes);
    if (c.top != nullptr) VolumePlanes(v)[c.planes == 1 ? 0 : 3] = *c.top;
    const Vector4 point = P(0, 0, 0);
    Vector4 normal{9, 9, 9, 9};
    const s32 got = FUN_002867f8(set, &point, &normal);
    if (got != c.ground || (got >= 0 && (normal.y != c.ny || normal.w != 1.0f || (v->kind & 0x240u) != 0x240u))) {
      QT_FAIL(c.label);
    }
    if (got < 0 && ((v->kind & 0x240u) != 0 || normal.x != 9.0f)) QT_FAIL(c.label);
  }
}

QT_TEST(ContactGround, BisectionProbe) {
  ContactSet* set = ct::FreshSet();
  const Vector4 start = P(0, 1, 0), down = P(0, -2, 0);
  Vector4 free_position{7, 7, 7, 7}, normal{};
  QT_EXPECT_EQ(FUN_00286a50(set, &start, &down, &free_position, &normal), -2);
  QT_EXPECT_EQ(free_position.x, 7.0f);  // never entered: untouched
  ContactVolume* inside_start = Slab(set, -1, 1, 0.5f, 1.5f, kVolumeTriangle);
  Slab(set, -5, 5, -5, 0, kVolumeTriangle);
  QT_EXPECT_EQ(FUN_00286a50(set, &start, &down, &free_position, &normal), 1);
  QT_EXPECT_EQ(inside_start->kind & kVolumeProbeStart, kVolumeProbeStart);
  QT_EXPECT_NEAR(free_position.y, 0.0f, 0.0002f);
  QT_EXPECT_EQ(normal.y, 1.0f);
  QT_EXPECT_EQ(set->a.volumes[1].kind & 0x240u, 0x240u);
  const Vector4 tiny = P(0, -0.00005f, 0);
  QT_EXPECT_EQ(FUN_00286a50(set, &start, &tiny, nullptr, nullptr), -2);
}

QT_TEST(ContactGround, ProbeGroundByCase) {
  // Probed from (0, 1, 0) by (0, -2, 0) onto floors whose top plane is given (the box below y = 0
  // otherwise): the free position is (0, 0, 0), on every top plane.
  struct Case {
    const char* label;
    Vector4 tops[2];
    s32 floors, ground;
    Vector4 normal;
    bool stood[2];
    bool half_space = false;  // the first floor is its top plane alone
  };
  const Vector4 flat{0, 1, 0, 0}, ny_0707{0, 0.707f, 0, 0}, slope{0.6f, 0.8f, 0, 0};
  const Case cases[] = {
      {"a flat floor", {flat}, 1, 0, P(0, 1, 0), {true}},
      {"ny exactly 0.707: ground, not stood on", {ny_0707}, 1, 0, P(0, 0.707f, 0), {false}},
      {"ny below 0.707: no ground", {Vector4{0, 0.706f, 0, 0}}, 1, -1, P(9, 9, 9), {false}},
      {"of two flat floors the first", {flat, flat}, 2, 0, P(0, 1, 0), {true, true}},
      {"the more upward later floor", {slope, flat}, 2, 1, P(0, 1, 0), {true, true}},
      {"the less upward later floor", {flat, slope}, 2, 0, P(0, 1, 0), {true, true}},
      {"a floor of one plane", {flat}, 1, 0, P(0, 1, 0), {true}, true},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    for (s32 i = 0; i < c.floors; ++i) {
      ContactVolume* v = ct::AddBox(set, P(-kDeep, -kDeep, -kDeep), P(kDeep, 0, kDeep), kVolumeTriangle);
      VolumePlanes(v)[3] = c.tops[i];
      if (i == 0 && c.half_space) {
        ReallocateVolumePlanes(v, 1);
        VolumePlanes(v)[0] = c.tops[0];
      }
    }
    const Vector4 start = P(0, 1, 0), down = P(0, -2, 0);
    Vector4 free_position{7, 7, 7, 7}, normal{9, 9, 9, 9};
    if (FUN_00286a50(set, &start, &down, &free_position, &normal) != c.ground) QT_FAIL(c.label);
    if (free_position.x != 0.0f || free_position.y != 0.0f || free_position.z != 0.0f) QT_FAIL(c.label);
    const bool normal_ok = c.ground < 0 ? normal.x == 9.0f && normal.w == 9.0f
                                        : normal.x == c.normal.x && normal.y == c.normal.y && normal.z == c.normal.z &&
                                              normal.w == 1.0f;
    if (!normal_ok) QT_FAIL(c.label);
    for (s32 i = 0; i < c.floors; ++i) {
      const u32 marks = set->a.volumes[i].kind & (kVolumeGround | kVolumeStoodOn);
      if (marks != (c.stood[i] ? kVolumeGround | kVolumeStoodOn : 0u)) QT_FAIL(c.label);
    }
  }
}

QT_TEST(ContactGround, ProbeLengthsAtTheLimit) {
  // 0x1.a36e3p-14 is one float above 0.0001; its length, rounded toward zero, is 0.0001 itself.
  const f32 u = 0x1.a36e3p-14f;
  struct Case {
    const char* label;
    f32 start_y, probe_y;
    s32 ground;
    f32 free_y;
  };
  const Case cases[] = {
      {"a probe 0.0001 long is too short", 0.5f * u, -u, -2, 7.0f},  // it would enter the floor
      // The first step (-2u) enters; the halved one, 0.0001 long, is not tried.
      {"a step halved to 0.0001 ends the probe", u, -2 * u, 0, u},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    Slab(set, -kDeep, kDeep, -kDeep, 0, kVolumeTriangle);
    const Vector4 start = P(0, c.start_y, 0), probe = P(0, c.probe_y, 0);
    Vector4 free_position{7, 7, 7, 7};
    if (FUN_00286a50(set, &start, &probe, &free_position, nullptr) != c.ground) QT_FAIL(c.label);
    if (free_position.y != c.free_y) QT_FAIL(c.label);
  }
}

QT_TEST(ContactCast, SegmentClipByCase) {
  struct Case {
    const char* label;
    Vector4 lo, hi, start, end;
    s32 result;
    Vector4 entry, plane;  // read for a result of 1
  };
  const Vector4 unit_lo = P(0, 0, -kDeep), unit_hi = P(1, 1, kDeep);
  const Case cases[] = {
      {"through -x, rising and along z", unit_lo, unit_hi, P(-1, 0.25f, -0.5f), P(1, 0.75f, 0.5f), 1, P(0, 0.5f, 0),
       Vector4{-1, 0, 0, 0}},
      // Cut at -x to (0, 1.25), then at +y a quarter further on: the later plane is the entry.
      {"through -x and then +y", unit_lo, unit_hi, P(-0.75f, 2.25f, 0), P(0.75f, 0.25f, 0), 1, P(0.1875f, 1, 0),
       Vector4{0, 1, 0, -1}},
      {"a start inside", unit_lo, unit_hi, P(0.5f, 0.5f, 0), P(2, 0.5f, 0), 2, P(0, 0, 0), P(0, 0, 0)},
      {"wholly above", unit_lo, unit_hi, P(-1, 2, 0), P(1, 2, 0), 0, P(0, 0, 0), P(0, 0, 0)},
      // The end cut back to +x leaves the rest beyond +y: passing by the corner misses.
      {"by the corner", unit_lo, unit_hi, P(0.5f, 2, 0), P(2, 0.5f, 0), 0, P(0, 0, 0), P(0, 0, 0)},
      {"a start 0.00005 in front is inside", P(-1, -1, -kDeep), P(1, 0, kDeep), P(0, 0.00005f, 0), P(0, -0.5f, 0), 2,
       P(0, 0, 0), P(0, 0, 0)},
      // In front of +x, then 0.00001 beyond +y at both ends: that is not beyond.
      {"0.00001 beyond is not out", P(-1, -1, -kDeep), P(0, 0, kDeep), P(0.5f, 0.00001f, 0), P(-0.5f, 0.00001f, 0), 1,
       P(0, 0.00001f, 0), Vector4{1, 0, 0, 0}},
      // The end exactly 0.00001 beyond +x (not out, so not cut back) and 0.000005 beyond +y; the start
      // is out of +y alone: the entry on +y, just past the end. Cut back at +x, the end would be out
      // of +y too: a miss.
      {"an end exactly 0.00001 beyond an earlier face", P(-1, -1, -kDeep), P(0, 0, kDeep), P(-0.5f, 0.5f, 0),
       P(0.00001f, 0.000005f, 0), 1, P(0x1.f6p-17f, 0x1p-25f, 0), Vector4{0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    const ContactVolume* v = ct::AddBox(set, c.lo, c.hi, kVolumeTriangle);
    Vector4 entry{9, 9, 9, 9}, plane{9, 9, 9, 9};
    const s32 got = FUN_00283b80(v, &c.start, &c.end, &entry, &plane);
    if (got != c.result) QT_FAIL(c.label);
    if (got != 1) continue;
    if (entry.x != c.entry.x || entry.y != c.entry.y || entry.z != c.entry.z || entry.w != 1.0f) QT_FAIL(c.label);
    if (plane.x != c.plane.x || plane.y != c.plane.y || plane.z != c.plane.z || plane.w != c.plane.w) QT_FAIL(c.label);
  }
}

QT_TEST(ContactCast, VerticalCast) {
  ContactSet* set = ct::FreshSet();
  const Vector4 point = P(0, 0.5f, 0);
  QT_EXPECT_EQ(FUN_00287cc8_n32(set, &point, nullptr, nullptr, nullptr, nullptr, 0, 1), gm::kLargeFloat);
  Slab(set, -5, 5, -5, 0, kVolumeTriangle);
  Slab(set, -5, 5, -5, 0.2f, kVolumeHull, 0x777);
  Vector4 hit{}, plane{};
  u32 triangle = 1, owner = 1;
  QT_EXPECT_NEAR(FUN_00287cc8_n32(set, &point, &hit, &plane, &triangle, &owner, 0, 1), 0.3f, 1e-6f);
  QT_EXPECT_EQ(owner, 0x777u);  // the highest top: the hull's
  QT_EXPECT_EQ(triangle, 0u);
  QT_EXPECT_EQ(plane.y, 1.0f);
  set->a.volumes[1].kind |= kVolumeDetectOnly;  // skipped: the triangle's top
  QT_EXPECT_NEAR(FUN_00287cc8_n32(set, &point, &hit, &plane, &triangle, &owner, 0, 1), 0.5f, 1e-6f);
  QT_EXPECT_EQ(triangle, GuestAddress(&set->a.triangles[0]));
  ContactVolume* sphere = ct::AddSphere(set, P(0, 0, 0), 1.0f);
  sphere->half_push.y = -0.1f;  // a body pushed down: stood on, even after a hit
  QT_EXPECT_EQ(FUN_00287cc8_n32(set, &point, &hit, &plane, &triangle, &owner, 0, 1), 0.0f);
  QT_EXPECT_EQ(triangle, 0u);
}

QT_TEST(ContactCast, VerticalCastByCase) {
  // From (0, 0.5, 0), 0.5 up to 1.5 down: S (0, 1, 0), E (0, -1, 0), crossings at exact fractions.
  struct Vol {
    u32 kind;
    f32 half, y0, y1;  // a box of half width `half` in x and z (or a sphere of that radius at y1)
    u32 owner;
    f32 half_push_y;
  };
  struct Case {
    const char* label;
    Vol vols[2];
    s32 count;
    f32 result;
    u32 owner;
    s32 triangle;  // the slot whose triangle is hit, or -1
  };
  const u32 tri = kVolumeTriangle, hull = kVolumeHull, body = kVolumeHull | kVolumeSphere;
  const f32 none = gm::kLargeFloat;
  const Case cases[] = {
      {"nothing under it: the outputs cleared", {{tri, 0.1f, -2, 0, 0, 0}}, 0, none, 0, -1},
      {"E below a thin slab is not in it", {{tri, kDeep, -0.2f, 0, 0, 0}}, 1, none, 0, -1},
      {"of equal tops the earlier", {{tri, kDeep, -2, 0, 0, 0}, {hull, kDeep, -2, 0, 0x777, 0}}, 2, 0.5f, 0, 0},
      {"a lower later top", {{hull, kDeep, -2, 0.25f, 0x777, 0}, {tri, kDeep, -2, 0, 0, 0}}, 2, 0.25f, 0x777, -1},
      {"a narrow post straight below", {{tri, 0.25f, -2, 0, 0, 0}}, 1, 0.5f, 0, 0},
      {"a body not pushed down is passed over", {{body, 0.5f, 0, 0, 0, 0}, {tri, kDeep, -2, 0, 0, 0}}, 2, 0.5f, 0, 1},
      {"nor one pushed up", {{body, 0.5f, 0, 0, 0, 0.5f}, {tri, kDeep, -2, 0, 0, 0}}, 2, 0.5f, 0, 1},
      {"a hull, then a body pushed down", {{hull, kDeep, -2, 0, 0x777, 0}, {body, 0.5f, 0, 0, 0, -0.1f}}, 2, 0.0f, 0, -1},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    for (s32 i = 0; i < (c.count == 0 ? 1 : c.count); ++i) {
      const Vol& v = c.vols[i];
      if ((v.kind & kVolumeSphere) != 0) {
        ct::AddSphere(set, P(0, v.y1, 0), v.half)->half_push.y = v.half_push_y;
      } else if (c.count == 0) {
        ct::AddBox(set, P(3 - v.half, v.y0, -v.half), P(3 + v.half, v.y1, v.half), v.kind, v.owner);  // 3 aside
      } else {
        ct::AddBox(set, P(-v.half, v.y0, -v.half), P(v.half, v.y1, v.half), v.kind, v.owner);
      }
    }
    const Vector4 point = P(0, 0.5f, 0);
    Vector4 hit{9, 9, 9, 9}, plane{9, 9, 9, 9};
    u32 triangle = 7, owner = 7;
    const f32 got = FUN_00287cc8_n32(set, &point, &hit, &plane, &triangle, &owner, 0.5f, 1.5f);
    if (got != c.result || owner != c.owner) QT_FAIL(c.label);
    if (triangle != (c.triangle < 0 ? 0u : GuestAddress(&set->a.triangles[c.triangle]))) QT_FAIL(c.label);
    if (c.result == none || c.result == 0.0f) continue;
    const f32 top = 0.5f - c.result;
    if (hit.x != 0.0f || hit.y != top || hit.z != 0.0f || hit.w != 1.0f) QT_FAIL(c.label);
    if (plane.x != 0.0f || plane.y != 1.0f || plane.z != 0.0f || plane.w != -top) QT_FAIL(c.label);
  }
}

QT_TEST(ContactGround, GroundUnderAHull) {
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  qt::GiveChunkPlane(chunk, 1, 0.3f, 0x00100010u);  // off the grid of the half-height steps from 2
  CollisionHull* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  const Vector4 lo = P(-0.5f, 0, -0.5f), hi = P(0.5f, 1, 0.5f);
  BuildBoxHull(InitHull(hull), &lo, &hi);
  // 1.024 high: its step of 0.512 halves to exactly 0.002.
  CollisionHull* tall = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  const Vector4 tall_hi = P(0.5f, 1.024f, 0.5f);
  BuildBoxHull(InitHull(tall), &lo, &tall_hi);
  // A box instance of top y = 1 in a chunk without a floor of its own.
  qt::InitInstanceFramework();
  ChunkData* boxed = qt::NewRecord<ChunkData>();
  InstanceContext* block = qt::NewBodyOwner();
  block->flags |= 0x10;
  const Vector4 block_at = P(0.25f, 0.5f, -0.5f);
  block->place->MoveTo(&block_at);
  qt::GiveBoxHull(block, P(-1, -0.5f, -1), P(1, 0.5f, 1));
  qt::SortIntoChunk(boxed, block);
  struct Case {
    const char* label;
    ChunkData* chunk;
    f32 drop, y;
    s32 found;
    f32 ground;
    const CollisionHull* with = nullptr;  // the hull of height 1 unless given
  };
  const f32 nan = __builtin_nanf("");
  const Case cases[] = {{"the floor within reach", chunk, 5.0f, 2, 1, 0.3f},
                        {"a drop below half the height", chunk, 0.25f, 2, 0, 0},
                        {"a drop that is not a number", chunk, nan, 2, 0, 0},
                        {"a point whose height is not a number", chunk, 5.0f, nan, 0, 0},
                        {"no chunk", nullptr, 5.0f, 2, 0, 0},
                        {"an instance's box below", boxed, 5.0f, 3, 1, 1},
                        // The first probe, 0.5 down, is free with its top exactly on the box: a drop of
                        // exactly 0.5 is within reach, and every probe below it is inside.
                        {"a drop of exactly the first step", boxed, 0.5f, 1.5f, 1, 1},
                        // Searched in steps of 0.512 halved: at a step of exactly 0.002 one more
                        // probe goes down (free at 1.00099945 in the game's rounding), then 0.001 ends it.
                        {"a step of exactly 0.002 still probes", boxed, 5.0f, 0x1.80c498p+0f, 1, 1.00099945f, tall},
                        // 0.5 below -1e8 rounds back to it toward zero: the search no longer moves.
                        {"a point so low the step does not move it", chunk, 5.0f, -1e8f, 0, 0}};
  for (const Case& c : cases) {
    Vector4 point = P(0.25f, c.y, -0.5f);
    point.w = 0.5f;  // the out position has w 1
    Vector4 out{9, 9, 9, 9};
    const s32 got = FUN_002816f8_n32(c.chunk, c.with != nullptr ? c.with : hull, &point, 0, 0xFFFFFFFFu, &out,
                                     nullptr, c.drop, 0);
    if (got != c.found) QT_FAIL(c.label);
    const f32 within = c.with != nullptr ? 0.0f : 0.002f;
    if (got != 0 && (gm::Abs(out.y - c.ground) > within || out.x != 0.25f || out.z != -0.5f || out.w != 1.0f)) {
      QT_FAIL(c.label);
    }
    if (got == 0 && out.x != 9.0f) QT_FAIL(c.label);
    QT_EXPECT_EQ(qr::guest::ContactPassFlag(), 0u);
  }
}

QT_TEST(ContactLookAhead, HalfThenOnePointSixAhead) {
  struct Case {
    const char* label;
    f32 x0, x1;  // the solid slab's extent along x, from the position
    s32 blocked;
  };
  const Case cases[] = {{"a wall half a step ahead", 0.4f, 0.6f, 1},
                        {"a wall 1.6 steps ahead", 1.5f, 1.7f, 1},
                        {"a wall between the two tests", 0.7f, 1.4f, 0},
                        {"a wall under the position only", -0.2f, 0.2f, 0}};
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    ct::AddBox(set, P(10 + c.x0, -1, 2), P(10 + c.x1, 0, 4), kVolumeTriangle);  // below the raised position by 0.8
    Vector4 motion[4] = {};
    motion[2] = P(1, 0, 0);      // +32 direction
    motion[3] = P(10, 0.5f, 3);  // +48 position
    if (FUN_00287fd8(set, motion) != c.blocked) QT_FAIL(c.label);
  }
}

QT_TEST(ContactBodies, GatheredBySize) {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  PhysicsWorld* world = qt::NewPhysicsWorld();
  InstanceContext* owners[2];
  for (u32 kind = 0; kind < 2; ++kind) {  // 0 a hull body, 1 a sized body
    InstanceContext* c = qt::NewBodyOwner();
    c->flags |= 0x10;
    const Vector4 at = P(static_cast<f32>(kind), 0.5f, 0);
    c->place->MoveTo(&at);
    qt::GiveBoxHull(c, P(-0.5f, -0.5f, -0.5f), P(0.5f, 0.5f, 0.5f));
    qt::SortIntoChunk(chunk, c);
    DynamicBody* body = FUN_00290880(world, c, kind);
    body->rigid.body_to_world.m[12] = 7.0f;
    body->rigid.body_to_world.m[13] = 8.0f;
    body->rigid.body_to_world.m[14] = 9.0f;
    owners[kind] = c;
  }
  CollisionHull* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  const Vector4 lo = P(-0.5f, 0, -0.5f), hi = P(0.5f, 1, 0.5f);
  BuildBoxHull(InitHull(hull), &lo, &hi);
  ContactSet* set = ct::FreshSet();
  for (u32 i = 0; i < 2; ++i) {  // slots left from an earlier pass: planes, a hull index, a kind
    ReallocateVolumePlanes(&set->a.volumes[i], 6);
    set->a.volumes[i].hull_index = 5;
    set->a.volumes[i].kind = kVolumeTriangle | kVolumeCrossed;
  }
  const Vector4 at = P(0, 0, 0), sweep = P(0, 0, 0);
  const u32 category = 0xFFFFFFFFu;
  QT_EXPECT_EQ(GatherInstanceContacts(set, chunk, &at, &sweep, &category, nullptr, 0, hull), 2);
  QT_ASSERT_EQ(set->a.count, 2);
  for (s32 i = 0; i < 2; ++i) {
    const ContactVolume& v = set->a.volumes[i];
    if (v.owner == GuestAddress(owners[0])) {
      QT_EXPECT_EQ(v.kind, kVolumeHull);  // a hull body gives its hulls
      QT_EXPECT_GT(v.plane_count, 0);
    } else {
      QT_EXPECT_EQ(v.owner, GuestAddress(owners[1]));
      QT_EXPECT_EQ(v.kind, kVolumeSphere | kVolumeHull);  // a sized body its sphere
      QT_EXPECT_EQ(v.plane_count, 0);
      QT_EXPECT_EQ(v.centre[0], 7.0f);
      QT_EXPECT_EQ(v.centre[1], 8.0f);
      QT_EXPECT_EQ(v.centre[2], 9.0f);
      QT_EXPECT_EQ(v.radius, 0.5f);
    }
    QT_EXPECT_EQ(v.hull_index, 0);
  }
  EndContacts();
}

QT_TEST(ContactBodies, APlacedHullMeetsTheMovingHullAtTheOrigin) {
  // The box [0, 1]^3 against the hull [-0.5, 0.5] x [0, 1] x [-0.5, 0.5] taken at the origin: the
  // volume holds the points where the hull would overlap the box, (-0.5, 1.5) x (-1, 1) x (-0.5,
  // 1.5), whatever the stack held before the call.
  qt::InitInstanceFramework();
  InstanceContext* c = qt::NewBodyOwner();
  const BoundingBox box{P(0, 0, 0), P(1, 1, 1)};
  qt::GiveModelHulls(c, &box, 1);
  CollisionHull* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  const Vector4 lo = P(-0.5f, 0, -0.5f), hi = P(0.5f, 1, 0.5f);
  BuildBoxHull(InitHull(hull), &lo, &hi);
  const BoundingBox reach{P(-1, -1, -1), P(2, 2, 2)};
  ContactSet* set = ct::FreshSet();
  qt::LeaveWordsOnTheStack(0x40000000u);  // 2.0
  FUN_00284c40(set, &reach, c, hull, 1);
  QT_ASSERT_EQ(set->a.count, 1);
  const struct {
    Vector4 p;
    bool held;
  } points[] = {{P(0.5f, 0, 0.5f), true},     {P(1.4f, 0.9f, -0.4f), true}, {P(-0.4f, -0.9f, 1.4f), true},
                {P(1.6f, 0, 0.5f), false},    {P(-0.6f, 0, 0.5f), false},   {P(0.5f, 1.1f, 0.5f), false},
                {P(0.5f, -1.1f, 0.5f), false}, {P(0.5f, 0, 1.6f), false},   {P(0.5f, 0, -0.6f), false}};
  for (const auto& q : points) {
    if (VolumeHolds(&set->a.volumes[0], &q.p, 0.0f) != q.held) QT_FAIL("a point held or left wrongly");
  }
}

QT_TEST(ContactBodies, TheInstanceQueryReadsOnlyTheInstancesFound) {
  // 64 box instances in reach, as many as the query holds: with all but the first excluded, one
  // volume. Then all but the first are refused by their flag (bit 0) and the same query finds only
  // the first: one volume more, though the results' other slots still hold what the first query
  // put there (the same frame of the same function), instances in reach.
  qt::InitInstanceFramework();
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  InstanceContext* blocks[64];
  u32 excluded[63];
  for (u32 i = 0; i < 64; ++i) {
    blocks[i] = qt::NewBodyOwner(i > 0 ? blocks[0] : nullptr);
    blocks[i]->flags |= 0x10;
    qt::GiveBoxHull(blocks[i], P(-1, -0.5f, -1), P(1, 0.5f, 1));
    qt::SortIntoChunk(chunk, blocks[i]);
    if (i > 0) excluded[i - 1] = GuestAddress(blocks[i]);
  }
  CollisionHull* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  const Vector4 lo = P(-0.5f, 0, -0.5f), hi = P(0.5f, 1, 0.5f);
  BuildBoxHull(InitHull(hull), &lo, &hi);
  const Vector4 point = P(0, 0, 0);
  Vector4 sweep{0, 0, 0, 1};
  const u32 category = 0xFFFFFFFFu;
  ContactSet* set = ct::FreshSet();
  // The two queries run one after the other from this frame into one set, nothing called between.
  const s32 found_all =
      GatherInstanceContacts(set, chunk, &point, &sweep, &category, excluded, 63, hull);
  const s32 after_all = set->a.count;
  for (u32 i = 1; i < 64; ++i) blocks[i]->flags |= 0x01;
  const s32 found_one =
      GatherInstanceContacts(set, chunk, &point, &sweep, &category, nullptr, 0, hull);
  QT_EXPECT_EQ(found_all, 64);
  QT_EXPECT_EQ(after_all, 1);
  QT_EXPECT_EQ(found_one, 1);
  QT_EXPECT_EQ(set->a.count, 2);
  QT_EXPECT_EQ(set->a.volumes[0].owner, GuestAddress(blocks[0]));
  QT_EXPECT_EQ(set->a.volumes[1].owner, GuestAddress(blocks[0]));
  QT_EXPECT_EQ(set->b.count, 0);
}

QT_TEST(ContactBodies, HullsOfOnePlacedInstance) {
  // Three hulls, the first far off: a volume for each of the other two in the box, in hull order,
  // into the list the flag names, until that list holds 32.
  qt::InitInstanceFramework();
  InstanceContext* c = qt::NewBodyOwner();
  const BoundingBox boxes[3] = {{P(9, 0, 0), P(10, 1, 1)}, {P(0, 0, 0), P(1, 1, 1)}, {P(1, 0, 0), P(2, 1, 1)}};
  qt::GiveModelHulls(c, boxes, 3);
  CollisionHull* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  const Vector4 lo = P(-0.5f, 0, -0.5f), hi = P(0.5f, 1, 0.5f);
  BuildBoxHull(InitHull(hull), &lo, &hi);
  const BoundingBox reach{P(-1, -1, -1), P(3, 2, 2)};
  struct Case {
    const char* label;
    u32 list_a;
    s32 before, after;
  };
  const Case cases[] = {{"list A, empty", 1, 0, 2}, {"list B, empty", 0, 0, 2},
                        {"list A holding 31: one more", 1, 31, 32}, {"list B full", 0, 32, 32}};
  for (const Case& k : cases) {
    ContactSet* set = ct::FreshSet();
    VolumeList* list = k.list_a != 0 ? &set->a : &set->b;
    VolumeList* other = k.list_a != 0 ? &set->b : &set->a;
    for (s32 i = 0; i < 32; ++i) {
      list->volumes[i].hull_index = 7;
      list->volumes[i].kind = kVolumeTriangle;
    }
    list->count = k.before;
    FUN_00284c40(set, &reach, c, hull, k.list_a);
    if (list->count != k.after || other->count != 0) QT_FAIL(k.label);
    for (s32 i = k.before; i < k.after; ++i) {
      const ContactVolume& v = list->volumes[i];
      if (v.hull_index != 1 + i - k.before || v.kind != kVolumeHull || v.owner != GuestAddress(c) ||
          v.plane_count == 0)
        QT_FAIL(k.label);
    }
    if (k.after < 32 && list->volumes[k.after].kind != kVolumeTriangle) QT_FAIL(k.label);
  }
}
