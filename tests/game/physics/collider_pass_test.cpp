// The chunk's collider pass over its body register: the gates of the two lists, object pairs found
// once by the lower address, sized bodies counted without the touch notifications, the carrier kept
// and dropped by the support-loss count; the sphere and cylinder pairs' moves; an object against a
// sized body (mass shares) and against a placement's hulls; the world triangle passes over an object's
// contact list.
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/movement_node.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/physics/body_table.h"
#include "game/physics/collider_pass.h"
#include "game/physics/contact_list.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_contacts.h"
#include "game/physics/object_rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/body_register.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kTakesPart = 0x40;   // context flags
constexpr u32 kInQueries = 0x10;   // context flags the pass's query asks for
constexpr u32 kTouchReports = 0x8000;  // context flags: told of touches (the damage notice)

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
f32 F(u64 bits) { return __builtin_bit_cast(f32, static_cast<u32>(bits)); }
// Where the object's instance stands.
f32 X(const Obj& o) { return FUN_0019ab68(o.c->place)->position.x; }
f32 Y(const Obj& o) { return FUN_0019ab68(o.c->place)->position.y; }
f32 Z(const Obj& o) { return FUN_0019ab68(o.c->place)->position.z; }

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
      {"contact mode 8: still in the contact pass", 8, kTakesPart | kInQueries, false, true, true},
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
    ConstructCollisionCache(list, o.c, 80);
    o.r->contact_list = GuestAddress(list);
    Count(o.r) = 7.0f;
    o.r->push = Vector4{1, 1, 1, 1};
    qt::SetGameClock(1);
    CollideChunkRigidBodies(w.reg);
    if ((Count(o.r) == 0.0f) != c.contact) QT_FAIL(c.label);
    // The contact pass starts from no push and no support, and nothing here gives either.
    if (c.contact && (o.r->push.x != 0.0f || o.r->push.y != 0.0f || o.r->push.z != 0.0f))
      QT_FAIL(c.label);
    if (o.r->support != 0) QT_FAIL(c.label);
    if ((list->region_max.x != 0.0f) != c.motion) QT_FAIL(c.label);  // refreshed for its box
  }
  // Motion mode 3 changed to 9 keeps the record's motion entry and list: its motion pass still runs.
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 0.5f);
  SetColliderMode(o.r, 3);
  QT_ASSERT_NE(o.r->contact_list, 0u);
  SetColliderMode(o.r, 9);
  QT_ASSERT_NE(o.r->contact_list, 0u);
  ContactList* list = GuestPointer<ContactList>(o.r->contact_list);
  list->region_max.x = 0.0f;
  qt::SetGameClock(1);
  CollideChunkRigidBodies(w.reg);
  QT_EXPECT_NE(list->region_max.x, 0.0f);
  // A body of the motion list without a contact list: its motion pass does nothing at all.
  World bare_world = NewWorld();
  Obj bare = NewObject(bare_world, Vector4{0, 0, 0, 1}, 0.5f);
  SetColliderMode(bare.r, 3);
  bare.r->contact_list = 0;
  const u32 flags = bare.r->flags_f;
  qt::SetGameClock(1);
  CollideChunkRigidBodies(bare_world.reg);
  QT_EXPECT_EQ(bare.r->flags_f, flags);
  QT_EXPECT_EQ(bare.r->contact_list, 0u);
}

// Each list is walked to its count and never past its room of 255 entries, whatever its count
// claims: a live object in the slot just past a count, or past the room of a damaged count (the
// motion list's slot 255 is the word just past the register), is left out of both passes.
QT_TEST(ColliderPass, NoListIsWalkedPastItsCountOrItsRoom) {
  const struct {
    const char* label;
    u16 count;  // of each list
    u32 slot;   // where the object left out stands in each list
  } cases[] = {{"the slot past the count", 1, 1}, {"a damaged count past the room", 300, 255}};
  for (const auto& c : cases) {
    World w = NewWorld();
    auto* reg = static_cast<ChunkBodyRegister*>(MemoryAllocate(sizeof(ChunkBodyRegister) + 16));
    memset(reg, 0, sizeof(ChunkBodyRegister) + 16);
    BodyRegisterInit(reg);
    w.reg = reg;
    w.chunk->body_register = GuestAddress(reg);
    Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 0.5f);
    Obj out = NewObject(w, Vector4{10, 0, 0, 1}, 0.5f);
    Obj* both[2] = {&o, &out};
    ContactList* lists[2];
    for (u32 k = 0; k < 2; ++k) {
      ObjectRigidBody* r = both[k]->r;
      r->flags_f = (r->flags_f & ~kBodyModeMask) | 2u | 3u << 4;  // contact mode 2, motion 3
      lists[k] = qt::NewRecord<ContactList>();
      ConstructCollisionCache(lists[k], both[k]->c, 80);
      r->contact_list = GuestAddress(lists[k]);
      Count(r) = 7.0f;
    }
    BodyRegisterAddSecond(reg, o.r);
    reg->first[1] = nullptr;
    const u32 first = GuestAddress(reg) + offsetof(ChunkBodyRegister, first) + 4 * c.slot;
    const u32 second = GuestAddress(reg) + offsetof(ChunkBodyRegister, second) + 4 * c.slot;
    *GuestPointer<u32>(first) = GuestAddress(out.r);
    *GuestPointer<u32>(second) = GuestAddress(out.r);
    reg->first_count = reg->second_count = c.count;
    qt::SetGameClock(1);
    CollideChunkRigidBodies(reg);
    if (Count(o.r) != 0.0f || lists[0]->region_max.x == 0.0f) QT_FAIL(c.label);  // both passes ran
    if (Count(out.r) != 7.0f) QT_FAIL(c.label);              // no contact pass
    if (lists[1]->region_max.x != 0.0f) QT_FAIL(c.label);    // no motion pass
  }
}

QT_TEST(ColliderPass, APairFoundOnceByTheLowerAddress) {
  World w = NewWorld();
  Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.5f);
  Obj b = NewObject(w, Vector4{2, 0, 0, 1}, 1.5f);
  a.c->flags |= kTouchReports;
  b.c->flags |= kTouchReports;
  const Obj& low = GuestAddress(a.c) < GuestAddress(b.c) ? a : b;
  const Obj& high = &low == &a ? b : a;
  // Each moves toward the other: the knock goes to the side that handles the pair.
  low.n->mover->velocity = Vector4{&low == &a ? 1.0f : -1.0f, 0, 0, 1};
  high.n->mover->velocity = Vector4{&high == &a ? 1.0f : -1.0f, 0, 0, 1};
  qt::ClearCalls();
  CollideChunkRigidBodies(w.reg);
  // Moved apart once (0.125 each), each side told once of the other.
  QT_EXPECT_NEAR(X(a), -0.125f, 1e-6f);
  QT_EXPECT_NEAR(X(b), 2.125f, 1e-6f);
  QT_ASSERT_EQ(qt::Calls("ObjectNodeNotified"), 2u);
  for (u32 k = 0; k < 2; ++k) {
    const u64 node = qt::CallArg("ObjectNodeNotified", k, 0);
    const u64 source = qt::CallArg("ObjectNodeNotified", k, 1);
    if (node == GuestAddress(low.n) && source != GuestAddress(high.c)) QT_FAIL("the low side told of the high");
    if (node == GuestAddress(high.n) && source != GuestAddress(low.c)) QT_FAIL("the high side told of the low");
  }
  QT_EXPECT_EQ(low.r->flags_f & (kObjectTouchedOther | kObjectTouched), kObjectTouchedOther | kObjectTouched);
  QT_EXPECT_EQ(Count(low.r), 1.0f);
  QT_EXPECT_EQ(high.r->flags_f & kObjectTouchedOther, 0u);
  QT_EXPECT_EQ(Count(high.r), 0.0f);
  QT_EXPECT_EQ(low.n->sense_word & 0xFFu, 4u);  // the knock of the low side's pair
  QT_EXPECT_EQ(high.n->sense_word & 0xFFu, 0u);
}

namespace {

// A sized body of size 1 at (1.5, 0, 0) beside the object at the origin, its owner (of the
// object node class of `like`, when given) in queries and sorted into the world's chunk.
SizedBody* SizedBodyBeside(World& w, InstanceContext* like, InstanceContext** owner_out) {
  InstanceContext* owner = qt::NewBodyOwner(like);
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
  *owner_out = owner;
  return s;
}

}  // namespace

QT_TEST(ColliderPass, SizedBodiesCountWithoutTellTouched) {
  World w = NewWorld();
  Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.0f);
  InstanceContext* owner = nullptr;
  SizedBody* s = SizedBodyBeside(w, nullptr, &owner);
  a.c->flags |= kTouchReports;
  owner->flags |= kTouchReports;
  qt::ClearCalls();
  CollideChunkRigidBodies(w.reg);
  QT_EXPECT_EQ(a.r->flags_f & (kObjectTouchedOther | kObjectTouched), kObjectTouchedOther | kObjectTouched);
  QT_EXPECT_EQ(Count(a.r), 1.0f);
  QT_EXPECT_EQ(qt::Calls("ObjectNodeNotified"), 0u);  // not told through TellTouched
  // Exactly at the sum of the radii: no contact.
  const Vector4 far{2.0f, 0, 0, 1};
  FUN_00291d08(&s->base.rigid, &far);
  const Vector4 sphere{0, 0, 0, 1.0f};
  QT_EXPECT_EQ(FUN_00247ba0(a.r, &sphere, &s->base.rigid), 0);
}

// The contact pass meets at most its query's first 64 instances: sized bodies alike beside the
// object, each a contact, 64 however many more are near.
QT_TEST(ColliderPass, OnlyTheQuerysFirstSixtyFourAreMet) {
  const struct {
    const char* label;
    u32 bodies;
    f32 contacts;
  } cases[] = {{"63 bodies", 63, 63.0f}, {"64 bodies", 64, 64.0f}, {"65 bodies", 65, 64.0f}};
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.0f);
    InstanceContext* like = nullptr;
    for (u32 k = 0; k < c.bodies; ++k) {
      SizedBodyBeside(w, like, &like);  // one object node class for them all
    }
    CollideChunkRigidBodies(w.reg);
    if (Count(a.r) != c.contacts) QT_FAIL(c.label);
  }
}

QT_TEST(ColliderPass, CarrierKeptFourPassesThenDroppedOnTheFifth) {
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 0.5f);
  InstanceContext* carrier = qt::NewContext(nullptr);
  auto* support = InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
  qt::AddNodeToContext(carrier, &support->base);  // its flags byte's bit 0: it carries
  o.r->support = GuestAddress(support);
  for (u32 pass = 1; pass <= 5; ++pass) {
    CollideChunkRigidBodies(w.reg);
    const bool dropped = pass == 5;
    if ((o.r->support == 0) != dropped) QT_FAIL("support kept for four passes");
    if ((o.r->carrier == carrier) == dropped) QT_FAIL("carried while kept");
    if (((o.n->prototype.flags & 0x40) == 0) != dropped) QT_FAIL("riding while kept");
  }
  // A later loss: the count goes on from 5 and wraps, so the drop comes on the sixteenth pass.
  o.r->support = GuestAddress(support);
  u32 passes = 0;
  while (o.r->support != 0 && passes < 20) {
    CollideChunkRigidBodies(w.reg);
    passes += 1;
  }
  QT_EXPECT_EQ(passes, 16u);
}

// Carried, the object's place is first brought up from a newer matrix, then its position kept in
// the carrier's frame: the carrier's movement node stands at x 10, the object's matrix at x 3.
QT_TEST(ColliderPass, TheCarriedPositionFromANewerMatrix) {
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 0.5f);
  InstanceContext* carrier = qt::NewContext(nullptr);
  auto* support = InitMovementNode(static_cast<MovementNode*>(MemoryAllocate(sizeof(MovementNode))));
  qt::AddNodeToContext(carrier, &support->base);
  Matrix4x4* frames[2] = {GetStartMatrix(support), GetCurrentMatrix(support)};
  for (Matrix4x4* m : frames) {
    InitIdentityMatrix(m);
    m->m[12] = 10.0f;
  }
  o.r->support = GuestAddress(support);
  CollideChunkRigidBodies(w.reg);
  QT_ASSERT_EQ(o.r->carrier, carrier);
  ObjectPlace* place = o.c->place;
  place->matrix.m[12] = 3.0f;
  place->flags |= kPlaceTranslationNewer;
  CollideChunkRigidBodies(w.reg);
  QT_EXPECT_EQ(place->position.x, 3.0f);
  QT_EXPECT_EQ(place->flags & kPlaceTranslationNewer, 0u);
  QT_EXPECT_NEAR(o.r->carrier_position.x, -7.0f, 1e-6f);
  QT_EXPECT_NEAR(o.r->carrier_position.y, 0.0f, 1e-6f);
  // A position newer than the matrix is kept as it is.
  const Vector4 moved{4.0f, 0.0f, 0.0f, 1.0f};
  place->MoveTo(&moved);
  CollideChunkRigidBodies(w.reg);
  QT_EXPECT_EQ(place->position.x, 4.0f);
  QT_EXPECT_NEAR(o.r->carrier_position.x, -6.0f, 1e-6f);
}

namespace {

s32 LinkedTouch(void*, u32 other, const Vector4*, const Vector4* k) {
  return static_cast<s32>(qt::NeighbourCall("LinkedTouched", 0, other, __builtin_bit_cast(u32, k->x)));
}

// The object's mass, as its linked record's property list holds it; the record's slot 7 records
// "LinkedTouched" with the other side and the reaction's x.
void GiveMass(const Obj& o, f32 mass) {
  static f32 floats[1];
  floats[0] = mass;
  u8* linked = qt::NewBlock(96);
  qt::FieldAt<u32>(linked, 12) =
      GuestAddress(qt::NewHolder(0, qt::NewPropsList({nullptr, 0}, {floats, 1}, {nullptr, 0})));
  qt::FieldAt<u32>(linked, 64) = qt::ClassTable::New(12).Entry(7 * 8, &LinkedTouch).address();
  o.n->prototype.linked_record = GuestAddress(linked);
  o.n->prototype.property_block = qt::FieldAt<u32>(linked, 12);
}

}  // namespace

QT_TEST(ObjectBodies, EqualMassesShareTheOverlapAndTheApproach) {
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 1.0f);
  GiveMass(o, 2.0f);
  o.n->mover->velocity = o.n->mover->previous_velocity = Vector4{2, 0, 0, 1};
  InstanceContext* owner = qt::NewBodyOwner();
  auto* s = reinterpret_cast<SizedBody*>(FUN_00290880(GamePhysicsWorld(), owner, 1));
  s->size = 1.0f;
  FUN_00289e88_n32(&s->base.rigid, 2.0f, 1.0f, 1.0f, 1.0f);
  const Vector4 at{1.5f, 0, 0, 1};
  FUN_00291d08(&s->base.rigid, &at);
  FUN_00289368(&s->base.rigid);
  const Vector4 sphere{0, 0, 0, 1.0f};
  qt::ClearCalls();
  QT_EXPECT_EQ(FUN_00247ba0(o.r, &sphere, &s->base.rigid), 1);
  // u = 0.5: the body takes half the 0.5 overlap and half the approach as an impulse; the object
  // keeps half its velocity; both the node and its record are told of the reaction -(1, 0, 0).
  QT_EXPECT_NEAR(DynamicBodyPosition(&s->base)->x, 1.75f, 1e-6f);
  QT_EXPECT_NEAR(s->base.rigid.momentum.x, 1.0f, 1e-5f);
  QT_EXPECT_NEAR(o.n->mover->velocity.x, 1.0f, 1e-6f);
  QT_ASSERT_EQ(qt::Calls("ObjectNodeTouched"), 1u);
  QT_EXPECT_EQ(qt::CallArg("ObjectNodeTouched", 0, 1), u64(GuestAddress(owner)));
  QT_EXPECT_EQ(F(qt::CallArg("ObjectNodeTouched", 0, 5)), -1.0f);
  QT_ASSERT_EQ(qt::Calls("LinkedTouched"), 1u);
  QT_EXPECT_EQ(F(qt::CallArg("LinkedTouched", 0, 1)), -1.0f);
}

// The sized body's reaction: r = (2, 0, 0) (u = 0.5 of the approach (4, 0, 0)) against the limit
// L in the three ways the record's flags choose; a reaction whose squared length is not above 0.01
// is not told.
QT_TEST(ObjectBodies, TheReactionAgainstTheLimit) {
  const struct {
    const char* label;
    u32 flags;
    f32 limit;
    f32 told;  // x of the reaction told, 0 for none
  } cases[] = {
      {"scaled by the limit", 0, 3.0f, -6.0f},
      {"limited, within the limit", 0x200000, 3.0f, -2.0f},
      {"limited, beyond it", 0x200000, 0.5f, -0.5f},
      {"the limit's length along r", 0x400000, 3.0f, -3.0f},
      {"both flags: limited", 0x600000, 3.0f, -2.0f},
      {"a reaction of length 0.12 is told", 0, 0.06f, -0.12f},
      {"one of length 0.1 is not", 0, 0.05f, 0.0f},
  };
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 1.0f);
    GiveMass(o, 2.0f);
    o.r->flags_g = (o.r->flags_g & ~0x600000u) | c.flags;
    o.r->tuning[9] = c.limit;
    o.n->mover->velocity = o.n->mover->previous_velocity = Vector4{4, 0, 0, 1};
    auto* s = reinterpret_cast<SizedBody*>(FUN_00290880(GamePhysicsWorld(), qt::NewBodyOwner(), 1));
    s->size = 1.0f;
    FUN_00289e88_n32(&s->base.rigid, 2.0f, 1.0f, 1.0f, 1.0f);
    const Vector4 at{1.5f, 0, 0, 1};
    FUN_00291d08(&s->base.rigid, &at);
    FUN_00289368(&s->base.rigid);
    const Vector4 sphere{0, 0, 0, 1.0f};
    qt::ClearCalls();
    if (FUN_00247ba0(o.r, &sphere, &s->base.rigid) != 1) QT_FAIL(c.label);
    const bool told = c.told != 0.0f;
    if ((qt::Calls("ObjectNodeTouched") == 1) != told || (qt::Calls("LinkedTouched") == 1) != told)
      QT_FAIL(c.label);
    if (told && gm::Abs(F(qt::CallArg("ObjectNodeTouched", 0, 5)) - c.told) > 1e-6f) QT_FAIL(c.label);
    if (told && gm::Abs(F(qt::CallArg("LinkedTouched", 0, 1)) - c.told) > 1e-6f) QT_FAIL(c.label);
  }
}

namespace {

// An object of radius 1 at the origin (mass m1; no linked record for 0) against a sized body of size
// 1 and mass m2 at `at`: the body's place, momentum and the object's velocity after the contact.
struct ShareCase {
  const char* label;
  f32 m1, m2;
  Vector4 at;
  bool mover;
  Vector4 q;       // the object's velocity and previous velocity
  f32 vb;          // the body's velocity along x
  u32 flags;       // G's reaction bits
  f32 limit;
  Vector4 at_after, momentum_after, velocity_after;
  bool told;
  f32 spin_z;      // the body's angular momentum about z after
};

bool Near(const Vector4& got, const Vector4& want) {
  return gm::Abs(got.x - want.x) <= 1e-6f && gm::Abs(got.y - want.y) <= 1e-6f &&
         gm::Abs(got.z - want.z) <= 1e-6f;
}

void CheckShares(const ShareCase* cases, u32 count) {
  for (u32 k = 0; k < count; ++k) {
    const ShareCase& c = cases[k];
    World w = NewWorld();
    Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 1.0f);
    if (c.m1 != 0.0f) GiveMass(o, c.m1);
    if (c.mover)
      o.n->mover->velocity = o.n->mover->previous_velocity = c.q;
    else
      o.n->mover = nullptr;
    o.r->flags_g = (o.r->flags_g & ~0x600000u) | c.flags;
    o.r->tuning[9] = c.limit;
    auto* s = reinterpret_cast<SizedBody*>(FUN_00290880(GamePhysicsWorld(), qt::NewBodyOwner(), 1));
    s->size = 1.0f;
    FUN_00289e88_n32(&s->base.rigid, c.m2 != 0.0f ? c.m2 : 1.0f, 1.0f, 1.0f, 1.0f);
    s->base.rigid.mass = c.m2;
    FUN_00291d08(&s->base.rigid, &c.at);
    FUN_00289368(&s->base.rigid);
    const Vector4 vb{c.vb, 0, 0, 1};
    SetLinearVelocity(&s->base.rigid, &vb);
    const Vector4 sphere{0, 0, 0, 1.0f};
    qt::ClearCalls();
    if (FUN_00247ba0(o.r, &sphere, &s->base.rigid) != 1) QT_FAIL(c.label);
    const Vector4* at = DynamicBodyPosition(&s->base);
    if (!Near(*at, c.at_after) || at->w != 1.0f) QT_FAIL(c.label);
    if (!Near(s->base.rigid.momentum, c.momentum_after)) QT_FAIL(c.label);
    if (c.mover && !Near(o.n->mover->velocity, c.velocity_after)) QT_FAIL(c.label);
    if ((qt::Calls("ObjectNodeTouched") == 1) != c.told) QT_FAIL(c.label);
    const Vector4 spin{0, 0, c.spin_z, 1};
    if (!Near(s->base.rigid.angular_momentum, spin)) QT_FAIL(c.label);
  }
}

}  // namespace

// The body's move: (f - d) x u along the centre line, u = m1 / (m1 + m2), 0 without masses; a body
// at the object's centre has no line to move along.
QT_TEST(ObjectBodies, TheBodysMoveAndTheMassShare) {
  const Vector4 none{0, 0, 0, 1};
  const ShareCase cases[] = {
      {"a slant across y and z", 2, 2, {0, 0.9f, 1.2f, 1}, true, {0, 1.2f, 1.6f, 1}, 0, 0, 1.0f,
       {0, 1.05f, 1.4f, 1}, {0, 0.6f, 0.8f, 1}, {0, 0.6f, 0.8f, 1}, true},
      {"masses summing to 1", 0.5f, 0.5f, {1.5f, 0, 0, 1}, true, none, 0, 0, 1.0f,
       {1.75f, 0, 0, 1}, none, none, false},
      {"neither side has a mass: no share", 0, 0, {1.5f, 0, 0, 1}, true, none, 0, 0, 1.0f,
       {1.5f, 0, 0, 1}, none, none, false},
      {"a body nearer than 1", 2, 2, {0.8f, 0, 0, 1}, true, none, 0, 0, 1.0f, {1.4f, 0, 0, 1}, none,
       none, false},
      {"a body at the object's centre stays", 2, 2, {0, 0, 0, 1}, true, none, 0, 0, 1.0f, none, none,
       none, false},
  };
  CheckShares(cases, sizeof(cases) / sizeof(cases[0]));
}

// The strike and the object's slowing only for an approach q . r above 0; an object without a mover
// has no velocity to tell; a reaction too short for a direction has none along r.
QT_TEST(ObjectBodies, TheStrikeOnlyForAnApproach) {
  const Vector4 none{0, 0, 0, 1};
  const ShareCase cases[] = {
      {"a still object, the body coming: neither struck nor slowed", 2, 2, {1.5f, 0, 0, 1}, true,
       none, -1.0f, 0, 1.0f, {1.75f, 0, 0, 1}, {-2.0f, 0, 0, 1}, none, true},
      {"a slow approach (0.5) struck", 2, 2, {1.5f, 0, 0, 1}, true, {1, 0, 0, 1}, 0, 0, 1.0f,
       {1.75f, 0, 0, 1}, {0.5f, 0, 0, 1}, {0.5f, 0, 0, 1}, true},
      {"an object without a mover tells nothing", 2, 2, {1.5f, 0, 0, 1}, false, none, 0, 0, 1.0f,
       {1.75f, 0, 0, 1}, none, none, false},
      {"a reaction too short for a direction, along r", 2, 2, {1.5f, 0, 0, 1}, true,
       {3e-5f, 0, 0, 1}, 0, 0x400000, 1e4f, {1.75f, 0, 0, 1}, {1.5e-5f, 0, 0, 1},
       {1.5e-5f, 0, 0, 1}, false},
      // Struck at the object's centre, 1.75 from the body's once it moved: a moment of 1.75 x 0.5
      // about z from the strike's y.
      {"an oblique strike turns the body", 2, 2, {1.5f, 0, 0, 1}, true, {1, 1, 0, 1}, 0, 0, 1.0f,
       {1.75f, 0, 0, 1}, {0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, true, 0.875f},
  };
  CheckShares(cases, sizeof(cases) / sizeof(cases[0]));
}

QT_TEST(ObjectBodies, PlacementHulls) {
  const struct {
    const char* label;
    f32 y;        // the object's centre over the hull's top at 0 (radius 0.5)
    bool fixed, hull;
    s32 touched;
    f32 moved;    // up
    bool answered;  // by the push response
  } cases[] = {
      {"pushed out by 0.99 of the push", 0.4f, false, true, 1, 0.099f, true},
      {"a fixed object: touched, neither moved nor answered", 0.4f, true, true, 1, 0.0f, false},
      {"a push within 5e-5: not moved, still answered", 0.49996f, false, true, 1, 0.0f, true},
      {"a placement without hulls", 0.4f, false, false, 0, 0.0f, false},
  };
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj o = NewObject(w, Vector4{0, c.y, 0, 1}, 0.5f);
    if (c.fixed) o.r->flags_f |= kObjectFixed;
    o.n->mover->velocity = Vector4{0, -1, 0, 1};  // falling onto it
    o.n->mover->previous_velocity = Vector4{0, 0, 0, 1};
    InstanceContext* p = qt::NewContext(nullptr);
    const Vector4 lo{-1, -0.5f, -1, 1}, hi{1, 0, 1, 1};
    SetCollisionBox(&p->collision, &lo, &hi, c.hull ? 1 : 0, 1);
    p->collision.flags |= 1;
    RotateAndTranslate(p->place);
    const Vector4 s{0, c.y, 0, 0.5f};
    const BoundingBox box{{-0.5f, c.y - 0.5f, -0.5f, 1}, {0.5f, c.y + 0.5f, 0.5f, 1}};
    if (FUN_00248bb8(o.r, &s, &box, p, &p->collision) != c.touched) QT_FAIL(c.label);
    if (gm::Abs(Y(o) - c.y - c.moved) > 1e-6f) QT_FAIL(c.label);
    // Answered: the velocity copied to the previous one, a push up marking a floor.
    if ((o.n->mover->previous_velocity.y == -1.0f) != c.answered) QT_FAIL(c.label);
    if (c.moved > 0.0f && (o.r->flags_g & 0x2) == 0) QT_FAIL(c.label);
  }
  // The share to the bit: a sphere 0.25 deep whose instance stands at the origin moves up by
  // 0.99 x 0.25 exactly.
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 0, 0, 1}, 0.5f);
  InstanceContext* p = qt::NewContext(nullptr);
  const Vector4 lo{-1, -0.5f, -1, 1}, hi{1, 0, 1, 1};
  SetCollisionBox(&p->collision, &lo, &hi, 1, 1);
  p->collision.flags |= 1;
  RotateAndTranslate(p->place);
  const Vector4 s{0, 0.25f, 0, 0.5f};
  const BoundingBox box{{-0.5f, -0.25f, -0.5f, 1}, {0.5f, 0.75f, 0.5f, 1}};
  QT_EXPECT_EQ(FUN_00248bb8(o.r, &s, &box, p, &p->collision), 1);
  QT_EXPECT_BITS(Y(o), 0x3E7D70A4u);  // 0.99 (0x3F7D70A4) / 4
}

// The placement's hulls placed by its own matrix (turned over and moved away from the origin: the
// sphere's centre brought into the hull's frame and the push turned back out), and the upright
// cylinder's box (half extents h x factor, h, h x factor) at the sphere's centre in the object's
// turn, which the pass first brings up to date. Every hull top is at y 0 in the world.
QT_TEST(ObjectBodies, PlacementHullsTurnedOrUpright) {
  const struct {
    const char* label;
    bool turned_placement;   // turned half round x, at (5, 0, 0)
    bool cylinder;
    f32 factor;
    bool turned_object;      // a quarter round z, its matrix left stale
    Vector4 centre;          // the sphere's (the instance stands at the origin, or x 5)
    f32 dx, dy, dz;          // the object's move
  } cases[] = {
      {"a sphere on a turned, moved placement", true, false, 1.0f, false, {5, 0.4f, 0, 1}, 0, 0.099f,
       0},
      // Over the hull's edge, d = sqrt(0.13) from it: 0.99 (0.5 - d) along (0.2, 0.3) / d.
      {"a cylinder at the sphere's centre, not the instance's", false, true, 1.0f, false,
       {1.2f, 0.3f, 0, 1}, 0.0765766f, 0.1148649f, 0},
      {"the same over the edge across z", false, true, 1.0f, false, {0, 0.3f, 1.2f, 1}, 0,
       0.1148649f, 0.0765766f},
      {"a wide cylinder stood on end by its turn", false, true, 2.0f, true, {0, 0.4f, 0, 1}, 0,
       0.594f, 0},
  };
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj o = NewObject(w, Vector4{c.turned_placement ? 5.0f : 0.0f, 0, 0, 1}, 0.5f);
    if (c.cylinder) o.r->flags_f = (o.r->flags_f & ~kBodyModeMask) | kObjectCylinderMode;
    o.r->tuning[2] = c.factor;
    if (c.turned_object) {
      const Vector4 quarter{0, 0, 0.70710678f, 0.70710678f};
      o.c->place->TurnTo(&quarter);
    }
    o.n->mover->velocity = Vector4{0, -1, 0, 1};
    InstanceContext* p = qt::NewContext(nullptr);
    if (c.turned_placement) {
      const Vector4 lo{-1, 0, -1, 1}, hi{1, 0.5f, 1, 1};
      SetCollisionBox(&p->collision, &lo, &hi, 1, 1);
      Matrix4x4 m;
      InitIdentityMatrix(&m);
      m.m[5] = -1.0f, m.m[10] = -1.0f, m.m[12] = 5.0f;
      SetPlaceMatrix(p->place, &m);
    } else {
      const Vector4 lo{-1, -0.5f, -1, 1}, hi{1, 0, 1, 1};
      SetCollisionBox(&p->collision, &lo, &hi, 1, 1);
      RotateAndTranslate(p->place);
    }
    p->collision.flags |= 1;
    const Vector4 s{c.centre.x, c.centre.y, c.centre.z, 0.5f};
    const BoundingBox box{{s.x - 1.0f, s.y - 0.5f, s.z - 1.0f, 1}, {s.x + 1.0f, s.y + 0.5f, s.z + 1.0f, 1}};
    const f32 x0 = X(o), y0 = Y(o), z0 = Z(o);
    if (FUN_00248bb8(o.r, &s, &box, p, &p->collision) != 1) QT_FAIL(c.label);
    if (!(gm::Abs(X(o) - x0 - c.dx) <= 1e-5f) || !(gm::Abs(Y(o) - y0 - c.dy) <= 1e-5f) ||
        !(gm::Abs(Z(o) - z0 - c.dz) <= 1e-5f))
      QT_FAIL(c.label);
  }
  // An object attached under the placement (itself attachable) never meets its hulls.
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 0.4f, 0, 1}, 0.5f);
  InstanceContext* p = qt::NewContext(nullptr);
  const Vector4 lo{-1, -0.5f, -1, 1}, hi{1, 0, 1, 1};
  SetCollisionBox(&p->collision, &lo, &hi, 1, 1);
  p->collision.flags |= 1;
  RotateAndTranslate(p->place);
  p->flags |= kTakesPart;
  o.c->attachment_parent = p;
  const Vector4 s{0, 0.4f, 0, 0.5f};
  const BoundingBox box{{-0.5f, -0.1f, -0.5f, 1}, {0.5f, 0.9f, 0.5f, 1}};
  QT_EXPECT_EQ(FUN_00248bb8(o.r, &s, &box, p, &p->collision), 0);
  QT_EXPECT_EQ(Y(o), 0.4f);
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
      {"B fixed: no longer than A's radius", 0.5f, 0.1f, 1.5f, false, true, 1, -0.1f, 0},
      {"both within the lesser radius, A's", 0.5f, 0.1f, 1.5f, false, false, 1, -0.1f, 0.1f},
      {"both within the lesser radius, B's", 0.5f, 1.5f, 0.1f, false, false, 1, -0.1f, 0.1f},
  };
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, c.ra);
    Obj b = NewObject(w, Vector4{c.dx, 0, 0, 1}, c.rb);
    if (c.fixed_a) a.r->flags_f |= kObjectFixed;
    if (c.fixed_b) b.r->flags_f |= kObjectFixed;
    const Vector4 sa{0, 0, 0, c.ra}, sb{c.dx, 0, 0, c.rb};
    if (FUN_002498c8(a.r, &sa, &sb, b.r) != c.contact) QT_FAIL(c.label);
    if (gm::Abs(X(a) - c.move_a) > 1e-6f || gm::Abs(X(b) - c.dx - c.move_b) > 1e-6f) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectPairs, AttachedOrApartAcross) {
  // Attached instances never meet when the one up the chain may be attached (context flag 0x40).
  const struct {
    const char* label;
    bool b_under_a;
    u32 flags_a, flags_b;
    s32 contact;
  } attached[] = {
      {"B under an attachable A", true, kTakesPart, kTakesPart, 0},
      {"B under A, A not attachable", true, 0, kTakesPart, 1},
      {"A under an attachable B", false, 0, kTakesPart, 0},
      {"A under B, B not attachable", false, kTakesPart, 0, 1},
  };
  for (const auto& c : attached) {
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.5f);
    Obj b = NewObject(w, Vector4{2, 0, 0, 1}, 1.5f);
    (c.b_under_a ? b : a).c->attachment_parent = (c.b_under_a ? a : b).c;
    a.c->flags = (a.c->flags & ~kTakesPart) | c.flags_a;
    b.c->flags = (b.c->flags & ~kTakesPart) | c.flags_b;
    const Vector4 sa{0, 0, 0, 1.5f}, sb{2, 0, 0, 1.5f};
    if (FUN_002498c8(a.r, &sa, &sb, b.r) != c.contact) QT_FAIL(c.label);
  }
  // Centres apart across y and z: the moves lie along the centre line, 0.125 each.
  World w = NewWorld();
  Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.5f);
  Obj b = NewObject(w, Vector4{0, 1.2f, 1.6f, 1}, 1.5f);
  const Vector4 sa{0, 0, 0, 1.5f}, sb{0, 1.2f, 1.6f, 1.5f};
  QT_EXPECT_EQ(FUN_002498c8(a.r, &sa, &sb, b.r), 1);
  QT_EXPECT_NEAR(Y(a), -0.075f, 1e-6f);
  QT_EXPECT_NEAR(Z(a), -0.1f, 1e-6f);
  QT_EXPECT_NEAR(Y(b), 1.2f + 0.075f, 1e-6f);
  QT_EXPECT_NEAR(Z(b), 1.6f + 0.1f, 1e-6f);
}

// The knock A's node is told: (v.x^2 + v.z^2) (v . u) 0.3 x 2 for the last move v (B's, when both
// move) and A's mover velocity u, against the activity's steps (6.4e-11 raises it by 4, 1.6e-11
// by 3).
QT_TEST(ObjectPairs, TheKnockOfTheMove) {
  const struct {
    f32 move;  // each side's move, I^2 / 4 for centres 1 apart
    u32 knock;
  } cases[] = {{5.5e-4f, 4}, {4.5e-4f, 3}};
  for (const auto& c : cases) {
    World w = NewWorld();
    const f32 r = (1.0f + 2.0f * gm::Sqrt(c.move)) * 0.5f;
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, r);
    Obj b = NewObject(w, Vector4{1, 0, 0, 1}, r);
    a.n->mover->velocity = Vector4{1, 0, 0, 1};
    const Vector4 sa{0, 0, 0, r}, sb{1, 0, 0, r};
    QT_EXPECT_EQ(FUN_002498c8(a.r, &sa, &sb, b.r), 1);
    QT_EXPECT_EQ(a.n->sense_word & 0xFFu, c.knock);
    QT_EXPECT_EQ(b.n->sense_word & 0xFFu, 0u);
  }
}

QT_TEST(ObjectPairs, MovesNoLongerThanTheLimit) {
  const struct {
    const char* label;
    f32 a, b;  // b < 0: the one-limit form
    f32 x, y;
  } cases[] = {
      {"longer than the limit", 2.5f, -1.0f, 1.5f, 2.0f},
      {"shorter: left", 10.0f, -1.0f, 3.0f, 4.0f},
      {"the lesser of two limits, the first", 2.5f, 4.0f, 1.5f, 2.0f},
      {"the lesser of two limits, the second", 4.0f, 2.5f, 1.5f, 2.0f},
  };
  for (const auto& c : cases) {
    Vector4 v{3.0f, 4.0f, 0.0f, 1.0f};
    if (c.b < 0.0f)
      FUN_002548d8_n32(0, &v, c.a);
    else
      FUN_00254868_n32(0, &v, c.a, c.b);
    if (gm::Abs(v.x - c.x) > 1e-6f || gm::Abs(v.y - c.y) > 1e-6f || v.z != 0.0f) QT_FAIL(c.label);
  }
  // A length only equal to the limit is not above it: a zero vector under a zero limit is left.
  Vector4 zero{0.0f, 0.0f, 0.0f, 1.0f};
  FUN_002548d8_n32(0, &zero, 0.0f);
  QT_EXPECT_EQ(zero.x, 0.0f);
  QT_EXPECT_EQ(zero.y, 0.0f);
  QT_EXPECT_EQ(zero.z, 0.0f);
}

namespace {

s32 SurfaceMessage(void* self, u32 message, u32 from, u32 zero) {
  return static_cast<s32>(qt::NeighbourCall("SurfaceMessage", 0, self, message, from, zero));
}

// The object's record, whose slot 9 records "SurfaceMessage" (record, message, sender, 0).
void GiveSurfaceRecord(const Obj& o) {
  u8* linked = qt::NewBlock(96);
  qt::FieldAt<u32>(linked, 64) = qt::ClassTable::New(12).Entry(9 * 8, &SurfaceMessage).address();
  o.n->prototype.linked_record = GuestAddress(linked);
}

// One hull over the instance's box whose surface record `id` has the flags word `flags` (its byte
// +9's bit 0, flags 0x100, sends the surface's message).
CollisionSurface* GiveHullSurface(InstanceContext* c, const Vector4& lo, const Vector4& hi, u16 id,
                                  u32 flags) {
  SetCollisionBox(&c->collision, &lo, &hi, 1, 1);
  SetHullOwnSurface(&c->collision, 0, id);
  CopyHullSurfaces(&c->collision);
  CollisionSurface* s = CollisionSurfaceAt(id);
  InitCollisionSurface(s);
  s->flags = flags;
  return s;
}

// Whether `to`'s record was told `s`'s message from `from`.
bool Told(const Obj& to, const CollisionSurface* s, const InstanceContext* from) {
  for (u32 k = 0; k < qt::Calls("SurfaceMessage"); ++k) {
    if (qt::CallArg("SurfaceMessage", k, 0) == to.n->prototype.linked_record &&
        qt::CallArg("SurfaceMessage", k, 1) == GuestAddress(s) + 64 &&
        qt::CallArg("SurfaceMessage", k, 2) == GuestAddress(from) &&
        qt::CallArg("SurfaceMessage", k, 3) == 0)
      return true;
  }
  return false;
}

}  // namespace

QT_TEST(ObjectPairs, SurfaceMessagesGoToTheOtherSide) {
  const struct {
    const char* label;
    u32 flags_a, flags_b;
    bool to_b, to_a;
    bool cylinder;
  } cases[] = {
      {"A's surface sends: B's record told", 0x100, 0, true, false, false},
      {"B's surface sends: A's record told", 0, 0x100, false, true, false},
      {"both send", 0x100, 0x100, true, true, false},
      {"the neighbouring bit sends nothing", 0x200, 0x200, false, false, false},
      {"cylinders tell as well", 0x100, 0x100, true, true, true},
  };
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.5f);
    Obj b = NewObject(w, Vector4{2, 0, 0, 1}, 1.5f);
    const Vector4 lo{-1.5f, -1.5f, -1.5f, 1}, hi{1.5f, 1.5f, 1.5f, 1};
    CollisionSurface* sa = GiveHullSurface(a.c, lo, hi, 20, c.flags_a);
    CollisionSurface* sb = GiveHullSurface(b.c, lo, hi, 21, c.flags_b);
    GiveSurfaceRecord(a);
    GiveSurfaceRecord(b);
    if (c.cylinder) a.r->flags_f = (a.r->flags_f & ~kBodyModeMask) | kObjectCylinderMode;
    qt::ClearCalls();
    const Vector4 spa{0, 0, 0, 1.5f}, spb{2, 0, 0, 1.5f};
    if (FUN_002498c8(a.r, &spa, &spb, b.r) != 1) QT_FAIL(c.label);
    if (Told(b, sa, a.c) != c.to_b || Told(a, sb, b.c) != c.to_a) QT_FAIL(c.label);
  }
  // A placement's hull that pushes the object out tells the object's record its surface's message;
  // an object without a record is told nothing.
  const struct {
    u32 flags;
    bool record;
  } hulls[] = {{0x100u, true}, {0x200u, true}, {0x100u, false}};
  for (const auto& h : hulls) {
    const u32 flags = h.flags;
    World w = NewWorld();
    Obj o = NewObject(w, Vector4{0, 0.4f, 0, 1}, 0.5f);
    if (h.record) GiveSurfaceRecord(o);
    InstanceContext* p = qt::NewContext(nullptr);
    CollisionSurface* s = GiveHullSurface(p, Vector4{-1, -0.5f, -1, 1}, Vector4{1, 0, 1, 1}, 22, flags);
    p->collision.flags |= 1;
    RotateAndTranslate(p->place);
    const Vector4 sphere{0, 0.4f, 0, 0.5f};
    const BoundingBox box{{-0.5f, -0.1f, -0.5f, 1}, {0.5f, 0.9f, 0.5f, 1}};
    qt::ClearCalls();
    QT_EXPECT_EQ(FUN_00248bb8(o.r, &sphere, &box, p, &p->collision), 1);
    QT_EXPECT_EQ(Told(o, s, p), flags == 0x100u && h.record);
    if (!h.record) QT_EXPECT_EQ(qt::Calls("SurfaceMessage"), 0u);
  }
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
    if (FUN_002498c8(a.r, &sa, &sb, b.r) != c.contact) QT_FAIL(c.label);
    if (Y(a) != 0.0f || Y(b) != c.dy) QT_FAIL(c.label);  // never a vertical move
    if ((X(a) != 0.0f) != (c.contact != 0) || (X(b) != 1.5f) != (c.contact != 0)) QT_FAIL(c.label);
  }
}

namespace {

struct CylinderCase {
  const char* label;
  f32 x, y, z;
  bool fixed_a, fixed_b;
  s32 contact;
  f32 a_x, a_z, b_x, b_z;  // each side's move across
};

// Each case in a world of its own (one world takes a tenth of the kit's class tables).
void CheckCylinderMoves(const CylinderCase* cases, u32 count) {
  for (u32 k = 0; k < count; ++k) {
    const CylinderCase& c = cases[k];
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.0f);
    Obj b = NewObject(w, Vector4{c.x, c.y, c.z, 1}, 1.0f);
    a.r->flags_f = (a.r->flags_f & ~kBodyModeMask) | kObjectCylinderMode;
    if (c.fixed_a) a.r->flags_f |= kObjectFixed;
    if (c.fixed_b) b.r->flags_f |= kObjectFixed;
    const Vector4 sa{0, 0, 0, 1.0f}, sb{c.x, c.y, c.z, 1.0f};
    if (FUN_002498c8(a.r, &sa, &sb, b.r) != c.contact) QT_FAIL(c.label);
    if (gm::Abs(X(a) - c.a_x) > 1e-6f || gm::Abs(Z(a) - c.a_z) > 1e-6f) QT_FAIL(c.label);
    if (gm::Abs(X(b) - c.x - c.b_x) > 1e-6f || gm::Abs(Z(b) - c.z - c.b_z) > 1e-6f)
      QT_FAIL(c.label);
    if (Y(a) != 0.0f || Y(b) != c.y) QT_FAIL(c.label);
  }
}

}  // namespace

// Upright cylinders of half-height 1 and radius factor 1, B's axis at (x, z) from A's and B's
// centre y above: the offset q across, the overlap v = 2 - q; with C = v / 2q each mover takes C^2
// of the offset, one side fixed the other v / q of C times it, each move no longer than the
// half-heights.
QT_TEST(ObjectPairs, CylinderMoves) {
  const CylinderCase cases[] = {
      {"both move", 1.5f, 1.0f, 0, false, false, 1, -1.0f / 24, 0, 1.0f / 24, 0},
      {"A fixed: B moves", 1.5f, 0, 0, true, false, 1, 0, 0, 1.0f / 12, 0},
      {"B fixed: A moves", 1.5f, 0, 0, false, true, 1, -1.0f / 12, 0, 0, 0},
      {"apart along z", 0, 0, 1.5f, false, false, 1, 0, -1.0f / 24, 0, 1.0f / 24},
      {"axes 0.5 apart: within the half-heights", 0.5f, 0, 0, false, false, 1, -1.0f, 0, 1.0f, 0},
      {"axes 0.5 apart, A fixed", 0.5f, 0, 0, true, false, 1, 0, 0, 1.0f, 0},
      {"coincident axes: in contact, not moved", 0, 0.5f, 0, false, false, 1, 0, 0, 0, 0},
      {"spans touching, B above", 1.5f, 2.0f, 0, false, false, 1, -1.0f / 24, 0, 1.0f / 24, 0},
      {"spans touching, B below", 1.5f, -2.0f, 0, false, false, 1, -1.0f / 24, 0, 1.0f / 24, 0},
      {"just touching across", 2.0f, 0, 0, false, false, 0, 0, 0, 0, 0},
  };
  CheckCylinderMoves(cases, sizeof(cases) / sizeof(cases[0]));
}

// The same with one side fixed: A's move within its own half-height when B is fixed, and coincident
// axes (no offset to scale, v / q taken as 0) moving neither side.
QT_TEST(ObjectPairs, CylinderMovesOfOneFixedSide) {
  const CylinderCase cases[] = {
      {"axes 0.5 apart, B fixed", 0.5f, 0, 0, false, true, 1, -1.0f, 0, 0, 0},
      {"coincident axes, A fixed: not moved", 0, 0.5f, 0, true, false, 1, 0, 0, 0, 0},
      {"coincident axes, B fixed: not moved", 0, 0.5f, 0, false, true, 1, 0, 0, 0, 0},
  };
  CheckCylinderMoves(cases, sizeof(cases) / sizeof(cases[0]));
}

QT_TEST(ObjectPairs, CylinderMovesWithinTheLesserHalfHeight) {
  // Half-heights 1 and 0.3, axes 0.2 apart: each move (1.5125 long) no longer than the lesser, 0.3.
  const struct {
    f32 wa, wb;
  } heights[] = {{1.0f, 0.3f}, {0.3f, 1.0f}};
  for (const auto& c : heights) {
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, c.wa);
    Obj b = NewObject(w, Vector4{0.2f, 0, 0, 1}, c.wb);
    a.r->flags_f = (a.r->flags_f & ~kBodyModeMask) | kObjectCylinderMode;
    const Vector4 sa{0, 0, 0, c.wa}, sb{0.2f, 0, 0, c.wb};
    QT_EXPECT_EQ(FUN_002498c8(a.r, &sa, &sb, b.r), 1);
    QT_EXPECT_NEAR(X(a), -0.3f, 1e-6f);
    QT_EXPECT_NEAR(X(b), 0.5f, 1e-6f);
  }
}

namespace {

// An object with a contact list over the chunk's triangles: a solid floor at y 0 (surface id 3)
// and, as asked, a water plane at y 0.2 and a solid floor at y 0.3 (surface id 4). A tilt raises
// each plane by tilt_x * x + tilt_z * z.
Obj OverTriangles(bool water, bool second_floor, f32 tilt_x = 0.0f, f32 tilt_z = 0.0f) {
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
    for (u32 k = 0; k < 6; ++k) {
      points[3 * n + k] = quad[k];
      points[3 * n + k].y += tilt_x * quad[k].x + tilt_z * quad[k].z;
    }
    surfaces[n] = surfaces[n + 1] = p.s;
    n += 2;
  }
  qt::GiveChunkSurfaceTriangles(w.chunk, points, surfaces, n);
  auto* list = qt::NewRecord<ContactList>();
  ConstructCollisionCache(list, o.c, 80);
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
  ConstructCollisionCache(list, o.c, 80);
  o.r->contact_list = GuestAddress(list);
  o.n->surface_id = 9;
  o.n->water_state = 5;
  const Vector4 s{0, 5, 0, 0.5f};
  QT_EXPECT_EQ(FUN_00249618(o.r, &s), 0);
  QT_EXPECT_EQ(FUN_0024a7b8(o.r, &s), 0);
  QT_EXPECT_EQ(Y(o), 5.0f);
  QT_EXPECT_EQ(o.n->surface_id, 9);    // no solid touch: the surface stays
  QT_EXPECT_EQ(o.n->water_state, -1);  // no water: out of it
  const struct {
    f32 blend, moved;
  } cases[] = {{1.0f, 0.1f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    Obj t = OverTriangles(false, false);
    t.r->tuning[6] = c.blend;
    const Vector4 at{3, 0.4f, -5, 0.5f};
    QT_EXPECT_EQ(FUN_00249618(t.r, &at), 1);
    QT_EXPECT_NEAR(Y(t) - 0.4f, c.moved, 1e-6f);
  }
}

QT_TEST(ObjectTriangles, TheSoftKindPushedOffAnEdge) {
  // Beside the floor's edge (at x 10 or z -10, height 0) the sphere is pushed out along the line
  // from the edge to its centre: 0.3 out and 0.2 up, a distance of sqrt(0.13), to the radius 0.5.
  // Blend 1 moves the object the whole way, away from the edge and up.
  const f32 out = 0.5f / __builtin_sqrtf(0.13f);
  const struct {
    const char* label;
    Vector4 at;
    f32 dx, dz;
  } cases[] = {
      {"past the edge at x 10", {10.3f, 0.2f, 0, 0.5f}, 0.3f * out - 0.3f, 0.0f},
      {"past the edge at z -10", {0, 0.2f, -10.3f, 0.5f}, 0.0f, 0.3f - 0.3f * out},
  };
  for (const auto& c : cases) {
    Obj t = OverTriangles(false, false);
    t.r->tuning[6] = 1.0f;
    if (FUN_00249618(t.r, &c.at) != 1) QT_FAIL(c.label);
    if (__builtin_fabsf(X(t) - 3.0f - c.dx) > 1e-4f) QT_FAIL(c.label);
    if (__builtin_fabsf(Z(t) + 5.0f - c.dz) > 1e-4f) QT_FAIL(c.label);
    if (__builtin_fabsf(Y(t) - 0.4f - (0.2f * out - 0.2f)) > 1e-4f) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectTriangles, WaterAndTheLargestLift) {
  // Water is told but never moves the running centre: the object rises 0.99 of the floor's lift.
  Obj wet = OverTriangles(true, false);
  const Vector4 at{3, 0.4f, -5, 0.5f};
  QT_EXPECT_EQ(FUN_0024a7b8(wet.r, &at), 1);
  QT_EXPECT_EQ(wet.n->water_state, 12);  // the water triangle under it
  QT_EXPECT_EQ(wet.n->surface_id, 3);
  QT_EXPECT_NEAR(Y(wet), 0.4f + 0.99f * 0.1f, 1e-6f);
  // Two floors: the one at 0 puts the centre at 0.5, the one at 0.3 then at 0.8. The surface kept
  // is that of the largest c.y - c'.y (-0.1 against -0.3): the first floor's.
  Obj two = OverTriangles(false, true);
  two.n->water_state = 5;
  QT_EXPECT_EQ(FUN_0024a7b8(two.r, &at), 1);
  QT_EXPECT_EQ(two.n->surface_id, 3);
  QT_EXPECT_EQ(two.n->water_state, -1);
  QT_EXPECT_NEAR(Y(two), 0.4f + 0.99f * 0.4f, 1e-6f);
}

QT_TEST(ObjectTriangles, VelocityFilterAndTheEllipsoid) {
  // The floor's stored winding gives its plane a downward normal: a falling object meets it, one
  // moving up (velocity against the normal) passes it by unless every triangle is tested.
  const struct {
    const char* label;
    f32 vy;
    bool every, ellipsoid;
    s32 touched;
  } cases[] = {
      {"falling: the sphere meets the floor", -1.0f, false, false, 1},
      {"rising: the floor left alone", 1.0f, false, false, 0},
      {"rising, every triangle tested", 1.0f, true, false, 1},
      {"falling: the ellipsoid of factor 1 meets it", -1.0f, false, true, 1},
      {"rising: the ellipsoid passes it by", 1.0f, false, true, 0},
      {"moving along the floor: the sphere meets it", 0.0f, false, false, 1},
  };
  for (const auto& c : cases) {
    Obj t = OverTriangles(false, false);
    if (!c.every) t.r->flags_f &= ~0x8000000u;
    t.r->tuning[2] = 1.0f;  // the ellipsoid's radius factor
    t.n->mover->velocity = Vector4{0, c.vy, 0, 1};
    const Vector4 at{3, 0.4f, -5, 0.5f};
    const s32 touched = c.ellipsoid ? FUN_0024ac68(t.r, &at) : FUN_0024a7b8(t.r, &at);
    if (touched != c.touched) QT_FAIL(c.label);
    if ((Y(t) > 0.4f) != (c.touched != 0)) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectTriangles, AnObjectWithoutAMoverMeetsEveryFloor) {
  // With no mover the filter reads a still velocity: it faces every plane, however tilted. A
  // floor rising along x or z has a normal of (tilt_x, -1, tilt_z) whose x or z a stray velocity
  // would turn away from.
  const struct {
    const char* label;
    f32 tilt_x, tilt_z;
  } cases[] = {
      {"the flat floor", 0.0f, 0.0f},
      {"a floor falling along x", -0.1f, 0.0f},
      {"a floor falling along z", 0.0f, -0.1f},
  };
  for (const auto& c : cases) {
    Obj t = OverTriangles(false, false, c.tilt_x, c.tilt_z);
    t.r->flags_f &= ~0x8000000u;
    t.n->mover = nullptr;
    const f32 floor = c.tilt_x * 3.0f + c.tilt_z * -5.0f;  // the floor's height under (3, -5)
    const Vector4 at{3, floor + 0.4f, -5, 0.5f};
    if (FUN_0024a7b8(t.r, &at) != 1) QT_FAIL(c.label);
  }
}

QT_TEST(ObjectTriangles, TheEllipsoidIsCentredOnTheSphere) {
  // The ellipsoid of factor 1 sits where the sphere does: over the floor it touches, 0.5 beyond
  // the floor's edge at x 10 or z 10 (0.4 above it) it does not, like the sphere.
  const struct {
    const char* label;
    Vector4 at;
    s32 touched;
  } cases[] = {
      {"over the floor", {3, 0.4f, -5, 0.5f}, 1},
      {"beyond the edge at x 10", {10.5f, 0.4f, -5, 0.5f}, 0},
      {"beyond the edge at z 10", {3, 0.4f, 10.5f, 0.5f}, 0},
  };
  for (const auto& c : cases) {
    for (s32 k = 0; k < 2; ++k) {
      const bool ellipsoid = k == 1;
      Obj t = OverTriangles(false, false);
      t.r->tuning[2] = 1.0f;  // the ellipsoid's radius factor
      const s32 touched = ellipsoid ? FUN_0024ac68(t.r, &c.at) : FUN_0024a7b8(t.r, &c.at);
      if (touched != c.touched) QT_FAIL(c.label);
      if ((Y(t) > 0.4f) != (c.touched != 0)) QT_FAIL(c.label);
    }
  }
}

QT_TEST(ObjectTriangles, TheImpactSlowDownOfASolidTouch) {
  // With F bit 0x4000 the amount (+200) becomes the larger of itself and the scale (+176) times
  // the floor's impact slow-down (+16); without the bit it stays.
  const struct {
    const char* label;
    bool takes;
    f32 before, after;
  } cases[] = {
      {"taken: 2 x 0.25 above 0.3", true, 0.3f, 0.5f},
      {"taken: 0.7 already larger", true, 0.7f, 0.7f},
      {"the bit clear: the amount stays", false, 0.3f, 0.3f},
  };
  for (const auto& c : cases) {
    Obj t = OverTriangles(false, false);
    CollisionSurfaceAt(10)->physical[1] = 0.25f;
    if (c.takes) t.r->flags_f |= 0x4000u;
    t.r->tuning[6] = 2.0f;
    t.r->tuning[12] = c.before;
    const Vector4 at{3, 0.4f, -5, 0.5f};
    if (FUN_0024a7b8(t.r, &at) != 1) QT_FAIL(c.label);
    if (t.r->tuning[12] != c.after) QT_FAIL(c.label);
  }
}

// The motion pass over the floor at y 0 by the object's motion mode (F bits 4-7): mode 6 the blended
// pass (blend 1 moves it the whole 0.1), 5 the ellipsoid pass, others the sphere pass (0.99 of the
// lift); F bit 10 or 11, or a stopped clock, keeps it off the world.
QT_TEST(ColliderPass, TheMotionPassByMode) {
  const struct {
    const char* label;
    u32 mode, f_bits;
    bool running;
    f32 moved;
    f32 x = 3.0f, factor = 1.0f;  // the sphere's centre x, the radius factor
  } cases[] = {
      {"mode 6: the blended pass", 6, 0, true, 0.1f},
      {"mode 3: the sphere pass", 3, 0, true, 0.099f},
      {"mode 5: the ellipsoid pass, as high over a floor", 5, 0, true, 0.099f},
      // 0.2 past the floor's edge the sphere meets the edge, the ellipsoid half as wide does not.
      {"mode 5, factor 0.5, past the floor's edge: clear", 5, 0, true, 0.0f, 10.2f, 0.5f},
      {"F bit 10: off the world", 3, 0x400, true, 0.0f},
      {"F bit 11: off the world", 3, 0x800, true, 0.0f},
      {"the clock stopped", 3, 0, false, 0.0f},
  };
  for (const auto& c : cases) {
    Obj o = OverTriangles(false, false);
    o.r->tuning[6] = 1.0f;
    o.r->tuning[2] = c.factor;
    o.n->prototype.box_centre.x = c.x;
    o.r->flags_f = (o.r->flags_f & ~kColliderModeMask) | c.mode << 4 | c.f_bits;
    qt::SetGameClock(1, c.running);
    o.r->flags_f &= ~(kObjectTouchedWorld | kObjectTouched);
    FUN_00249510(o.r);
    QT_EXPECT_NEAR(Y(o) - 0.4f, c.moved, 1e-6f);
    const u32 touched = c.moved != 0.0f ? kObjectTouchedWorld | kObjectTouched : 0u;
    QT_EXPECT_EQ(o.r->flags_f & (kObjectTouchedWorld | kObjectTouched), touched);
  }
}

// The contact box around the sphere (x, y, z) +- r, a cylinder's x and z +- r x its radius factor:
// objects far out on the negative side still meet their neighbours along each axis, and a cylinder
// of factor 2 reaches one 2.5 away across x or z; a placement's hulls under an object are met
// through the pass and counted.
QT_TEST(ColliderPass, TheContactBoxAndWhatItMeets) {
  const struct {
    const char* label;
    Vector4 b;        // the other's centre; A at (-10, -10, -10)
    f32 ra, rb;
    bool cylinder;    // A an upright cylinder of factor 2
  } cases[] = {
      {"apart across x", {-8, -10, -10, 1}, 1.5f, 1.5f, false},
      {"apart across y", {-10, -8, -10, 1}, 1.5f, 1.5f, false},
      {"apart across z", {-10, -10, -8, 1}, 1.5f, 1.5f, false},
      {"a cylinder reaching across x", {-7.5f, -10, -10, 1}, 1.0f, 1.0f, true},
      {"a cylinder reaching across z", {-10, -10, -7.5f, 1}, 1.0f, 1.0f, true},
  };
  for (const auto& c : cases) {
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{-10, -10, -10, 1}, c.ra);
    Obj b = NewObject(w, c.b, c.rb);
    QT_ASSERT_LT(GuestAddress(a.c), GuestAddress(b.c));  // A's pass takes the pair
    if (c.cylinder) {
      a.r->flags_f = (a.r->flags_f & ~kBodyModeMask) | kObjectCylinderMode;
      a.r->tuning[2] = 2.0f;
    }
    CollideChunkRigidBodies(w.reg);
    if (Count(a.r) != 1.0f) QT_FAIL(c.label);
  }
  {
    // The instance the object is linked to is left out of its query.
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.5f);
    Obj b = NewObject(w, Vector4{2, 0, 0, 1}, 1.5f);
    QT_ASSERT_LT(GuestAddress(a.c), GuestAddress(b.c));
    a.c->collision.skip_partner = GuestAddress(b.c);
    CollideChunkRigidBodies(w.reg);
    QT_EXPECT_EQ(Count(a.r), 0.0f);
    QT_EXPECT_EQ(X(a), 0.0f);
  }
  {
    // The query asks for instances of context flag 0x10: one without it is not met.
    World w = NewWorld();
    Obj a = NewObject(w, Vector4{0, 0, 0, 1}, 1.5f);
    Obj b = NewObject(w, Vector4{2, 0, 0, 1}, 1.5f, kTakesPart);
    QT_ASSERT_LT(GuestAddress(a.c), GuestAddress(b.c));
    CollideChunkRigidBodies(w.reg);
    QT_EXPECT_EQ(Count(a.r), 0.0f);
    QT_EXPECT_EQ(X(a), 0.0f);
  }
  World w = NewWorld();
  Obj o = NewObject(w, Vector4{0, 0.4f, 0, 1}, 0.5f);
  o.r->push = Vector4{1, 1, 1, 1};
  InstanceContext* p = qt::NewContext(nullptr);
  p->flags |= kInQueries;
  p->nodes.classes = 1;  // of a kind the query asks for
  const Vector4 lo{-1, -0.5f, -1, 1}, hi{1, 0, 1, 1};
  SetCollisionBox(&p->collision, &lo, &hi, 1, 1);
  p->collision.flags |= 1;
  RotateAndTranslate(p->place);
  GetInstanceHullBounds(&p->collision, &p->place->matrix, WorldBox(&p->collision));
  qt::SortIntoChunk(w.chunk, p);
  CollideChunkRigidBodies(w.reg);
  QT_EXPECT_EQ(Count(o.r), 1.0f);
  QT_EXPECT_NEAR(Y(o), 0.4f + 0.099f, 1e-6f);
}
