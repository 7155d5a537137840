// The title's hit, pickup, ride, edge and sub-path conditions built by the factory on kit agents:
// the touch window's closed end and the kinds each class takes, the Agent record's hit flags, the
// crate, hit-point and pay-gate values, ride types (the active character's ride for an agent that
// is no character, a rider link to a type-1 rider), and the current edge's and route points' flags.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/script/key_path.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/route_kit.h"
#include "game/testkit/script/spatial_kit.h"
#include "game/testkit/script/title_kit.h"

namespace {

f32 Check(qt::SpatialScene& s, u32 id, s32 now = 0, f32 argument = 0.0f) {
  return qt::CheckFactoryCondition(s.agent, id, 0, 0.0f, now, argument);
}

// The agent's key path with a planned route through points of the given flags (route node i the
// i-th point), at route node `at`; the points are network `slot` of `graph`.
KeyPath* WithRoute(qt::SpatialScene& s, RouteGraph* graph, u32 slot, const u16* flags, u32 count,
                   u32 at) {
  KeyPath* path = qt::NewRecord<KeyPath>();
  InitKeyPath(path);
  s.agent->key_path = path;
  qt::RoutePointSpec points[4];
  qt::RouteEntrySpec entries[4];
  for (u32 i = 0; i < count; ++i) {
    points[i] = qt::RoutePointSpec{static_cast<f32>(i), 0, 0, 1.0f, flags[i]};
    entries[i] = qt::RouteEntrySpec{static_cast<u16>(slot), static_cast<u16>(i)};
  }
  const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}};
  qt::AddRouteNetwork(graph, slot, points, count, links, count - 1);
  path->route = qt::NewRoutePath(entries, count);
  path->route_position = static_cast<u8>(at);
  return path;
}

}  // namespace

QT_TEST(TitleHitConditions, TouchWindowAndKinds) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 5, 1});
  QT_EXPECT_EQ(Check(s, 520, 0, 1.0f), 0.0f);  // no main object node
  qt::TitleObject object = qt::AddTitleObjectNode(qt::Instance(s.agent), 15);
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  qt::FieldAt<s32>(object.state, 4) = 1000;
  object.state[0] = 3;
  QT_EXPECT_EQ(Check(s, 520, 1000 + 4500, 0.5f), 1.0f);
  QT_EXPECT_EQ(Check(s, 520, 1000 + 4501, 0.5f), 0.0f);

  struct Case {
    u32 id;
    u32 lowest, highest;  // the kinds that pass, within 0..16 (520: any kind, 0 too)
    u32 other;            // a second kind that passes, 0 none
  };
  const Case cases[] = {
      {534, 6, 16, 0}, {533, 13, 14, 0}, {532, 9, 9, 0}, {521, 6, 6, 10}, {522, 7, 7, 11},
      {523, 8, 8, 0},  {535, 4, 4, 0},   {536, 3, 3, 0}, {537, 5, 5, 0},  {520, 0, 16, 0},
  };
  for (const Case& k : cases) {
    for (u32 kind = 0; kind <= 16; ++kind) {
      object.state[0] = static_cast<u8>(kind);
      const bool passes = (kind >= k.lowest && kind <= k.highest) || (k.other != 0 && kind == k.other);
      if (Check(s, k.id, 1000 + 9000, 1.0f) != (passes ? 1.0f : 0.0f)) QT_FAIL("touch kind");
      // Outside the window nothing passes.
      if (Check(s, k.id, 1000 + 9001, 1.0f) != 0.0f) QT_FAIL("touch window");
    }
  }
  QT_EXPECT_EQ(Check(s, 531, 1000, 1.0f), 0.0f);
}

QT_TEST(TitleHitConditions, AgentFlagsAndObjectRecords) {
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 5, 1});
  const u32 flags[][2] = {{589, 16}, {590, 18}, {591, 5}, {592, 24}, {610, 7}, {588, 17},
                          {611, 1},  {625, 25}, {626, 2}, {636, 19}, {638, 3}, {638, 22}};
  u8* record = qt::NewBlock(64);
  QT_EXPECT_EQ(Check(s, 589), 0.0f);  // no Agent record
  s.agent->prototype.linked_record = GuestAddress(record);
  for (const auto& f : flags) {
    qt::FieldAt<u32>(record, 48) = ~(f[0] == 638 ? 0x400008u : 1u << f[1]);
    if (Check(s, f[0]) != 0.0f) QT_FAIL("other bits");
    qt::FieldAt<u32>(record, 48) = 1u << f[1];
    if (Check(s, f[0]) != 1.0f) QT_FAIL("its bit");
  }

  // Records of the agent's own nodes: each class reads its kind only.
  QT_EXPECT_EQ(Check(s, 519), 0.0f);
  qt::TitleObject crate = qt::AddTitleObjectNode(qt::Instance(s.agent), 13);
  qt::FieldAt<u32>(crate.state, 20) = 0x3u | 0xFC00u;  // beside bits 2-9
  QT_EXPECT_EQ(Check(s, 519), 0.0f);
  qt::FieldAt<u32>(crate.state, 20) = 1u << 9;
  QT_EXPECT_EQ(Check(s, 519), 1.0f);
  QT_EXPECT_EQ(Check(s, 524), 0.0f);
  qt::TitleObject gate = qt::AddTitleObjectNode(qt::Instance(s.agent), 18);
  qt::FieldAt<u32>(gate.state, 20) = 0xF000u | 251u;  // the low 12 bits, bit 0 among them
  QT_EXPECT_EQ(Check(s, 539), 251.0f);
  qt::TitleObject body = qt::AddTitleObjectNode(qt::Instance(s.agent), 15);
  qt::FieldAt<u32>(body.state, 20) = (3u << 6) | 0x3Fu;
  QT_EXPECT_EQ(Check(s, 524), 3.0f);

  // 518 and 569 read the main object (kind 13 comes first).
  QT_EXPECT_EQ(Check(s, 518), 0.0f);
  crate.state[17] = 1;
  QT_EXPECT_EQ(Check(s, 569), 1.0f);
  qt::FieldAt<u32>(crate.object, 12) = GuestAddress(qt::Instance(s.other));
  GuestPointer<u8>(GuestAddress(qt::Instance(s.other)))[0] = 0x08;
  QT_EXPECT_EQ(Check(s, 518), 1.0f);
}

QT_TEST(TitleHitConditions, Rides) {
  struct Case {
    const char* label;
    u32 id, type;
    f32 expected;
  };
  const Case cases[] = {
      {"595 type 2", 595, 2, 1.0f}, {"595 type 4", 595, 4, 0.0f}, {"597 type 4", 597, 4, 1.0f},
      {"597 type 2", 597, 2, 0.0f}, {"596 type 3", 596, 3, 1.0f}, {"598 type 5", 598, 5, 1.0f},
      {"598 type 3", 598, 3, 0.0f}, {"577 any", 577, 7, 1.0f},    {"593 any", 593, 7, 1.0f},
      {"594 type 1", 594, 1, 1.0f}, {"594 type 3", 594, 3, 0.0f},
  };
  for (const Case& k : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 5, 1});
    qt::TitleObject mine = qt::AddTitleObjectNode(qt::Instance(s.agent), 12);
    if (Check(s, k.id) != 0.0f) QT_FAIL(k.label);  // on foot
    qt::FieldAt<u32>(mine.object, 184) = GuestAddress(qt::NewKitRide(k.type));
    if (Check(s, k.id) != k.expected) QT_FAIL(k.label);
  }

  // 598 on an agent that is no character: the active character's ride.
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 5, 1});
  qt::TitleObject player = qt::AddTitleObjectNode(qt::Instance(s.other), 12);
  qt::SetActiveCharacter(qt::Instance(s.other));
  qt::FieldAt<u32>(player.object, 184) = GuestAddress(qt::NewKitRide(5));
  QT_EXPECT_EQ(Check(s, 598), 1.0f);
  QT_EXPECT_EQ(Check(s, 596), 0.0f);

  // 594 through a rider link to a character on the type-1 ride; 627 for the active character.
  qt::TitleObject mine = qt::AddTitleObjectNode(qt::Instance(s.agent), 12);
  qt::FieldAt<u32>(mine.object, 184) =
      GuestAddress(qt::NewKitRide(8, Vector4{}, qt::Instance(s.other)));
  qt::FieldAt<u32>(player.object, 184) = 0;
  QT_EXPECT_EQ(Check(s, 594), 0.0f);  // the linked character on foot
  qt::FieldAt<u32>(player.object, 184) = GuestAddress(qt::NewKitRide(5));
  QT_EXPECT_EQ(Check(s, 594), 0.0f);  // the linked character rides type 5
  qt::FieldAt<u32>(player.object, 184) = GuestAddress(qt::NewKitRide(1));
  QT_EXPECT_EQ(Check(s, 594), 1.0f);
  QT_EXPECT_EQ(Check(s, 627), 1.0f);
  qt::FieldAt<u32>(player.object, 184) =
      GuestAddress(qt::NewKitRide(8, Vector4{}, qt::Instance(s.agent)));
  QT_EXPECT_EQ(Check(s, 627), 0.0f);  // a link to a rider link is not followed
  qt::SetActiveCharacter(nullptr);
  QT_EXPECT_EQ(Check(s, 627), 0.0f);

  // 620: the type-3 ride's crouch byte; 640: the ride's height.
  qt::SetActiveCharacter(qt::Instance(s.other));
  u8* ride = qt::NewKitRide(3);
  ride[412] = 9;
  qt::FieldAt<f32>(ride, 208) = 1.5f;
  qt::FieldAt<u32>(player.object, 184) = GuestAddress(ride);
  QT_EXPECT_EQ(Check(s, 620), 9.0f);
  QT_EXPECT_EQ(Check(s, 640), 1.5f);
  qt::FieldAt<u32>(ride, 0) = 2;  // the kit's type
  QT_EXPECT_EQ(Check(s, 620), 0.0f);
  qt::FieldAt<u32>(player.object, 184) = 0;
  QT_EXPECT_EQ(Check(s, 640), 0.0f);
}

QT_TEST(TitleHitConditions, EdgeFlags) {
  const u32 edges[][2] = {
      {547, 1u << 2}, {550, 1u << 3}, {551, 1u << 4}, {602, 1u << 8}, {548, 1u << 5}};
  RouteGraph* graph = qt::NewRouteGraph();
  u32 slot = 1;
  for (const auto& e : edges) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 5, 1});
    if (Check(s, e[0]) != 0.0f) QT_FAIL("no key path");
    const u16 flags[] = {0, 0};
    KeyPath* path = WithRoute(s, graph, slot++, flags, 2, 1);
    if (Check(s, e[0]) != 0.0f) QT_FAIL("no edge");
    RouteLink* link = qt::NewRecord<RouteLink>();
    path->route_link = link;
    link->value = static_cast<u16>(~e[1]);
    if (Check(s, e[0]) != 0.0f) QT_FAIL("other flags");
    link->value = static_cast<u16>(e[1]);
    if (Check(s, e[0]) != 1.0f) QT_FAIL("its flag");
    // A finished walk or no planned route: 0, but 548 reads the edge alone.
    const f32 unchecked = e[0] == 548 ? 1.0f : 0.0f;
    path->flags |= kKeyPathWrapped;
    if (Check(s, e[0]) != unchecked) QT_FAIL("finished walk");
    path->flags &= ~kKeyPathWrapped;
    path->route = nullptr;
    if (Check(s, e[0]) != unchecked) QT_FAIL("no planned route");
  }
}

QT_TEST(TitleHitConditions, RoutePointFlags) {
  struct Case {
    const char* label;
    u32 id;
    u16 flags[3];
    u32 at;
    f32 expected;
  };
  const Case cases[] = {
      {"615: flags 0x21", 615, {0, 0x21, 0}, 1, 1.0f},
      {"615: flags 0x02", 615, {0, 0x02, 0}, 1, 0.0f},
      {"603: entry 0 tests itself", 603, {0x20, 0, 0}, 0, 1.0f},
      {"603: entry 2 tests entry 1", 603, {0, 0x20, 0}, 2, 1.0f},
      {"603: not entry 2 itself", 603, {0, 0, 0x20}, 2, 0.0f},
      {"613: previous bit 2", 613, {0x04, 0, 0}, 1, 1.0f},
      {"604: previous bit 4", 604, {0x10, 0, 0}, 1, 1.0f},
      {"605: previous bit 6", 605, {0x40, 0, 0}, 1, 1.0f},
      {"583: bit 0", 583, {0, 0x01, 0}, 1, 1.0f},
      {"546: bit 1", 546, {0, 0x02, 0}, 1, 1.0f},
      {"612 and 614: bit 2", 614, {0, 0x04, 0}, 1, 1.0f},
      {"600 and 607: bit 4", 607, {0, 0x10, 0}, 1, 1.0f},
      {"599 and 606: bit 5", 606, {0, 0x20, 0}, 1, 1.0f},
      {"601 and 608: bit 6", 608, {0, 0x40, 0}, 1, 1.0f},
      {"612: bit 2", 612, {0, 0x04, 0}, 1, 1.0f},
      {"600: bit 4", 600, {0, 0x10, 0}, 1, 1.0f},
      {"599: bit 5", 599, {0, 0x20, 0}, 1, 1.0f},
      {"601: bit 6", 601, {0, 0x40, 0}, 1, 1.0f},
      {"601: another bit", 601, {0, 0x20, 0}, 1, 0.0f},
      {"599: past the route's nodes", 599, {0x20, 0x20, 0x20}, 3, 0.0f},
      {"615: no route node (255)", 615, {0, 0, 0}, 255, 0.0f},
  };
  RouteGraph* graph = qt::NewRouteGraph();
  u32 slot = 1;
  for (const Case& k : cases) {
    qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 5, 1});
    WithRoute(s, graph, slot++, k.flags, 3, k.at);
    if (Check(s, k.id) != k.expected) QT_FAIL(k.label);
  }
  // No key path or no planned route: 0.
  qt::SpatialScene s = qt::NewSpatialScene(Vector4{0, 0, 5, 1});
  QT_EXPECT_EQ(Check(s, 615), 0.0f);
  const u16 flags[] = {0, 0};
  WithRoute(s, graph, slot, flags, 2, 0)->route = nullptr;
  QT_EXPECT_EQ(Check(s, 615), 0.0f);
}
