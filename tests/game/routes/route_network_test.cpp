// Route networks: their arrays and records, the point and link item readers, the nearest-point
// queries, the search mark, the destructor and the chunk entry's lookups through them.
#include "game/agents/route_network.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/loading/binary_reader.h"
#include "game/loading/chunk_manager.h"
#include "game/objects/chunk_table.h"
#include "game/testkit/builders.h"
#include "game/world/bounding_box.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/route_kit.h"

namespace {

RoutePoint* PointOf(const RouteNetwork* n, u32 i) {
  return GuestPointer<RoutePoint>(GuestPointer<u32>(n->points)[i]);
}

}  // namespace

QT_TEST(RouteNetwork, ItemsAreReadAsTheDiscHoldsThem) {
  // A point item (position, radius, flags 0x8001) then a link item (3, 4, 5, 6, 7).
  u8* bytes = static_cast<u8*>(MemoryAllocate(64));
  const f32 floats[] = {1.5f, -2.0f, 3.25f, 4.0f};
  memcpy(bytes, floats, 16);
  const u8 rest[] = {0x01, 0x80, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0};
  memcpy(bytes + 16, rest, sizeof rest);
  BinaryReader* reader = qt::NewRecord<BinaryReader>();
  CreateBinReader(reader, bytes, 28, 0, 1);
  qr::guest::RouteSearchMark() = 0x8123;  // only its 15 bits are kept
  RoutePoint* point = qt::NewRecord<RoutePoint>();
  point->flags = 0xFFFFFFFFu;
  point->links = 0x1234;
  point->back_index = 77;
  ReadRoutePoint(point, AsStream(reader));
  QT_EXPECT_EQ(point->position.x, 1.5f);
  QT_EXPECT_EQ(point->position.w, 4.0f);
  QT_EXPECT_EQ(point->point_flags, 0x8001);
  QT_EXPECT_EQ(point->flags, 0x0123u);
  QT_EXPECT_EQ(point->links, 0u);
  QT_EXPECT_EQ(point->back_index, 77);  // not written by the reader
  RouteLink* link = qt::NewRecord<RouteLink>();
  ReadRouteLink(link, AsStream(reader));
  QT_EXPECT_EQ(link->first_index, 3);
  QT_EXPECT_EQ(link->second_index, 4);
  QT_EXPECT_EQ(link->value, 5);
  QT_EXPECT_EQ(link->first_slot, 6);
  QT_EXPECT_EQ(link->second_slot, 7);
}

QT_TEST(RouteNetwork, RecordsAreOwnedByTheNetwork) {
  const u32 items = qt::HeapItemsInUse();
  RouteNetwork* n = qt::NewRecord<RouteNetwork>();
  FUN_0023bf40(n, 0x500);
  QT_EXPECT_EQ(n->table, qr::guest::kRouteNetworkMethods);
  QT_EXPECT_EQ(n->owner, 0x500u);
  u32* points = ResizeRoutePoints(n, 3);
  QT_EXPECT_EQ(n->point_count, 3);
  QT_EXPECT_EQ(points[2], 0u);
  RoutePoint* first = qt::NewRecord<RoutePoint>();
  first->links = GuestAddress(MemoryAllocate2(8));  // an adjacency array goes with its point
  ReplaceRoutePoint(n, 0, first);
  ReplaceRoutePoint(n, 0, qt::NewRecord<RoutePoint>());
  ReplaceRoutePoint(n, 3, qt::NewRecord<RoutePoint>());  // outside: freed
  ReplaceRoutePoint(n, 0xFFFF, qt::NewRecord<RoutePoint>());
  ResizeRouteLinks(n, 2);
  ReplaceRouteLink(n, 1, qt::NewRecord<RouteLink>());
  ReplaceRouteLink(n, 2, qt::NewRecord<RouteLink>());
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 5);  // network, two arrays, a point and a link
  ResizeRoutePoints(n, 0);
  QT_EXPECT_EQ(n->point_count, 0);
  const Vector4 origin{0, 0, 0, 1};
  QT_EXPECT_EQ(NearestRoutePoint(n, &origin), nullptr);
  // The chunk entry's release destroys the network through its class table.
  CallClassTableAt(n, RouteNetwork::kTableWord, kDestructorSlot, 3u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(RouteNetwork, NearestPointsByDistanceAndFlags) {
  const qt::RoutePointSpec points[] = {
      {0, 0, 10, 0, 0x0001}, {0, 0, -10, 0, 0x8000}, {6, 0, 0, 0, 0x8002}, {0, 6, 0, 0, 0x0002},
  };
  const qt::RouteLinkSpec none[] = {{0, 0}};
  RouteNetwork* n = qt::NewRouteNetwork(points, 4, none, 0);
  GuestPointer<u32>(n->points)[3] = 0;  // a slot not read yet
  struct Case {
    const char* label;
    Vector4 at;
    bool filtered;
    u32 wanted, excluded;
    s32 expected;  // -1 none
  };
  const Case cases[] = {
      {"nearest", {0, 0, 9, 1}, false, 0, 0, 0},
      {"equal distances: lower index", {-6, 0, 0, 1}, false, 0, 0, 0},
      {"empty slot passed over", {0, 7, 0, 1}, false, 0, 0, 2},
      {"no filter", {-6, 0, 0, 1}, true, 0, 0, 0},
      {"wanted bit 15", {0, 0, -9, 1}, true, 0x8000, 0, 1},
      {"wanted beyond 16 bits only", {0, 0, 9, 1}, true, 0x10000, 0, 0},
      {"excluded bit 15", {0, 0, -9, 1}, true, 0, 0x8000, 0},
      {"nothing passes", {0, 0, 0, 1}, true, 0x0004, 0, -1},
  };
  for (const Case& k : cases) {
    s16 index = 99;
    RoutePoint* found = k.filtered ? NearestRoutePointExcluding(n, &k.at, &index, k.wanted, k.excluded)
                                   : NearestRoutePointFiltered(n, &k.at, &index);
    RoutePoint* expected = k.expected < 0 ? nullptr : PointOf(n, static_cast<u32>(k.expected));
    if (found != expected || index != k.expected) QT_FAIL(k.label);
    if (!k.filtered && NearestRoutePoint(n, &k.at) != expected) QT_FAIL(k.label);
  }
}

QT_TEST(RouteNetwork, AChunkEntryAnswersThroughItsNetwork) {
  ChunkManager* m = qt::NewChunkManager();
  ChunkEntry* with = nullptr;
  qt::NewLoadedChunk("with", m, &with);
  ChunkEntry* without = nullptr;
  qt::NewLoadedChunk("without", m, &without);
  const qt::RoutePointSpec points[] = {{0, 0, 0, 0, 1}, {5, 0, 0, 0, 2}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  RouteNetwork* n = qt::AddRouteNetwork(&m->route, with->id, points, links);
  with->route_network = GuestAddress(n);
  const Vector4 at{4, 0, 0, 1};
  s16 index = 99;
  QT_EXPECT_EQ(NearestAiPosition(with, &at, nullptr), PointOf(n, 1));
  QT_EXPECT_EQ(NearestAiPosition(with, &at, &index), PointOf(n, 1));
  QT_EXPECT_EQ(index, 1);
  QT_EXPECT_EQ(NearestFlaggedAiPosition(with, &at, &index, 1, 0), PointOf(n, 0));
  QT_EXPECT_EQ(index, 0);
  index = 99;
  QT_EXPECT_EQ(NearestAiPosition(without, &at, &index), nullptr);
  QT_EXPECT_EQ(NearestFlaggedAiPosition(without, &at, &index, 0, 0), nullptr);
  QT_EXPECT_EQ(index, 99);  // untouched without a network
  // Releasing the entry empties the graph's slot and destroys the network.
  ReleaseChunkEntryContents(with);
  QT_EXPECT_EQ(m->route.networks[with->id], 0u);
  QT_EXPECT_EQ(with->route_network, 0u);
}

QT_TEST(RouteNetwork, PointsInABox) {
  const qt::RoutePointSpec points[] = {
      {0, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {2.5f, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {1, 0, 0, 0, 0},
  };
  const qt::RouteLinkSpec none[] = {{0, 0}};
  RouteNetwork* n = qt::NewRouteNetwork(points, 5, none, 0);
  GuestPointer<u32>(n->points)[4] = 0;  // a slot not read yet
  const BoundingBox box{{0, 0, 0, 1}, {2, 1, 1, 1}};
  auto* out = qt::NewRecord<RouteBoxList>();
  out->count = 0;
  ListRoutePointsInBox(n, 7, &box, out);
  // Both bounds belong to the box; points 2 (outside) and 4 (empty) are not listed.
  QT_EXPECT_EQ(out->count, 3);
  const u16 indices[] = {0, 1, 3};
  for (u32 k = 0; k < 3; ++k) {
    QT_EXPECT_EQ(out->indices[k], indices[k]);
    QT_EXPECT_EQ(out->values[k], 7);
  }
  // The count wraps in 8 bits: past 256 pairs the first ones are written again.
  out->count = 254;
  ListRoutePointsInBox(n, 9, &box, out);
  QT_EXPECT_EQ(out->count, 1);
  QT_EXPECT_EQ(out->indices[254], 0);
  QT_EXPECT_EQ(out->indices[255], 1);
  QT_EXPECT_EQ(out->indices[0], 3);
  QT_EXPECT_EQ(out->values[0], 9);
}

QT_TEST(RouteNetwork, ThePathNodeTestOnTheNodesInstance) {
  // A point at height 10 of radius 2; the instance's box is 1 high and 1 wide about its centre.
  RoutePoint* point = qt::NewRecord<RoutePoint>();
  point->position = Vector4{0.0f, 10.0f, 0.0f, 2.0f};
  const struct {
    const char* label;
    f32 x, y, z;  // the box centre
    bool on;
  } cases[] = {
      {"3.6 above, inside", 0.0f, 13.6f, 0.0f, true},
      {"3.75 above", 0.0f, 13.75f, 0.0f, false},
      {"0.75 below", 1.0f, 9.25f, 1.0f, true},
      {"0.9 below", 0.0f, 9.1f, 0.0f, false},
      {"exactly at the radius", 2.0f, 10.0f, 0.0f, false},
      {"just inside the radius", 1.5f, 10.0f, 1.0f, true},
      {"1.9 along z", 0.0f, 10.0f, 1.9f, true},
      {"2.1 along z", 0.0f, 10.0f, 2.1f, false},
  };
  for (const auto& c : cases) {
    InstanceContext* instance = qt::NewRecord<InstanceContext>();
    auto* box = reinterpret_cast<Vector4*>(instance->collision.world_box);
    box[0] = Vector4{c.x - 0.5f, c.y - 0.5f, c.z - 0.5f, 1.0f};
    box[1] = Vector4{c.x + 0.5f, c.y + 0.5f, c.z + 0.5f, 1.0f};
    GameNode* node = qt::NewRecord<GameNode>();
    node->owner = instance;
    QT_EXPECT_EQ(FUN_0022c760(point, node), c.on);
  }
  // Both height bounds belong to the test: a flat box (min = max) exactly 3.7 above or 0.8 below
  // the point, horizontally inside, is on it.
  const struct {
    const char* label;
    f32 y;
  } bounds[] = {{"exactly 3.7 above", 10.0f + 3.7f}, {"exactly 0.8 below", 10.0f - 0.8f}};
  for (const auto& b : bounds) {
    InstanceContext* instance = qt::NewRecord<InstanceContext>();
    auto* box = reinterpret_cast<Vector4*>(instance->collision.world_box);
    box[0] = Vector4{1.0f, b.y, 1.0f, 1.0f};
    box[1] = box[0];
    GameNode* node = qt::NewRecord<GameNode>();
    node->owner = instance;
    if (!FUN_0022c760(point, node)) QT_FAIL(b.label);
  }
}

// The search mark: bits 0-14 of every point's word +16 take the mark's, the other bits are kept;
// an empty slot is passed over.
QT_TEST(RouteNetwork, EveryPointTakesTheSearchMark) {
  const qt::RoutePointSpec points[] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}};
  const qt::RouteLinkSpec none[] = {{0, 0}};
  RouteNetwork* n = qt::NewRouteNetwork(points, 3, none, 0);
  GuestPointer<u32>(n->points)[1] = 0;
  const struct {
    const char* label;
    u32 before, mark, after;
  } cases[] = {
      {"mark with bit 15", 0x12340000u, 0x8123u, 0x12340123u},
      {"mark 0 clears the low bits", 0xFFFFFFFFu, 0u, 0xFFFF8000u},
      {"all 15 bits", 0x00008000u, 0x7FFFu, 0x0000FFFFu},
  };
  for (const auto& c : cases) {
    PointOf(n, 0)->flags = c.before;
    PointOf(n, 2)->flags = c.before;
    FUN_0023c518(n, c.mark);
    if (PointOf(n, 0)->flags != c.after || PointOf(n, 2)->flags != c.after) QT_FAIL(c.label);
  }
}

// The destructor frees every point (with its adjacency array), link and both arrays; the network
// itself only with bit 0 of the flags.
QT_TEST(RouteNetwork, TheDestructorFreesWhatTheNetworkOwns) {
  const struct {
    const char* label;
    u32 flags;
    u32 left;  // heap items left of the network
  } cases[] = {{"flags 1", 1, 0}, {"flags 2", 2, 1}, {"flags 0", 0, 1}};
  for (const auto& c : cases) {
    const u32 items = qt::HeapItemsInUse();
    RouteNetwork* n = qt::NewRecord<RouteNetwork>();
    FUN_0023bf40(n, 0);
    ResizeRoutePoints(n, 2);
    RoutePoint* point = qt::NewRecord<RoutePoint>();
    point->links = GuestAddress(MemoryAllocate2(8));
    ReplaceRoutePoint(n, 1, point);
    ResizeRouteLinks(n, 1);
    ReplaceRouteLink(n, 0, qt::NewRecord<RouteLink>());
    ResizeRouteLinks(n, 1);  // frees the link and the array it replaces
    ReplaceRouteLink(n, 0, qt::NewRecord<RouteLink>());
    FUN_0023bf68(n, c.flags);
    if (qt::HeapItemsInUse() != items + c.left) QT_FAIL(c.label);
    if (c.left != 0 && (n->points != 0 || n->links != 0 || n->point_count != 0 || n->link_count != 0))
      QT_FAIL(c.label);
  }
}

// A new array reads 0 in every slot even over a block the heap held dirty, and a heap that refuses
// it leaves the network with no array and a count of 0.
QT_TEST(RouteNetwork, ResizedArraysStartEmpty) {
  RouteNetwork* n = qt::NewRecord<RouteNetwork>();
  FUN_0023bf40(n, 0);
  for (u32 pass = 0; pass < 2; ++pass) {
    const bool links = pass == 1;
    u32* dirty = static_cast<u32*>(MemoryAllocate2(4 * 4));
    for (u32 i = 0; i < 4; ++i) dirty[i] = 0xA5A5A5A5u;
    MemoryDeallocate2_(dirty);
    u32* slots = links ? ResizeRouteLinks(n, 4) : ResizeRoutePoints(n, 4);
    QT_ASSERT_TRUE(slots == dirty);  // the heap handed the same block back
    for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(slots[i], 0u);
  }
  qt::ExhaustHeapCache();
  QT_EXPECT_EQ(ResizeRoutePoints(n, 3), nullptr);
  QT_EXPECT_EQ(n->points, 0u);
  QT_EXPECT_EQ(n->point_count, 0);
  QT_EXPECT_EQ(ResizeRouteLinks(n, 3), nullptr);
  QT_EXPECT_EQ(n->links, 0u);
  QT_EXPECT_EQ(n->link_count, 0);
}
