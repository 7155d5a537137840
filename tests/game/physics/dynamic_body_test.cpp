// Dynamic bodies and the object kinds: what the adder makes, the contact list made on first use,
// the tuning setters, putting the owner at the body's centre, the move that adds the centre offset
// unturned, and the destructors.
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/libc/string.h"
#include "game/physics/body_table.h"
#include "game/physics/contact_list.h"
#include "game/physics/physics_world.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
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

// A hull body's array of `count` unit boxes in a game heap block: the count in the block's first
// word, the hulls from 16 bytes on.
void GiveBoxHulls(HullBody* hull, u32 count) {
  u8* block = static_cast<u8*>(MemoryAllocate(16 + count * sizeof(CollisionHull)));
  *reinterpret_cast<u32*>(block) = count;
  hull->hulls = reinterpret_cast<CollisionHull*>(block + 16);
  hull->hull_count = static_cast<s32>(count);
  const Vector4 low{0.0f, 0.0f, 0.0f, 1.0f}, high{1.0f, 1.0f, 1.0f, 1.0f};
  for (u32 i = 0; i < count; ++i) {
    InitHull(&hull->hulls[i]);
    BuildBoxHull(&hull->hulls[i], &low, &high);
  }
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

QT_TEST(DynamicBody, AdderClearsTheKindsFieldsOfAReusedBlock) {
  // The heap hands a freed block out again with its old bytes: the adder clears the hull body's
  // hull array and count and the sized body's ellipsoid flag itself.
  qt::InitInstanceFramework();
  PhysicsWorld* world = qt::NewPhysicsWorld();
  const u32 kinds[] = {kHull, kSized};
  for (const u32 kind : kinds) {
    InstanceContext* owner = qt::NewBodyOwner();
    const u32 bytes = kind == kHull ? sizeof(HullBody) : sizeof(SizedBody);
    void* old = MemoryAllocate(bytes);
    memset(old, 0xCC, bytes);
    MemoryDeallocate_(old);
    DynamicBody* body = FUN_00290880(world, owner, kind);
    QT_ASSERT_EQ(static_cast<void*>(body), old);
    if (kind == kHull) {
      QT_EXPECT_EQ(reinterpret_cast<HullBody*>(body)->hulls, nullptr);
      QT_EXPECT_EQ(reinterpret_cast<HullBody*>(body)->hull_count, 0);
    } else {
      QT_EXPECT_EQ(reinterpret_cast<SizedBody*>(body)->ellipsoid, 0u);
    }
  }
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
      {"+812 1.0", body->reserved, 0x3F800000u},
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
  SetColliderTuning1(body, 0.75f);
  FUN_00292398_n32(body, 0.25f, 0.125f);
  FUN_00292390_n32(body, 0.625f);
  QT_EXPECT_EQ(body->restitution, 0.75f);
  QT_EXPECT_EQ(body->spin_friction, 0.25f);
  QT_EXPECT_EQ(body->rolling_friction, 0.125f);
  QT_EXPECT_EQ(body->friction, 0.625f);
  auto* s = reinterpret_cast<SizedBody*>(body);
  // The ellipsoid's size is its largest semi-axis, whichever that is; the proportions are the
  // semi-axes over it.
  const struct {
    const char* label;
    f32 a, b, c, size, pa, pb, pc;
  } ellipsoids[] = {
      {"b largest", 1.0f, 2.0f, 0.5f, 2.0f, 0.5f, 1.0f, 0.25f},
      {"c largest", 0.5f, 1.0f, 2.0f, 2.0f, 0.25f, 0.5f, 1.0f},
      {"a largest", 3.0f, 1.5f, 0.75f, 3.0f, 1.0f, 0.5f, 0.25f},
  };
  for (const auto& e : ellipsoids) {
    s->ellipsoid = 0;
    FUN_00292ba0_n32(s, e.a, e.b, e.c);
    if (s->size != e.size || s->proportions[0] != e.pa || s->proportions[1] != e.pb ||
        s->proportions[2] != e.pc || s->ellipsoid != 1u)
      QT_FAIL(e.label);
  }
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
  ContactList* list = DynamicBodyCache(body);
  QT_ASSERT_TRUE(list != nullptr);
  QT_EXPECT_EQ(body->contact_list, GuestAddress(list));
  QT_EXPECT_EQ(list->owner, GuestAddress(body->owner));
  QT_EXPECT_EQ(list->mask, 80u);
  QT_EXPECT_EQ(list->cursor, 0xFFFFu);
  DynamicBodySetCacheMask(body, 16);  // the same list, given the mask
  QT_EXPECT_EQ(DynamicBodyCache(body), list);
  QT_EXPECT_EQ(list->mask, 16u);
  // A body without a list gets one from the mask setter.
  DynamicBody* other = NewBody(kHull);
  DynamicBodySetCacheMask(other, 16);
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
  QT_EXPECT_EQ(DynamicBodyCache(body), nullptr);
  DynamicBodySetCacheMask(body, 16);  // nothing to give the mask to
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
  // Each component of the offset, turned: (0.5, 1, 0.25) half a turn about x is (0.5, -1, -0.25).
  body->centre_offset = Vector4{0.5f, 1.0f, 0.25f, 1.0f};
  PlaceInstanceAtCenter(body);
  QT_EXPECT_NEAR(place->matrix.m[12], 4.5f, 1e-6f);
  QT_EXPECT_NEAR(place->matrix.m[13], 3.0f, 1e-6f);
  QT_EXPECT_NEAR(place->matrix.m[14], 0.25f, 1e-6f);
  // The move adds the offset as stored, whatever the orientation.
  body->centre_offset = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  const Vector4 point{5.0f, 0.0f, 0.0f, 1.0f};
  FUN_002923b8(body, &point);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->x, 5.0f);
  QT_EXPECT_EQ(DynamicBodyPosition(body)->y, 1.0f);
  // x, y and z each with their offset, w the point's own, and the world-to-body matrix rebuilt at
  // once: half a turn about x takes the point (5, 1.5, -2) to -(5, -1.5, 2) in the body's frame.
  body->centre_offset = Vector4{0.0f, 1.0f, -0.5f, 1.0f};
  const Vector4 raised{5.0f, 0.5f, -1.5f, 2.0f};
  FUN_002923b8(body, &raised);
  const Vector4* x = DynamicBodyPosition(body);
  QT_EXPECT_EQ(x->x, 5.0f);
  QT_EXPECT_EQ(x->y, 1.5f);
  QT_EXPECT_EQ(x->z, -2.0f);
  QT_EXPECT_EQ(x->w, 2.0f);
  const Matrix4x4& inverse = body->rigid.world_to_body;
  QT_EXPECT_NEAR(inverse.m[12], -5.0f, 1e-6f);
  QT_EXPECT_NEAR(inverse.m[13], 1.5f, 1e-6f);
  QT_EXPECT_NEAR(inverse.m[14], -2.0f, 1e-6f);
}

// Position only: a translation newer than the position is first taken as the position (0x4 and 0x1
// cleared); a position equal to the body's in x, y and z stays as it is, off the moved list;
// otherwise it takes all four words of the body's row 3 and is newer than the matrix (0x4 cleared,
// 0x1 set, the other bits kept), and the owner goes on the moved list.
QT_TEST(DynamicBody, PositionOnlyPlacement) {
  constexpr u64 kOther = kPlaceRotationNewer | kPlaceMatrixNewer;
  struct Case {
    const char* label;
    Vector4 position;     // the place's position before
    Vector4 translation;  // its matrix's row 3
    u64 flags;            // its flags before
    bool moved;
    u64 flags_after;
  };
  const Vector4 body_at{1.0f, 2.0f, 3.0f, 1.0f};
  const Vector4 stale{9.0f, 9.0f, 9.0f, 9.0f};
  const Case cases[] = {
      {"unchanged", body_at, stale, 0, false, 0},
      {"moved", {0.0f, 0.0f, 0.0f, 1.0f}, stale, 0, true, kPlacePositionNewer},
      {"x apart", {0.0f, 2.0f, 3.0f, 9.0f}, stale, kOther, true, kOther | kPlacePositionNewer},
      {"y apart", {1.0f, 0.0f, 3.0f, 9.0f}, stale, kOther, true, kOther | kPlacePositionNewer},
      {"z apart", {1.0f, 2.0f, 0.0f, 9.0f}, stale, kOther, true, kOther | kPlacePositionNewer},
      {"newer translation, the body's", stale, body_at,
       kOther | kPlaceTranslationNewer | kPlacePositionNewer, false, kOther},
      {"newer translation, apart", stale, {0.0f, 0.0f, 0.0f, 1.0f},
       kOther | kPlaceTranslationNewer, true, kOther | kPlacePositionNewer},
  };
  for (const Case& c : cases) {
    DynamicBody* body = NewBody(kHull);
    body->bits |= kBodyPositionOnly;
    FUN_00291d08(&body->rigid, &body_at);
    ObjectPlace* place = body->owner->place;
    place->position = c.position;
    place->matrix.m[12] = c.translation.x;
    place->matrix.m[13] = c.translation.y;
    place->matrix.m[14] = c.translation.z;
    place->matrix.m[15] = c.translation.w;
    place->flags = c.flags;
    body->owner->flags &= ~kContextOnMovedList;
    PlaceInstanceAtCenter(body);
    const Vector4& p = place->position;
    if (p.x != 1.0f || p.y != 2.0f || p.z != 3.0f || p.w != 1.0f) QT_FAIL(c.label);
    if (place->flags != c.flags_after) QT_FAIL(c.label);
    if (((body->owner->flags & kContextOnMovedList) != 0) != c.moved) QT_FAIL(c.label);
  }
}

QT_TEST(DynamicBody, HullBodyDestroysItsHulls) {
  DynamicBody* body = NewBody(kHull);
  auto* hull = reinterpret_cast<HullBody*>(body);
  const u32 items = qt::HeapItemsInUse();
  GiveBoxHulls(hull, 3);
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

// The adder writes -1 into the stack entry it took; the destructor takes a body the world holds
// out of its slot (the table entry cleared, the live count one less, the slot pushed back at the
// new count) and ends in the node's destructor, which frees the body when asked and otherwise
// leaves it with the node class's table. A body the table no longer holds leaves the world alone.
QT_TEST(DynamicBody, DestructorHandsTheSlotBack) {
  struct Case {
    const char* label;
    u32 kind;
    u32 which;  // of three bodies, at slots 0, 1, 2
    u32 flags;
    bool removed_first;
  };
  const Case cases[] = {
      {"sized at slot 1, freed", kSized, 1, 1, false},
      {"hull at slot 2, freed", kHull, 2, 1, false},
      {"sized at slot 0, kept", kSized, 0, 0, false},
      {"hull at slot 1, kept", kHull, 1, 0, false},
      {"sized at slot 1 taken out before", kSized, 1, 1, true},
  };
  for (const Case& c : cases) {
    qt::InitInstanceFramework();
    PhysicsWorld* world = qt::NewPhysicsWorld();
    DynamicBody* bodies[3];
    for (DynamicBody*& b : bodies) b = FUN_00290880(world, qt::NewBodyOwner(), c.kind);
    for (s32 i = 0; i < 3; ++i)
      if (world->free_slots[i] != -1 || bodies[i]->slot != i) QT_FAIL(c.label);
    QT_EXPECT_EQ(world->free_slots[3], 3);
    DynamicBody* body = bodies[c.which];
    const s32 slot = static_cast<s32>(c.which);
    if (c.removed_first) {
      RemoveBodyFromTable(world, body);
      world->free_slots[2] = 7;  // a stale entry the destructor must not write over
    }
    const u32 items = qt::HeapItemsInUse();
    if (c.kind == kHull)
      FUN_00292c28(reinterpret_cast<HullBody*>(body), c.flags);
    else
      FUN_00292a68(reinterpret_cast<SizedBody*>(body), c.flags);
    if (world->table[slot] != nullptr || world->live != 2) QT_FAIL(c.label);
    if (world->free_slots[2] != (c.removed_first ? 7 : slot)) QT_FAIL(c.label);
    for (s32 i = 0; i < 3; ++i)
      if (i != slot && world->table[i] != bodies[i]) QT_FAIL(c.label);
    if (c.flags != 0) {
      if (qt::HeapItemsInUse() != items - 1) QT_FAIL(c.label);  // the body's record
    } else if (qt::HeapItemsInUse() != items ||
               body->rigid.node.table != qr::guest::kGameNodeMethods) {
      QT_FAIL(c.label);
    }
  }
}

// The game never calls a body's destructor by name: the deletion step destroys a queued context's
// nodes, and a body taken out of the world in a chunk is queued alone; either way its class
// table's destroy entry runs with the flags 3. The body whose owner goes leaves its slot then; the
// one taken out left it before. Everything the owner, the body and its hulls held goes back to the
// heap, and no free is refused.
QT_TEST(DynamicBody, TheDeletionStepDestroysBodiesThroughTheirClassTables) {
  struct Case {
    const char* label;
    u32 kind;
    bool taken_out;  // out of the world in a chunk first (the body is queued), else its owner goes
  };
  const Case cases[] = {
      {"hull, its owner destroyed", kHull, false},
      {"sized, its owner destroyed", kSized, false},
      {"hull, taken out and queued", kHull, true},
      {"sized, taken out and queued", kSized, true},
  };
  for (const Case& c : cases) {
    qt::InitInstanceFramework();
    qt::InstallBodyClassSlots();  // the retail node operations a body in a chunk's lists meets
    PhysicsWorld* world = qt::NewPhysicsWorld();
    FUN_00290880(world, qt::NewBodyOwner(), kSized);  // slot 0 stays taken
    const u32 items = qt::HeapItemsInUse();
    InstanceContext* owner = qt::NewBodyOwner();
    if (c.taken_out) qt::PlaceInChunk(owner, qt::NewTestChunk());
    const u32 owner_items = qt::HeapItemsInUse();
    DynamicBody* body = FUN_00290880(world, owner, c.kind);
    if (body == nullptr || body->slot != 1) QT_FAIL(c.label);
    if (c.kind == kHull) GiveBoxHulls(reinterpret_cast<HullBody*>(body), 2);
    const u32 refused = qr_heap_refused_frees;
    if (c.taken_out) {
      RemoveBodyFromTable(world, body);
      if (qr::guest::GameNodeList() != GuestAddress(body)) QT_FAIL(c.label);
    } else {
      QueueContextForDeletion(owner);
    }
    if (FreeOneAgain() != 1 || FreeOneAgain() != 0) QT_FAIL(c.label);
    if (world->table[1] != nullptr || world->live != 1 || world->free_slots[1] != 1)
      QT_FAIL(c.label);
    if (qr_heap_refused_frees != refused) QT_FAIL(c.label);
    if (qt::HeapItemsInUse() != (c.taken_out ? owner_items : items)) QT_FAIL(c.label);
  }
}

// The object kinds' maker puts the new body where its context stands (its place brought up to date
// first) and refreshes it; the pickup's limits go to the rigid body; an impulse at a world point is
// applied at that point's arm in the body's frame (L changes by J x r) and wakes the body.
QT_TEST(DynamicBody, ObjectBodyAtItsContextAndStruckAtAWorldPoint) {
  qt::InitInstanceFramework();
  PhysicsWorld* world = qt::NewPhysicsWorld();
  InstanceContext* owner = qt::NewBodyOwner();
  ObjectPlace* place = owner->place;
  place->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  place->rotation = Vector4{0.0f, 1.0f, 0.0f, 0.0f};  // half a turn about y
  place->flags |= kPlaceRotationNewer | kPlacePositionNewer;
  DynamicBody* body = CreateObjectBody(world, owner, kSized);
  QT_ASSERT_TRUE(body != nullptr);
  QT_EXPECT_EQ(world->table[0], body);
  const Vector4* x = DynamicBodyPosition(body);
  QT_EXPECT_EQ(x->x, 1.0f);
  QT_EXPECT_EQ(x->y, 2.0f);
  QT_EXPECT_EQ(x->z, 3.0f);
  QT_EXPECT_EQ(body->rigid.flags & (kBodyMomentaNewer | kBodyPlaceChanged), 0u);
  const f32 rows[9] = {-1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      QT_EXPECT_NEAR(body->rigid.body_to_world.m[4 * i + j], rows[3 * i + j], 1e-6f);
  SetBodyLimits(body, 40.0f, 20.0f);
  QT_EXPECT_EQ(body->rigid.speed_limit, 40.0f);
  QT_EXPECT_EQ(body->rigid.angular_speed_limit, 20.0f);
  // Struck frozen at the world point (1, 2, 1): the arm (0, 0, 2) in the body's frame after the
  // half turn; J (0, 1, 0) there turns to (0, 1, 0) and J x r = (2, 0, 0) in the body, (-2, 0, 0)
  // in the world (w 7.1, within the limit of 20).
  FUN_00291ad8(&body->rigid);
  const Vector4 impulse{0.0f, 1.0f, 0.0f, 1.0f}, point{1.0f, 2.0f, 1.0f, 1.0f};
  ApplyImpulseAt(body, &impulse, &point);
  QT_EXPECT_EQ(body->rigid.flags & kBodyFrozen, 0u);
  QT_EXPECT_EQ(body->rigid.momentum.y, 1.0f);
  QT_EXPECT_NEAR(body->rigid.angular_momentum.x, -2.0f, 1e-5f);
  QT_EXPECT_NEAR(body->rigid.angular_momentum.y, 0.0f, 1e-5f);
  QT_EXPECT_NEAR(body->rigid.angular_momentum.z, 0.0f, 1e-5f);
}
