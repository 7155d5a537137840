// Dynamic bodies and the object kinds: what the adder makes, the contact list made on first use,
// the tuning setters, putting the owner at the body's centre, the move that adds the centre offset
// unturned, and the destructors.
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/libc/string.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_list.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"

namespace {

constexpr u32 kHull = 0, kSized = 1;

DynamicBody* NewBody(u32 kind) {
  qt::InitInstanceFramework();
  PhysicsWorld* world = qt::NewPhysicsWorld();
  return FUN_00290880(world, qt::NewBodyOwner(), kind);
}

}  // namespace

QT_TEST(DynamicBody, AdderMakesBothKinds) {
  DynamicBody* hull = NewBody(kHull);
  QT_EXPECT_EQ(hull->rigid.node.table, qr::guest::kHullBodyMethods);
  QT_EXPECT_EQ(hull->rigid.inertia.x, 0.375f);
  QT_EXPECT_EQ(reinterpret_cast<HullBody*>(hull)->hulls, nullptr);
  QT_EXPECT_EQ(hull->bits & (kBodyPlacesOwner | kBodyReportLanding | kBodyPositionOnly),
               kBodyPlacesOwner | kBodyReportLanding);
  QT_EXPECT_EQ(GetGameNode_(&hull->owner->nodes, kRigidBodyClass), &hull->rigid.node);
  QT_EXPECT_EQ(hull->rigid.node.owner, hull->owner);
  DynamicBody* sized = NewBody(kSized);
  auto* s = reinterpret_cast<SizedBody*>(sized);
  QT_EXPECT_EQ(sized->rigid.node.table, qr::guest::kSphereBodyMethods);
  QT_EXPECT_BITS(sized->rigid.inertia.y, 0x3E90369Cu);               // 0.28166664
  QT_EXPECT_BITS(sized->rigid.inverse_inertia_base.z, 0x4063380Eu);  // 3.5502963
  QT_EXPECT_EQ(s->size, 0.5f);
  QT_EXPECT_EQ(s->proportions[2], 1.0f);
  QT_EXPECT_EQ(s->ellipsoid, 0u);
  QT_EXPECT_EQ(sized->buoyancy, -1.0f);
}

QT_TEST(DynamicBody, ConstructorSetsItsFieldsOverAnyMemory) {
  // Built over memory of 0xCC: the constructor changes only bits 0x1, 0x2, 0x4 and 0x40 of +736
  // (0x1 and 0x4 set) and leaves the callbacks' user words alone.
  auto* body = static_cast<DynamicBody*>(MemoryAllocate(sizeof(DynamicBody)));
  memset(body, 0xCC, sizeof(DynamicBody));
  QT_ASSERT_EQ(FUN_0028be00(body), body);
  QT_EXPECT_EQ(body->rigid.node.table, qr::guest::kDynamicBodyMethods);
  QT_EXPECT_EQ(body->rigid.mass, 1.0f);  // the rigid body's own defaults first
  QT_EXPECT_EQ(body->rigid.inertia.x, 0.375f);
  QT_EXPECT_EQ(body->bits, 0xCCCCCC8Du);
  QT_EXPECT_EQ(body->owner, nullptr);
  const struct {
    const char* label;
    const Vector4* v;
  } zero_points[] = {{"centre offset", &body->centre_offset},
                     {"push", &body->push},
                     {"push-out sum", &body->push_out_sum},
                     {"+512", &body->rigid.word_200}};
  for (const auto& z : zero_points)
    if (z.v->x != 0.0f || z.v->y != 0.0f || z.v->z != 0.0f || z.v->w != 1.0f) QT_FAIL(z.label);
  QT_EXPECT_EQ(body->contact_list, 0u);
  QT_EXPECT_EQ(body->quiet_frames, 0u);
  const struct {
    const char* label;
    f32 value;
    u32 bits;
  } values[] = {
      {"restitution 0.3", body->restitution, 0x3E99999Au},
      {"softening 4", body->softening, 0x40800000u},
      {"friction 0.5", body->friction, 0x3F000000u},
      {"spin friction 0.01", body->spin_friction, 0x3C23D70Au},
      {"rolling friction 0.01", body->rolling_friction, 0x3C23D70Au},
      {"damping 0.001", body->damping, 0x3A83126Fu},
      {"contact drag 0.001", body->drag, 0x3A83126Fu},
      {"buoyancy -1", body->buoyancy, 0xBF800000u},
      {"+812 1.0", body->word_32c, 0x3F800000u},
      {"push-out length 0", body->push_out_length, 0u},
  };
  for (const auto& v : values)
    if (__builtin_bit_cast(u32, v.value) != v.bits) QT_FAIL(v.label);
  QT_EXPECT_EQ(body->placement_mask, 0u);
  QT_EXPECT_EQ(body->static_touch, 0u);
  QT_EXPECT_EQ(body->touch, 0u);
  QT_EXPECT_EQ(body->static_touch_user, 0xCCCCCCCCu);
  QT_EXPECT_EQ(body->touch_user, 0xCCCCCCCCu);
  // The adder's sized body: mass 1 and inverse mass 1 besides its inertia.
  DynamicBody* sized = NewBody(kSized);
  QT_EXPECT_EQ(sized->rigid.mass, 1.0f);
  QT_EXPECT_EQ(sized->rigid.inverse_mass, 1.0f);
  QT_EXPECT_BITS(sized->rigid.inverse_inertia.x, 0x4063380Eu);
  QT_EXPECT_BITS(sized->rigid.inertia.z, 0x3E90369Cu);
  QT_EXPECT_EQ(sized->rigid.inertia.w, 1.0f);
  QT_EXPECT_EQ(sized->rigid.inverse_inertia.w, 1.0f);
}

QT_TEST(DynamicBody, TuningSetters) {
  DynamicBody* body = NewBody(kSized);
  FUN_00292380_n32(body, 2.0f);
  QT_EXPECT_EQ(body->softening, 4.0f);
  FUN_00292378_n32(body, 0.75f);
  FUN_00292398_n32(body, 0.25f, 0.125f);
  QT_EXPECT_EQ(body->restitution, 0.75f);
  QT_EXPECT_EQ(body->rolling_friction, 0.125f);
  auto* s = reinterpret_cast<SizedBody*>(body);
  FUN_00292ba0_n32(s, 1.0f, 2.0f, 0.5f);
  QT_EXPECT_EQ(s->size, 2.0f);
  QT_EXPECT_EQ(s->proportions[0], 0.5f);
  QT_EXPECT_EQ(s->proportions[1], 1.0f);
  QT_EXPECT_EQ(s->proportions[2], 0.25f);
  QT_EXPECT_EQ(s->ellipsoid, 1u);
  SetBodyCollider(body, 0.25f, 0);
  QT_EXPECT_EQ(s->size, 0.25f);
  QT_EXPECT_EQ(s->ellipsoid, 0u);
  // A hull body has its hulls where the sized body keeps its size: left alone.
  DynamicBody* hull = NewBody(kHull);
  SetBodyCollider(hull, 0.25f, 1);
  QT_EXPECT_EQ(reinterpret_cast<HullBody*>(hull)->hulls, nullptr);
}

QT_TEST(DynamicBody, ContactListMadeOnFirstUse) {
  DynamicBody* body = NewBody(kSized);
  QT_ASSERT_EQ(body->contact_list, 0u);
  ContactList* list = FUN_002922a0(body);
  QT_ASSERT_TRUE(list != nullptr);
  QT_EXPECT_EQ(body->contact_list, GuestAddress(list));
  QT_EXPECT_EQ(list->owner, GuestAddress(body->owner));
  QT_EXPECT_EQ(list->mask, 80u);
  QT_EXPECT_EQ(list->cursor, 0xFFFFu);
  FUN_00292468(body, 16);  // the same list, given the mask
  QT_EXPECT_EQ(FUN_002922a0(body), list);
  QT_EXPECT_EQ(list->mask, 16u);
  // A body without a list gets one from the mask setter.
  DynamicBody* other = NewBody(kHull);
  FUN_00292468(other, 16);
  QT_ASSERT_TRUE(other->contact_list != 0);
  QT_EXPECT_TRUE(other->contact_list != body->contact_list);
  QT_EXPECT_EQ(GuestPointer<ContactList>(other->contact_list)->mask, 16u);
  // The destructor frees the list with the body's other records.
  const u32 items = qt::HeapItemsInUse();
  FUN_00292a68(reinterpret_cast<SizedBody*>(body), 0);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
}

QT_TEST(DynamicBody, RefusedContactListKeepsNone) {
  DynamicBody* body = NewBody(kSized);
  qt::FillHeap();
  QT_EXPECT_EQ(FUN_002922a0(body), nullptr);
  FUN_00292468(body, 16);  // nothing to give the mask to
  QT_EXPECT_EQ(body->contact_list, 0u);
}

QT_TEST(DynamicBody, OwnerStandsAtTheTurnedCentreOffset) {
  DynamicBody* body = NewBody(kSized);
  body->centre_offset = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  body->rigid.orientation = Vector4{1.0f, 0.0f, 0.0f, 0.0f};  // 180 degrees about x
  const Vector4 at{5.0f, 2.0f, 0.0f, 1.0f};
  FUN_00291d08(&body->rigid, &at);
  body->rigid.flags |= kBodyPlaceChanged;
  FUN_00289368(&body->rigid);
  body->owner->flags &= ~kContextOnMovedList;
  PlaceInstanceAtCenter(body);
  const ObjectPlace* place = body->owner->place;
  QT_EXPECT_NEAR(place->matrix.m[13], 3.0f, 1e-6f);  // 1 above the centre
  QT_EXPECT_NEAR(place->matrix.m[12], 5.0f, 1e-6f);
  QT_EXPECT_TRUE((body->owner->flags & kContextOnMovedList) != 0);
  // The move adds the offset as stored, whatever the orientation.
  const Vector4 point{5.0f, 0.0f, 0.0f, 1.0f};
  FUN_002923b8(body, &point);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->x, 5.0f);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->y, 1.0f);
}

QT_TEST(DynamicBody, PositionOnlyPlacement) {
  DynamicBody* body = NewBody(kHull);
  body->bits |= kBodyPositionOnly;
  ObjectPlace* place = body->owner->place;
  place->position = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  place->flags = 0;
  body->owner->flags &= ~kContextOnMovedList;
  PlaceInstanceAtCenter(body);  // unchanged: not put on the moved list
  QT_EXPECT_EQ(body->owner->flags & kContextOnMovedList, 0u);
  const Vector4 at{1.0f, 2.0f, 3.0f, 1.0f};
  FUN_00291d08(&body->rigid, &at);
  PlaceInstanceAtCenter(body);
  QT_EXPECT_EQ(place->position.y, 2.0f);
  QT_EXPECT_EQ(place->flags & (kPlacePositionNewer | kPlaceTranslationNewer), kPlacePositionNewer);
  QT_EXPECT_TRUE((body->owner->flags & kContextOnMovedList) != 0);
}

QT_TEST(DynamicBody, HullBodyDestroysItsHulls) {
  DynamicBody* body = NewBody(kHull);
  auto* hull = reinterpret_cast<HullBody*>(body);
  const u32 items = qt::HeapItemsInUse();
  u8* block = static_cast<u8*>(MemoryAllocate(16 + 3 * sizeof(CollisionHull)));
  *reinterpret_cast<u32*>(block) = 3;
  hull->hulls = reinterpret_cast<CollisionHull*>(block + 16);
  hull->hull_count = 3;
  const Vector4 low{0.0f, 0.0f, 0.0f, 1.0f}, high{1.0f, 1.0f, 1.0f, 1.0f};
  for (u32 i = 0; i < 3; ++i) {
    InitHull(&hull->hulls[i]);
    BuildBoxHull(&hull->hulls[i], &low, &high);
  }
  PhysicsWorld* world = GamePhysicsWorld();
  QT_ASSERT_EQ(world->live, 1);
  FUN_00292c28(hull, 0);
  QT_EXPECT_EQ(hull->hulls, nullptr);
  QT_EXPECT_EQ(world->live, 0);  // a listed body leaves the table
  QT_EXPECT_EQ(world->table[0], nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

// The box test against the owner's world box: overlapping and touching boxes answer 1, a box apart
// on one axis 0, and a body without an owner 0.
QT_TEST(DynamicBody, OwnerWorldBoxOverlap) {
  DynamicBody* body = NewBody(kSized);
  BoundingBox* world = WorldBox(&body->owner->collision);
  world->min = Vector4{0, 0, 0, 1};
  world->max = Vector4{2, 2, 2, 1};
  const struct {
    const char* name;
    Vector4 min, max;
    s32 answer;
  } cases[] = {
      {"inside", {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, 1},
      {"across a corner", {1, 1, 1, 1}, {3, 3, 3, 1}, 1},
      {"apart in y", {0, 2.5f, 0, 1}, {2, 3, 2, 1}, 0},
      {"apart in z", {0, 0, -3, 1}, {2, 2, -1, 1}, 0},
  };
  for (const auto& c : cases) {
    BoundingBox box{c.min, c.max};
    if (FUN_00292de0(body, &box) != c.answer) QT_FAIL(c.name);
  }
  body->owner = nullptr;
  BoundingBox inside{Vector4{0.5f, 0.5f, 0.5f, 1}, Vector4{1, 1, 1, 1}};
  QT_EXPECT_EQ(FUN_00292de0(body, &inside), 0);
}
