// The character's side of its rides on characters the kit builds and rides of a test class: the
// mount, stepping off (one character, or both of a two-person ride), the ride's velocity and step,
// and the chunk change with and without a frame of the far chunk.
#include "game/animation/joint_nodes.h"
#include "game/character/character_blocks.h"
#include "game/character/character_parts.h"
#include "game/character/chunk_change.h"
#include "game/character/controls_node.h"
#include "game/character/coop_link.h"
#include "game/character/rides.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/objects/playable_character_context.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/character_kit.h"
#include "game/testkit/objects/starter_kit.h"
#include "game/testkit/qtest.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/chunk_link.h"
#include "game/world/collision_information.h"

namespace {

// A ride of the test's own class: its kind, gun and chunk answers are the words after the base.
struct TestRide {
  VehicleBase base;
  u32 kind;          // +216
  s32 keeps_gun;     // +220
  s32 change_answer; // +224
  u32 pad[3];
};
static_assert(sizeof(TestRide) == 240);

struct RideLog {
  u32 destroyed;
  u32 drawn;
  u32 chunk_changes;
};
RideLog g_log;

void TestRideDestroy(TestRide* r, u32 flags) {
  ++g_log.destroyed;
  if ((flags & 1) != 0) MemoryDeallocate_(r);
}
u32 TestRideKind(TestRide* r) { return r->kind; }
s32 TestRideKeepsGun(TestRide* r) { return r->keeps_gun; }
s32 TestRideVelocity(TestRide*, Vector4* out) {
  *out = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  return 1;
}
void TestRideDraw(TestRide*) { ++g_log.drawn; }
s32 TestRideChangeChunk(TestRide* r, ChunkData*, const LinkView*) {
  ++g_log.chunk_changes;
  return r->change_answer;
}

u32 TestRideTable() {
  g_log = RideLog{};
  return qt::ClassTable::New(18)
      .Entry(ride_slot::kDestroy, &TestRideDestroy)
      .Entry(ride_slot::kChangeChunk, &TestRideChangeChunk)
      .Entry(ride_slot::kGetRideKind, &TestRideKind)
      .Entry(ride_slot::kGetVelocity, &TestRideVelocity)
      .Entry(ride_slot::kKeepsGun, &TestRideKeepsGun)
      .Entry(ride_slot::kDraw, &TestRideDraw)
      .address();
}

TestRide* NewRide(u32 table, u32 kind, u32 rider, u32 partner, u32 flags = kMainRide) {
  auto* r = qt::NewRecord<TestRide>();
  r->base.ride_flags = flags;
  r->base.rider = rider;
  r->base.partner = partner;
  r->base.table = table;
  r->kind = kind;
  InitIdentityMatrix(&r->base.exit_matrix);
  r->base.exit_matrix.m[12] = 5.0f;
  r->base.exit_matrix.m[13] = 6.0f;
  r->base.exit_matrix.m[14] = 7.0f;
  return r;
}

struct Rider {
  qt::ObjectInstance o;
  PlayableCharacterContext* x;
  u32 agent;
  ControlsNode* controls;
};
Rider NewRider(s32 type) {
  Rider r{qt::NewCharacter(type), nullptr, 0, nullptr};
  r.x = reinterpret_cast<PlayableCharacterContext*>(r.o.agent);
  r.agent = GuestAddress(r.x);
  r.controls = CreateButtonBindingsNode(MemoryAllocate(kControlsNodeBytes));
  AttachNodeToContext(&r.o.context->nodes, &r.controls->base);
  r.o.context->place->position = Vector4{0.0f, 2.0f, 0.0f, 1.0f};
  return r;
}

bool Queued(const Rider& r, u32 slot) {
  u32 slots[16];
  const u32 n = qt::QueuedSlots(r.o.context, slots, 16);
  for (u32 i = 0; i < n; ++i) {
    if (slots[i] == slot) return true;
  }
  return false;
}
// The starter queued for event `slot` (its flag, asker and runner slot); false when none is.
bool QueuedStarterOf(const Rider& r, u32 slot, qt::QueuedStarter* out) {
  qt::QueuedStarter queued[16];
  const u32 n = qt::QueuedStarters(r.o.context, queued, 16);
  for (u32 i = 0; i < n && i < 16; ++i) {
    if (queued[i].id - qt::kFirstTestStarter == slot) {
      *out = queued[i];
      return true;
    }
  }
  return false;
}

// Live heap items holding the first bytes of `record` (the whole of a small item, 64 bytes of a
// larger one): the count falls by one when the record goes back.
struct HeldBytes {
  u8 bytes[64];
  u32 length;
};
HeldBytes BytesOf(const void* record) {
  HeldBytes h{};
  const u32 item = qt::HeapItemBytes(record);
  h.length = item != 0 && item < 64 ? item : 64;
  memcpy(h.bytes, record, h.length);
  return h;
}
u32 Holding(const HeldBytes& h) { return qt::HeapItemsHolding(h.bytes, h.length); }

}  // namespace

// Mounting frees every walking part; the gun goes unless the ride keeps it. The rider is in motion
// mode 3 with no input mask, no fall and no body height offset (its place raised by the old one),
// hears event 74 and its controls node is not held.
QT_TEST(Rides, MountDropsTheWalkingParts) {
  struct Case {
    const char* label;
    s32 type;
    s32 keeps_gun;
    bool gun_after;
    f32 height_offset;
  } cases[] = {
      {"type 1, gun destroyed", 1, 0, false, 0.7f},
      {"type 1, gun kept", 1, 1, true, 0.0f},
      {"type 3", 3, 0, false, 0.7f},
      {"type 5, gun destroyed", 5, 0, false, 0.0f},
  };
  const u32 table = TestRideTable();
  for (const Case& c : cases) {
    Rider r = NewRider(c.type);
    r.controls->flags = kControlsNodeHeld;
    r.x->input.mask = 0x7F;
    r.x->height_offset = c.height_offset;
    r.x->remembered_height_offset = 0.3f;
    r.x->fall_point = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    CharacterBody(r.x)->state |= 0x20;
    SetModeOf(r.x, 1);
    // Standing on an instance: the mount lets go of it.
    r.x->state = 0x300;
    r.x->first_holder = AddReference(qt::NewContext(nullptr));
    TestRide* ride = NewRide(table, 5, r.agent, 0);
    ride->keeps_gun = c.keeps_gun;
    void* gun = r.x->gun;
    const s32 moved = CharacterAgent_TakeVehicle(r.agent, GuestAddress(ride));
    QT_EXPECT_EQ(moved, c.height_offset != 0.0f ? 1 : 0);
    QT_EXPECT_EQ(r.x->vehicle, GuestAddress(ride));
    QT_EXPECT_EQ(ModeOf(r.x), 3u);
    QT_EXPECT_EQ(r.x->input.mask, 0u);
    QT_EXPECT_EQ(r.x->first_holder, static_cast<ReferenceRecord*>(nullptr));
    QT_EXPECT_EQ(r.x->state & 0xF00u, 0u);
    const bool none = r.x->crouch_part == nullptr && r.x->sub_state_part == nullptr && r.x->jump_part == nullptr &&
                      r.x->spin_part == nullptr && r.x->walk_part == nullptr && r.x->collision_profile == nullptr;
    if (!none) QT_FAIL(c.label);
    if ((r.x->gun != nullptr) != c.gun_after || (c.gun_after && r.x->gun != gun)) QT_FAIL(c.label);
    qt::QueuedStarter mounted{};
    QT_ASSERT_TRUE(QueuedStarterOf(r, 74, &mounted));
    QT_EXPECT_EQ(mounted.flag, 1u);  // event 74 is sent with flag 1, no asker, runner slot 0
    QT_EXPECT_EQ(mounted.other, static_cast<InstanceContext*>(nullptr));
    QT_EXPECT_EQ(mounted.slot, 0u);
    QT_EXPECT_EQ(r.controls->flags & kControlsNodeHeld, 0u);
    QT_EXPECT_EQ(CharacterBody(r.x)->state & 0x20u, 0u);
    QT_EXPECT_EQ(CharacterBody(r.x)->requests & 0x1000000u, 0x1000000u);
    QT_EXPECT_EQ(r.x->fall_point.x, 0.0f);
    QT_EXPECT_EQ(r.x->fall_point.y, -100000.0f);
    QT_EXPECT_EQ(r.x->fall_point.z, 0.0f);
    QT_EXPECT_EQ(r.x->fall_point.w, 1.0f);
    QT_EXPECT_EQ(r.x->height_offset, 0.0f);
    QT_EXPECT_EQ(r.x->remembered_height_offset, 0.0f);
    QT_EXPECT_EQ(r.o.context->place->position.y, 2.0f + c.height_offset);
  }
}

// Mounting gives back every part it drops, and the gun unless the ride keeps it: none of their
// records is left in use on the heap.
QT_TEST(Rides, MountFreesTheDroppedParts) {
  const u32 table = TestRideTable();
  const s32 types[] = {1, 3};
  for (s32 type : types) {
    for (s32 keeps_gun = 0; keeps_gun < 2; ++keeps_gun) {
      Rider r = NewRider(type);
      const void* parts[] = {r.x->crouch_part, r.x->sub_state_part, r.x->jump_part, r.x->spin_part,
                             r.x->walk_part,   r.x->collision_profile, r.x->gun};
      constexpr u32 kGun = 6;
      HeldBytes held[7];
      u32 before[7];
      for (u32 i = 0; i < 7; ++i) {
        if (parts[i] == nullptr) continue;
        held[i] = BytesOf(parts[i]);
        before[i] = Holding(held[i]);
      }
      QT_ASSERT_TRUE(parts[1] != nullptr || type != 3);  // type 3 has the sub-state part
      QT_ASSERT_TRUE(parts[kGun] != nullptr || type != 1);  // type 1 the gun
      TestRide* ride = NewRide(table, 5, r.agent, 0);
      ride->keeps_gun = keeps_gun;
      CharacterAgent_TakeVehicle(r.agent, GuestAddress(ride));
      for (u32 i = 0; i < 7; ++i) {
        if (parts[i] == nullptr) continue;
        const bool kept = i == kGun && keeps_gun != 0;
        if (Holding(held[i]) != before[i] - (kept ? 0u : 1u)) QT_FAIL(type == 3 ? "type 3" : "type 1");
      }
    }
  }
}

// Getting off: on a two-person main ride (kinds 1 and 3) whose partner rides, the partner steps off
// first; both stand at the ride's matrix with their parts rebuilt, no ride and no ride controls,
// and hear event 75 unless quiet. Other rides, or a seat that is not the main ride, take off the
// rider alone.
QT_TEST(Rides, SteppingOffAndTheEvent) {
  struct Case {
    const char* label;
    u32 kind;
    u32 flags;
    u32 quiet;
    bool partner_off;
  } cases[] = {
      {"fighting ball", kRideFightingBall, kMainRide, 0, true},
      {"sliding ride, quiet", kRideSliding, kMainRide, 1, true},
      {"hoverboard", kRideHoverboard, kMainRide, 0, false},
      {"fighting ball not the main ride", kRideFightingBall, 0, 0, false},
  };
  const u32 table = TestRideTable();
  for (const Case& c : cases) {
    Rider a = NewRider(0), b = NewRider(0);
    TestRide* ride = NewRide(table, c.kind, a.agent, b.agent, c.flags);
    TestRide* seat = NewRide(table, kRidePassenger, b.agent, a.agent, 0);
    CharacterAgent_TakeVehicle(a.agent, GuestAddress(ride));
    CharacterAgent_TakeVehicle(b.agent, GuestAddress(seat));
    // The ride's box hull the rider's instance was given goes with the step-off.
    const Vector4 lo{-1.0f, -1.0f, -1.0f, 1.0f}, hi{1.0f, 1.0f, 1.0f, 1.0f};
    SetCollisionBox(&a.o.context->collision, &lo, &hi, 1, 0);
    QT_ASSERT_TRUE(a.o.context->collision.box_hull != 0);
    b.controls->pad = 9;
    // The ride's bindings the rider's controls were given go with the step-off.
    a.controls->handler = GuestAddress(InitVehicleButtonBindings(
        static_cast<VehicleControls*>(MemoryAllocate(sizeof(VehicleControls))), 0));
    g_log.destroyed = 0;
    void* const look = a.x->look_part;
    void* const joint_motion = a.x->joint_motion_part;
    a.o.context->flags &= ~kContextOnMovedList;
    CharacterAgent_LeaveVehicle(a.agent, c.quiet);
    QT_EXPECT_EQ(a.x->vehicle, 0u);
    // The step-off rebuilds the walking parts only: the look and joint-motion parts stay.
    QT_EXPECT_TRUE(look != nullptr && a.x->look_part == look);
    QT_EXPECT_TRUE(joint_motion != nullptr && a.x->joint_motion_part == joint_motion);
    // Placed at the ride's matrix, a change: the instance goes on the moved-contexts list.
    QT_EXPECT_EQ(a.o.context->flags & kContextOnMovedList, kContextOnMovedList);
    QT_EXPECT_TRUE(a.x->collision_profile != nullptr && a.x->walk_part != nullptr);
    QT_EXPECT_EQ(a.o.context->place->matrix.m[12], 5.0f);
    QT_EXPECT_EQ(a.o.context->place->matrix.m[14], 7.0f);
    QT_EXPECT_EQ(a.controls->handler, 0u);
    QT_EXPECT_EQ(a.controls->pad, 0u);
    QT_EXPECT_EQ(a.o.context->collision.box_hull, 0u);
    if (Queued(a, 75) != (c.quiet == 0)) QT_FAIL(c.label);
    qt::QueuedStarter off{};
    if (QueuedStarterOf(a, 75, &off) && (off.flag != 0 || off.other != nullptr || off.slot != 0))
      QT_FAIL(c.label);  // event 75 is sent with flag 0, no asker, runner slot 0
    if ((b.x->vehicle == 0) != c.partner_off) QT_FAIL(c.label);
    if (g_log.destroyed != (c.partner_off ? 2u : 1u)) QT_FAIL(c.label);
    if (c.partner_off) {
      QT_EXPECT_EQ(b.o.context->place->matrix.m[13], 6.0f);
      QT_EXPECT_EQ(b.controls->pad, 0u);  // the partner's side
      if (Queued(b, 75) != (c.quiet == 0)) QT_FAIL(c.label);
    } else {
      QT_EXPECT_EQ(b.controls->pad, 9u);
    }
  }
  // A partner on foot is left alone: its parts are not rebuilt and it hears nothing.
  {
    Rider a = NewRider(0), b = NewRider(0);
    CharacterAgent_TakeVehicle(a.agent, GuestAddress(NewRide(table, kRideFightingBall, a.agent, b.agent)));
    void* const walk = b.x->walk_part;
    CharacterAgent_LeaveVehicle(a.agent, 0);
    QT_EXPECT_TRUE(Queued(a, 75));
    QT_EXPECT_FALSE(Queued(b, 75));
    QT_EXPECT_TRUE(walk != nullptr && b.x->walk_part == walk);
  }
  // On foot nothing happens.
  Rider w = NewRider(0);
  CharacterAgent_LeaveVehicle(w.agent, 0);
  QT_EXPECT_FALSE(Queued(w, 75));
}

// The ride's velocity and step stand in for the character's while it rides.
QT_TEST(Rides, VelocityAndStepOfTheRide) {
  const u32 table = TestRideTable();
  Rider r = NewRider(0);
  r.x->velocity = Vector4{4.0f, 0.0f, 0.0f, 1.0f};
  Vector4 v{};
  QT_EXPECT_EQ(FUN_0013fdc0(r.agent, &v), 0);
  QT_EXPECT_EQ(v.x, 4.0f);
  CharacterAgent_DrawOverlay(r.agent);
  QT_EXPECT_EQ(g_log.drawn, 0u);
  CharacterAgent_TakeVehicle(r.agent, GuestAddress(NewRide(table, 5, r.agent, 0)));
  QT_EXPECT_EQ(FUN_0013fdc0(r.agent, &v), 1);
  QT_EXPECT_EQ(v.y, 2.0f);
  CharacterAgent_DrawOverlay(r.agent);
  QT_EXPECT_EQ(g_log.drawn, 1u);
  r.x->height_offset = 0.5f;
  f32 weight = 0.0f;
  FUN_0013f430(r.agent, &v, &weight);
  QT_EXPECT_EQ(v.y, 2.0f + 0.5f + 1.0f);
  // A stale position is brought up from the placement's matrix first.
  ObjectPlace* place = r.o.context->place;
  place->matrix.m[12] = 3.0f;
  place->matrix.m[13] = 4.0f;
  place->flags |= kPlaceTranslationNewer;
  FUN_0013f430(r.agent, &v, &weight);
  QT_EXPECT_EQ(v.x, 3.0f);
  QT_EXPECT_EQ(v.y, 4.0f + 0.5f + 1.0f);
  QT_EXPECT_BITS(weight, 0x3F666666u);
}

namespace {

// Whether `run` draws from the library generator (started from seed 7): its next number is then
// not the seed's first.
template <typename F>
bool Draws(F run) {
  qt::SeedLibraryRandom(7);
  const s32 first = GetRand();
  qt::SeedLibraryRandom(7);
  run();
  return GetRand() != first;
}

}  // namespace

// The partner's impact sound on a two-person ride: a random pick of the sound range of the
// partner's object node, made only while riding with a partner whose object node may act and has
// a first sound slot other than 0 (the node here has no sounds, so the pick is all there is).
QT_TEST(Rides, ThePartnersSoundPicksFromItsRange) {
  struct Case {
    const char* label;
    bool rides, partner, instance, node;
    u32 may_act;
    s16 range;
    bool draws;
  } cases[] = {
      {"a partner that may act", true, true, true, true, 1, 0x0302, true},
      {"on foot", false, true, true, true, 1, 0x0302, false},
      {"a ride without a partner", true, false, true, true, 1, 0x0302, false},
      {"a partner without an instance", true, true, false, true, 1, 0x0302, false},
      {"a partner without an object node", true, true, true, false, 1, 0x0302, false},
      {"a partner that may not act", true, true, true, true, 0, 0x0302, false},
      {"first slot 0: no range", true, true, true, true, 1, 0x0300, false},
  };
  const u32 table = TestRideTable();
  for (const Case& c : cases) {
    Rider r = NewRider(0);
    Agent* node = qt::NewTestAgent();
    node->sound_range = c.range;
    InstanceContext* instance = c.node ? qt::NewAgentContext(nullptr, node) : qt::NewContext(nullptr);
    auto* partner = static_cast<u32*>(MemoryAllocate(16));
    partner[0] = c.instance ? GuestAddress(instance) : 0;
    if (c.rides) {
      CharacterAgent_TakeVehicle(
          r.agent, GuestAddress(NewRide(table, kRideFightingBall, r.agent, c.partner ? GuestAddress(partner) : 0)));
    }
    qt::SetReturn("AgentMayAct", c.may_act);
    if (Draws([&] { FUN_0013fad8_n32(r.agent, 50.0f); }) != c.draws) QT_FAIL(c.label);
  }
}

namespace {

// A link turning a quarter about y, then 10 along x, into a new chunk.
LinkView* NewLink(u32 flags) {
  auto* view = qt::NewRecord<LinkView>();
  const f32 rows[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 10, 0, 0, 1};
  for (u32 i = 0; i < 16; ++i) view->transform.m[i] = rows[i];
  view->flags = flags;
  view->chunk = qt::NewTestChunk();
  view->chunk->scenery_word = 77;
  return view;
}
bool Is(const Vector4& v, f32 x, f32 y, f32 z) { return v.x == x && v.y == y && v.z == z; }

}  // namespace

// Without a frame of the far chunk the ride decides, and a character on foot refuses with event
// 41. With one the points are carried (the probe and fall points whole, the forced move and the
// velocity turned only), the played character's chunk fields follow, and the character goes along
// whatever its ride answers.
QT_TEST(ChunkChange, CarriesThePointsIntoTheFarFrame) {
  const u32 table = TestRideTable();
  Rider r = NewRider(0);
  LinkView* plain = NewLink(0);
  QT_EXPECT_EQ(FUN_0013be10(r.x, nullptr, plain), 0);
  QT_EXPECT_TRUE(Queued(r, 41));
  // Event 41 is the character's own, from its own instance, with flag 0 and byte 0.
  qt::QueuedStarter queued[16];
  const u32 n = qt::QueuedStarters(r.o.context, queued, 16);
  bool refused = false;
  for (u32 i = 0; i < n; ++i) {
    if (queued[i].id != qt::kFirstTestStarter + 41) continue;
    refused = true;
    QT_EXPECT_TRUE(queued[i].other == r.o.context);
    QT_EXPECT_EQ(u32(queued[i].flag), 0u);
    QT_EXPECT_EQ(u32(queued[i].slot), 0u);
  }
  QT_EXPECT_TRUE(refused);
  TestRide* ride = NewRide(table, 5, r.agent, 0);
  CharacterAgent_TakeVehicle(r.agent, GuestAddress(ride));
  for (s32 answer = 0; answer < 2; ++answer) {
    ride->change_answer = answer;
    QT_EXPECT_EQ(FUN_0013be10(r.x, nullptr, plain), answer);
  }

  qt::SetPlayedInstance(r.o.context);
  u8* fields = GuestPointer<u8>(qr::guest::kPlayerChunkFields);
  memset(fields, 0xEE, 16);
  LinkView* framed = NewLink(kLinkViewPassesAttached);
  r.x->probe_point = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  r.x->fall_point = Vector4{0.0f, 0.0f, 1.0f, 1.0f};
  r.x->forced_move = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  r.x->velocity = Vector4{0.0f, 0.0f, 2.0f, 1.0f};
  ride->change_answer = 0;
  g_log.chunk_changes = 0;
  QT_EXPECT_EQ(FUN_0013be10(r.x, nullptr, framed), 1);
  QT_EXPECT_EQ(g_log.chunk_changes, 1u);
  QT_EXPECT_TRUE(Is(r.x->probe_point, 13.0f, 2.0f, -1.0f));
  QT_EXPECT_TRUE(Is(r.x->fall_point, 11.0f, 0.0f, 0.0f));
  QT_EXPECT_TRUE(Is(r.x->forced_move, 0.0f, 0.0f, -1.0f));
  QT_EXPECT_TRUE(Is(r.x->velocity, 2.0f, 0.0f, 0.0f));
  QT_EXPECT_EQ(u32(fields[1]), 1u);
  QT_EXPECT_EQ(u32(fields[2]), 0u);
  QT_EXPECT_EQ(qt::FieldAt<f32>(fields, 4), 1.0f);
  QT_EXPECT_EQ(qt::FieldAt<u32>(fields, 8), 77u);
  QT_EXPECT_EQ(qt::FieldAt<u32>(fields, 12), 77u);
  qt::SetPlayedInstance(nullptr);

  // Another character leaves the played chunk fields alone.
  Rider other = NewRider(0);
  memset(fields, 0xEE, 16);
  QT_EXPECT_EQ(FUN_0013be10(other.x, nullptr, framed), 1);
  QT_EXPECT_EQ(u32(fields[1]), 0xEEu);
}

// Every joint entry crosses: its sample point whole, its steps and direction turned; nothing
// without a frame, nothing past the count. The character takes its part along.
QT_TEST(ChunkChange, JointEntriesCross) {
  auto* part = qt::NewRecord<JointMotionPart>();
  part->count = 2;
  part->entries = static_cast<JointEntry*>(MemoryAllocate(3 * sizeof(JointEntry)));
  memset(part->entries, 0, 3 * sizeof(JointEntry));
  for (s32 i = 0; i < 3; ++i) {
    part->entries[i].sample = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
    part->entries[i].direction = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  }
  QT_EXPECT_EQ(FUN_0015f470(part, 0, NewLink(0)), 0);
  QT_EXPECT_EQ(part->entries[0].sample.x, 1.0f);
  QT_EXPECT_EQ(FUN_0015f470(part, 0, NewLink(kLinkViewPassesAttached)), 1);
  for (s32 i = 0; i < 2; ++i) {
    QT_EXPECT_TRUE(Is(part->entries[i].sample, 10.0f, 0.0f, -1.0f));
    QT_EXPECT_TRUE(Is(part->entries[i].direction, 0.0f, 0.0f, -1.0f));
  }
  QT_EXPECT_TRUE(Is(part->entries[2].sample, 1.0f, 0.0f, 0.0f));  // past the count

  Rider r = NewRider(0);
  part->count = 1;
  part->entries[0].sample = Vector4{1.0f, 0.0f, 0.0f, 1.0f};
  r.x->joint_motion_part = part;
  QT_EXPECT_EQ(FUN_0013be10(r.x, nullptr, NewLink(kLinkViewPassesAttached)), 1);
  QT_EXPECT_TRUE(Is(part->entries[0].sample, 10.0f, 0.0f, -1.0f));
  r.x->joint_motion_part = nullptr;
}

namespace {
u32 AnimationNodeClass(GameNode*) { return 3; }
}  // namespace

// The skeleton crosses with its character: the key points of the animator its animation node
// (class 3, word +36) holds are carried by the link's transform when the far chunk has a frame,
// and stay where they are when it has none.
QT_TEST(ChunkChange, TheSkeletonsKeyPointsCross) {
  struct Case {
    const char* label;
    u32 link_flags;
    Vector4 expected;  // the key point's world translation after the change
  };
  const Case cases[] = {
      {"a framed link", kLinkViewPassesAttached, Vector4{13.0f, 2.0f, -1.0f, 1.0f}},
      {"a link without a frame", 0, Vector4{1.0f, 2.0f, 3.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Rider r = NewRider(0);
    auto* key = qt::NewRecord<KeyPointTransform>();
    InitIdentityMatrix(&key->world);
    key->world.m[12] = 1.0f;
    key->world.m[13] = 2.0f;
    key->world.m[14] = 3.0f;
    auto* entries = qt::NewRecord<u32>();
    *entries = GuestAddress(key);
    auto* table = qt::NewRecord<AnimatorTable>();
    table->entries = GuestAddress(entries);
    table->count = 1;
    auto* animator = qt::NewRecord<OgiAnimator>();
    animator->place = GuestAddress(r.o.context->place);
    animator->key_points = GuestAddress(table);
    GameNode* node = qt::NewKitNode(MemoryAllocate(64), 64,
                                    qt::DefaultNodeClass(10, &AnimationNodeClass).address());
    qt::FieldAt<u32>(node, 36) = GuestAddress(animator);
    AttachNodeToContext(&r.o.context->nodes, node);
    FUN_0013be10(r.x, nullptr, NewLink(c.link_flags));
    const Vector4 at{key->world.m[12], key->world.m[13], key->world.m[14], key->world.m[15]};
    if (!Is(at, c.expected.x, c.expected.y, c.expected.z)) QT_FAIL(c.label);
  }
}

// A type-1 character takes the instance its object node carries across when it may act and is of
// type id 612; a removed one is forgotten unless the node keeps removed references.
QT_TEST(ChunkChange, TypeOneTakesItsCarriedInstance) {
  struct Case {
    const char* label;
    s32 type;
    u16 id;
    bool removed;
    bool keep_removed;
    bool moved;
    bool forgotten;
  } cases[] = {
      {"id 612", 1, 612, false, false, true, false},
      {"id 612 with bit 15", 1, 0x8000 | 612, false, false, true, false},
      {"id 611", 1, 611, false, false, false, false},
      {"id 613", 1, 613, false, false, false, false},
      {"type 0", 0, 612, false, false, false, false},
      {"removed", 1, 612, true, false, false, true},
      {"removed and kept", 1, 612, true, true, true, false},
  };
  for (const Case& c : cases) {
    Rider r = NewRider(c.type);
    Agent* own = qt::NewTestAgent();
    AttachNodeToContext(&r.o.context->nodes, &own->prototype.base);
    if (c.keep_removed) own->prototype.flags |= kAgentKeepRemovedRef2;
    Agent* carried_node = qt::NewTestAgent();
    InstanceContext* carried = qt::NewAgentContext(qt::NewTestChunk(), carried_node);
    u8* record = static_cast<u8*>(MemoryAllocate(16));
    memcpy(record + 6, &c.id, sizeof c.id);
    carried_node->prototype.linked_record = GuestAddress(record);
    if (c.removed) carried->flags |= 1u;
    own->agent_ref2 = carried;
    LinkView* link = NewLink(kLinkViewPassesAttached);
    QT_EXPECT_EQ(FUN_0013be10(r.x, nullptr, link), 1);
    if ((carried->chunk == link->chunk) != c.moved) QT_FAIL(c.label);
    if ((own->agent_ref2 == nullptr) != c.forgotten) QT_FAIL(c.label);
  }
}
