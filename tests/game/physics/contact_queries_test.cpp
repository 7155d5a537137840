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

QT_TEST(ContactResolution, DetectOnlyIsMarkedNotPushed) {
  ContactSet* set = ct::FreshSet();
  ContactVolume* v = Slab(set, 0, 1, 0, 1, kVolumeTriangle | kVolumeDetectOnly);
  const Vector4 point = P(0.9f, 0.5f, 0);
  Vector4 push{};
  FUN_00285220(set, &point, &push, 1, 1, 1, nullptr);
  QT_EXPECT_EQ(push.x, 0.0f);
  QT_EXPECT_EQ(v->kind, kVolumeTriangle | kVolumeDetectOnly | kVolumeDetected);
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

QT_TEST(ContactGround, SearchByCase) {
  struct Case {
    const char* label;
    Vector4 lo, hi;
    u32 planes;  // 0: a volume without planes
    s32 ground;
    f32 ny;
  };
  const Case cases[] = {
      {"a floor: out upward", P(-5, -1, -5), P(5, 0.05f, 5), 6, 0, 1.0f},
      {"a wall: out sideways", P(-5, -1, -5), P(0.05f, 5, 5), 6, -1, 0.0f},
      {"no planes: ground, zero normal", P(0, 0, 0), P(0, 0, 0), 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    ContactVolume* v = ct::AddBox(set, c.lo, c.hi, kVolumeTriangle);
    if (c.planes == 0) ReallocateVolumePlanes(v, 0);
    const Vector4 point = P(0, 0, 0);
    Vector4 normal{9, 9, 9, 9};
    const s32 got = FUN_002867f8(set, &point, &normal);
    if (got != c.ground || (got >= 0 && (normal.y != c.ny || (v->kind & 0x240u) != 0x240u))) QT_FAIL(c.label);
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

QT_TEST(ContactGround, GroundUnderAHull) {
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  qt::GiveChunkPlane(chunk, 1, 0.0f, 0x00100010u);
  CollisionHull* hull = static_cast<CollisionHull*>(MemoryAllocate(sizeof(CollisionHull)));
  const Vector4 lo = P(-0.5f, 0, -0.5f), hi = P(0.5f, 1, 0.5f);
  BuildBoxHull(InitHull(hull), &lo, &hi);
  struct Case {
    const char* label;
    ChunkData* chunk;
    f32 drop;
    s32 found;
  };
  const f32 nan = __builtin_nanf("");
  const Case cases[] = {{"the floor within reach", chunk, 5.0f, 1},
                        {"a drop below half the height", chunk, 0.25f, 0},
                        {"a drop that is not a number", chunk, nan, 0},
                        {"no chunk", nullptr, 5.0f, 0}};
  for (const Case& c : cases) {
    const Vector4 point = P(0, 2, 0);
    Vector4 out{9, 9, 9, 9};
    const s32 got = FUN_002816f8_n32(c.chunk, hull, &point, 0, 0xFFFFFFFFu, &out, nullptr, c.drop, 0);
    if (got != c.found || (got != 0 && gm::Abs(out.y) > 0.002f)) QT_FAIL(c.label);
    QT_EXPECT_EQ(qr::guest::ContactPassFlag(), 0u);
  }
}

QT_TEST(ContactLookAhead, HalfThenOnePointSixAhead) {
  struct Case {
    const char* label;
    f32 x0, x1;  // the solid slab's extent along x
    s32 blocked;
  };
  const Case cases[] = {{"a wall half a step ahead", 0.4f, 0.6f, 1},
                        {"a wall 1.6 steps ahead", 1.5f, 1.7f, 1},
                        {"a wall between the two tests", 0.7f, 1.4f, 0}};
  for (const Case& c : cases) {
    ContactSet* set = ct::FreshSet();
    Slab(set, c.x0, c.x1, -1, 0, kVolumeTriangle);  // below the raised position by 0.8
    Vector4 motion[4] = {};
    motion[2] = P(1, 0, 0);    // +32 direction
    motion[3] = P(0, 0.5f, 0);  // +48 position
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
  QT_EXPECT_EQ(FUN_00284f40(set, chunk, &at, &sweep, &category, nullptr, 0, hull), 2);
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
