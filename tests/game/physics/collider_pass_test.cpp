// The chunk's collider pass over its body register: the gates of the two lists, object pairs found
// once by the lower address, sized bodies counted without the touch notifications, the carrier kept
// and dropped by the support-loss count; the sphere and cylinder pairs' moves; an object against a
// sized body; the world triangle passes over an object's contact list.
#include "game/agents/instance_node.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/loading/chunk_data.h"
#include "game/physics/body_table.h"
#include "game/physics/collider_pass.h"
#include "game/physics/contact_list.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_contacts.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/body_register.h"
#include "game/script/motion_records.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kTakesPart = 0x40;   // context flags
constexpr u32 kInQueries = 0x10;   // context flags the pass's query asks for

struct Obj {
  InstanceContext* c;
  InstanceNodeType0* n;
  ObjectRigidBody* r;
};

struct World {
  ChunkData* chunk;
  ChunkBodyRegister* reg;
};

World NewWorld() {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  qt::NewPhysicsWorld();
  qr::guest::VisibilityKindMask() = 0xFFFFFFFFu;
  World w;
  w.chunk = qt::NewRecord<ChunkData>();
  qt::GiveChunkGrid(w.chunk);
  w.reg = qt::NewRecord<ChunkBodyRegister>();
  BodyRegisterInit(w.reg);
  w.chunk->body_register = GuestAddress(w.reg);
  qt::SetReturn("ObjectNodeStuck", 1);  // the kit's object nodes take part in object contacts
  return w;
}

f32 F(u64 bits) { return __builtin_bit_cast(f32, static_cast<u32>(bits)); }

// An object of collision radius r at `at`, in the chunk's grid, in the contact list.
Obj NewObject(const World& w, Vector4 at, f32 r, u32 flags = kTakesPart | kInQueries) {
  Obj o;
  o.c = qt::NewBodyOwner();
  o.c->flags |= flags;
  const Vector4 lo{-r, -r, -r, 1.0f}, hi{r, r, r, 1.0f};
  SetCollisionBox(&o.c->collision, &lo, &hi, 0, 1);
  o.c->place->MoveTo(&at);
  RotateAndTranslate(o.c->place);
  GetInstanceHullBounds(&o.c->collision, &o.c->place->matrix, WorldBox(&o.c->collision));
  qt::SortIntoChunk(w.chunk, o.c);
  o.n = qt::OwnerNode(o.c);
  o.n->radius = r;
  o.n->prototype.box_centre = at;
  o.n->mover = qt::NewRecord<Mover>();
  o.r = qt::NewRecord<ObjectRigidBody>();
  InitObjectRigidBody(o.r, o.n);
  o.n->rigid_body = o.r;
  BodyRegisterAddFirst(w.reg, o.r);
  return o;
}

f32& Count(ObjectRigidBody* r) { return *reinterpret_cast<f32*>(reinterpret_cast<u8*>(r) + 96); }

}  // namespace

QT_TEST(ColliderPass, GatesOfTheTwoLists) {
  const struct {
    const char* label;
    u32 mode, flags;
    bool node_bit;
    bool contact, motion;
  } cases[] = {
      {"contact mode 2, context bit", 2, kTakesPart | kInQueries, false, true, true},
      {"contact mode 2, node bit 3 only", 2, kInQueries, true, true, true},
      {"contact mode 9: not in the contact pass", 9, kTakesPart | kInQueries, false, false, true},
      {"neither gate", 2, kInQueries, false, false, false},
  };
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 0.5f, c.flags);
    if (c.node_bit) o.n->prototype.flags |= 0x8;
    o.r->flags_f = (o.r->flags_f & ~kBodyModeMask) | c.mode | 3u << 4;  // motion mode 3
    BodyRegisterAddSecond(w.reg, o.r);
    auto* list = qt::NewRecord<ContactList>();
    FUN_00292f28(list, o.c, 80);
    o.r->contact_list = GuestAddress(list);
    Count(o.r) = 7.0f;
    qt::SetGameClock(1);
    FUN_002433e8(w.reg);
    if ((Count(o.r) == 0.0f) != c.contact) QT_FAIL(c.label);
    if ((list->region_max.x != 0.0f) != c.motion) QT_FAIL(c.label);  // refreshed for its box
  }
  // Motion mode 3 changed to 9 keeps the record's motion entry and list: its motion pass still runs.
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 0.5f);
  FUN_00246f70(o.r, 3);
  QT_ASSERT_NE(o.r->contact_list, 0u);
  FUN_00246f70(o.r, 9);
  QT_ASSERT_NE(o.r->contact_list, 0u);
  ContactList* list = GuestPointer<ContactList>(o.r->contact_list);
  list->region_max.x = 0.0f;
  qt::SetGameClock(1);
  FUN_002433e8(w.reg);
  QT_EXPECT_NE(list->region_max.x, 0.0f);
}

QT_TEST(ColliderPass, APairFoundOnceByTheLowerAddress) {
  World w = NewWorld();
  Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.5f);
  Obj b = NewObject(w, Vector4{2, 0, 0, 1}, 1.5f);
  qt::ClearCalls();
  FUN_002433e8(w.reg);
  QT_ASSERT_EQ(qt::Calls("TellTouched"), 1u);
  const Obj& low = GuestAddress(a.c) < GuestAddress(b.c) ? a : b;
  const Obj& high = &low == &a ? b : a;
  QT_EXPECT_EQ(qt::CallArg("TellTouched", 0, 1), u64(GuestAddress(low.c)));
  QT_EXPECT_EQ(qt::CallArg("TellTouched", 0, 2), u64(GuestAddress(high.c)));
  QT_EXPECT_EQ(qt::Calls("MoveInstance"), 2u);  // both moved apart, once
  QT_EXPECT_EQ(low.r->flags_f & (kObjectTouchedOther | kObjectTouched), kObjectTouchedOther | kObjectTouched);
  QT_EXPECT_EQ(Count(low.r), 1.0f);
  QT_EXPECT_EQ(qt::Calls("FUN_0024b408_n32"), 1u);  // the tilt response of the one that found it
}

QT_TEST(ColliderPass, SizedBodiesCountWithoutTellTouched) {
  World w = NewWorld();
  Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.0f);
  InstanceContext* owner = qt::NewBodyOwner();
  owner->flags |= kInQueries;
  const Vector4 lo{-1, -1, -1, 1}, hi{1, 1, 1, 1};
  SetCollisionBox(&owner->collision, &lo, &hi, 0, 1);
  auto* s = reinterpret_cast<SizedBody*>(FUN_00290880(GamePhysicsWorld(), owner, 1));
  s->size = 1.0f;
  const Vector4 at{1.5f, 0, 0, 1};
  FUN_00291d08(&s->base.rigid, &at);
  owner->place->MoveTo(&at);
  RotateAndTranslate(owner->place);
  GetInstanceHullBounds(&owner->collision, &owner->place->matrix, WorldBox(&owner->collision));
  qt::SortIntoChunk(w.chunk, owner);
  qt::ClearCalls();
  FUN_002433e8(w.reg);
  QT_EXPECT_EQ(a.r->flags_f & (kObjectTouchedOther | kObjectTouched), kObjectTouchedOther | kObjectTouched);
  QT_EXPECT_EQ(Count(a.r), 1.0f);
  QT_EXPECT_EQ(qt::Calls("TellTouched"), 0u);
  // Exactly at the sum of the radii: no contact.
  const Vector4 far{2.0f, 0, 0, 1};
  FUN_00291d08(&s->base.rigid, &far);
  const Vector4 sphere{0, 0, 0, 1.0f};
  QT_EXPECT_EQ(FUN_00247ba0(a.r, &sphere, &s->base.rigid), 0);
}

QT_TEST(ColliderPass, CarrierKeptFourPassesThenDroppedOnTheFifth) {
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 0.5f);
  u8* support = reinterpret_cast<u8*>(qt::NewRecord<ObjectRigidBody>());
  support[28] = 1;  // carries what rests on it
  o.r->support = GuestAddress(support);
  o.n->prototype.flags |= 0x40;
  for (u32 pass = 1; pass <= 5; ++pass) {
    qt::ClearCalls();
    FUN_002433e8(w.reg);
    const bool dropped = pass == 5;
    if ((o.r->support == 0) != dropped) QT_FAIL("support kept for four passes");
    if ((qt::Calls("FUN_002490a8") == 1) == dropped) QT_FAIL("carried while kept");
  }
  QT_EXPECT_EQ(o.n->prototype.flags & 0x40, 0u);
  // A later loss: the count goes on from 5 and wraps, so the drop comes on the sixteenth pass.
  o.r->support = GuestAddress(support);
  u32 passes = 0;
  while (o.r->support != 0 && passes < 20) {
    FUN_002433e8(w.reg);
    passes += 1;
  }
  QT_EXPECT_EQ(passes, 16u);
}

QT_TEST(ObjectPairs, SpheresMoveApart) {
  const struct {
    const char* label;
    f32 dx, ra, rb;
    bool fixed_a, fixed_b;
    s32 contact;
    f32 move_a, move_b;  // x of each side's move, 0 for none
  } cases[] = {
      {"coincident centres", 0.0f, 1.5f, 1.5f, false, false, 0, 0, 0},
      {"just touching", 3.0f, 1.5f, 1.5f, false, false, 0, 0, 0},
      {"overlap 1.0, both move 0.125", 2.0f, 1.5f, 1.5f, false, false, 1, -0.125f, 0.125f},
      {"A fixed: B moves 0.25", 2.0f, 1.5f, 1.5f, true, false, 1, 0, 0.25f},
      {"B fixed: A moves 0.25", 2.0f, 1.5f, 1.5f, false, true, 1, -0.25f, 0},
      {"no longer than the limiting radius", 0.5f, 1.5f, 0.1f, true, false, 1, 0, 0.1f},
  };
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, c.ra);
    Obj b = NewObject(w, Vector4{c.dx, 0, 0, 1}, c.rb);
    if (c.fixed_a) a.r->flags_f |= kObjectFixed;
    if (c.fixed_b) b.r->flags_f |= kObjectFixed;
    const Vector4 sa{0, 0, 0, c.ra}, sb{c.dx, 0, 0, c.rb};
    qt::ClearCalls();
    if (FUN_002498c8(a.r, &sa, &sb, b.r) != c.contact) QT_FAIL(c.label);
    f32 moved[2] = {0, 0};
    for (u32 k = 0; k < qt::Calls("MoveInstance"); ++k) {
      const u32 who = qt::CallArg("MoveInstance", k, 0) == GuestAddress(a.c) ? 0 : 1;
      moved[who] = F(qt::CallArg("MoveInstance", k, 1));
    }
    if (gm::Abs(moved[0] - c.move_a) > 1e-6f || gm::Abs(moved[1] - c.move_b) > 1e-6f) QT_FAIL(c.label);
  }
  // Attached instances never meet.
  World w = NewWorld();
  Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.5f);
  Obj b = NewObject(w, Vector4{2, 0, 0, 1}, 1.5f);
  b.c->attachment_parent = a.c;
  const Vector4 sa{0, 0, 0, 1.5f}, sb{2, 0, 0, 1.5f};
  QT_EXPECT_EQ(FUN_002498c8(a.r, &sa, &sb, b.r), 0);
}

QT_TEST(ObjectPairs, CylindersMoveOnlyAcross) {
  const struct {
    const char* label;
    f32 dy;
    s32 contact;
  } cases[] = {{"spans overlap", 1.0f, 1}, {"spans apart", 2.5f, 0}};
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.0f);
    Obj b = NewObject(w, Vector4{1.5f, c.dy, 0, 1}, 1.0f);
    a.r->flags_f = (a.r->flags_f & ~kBodyModeMask) | kObjectCylinderMode;
    const Vector4 sa{0, 0, 0, 1.0f}, sb{1.5f, c.dy, 0, 1.0f};
    qt::ClearCalls();
    if (FUN_002498c8(a.r, &sa, &sb, b.r) != c.contact) QT_FAIL(c.label);
    for (u32 k = 0; k < qt::Calls("MoveInstance"); ++k) {
      if (F(qt::CallArg("MoveInstance", k, 2)) != 0.0f) QT_FAIL(c.label);  // no vertical move
      if (F(qt::CallArg("MoveInstance", k, 1)) == 0.0f) QT_FAIL(c.label);
    }
  }
}

namespace {

// An object with a contact list over the chunk's triangles: a solid floor at y 0 (surface id 3)
// and, as asked, a water plane at y 0.2 and a solid floor at y 0.3 (surface id 4).
Obj OverTriangles(bool water, bool second_floor) {
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{3, 0.4f, -5, 1}, 0.5f);
  CollisionSurface* floor = CollisionSurfaceAt(10);
  InitCollisionSurface(floor);
  floor->flags = 0x50;
  floor->kind = 3;
  CollisionSurface* high = CollisionSurfaceAt(12);
  InitCollisionSurface(high);
  high->flags = 0x50;
  high->kind = 4;
  CollisionSurface* pool = CollisionSurfaceAt(11);
  InitCollisionSurface(pool);
  pool->flags = 0x10;
  pool->kind = 12;
  static Vector4 points[18];
  u32 surfaces[6];
  u32 n = 0;
  const struct { f32 h; u32 s; bool on; } planes[3] = {{0.0f, 10, true}, {0.2f, 11, water}, {0.3f, 12, second_floor}};
  for (const auto& p : planes) {
    if (!p.on) continue;
    const f32 h = p.h;
    const Vector4 quad[6] = {{-10, h, -10, 1}, {10, h, -10, 1}, {10, h, 10, 1},
                             {-10, h, -10, 1}, {10, h, 10, 1}, {-10, h, 10, 1}};
    for (u32 k = 0; k < 6; ++k) points[3 * n + k] = quad[k];
    surfaces[n] = surfaces[n + 1] = p.s;
    n += 2;
  }
  qt::GiveChunkSurfaceTriangles(w.chunk, points, surfaces, n);
  auto* list = qt::NewRecord<ContactList>();
  FUN_00292f28(list, o.c, 80);
  o.r->contact_list = GuestAddress(list);
  o.r->flags_f |= 0x8000000;  // every triangle, whatever the velocity
  FUN_00293048(list, WorldBox(&o.c->collision));
  qt::ClearCalls();
  return o;
}

}  // namespace

QT_TEST(ObjectTriangles, EmptyListAndBlendFactors) {
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 5, 0, 1}, 0.5f);
  auto* list = qt::NewRecord<ContactList>();
  FUN_00292f28(list, o.c, 80);
  o.r->contact_list = GuestAddress(list);
  const Vector4 s{0, 5, 0, 0.5f};
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_00249618(o.r, &s), 0);
  QT_EXPECT_EQ(FUN_0024a7b8(o.r, &s), 0);
  QT_ASSERT_EQ(qt::Calls("FinishWorldContacts"), 1u);
  QT_EXPECT_EQ(qt::CallArg("FinishWorldContacts", 0, 1), 0u);       // solid
  QT_EXPECT_EQ(qt::CallArg("FinishWorldContacts", 0, 2), 0u);       // water
  QT_EXPECT_EQ(qt::CallArg("FinishWorldContacts", 0, 3), 0xFFFFu);  // no surface
  const struct {
    f32 blend, moved;
  } cases[] = {{1.0f, 0.1f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    Obj t = OverTriangles(false, false);
    t.r->tuning[6] = c.blend;
    const Vector4 at{3, 0.4f, -5, 0.5f};
    QT_EXPECT_EQ(FUN_00249618(t.r, &at), 1);
    const f32 y = qt::Calls("MoveInstance") == 1 ? F(qt::CallArg("MoveInstance", 0, 2)) : 0.0f;
    QT_EXPECT_NEAR(y, c.moved, 1e-6f);
  }
}

QT_TEST(ObjectTriangles, WaterAndTheLargestLift) {
  // Water is told but never moves the running centre.
  Obj wet = OverTriangles(true, false);
  const Vector4 at{3, 0.4f, -5, 0.5f};
  FUN_0024a7b8(wet.r, &at);
  QT_ASSERT_EQ(qt::Calls("FinishWorldContacts"), 1u);
  QT_EXPECT_EQ(qt::CallArg("FinishWorldContacts", 0, 2), 1u);  // the water triangle under it
  QT_EXPECT_EQ(qt::CallArg("FinishWorldContacts", 0, 1), 1u);
  QT_EXPECT_EQ(qt::CallArg("FinishWorldContacts", 0, 3), 3u);
  QT_EXPECT_NEAR(F(qt::CallArg("FinishWorldContacts", 0, 6)), 0.5f, 1e-6f);  // on the floor only
  // Two floors: the one at 0 puts the centre at 0.5, the one at 0.3 then at 0.8. The surface kept
  // is that of the largest c.y - c'.y (-0.1 against -0.3): the first floor's.
  Obj two = OverTriangles(false, true);
  FUN_0024a7b8(two.r, &at);
  QT_ASSERT_EQ(qt::Calls("FinishWorldContacts"), 1u);
  QT_EXPECT_EQ(qt::CallArg("FinishWorldContacts", 0, 1), 1u);
  QT_EXPECT_EQ(qt::CallArg("FinishWorldContacts", 0, 3), 3u);
  QT_EXPECT_NEAR(F(qt::CallArg("FinishWorldContacts", 0, 6)), 0.8f, 1e-6f);
}
