// The physics world: slots handed out and taken back, the 201st body refused, and the per-frame
// step (gathering, substeps with the two contact operations, settle, owner placed, quiet frames).
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/physics/body_table.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kHull = 0, kSized = 1;

struct World {
  PhysicsWorld* world;
  InstanceContext* owner;
};

World NewWorld() {
  qt::InitInstanceFramework();
  qt::InstallBodyClassSlots();
  World w{qt::NewPhysicsWorld(), qt::NewBodyOwner()};
  qt::SetGameClock(150);
  qt::ClearCalls();
  return w;
}

DynamicBody* Add(World& w, u32 kind = kSized) {
  return FUN_00290880(w.world, qt::NewBodyOwner(), kind);
}

// The one line said since `lines` lines had been, or "" when none or more were said.
const char* OneLineSince(u32 lines) {
  if (qt::Calls("orve_system_kputs") != lines + 1) return "";
  return GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", lines, 0)));
}

}  // namespace

QT_TEST(PhysicsWorld, HandsOutFreedSlotsFirst) {
  World w = NewWorld();
  DynamicBody* a = Add(w);
  DynamicBody* b = Add(w);
  QT_EXPECT_EQ(a->slot, 0);
  QT_EXPECT_EQ(b->slot, 1);
  RemoveBodyFromTable(w.world, a);
  QT_EXPECT_EQ(w.world->table[0], nullptr);
  QT_EXPECT_EQ(Add(w)->slot, 0);
  QT_EXPECT_EQ(Add(w)->slot, 2);
  QT_EXPECT_EQ(w.world->live, 3);
  // A body the table does not hold at its slot is left alone.
  RemoveBodyFromTable(w.world, a);
  QT_EXPECT_EQ(w.world->live, 3);
}

QT_TEST(PhysicsWorld, ReusesTheSlotOfARemovedBody) {
  World w = NewWorld();
  DynamicBody* bodies[10];
  for (DynamicBody*& b : bodies) b = Add(w, kHull);
  RemoveBodyFromTable(w.world, bodies[7]);
  DynamicBody* again = Add(w, kHull);
  QT_EXPECT_EQ(again->slot, 7);
  QT_EXPECT_EQ(w.world->table[7], again);
}

QT_TEST(PhysicsWorld, RefusesThe201stBody) {
  World w = NewWorld();
  InstanceContext* owner = qt::NewBodyOwner();
  for (s32 i = 0; i < kWorldSlots; ++i) QT_ASSERT_NE(FUN_00290880(w.world, owner, kHull), nullptr);
  const u32 items = qt::HeapItemsInUse(), blocks = qt::HeapBlocksInUse();
  const u32 lines = qt::Calls("orve_system_kputs");
  QT_EXPECT_EQ(FUN_00290880(w.world, owner, kSized), nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
  QT_EXPECT_EQ(w.world->live, kWorldSlots);
  // Said once: "[quillrun] FUN_00290880: the physics world holds 200 bodies; no body made".
  QT_EXPECT_EQ(strcmp(OneLineSince(lines), "[quillrun] FUN_00290880: the physics world holds 200 bodies; no body made\n"),
               0);
  QT_EXPECT_EQ(FUN_00290880(w.world, owner, kSized), nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
}

// The table (800 bytes) and the stack (400) are both needed: with either refused the one had goes
// back, and the world has no slots: the adder makes nothing and the step finds nothing. The heap
// is filled once with a block of each size kept aside; a case frees the ones it has room for.
QT_TEST(PhysicsWorld, ARefusedTableOrStackLeavesAWorldOfNoSlots) {
  World w = NewWorld();
  const u32 sizes[] = {800, 400};
  void* spares[] = {MemoryAllocate2(sizes[0]), MemoryAllocate2(sizes[1])};
  const struct {
    const char* label;
    u32 room;  // bit 0 the table's spare freed for it, bit 1 the stack's
  } cases[] = {{"no room", 0},
               {"room for the stack only", 2},
               {"room for the table only", 1},
               {"room for both: exactly 800 and 400 bytes are asked", 3}};
  PhysicsWorld* worlds[4];
  for (PhysicsWorld*& world : worlds) {
    world = static_cast<PhysicsWorld*>(MemoryAllocate(sizeof(PhysicsWorld)));
    memset(world, 0xCC, sizeof(PhysicsWorld));
  }
  QT_ASSERT_NE(spares[0], nullptr);
  QT_ASSERT_NE(spares[1], nullptr);
  memset(spares[0], 0xCC, sizes[0]);
  memset(spares[1], 0xCC, sizes[1]);
  qt::FillHeap();
  for (int k = 0; k < 4; ++k) {
    const auto& c = cases[k];
    PhysicsWorld* world = worlds[k];
    for (int i = 0; i < 2; ++i)
      if ((c.room >> i & 1) != 0) MemoryDeallocate2_(spares[i]);
    const u32 items = qt::HeapItemsInUse();
    QT_ASSERT_EQ(ConstructPhysicsWorld(world), world);
    if (c.room == 3) {
      QT_EXPECT_EQ(static_cast<void*>(world->table), spares[0]);
      QT_EXPECT_EQ(static_cast<void*>(world->free_slots), spares[1]);
      QT_EXPECT_EQ(world->slots, kWorldSlots);
      QT_EXPECT_EQ(world->stack_entries, kWorldSlots);
      QT_EXPECT_EQ(world->live, 0);
      QT_EXPECT_EQ(NextFreeSlot(world), 0);
      for (s32 i = 0; i < kWorldSlots; ++i)
        if (world->table[i] != nullptr || world->free_slots[i] != i) QT_FAIL("slot i free, entry i");
      continue;
    }
    if (world->table != nullptr || world->free_slots != nullptr || world->slots != 0 ||
        world->stack_entries != 0 || world->live != 0)
      QT_FAIL(c.label);
    if (qt::HeapItemsInUse() != items) QT_FAIL(c.label);
    if (NextFreeSlot(world) != -1) QT_FAIL(c.label);
    const u32 lines = qt::Calls("orve_system_kputs");
    if (FUN_00290880(world, w.owner, kSized) != nullptr) QT_FAIL(c.label);
    // The first world of no slots says so (not that it holds 200 bodies); the later ones say nothing.
    if (k == 0 && strcmp(OneLineSince(lines), "[quillrun] FUN_00290880: the physics world has no slots; no body made\n") != 0)
      QT_FAIL(c.label);
    if (k != 0 && qt::Calls("orve_system_kputs") != lines) QT_FAIL(c.label);
    StepPhysicsWorld(world);
    for (int i = 0; i < 2; ++i)  // taken back
      if ((c.room >> i & 1) != 0 && (spares[i] = MemoryAllocate2(sizes[i])) == nullptr)
        QT_FAIL(c.label);
  }
}

// A body whose owner stands in no chunk is only taken out of the table: it stays the owner's node.
QT_TEST(PhysicsWorld, RemovingABodyOutsideAChunkLeavesItWithItsOwner) {
  World w = NewWorld();
  DynamicBody* body = FUN_00290880(w.world, w.owner, kSized);
  RemoveBodyFromTable(w.world, body);
  QT_EXPECT_EQ(w.world->table[0], nullptr);
  QT_EXPECT_EQ(GetGameNode_(&w.owner->nodes, kRigidBodyClass), &body->rigid.node);
  QT_EXPECT_EQ(qr::guest::GameNodeList(), 0u);
}

QT_TEST(PhysicsWorld, RemovingABodyInAChunkQueuesItsDestruction) {
  World w = NewWorld();
  InstanceContext* owner = qt::NewBodyOwner();
  qt::PlaceInChunk(owner, qt::NewTestChunk());
  DynamicBody* body = FUN_00290880(w.world, owner, kSized);
  QT_ASSERT_EQ(GetGameNode_(&owner->nodes, kRigidBodyClass), &body->rigid.node);
  RemoveBodyFromTable(w.world, body);
  QT_EXPECT_EQ(GetGameNode_(&owner->nodes, kRigidBodyClass), nullptr);
  QT_EXPECT_EQ(qr::guest::GameNodeList(), GuestAddress(body));
}

QT_TEST(PhysicsWorld, StepRunsSubstepsWithBothContactOperations) {
  struct Case {
    const char* label;
    s32 ticks;
    s32 substeps;
    u32 contact_calls;
  };
  const Case cases[] = {
      {"one substep", 150, 1, 1},
      {"three substeps", 150, 3, 3},
      {"dt 0 still runs its substeps", 0, 2, 2},
      {"no substeps", 150, 0, 0},
      {"negative substeps", 150, -1, 0},
  };
  for (const Case& c : cases) {
    World w = NewWorld();
    DynamicBody* body = Add(w);
    body->rigid.substeps = c.substeps;
    body->rigid.velocity = Vector4{6.0f, 0.0f, 0.0f, 1.0f};
    body->rigid.momentum = Vector4{6.0f, 0.0f, 0.0f, 1.0f};
    body->drag = 0.0f;
    qt::SetGameClock(c.ticks);
    qt::ClearCalls();
    StepPhysicsWorld(w.world);
    QT_EXPECT_EQ(qt::Calls("BodyContactFirst"), c.contact_calls);
    QT_EXPECT_EQ(qt::Calls("BodyContactSecond"), c.contact_calls);
    if (c.contact_calls > 0)
      QT_EXPECT_TRUE(qt::CalledBefore("BodyContactFirst", "BodyContactSecond"));
    const f32 moved = DynamicBodyPosition(body)->x;
    if (c.contact_calls == 0 || c.ticks == 0) {
      QT_EXPECT_EQ(moved, 0.0f);
    } else {
      QT_EXPECT_NEAR(moved, 0.1f, 1e-5f);
    }
  }
}

QT_TEST(PhysicsWorld, StepSkipsRemovedStoppedAndFrozenBodies) {
  enum Skip { kRemoved, kStopped, kFrozen };
  const Skip skips[] = {kRemoved, kStopped, kFrozen};
  for (Skip skip : skips) {
    World w = NewWorld();
    DynamicBody* body = Add(w);
    body->quiet_frames = 9;
    body->rigid.momentum = Vector4{6.0f, 0.0f, 0.0f, 1.0f};
    body->rigid.flags |= kBodyMomentaNewer;
    if (skip == kRemoved) body->owner->flags |= 1u;
    if (skip == kStopped) qt::SetGameClock(150, false);
    if (skip == kFrozen) FUN_00291ad8(&body->rigid);
    StepPhysicsWorld(w.world);
    QT_EXPECT_EQ(qt::Calls("BodyContactFirst"), 0u);
    QT_EXPECT_EQ(body->quiet_frames, 9u);
    QT_EXPECT_EQ(DynamicBodyPosition(body)->x, 0.0f);
  }
}

QT_TEST(PhysicsWorld, StepPlacesTheOwnerAtTheBody) {
  World w = NewWorld();
  DynamicBody* body = Add(w);
  const Vector4 v{3.0f, 0.0f, 0.0f, 1.0f};
  SetLinearVelocity(&body->rigid, &v);
  StepPhysicsWorld(w.world);
  const ObjectPlace* place = body->owner->place;
  QT_EXPECT_NEAR(place->matrix.m[12], 0.05f, 1e-6f);
  QT_EXPECT_EQ(place->matrix.m[12], DynamicBodyPosition(body)->x);
  QT_EXPECT_TRUE((body->owner->flags & kContextOnMovedList) != 0);
}

QT_TEST(PhysicsWorld, QuietFramesTellTheObjectNode) {
  struct Case {
    const char* label;
    u32 kind;
    u32 first_told;  // frame
  };
  const Case cases[] = {{"sized body on its 3rd quiet frame", kSized, 3},
                        {"hull body on its 6th", kHull, 6}};
  for (const Case& c : cases) {
    World w = NewWorld();
    DynamicBody* body = Add(w, c.kind);
    for (u32 frame = 1; frame <= c.first_told + 2; ++frame) {
      qt::ClearCalls();
      StepPhysicsWorld(w.world);
      QT_EXPECT_EQ(body->quiet_frames, frame);
      QT_EXPECT_EQ(qt::Calls("ObjectNodeQuiet"), frame >= c.first_told ? 1u : 0u);
    }
    if (qt::Calls("ObjectNodeQuiet") == 1) {
      QT_EXPECT_EQ(qt::CallArg("ObjectNodeQuiet", 0, 0), GuestAddress(qt::OwnerNode(body->owner)));
    }
    // A hard contact this frame starts the count again.
    body->quiet_frames = 7;
    qt::ClearCalls();
    body->bits |= kBodyHardContact;
    FUN_0028d490(body);
    QT_EXPECT_EQ(body->quiet_frames, 0u);
    QT_EXPECT_EQ(qt::Calls("ObjectNodeQuiet"), 0u);
    // The count wraps from 255 to 0 and the calls pause.
    body->bits &= ~kBodyHardContact;
    body->quiet_frames = 255;
    StepPhysicsWorld(w.world);
    QT_EXPECT_EQ(body->quiet_frames, 0u);
    QT_EXPECT_EQ(qt::Calls("ObjectNodeQuiet"), 0u);
  }
}

QT_TEST(PhysicsWorld, SettleDampsAndDrags) {
  World w = NewWorld();
  DynamicBody* body = Add(w);
  body->drag = 0.0f;
  body->rigid.momentum = Vector4{2.0f, 0.0f, 0.0f, 1.0f};
  body->rigid.angular_momentum = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
  const f32 dt = qr::guest::TimeToTicks() * 150.0f;
  FUN_0028da10_n32(body, dt);
  const f32 g = 1.0f - (body->damping * dt) * 60.0f;
  QT_EXPECT_NEAR(g, 0.999f, 1e-6f);
  QT_EXPECT_EQ(body->rigid.momentum.x, 2.0f * g);
  QT_EXPECT_EQ(body->rigid.angular_momentum.z, g);
  // A buoyant body without a buoyancy force is not damped; with one, 4 times (sized) as hard.
  body->buoyancy = 0.5f;
  body->rigid.momentum.x = 2.0f;
  FUN_0028da10_n32(body, dt);
  QT_EXPECT_EQ(body->rigid.momentum.x, 2.0f);
  body->rigid.substep_force = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
  FUN_0028da10_n32(body, dt);
  QT_EXPECT_EQ(body->rigid.momentum.x, 2.0f * (1.0f - ((4.0f * body->damping) * dt) * 60.0f));
  // The contact drag shortens a momentum, never past zero.
  body->buoyancy = -1.0f;
  body->damping = 0.0f;
  body->drag = 600.0f;
  body->rigid.momentum = Vector4{3.0f, 4.0f, 0.0f, 1.0f};
  FUN_0028da10_n32(body, dt);
  QT_EXPECT_EQ(body->rigid.momentum.x, 0.0f);
  QT_EXPECT_EQ(body->rigid.momentum.y, 0.0f);
}

// A gathered body starts its frame with its push, push-out sum and length, impulse sum, the last
// frame's landing, hard-contact and scrape bits and its touched bits cleared, and nothing else;
// its previous velocity is the one at the end of its last substep (before the settle damps it),
// and after the settle it is refreshed and its frame force and torque sums are cleared.
QT_TEST(PhysicsWorld, StepStartsAndEndsTheFrame) {
  World w = NewWorld();
  DynamicBody* body = Add(w);
  body->push = Vector4{1.0f, 2.0f, 3.0f, 4.0f};
  body->push_out_sum = Vector4{5.0f, 6.0f, 7.0f, 8.0f};
  body->push_out_length = 9.0f;
  body->rigid.impulse_sum = 10.0f;
  const u32 bits = body->bits;
  body->bits |= kBodyLanded | kBodyHardContact | kBodyScraped;
  constexpr u32 kOtherFlag = 0x20;
  body->rigid.flags |= kBodyTouchedWorld | kBodyTouchedOther | kOtherFlag | kBodyMomentaNewer;
  body->rigid.momentum = Vector4{6.0f, 0.0f, 0.0f, 1.0f};
  body->rigid.frame_force = Vector4{0.0f, 6.0f, 0.0f, 1.0f};
  body->rigid.frame_torque = Vector4{0.0f, 0.0f, 3.0f, 1.0f};
  body->drag = 0.0f;
  body->damping = 0.01f;
  StepPhysicsWorld(w.world);
  const struct {
    const char* label;
    const Vector4* v;
  } zero_points[] = {{"push", &body->push},
                     {"push-out sum", &body->push_out_sum},
                     {"frame force", &body->rigid.frame_force},
                     {"frame torque", &body->rigid.frame_torque}};
  for (const auto& z : zero_points)
    if (z.v->x != 0.0f || z.v->y != 0.0f || z.v->z != 0.0f || z.v->w != 1.0f) QT_FAIL(z.label);
  QT_EXPECT_EQ(body->push_out_length, 0.0f);
  QT_EXPECT_EQ(body->rigid.impulse_sum, 0.0f);
  QT_EXPECT_EQ(body->bits, bits);
  QT_EXPECT_EQ(body->quiet_frames, 1u);  // the hard contact was the last frame's
  QT_EXPECT_EQ(body->rigid.flags, kOtherFlag);
  QT_EXPECT_EQ(body->rigid.previous_velocity.x, 6.0f);
  QT_EXPECT_LT(body->rigid.momentum.x, 6.0f);
  QT_EXPECT_EQ(body->rigid.velocity.x, body->rigid.momentum.x);  // mass 1, refreshed
  QT_EXPECT_GT(body->rigid.angular_momentum.z, 0.0f);            // the torque was applied
}

// The settle's damping by kind and buoyancy, each part of P (1, 2, 3) and L (4, 5, 6) to the bit,
// at dt 0.01 with a damping r of 0.01: g = 1 - r dt 60, clamped at 0. A buoyant body (buoyancy not
// below 0) is damped only while its substep force is longer than 0.1 (squared above 0.01), by 4 r
// when sized, 70 r otherwise. The damping marks the momenta newer.
QT_TEST(PhysicsWorld, SettleDampsEachPartByKindAndBuoyancy) {
  struct Case {
    const char* label;
    u32 kind;
    f32 damping, buoyancy;
    Vector4 force;  // the substep force sum
    bool spin;      // L (4, 5, 6) rather than none
    u32 after[6];   // P.x, P.y, P.z, L.x, L.y, L.z
    bool newer;
  };
  constexpr f32 kTiny = 3.0517578e-05f;  // 2^-15: its square is one unit in the last place of 0.01
  const Case cases[] = {
      {"no buoyancy: r",
       kSized, 0.01f, -1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true,
       {0x3F7E76C8u, 0x3FFE76C8u, 0x403ED916u, 0x407E76C8u, 0x409F0A3Du, 0x40BED916u}, true},
      {"no spin: the damping alone marks the momenta newer",
       kSized, 0.01f, -1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false,
       {0x3F7E76C8u, 0x3FFE76C8u, 0x403ED916u, 0u, 0u, 0u}, true},
      {"buoyant, a force of exactly 0.1: left",
       kSized, 0.01f, 0.5f, {0.1f, 0.0f, 0.0f, 1.0f}, false,
       {0x3F800000u, 0x40000000u, 0x40400000u, 0u, 0u, 0u}, false},
      {"buoyancy 0 is buoyant: no force, left",
       kSized, 0.01f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, false,
       {0x3F800000u, 0x40000000u, 0x40400000u, 0u, 0u, 0u}, false},
      {"buoyant sized, a force squared one unit above 0.01: 4 r",
       kSized, 0.01f, 0.5f, {0.1f, kTiny, 0.0f, 1.0f}, true,
       {0x3F79DB22u, 0x3FF9DB22u, 0x403B6459u, 0x4079DB22u, 0x409C28F5u, 0x40BB6459u}, true},
      {"buoyant hull: 70 r",
       kHull, 0.01f, 0.5f, {0.0f, 1.0f, 0.0f, 1.0f}, true,
       {0x3F147AE2u, 0x3F947AE2u, 0x3FDEB853u, 0x40147AE2u, 0x4039999Au, 0x405EB853u}, true},
      {"r dt 60 past 1 stops the body",
       kSized, 2.0f, -1.0f, {0.0f, 0.0f, 0.0f, 1.0f}, true,
       {0u, 0u, 0u, 0u, 0u, 0u}, true},
  };
  for (const Case& c : cases) {
    World w = NewWorld();
    DynamicBody* body = Add(w, c.kind);
    body->drag = 0.0f;
    body->damping = c.damping;
    body->buoyancy = c.buoyancy;
    body->rigid.substep_force = c.force;
    body->rigid.momentum = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    body->rigid.angular_momentum =
        c.spin ? Vector4{4.0f, 5.0f, 6.0f, 1.0f} : Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    body->rigid.flags = 0;
    FUN_0028da10_n32(body, 0.01f);
    const Vector4 &p = body->rigid.momentum, &l = body->rigid.angular_momentum;
    const f32 parts[6] = {p.x, p.y, p.z, l.x, l.y, l.z};
    for (int k = 0; k < 6; ++k)
      if (__builtin_bit_cast(u32, parts[k]) != c.after[k]) QT_FAIL(c.label);
    if (p.w != 1.0f || l.w != 1.0f) QT_FAIL(c.label);
    if (((body->rigid.flags & kBodyMomentaNewer) != 0) != c.newer) QT_FAIL(c.label);
  }
}

// The statics' function-table entry clears its one word and none beside it.
QT_TEST(PhysicsWorld, StaticsEntryClearsItsWordOnly) {
  u32* word = &qr::guest::PhysicsStatic30AA68();
  word[-1] = 0x11111111u;
  word[0] = 0x22222222u;
  word[1] = 0x33333333u;
  FUN_00293320();
  QT_EXPECT_EQ(word[0], 0u);
  QT_EXPECT_EQ(word[-1], 0x11111111u);
  QT_EXPECT_EQ(word[1], 0x33333333u);
}
