// The route graph: linking networks, the search mark, the best-first search with its queue inside
// the graph, paths from back-links, the box collection, the sideways search centre, and what it
// does with networks that break the format's limits.
#include "game/agents/route_network.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/platform/imports.h"
#include "game/script/route_graph.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/route_kit.h"

namespace {

// The EdgeCost calls of a search, in order.
struct CostCall {
  u32 link;
  u32 from;
  u32 to;
  u8 direction;
};
CostCall g_costs[16];
u32 g_cost_count;

f32 RecordingEdgeCost(RouteGraph* g, RouteLink* link, RoutePoint* from, RoutePoint* to) {
  if (g_cost_count < 16) {
    g_costs[g_cost_count] = CostCall{GuestAddress(link), GuestAddress(from), GuestAddress(to), g->direction};
  }
  g_cost_count += 1;
  return EdgeCost(g, link, from, to);
}

// The graph with a class table of the test's own whose EdgeCost records its calls.
void RecordCosts(RouteGraph* g) {
  g->table = qt::ClassTable::New(5)
                 .Entry(route_graph_slot::kEdgeCost, &RecordingEdgeCost)
                 .Entry(route_graph_slot::kEstimateCost, &EstimateCost)
                 .address();
  g_cost_count = 0;
}

RouteLink* LinkOf(const RouteNetwork* n, u32 i) { return GuestPointer<RouteLink>(GuestPointer<u32>(n->links)[i]); }
RoutePoint* PointOf(const RouteNetwork* n, u32 i) {
  return GuestPointer<RoutePoint>(GuestPointer<u32>(n->points)[i]);
}

// The entries of a path as slot * 1000 + index, goal first.
bool PathIs(const RoutePath* path, const u32* expected, u32 count) {
  if (path == nullptr || path->count != count) return false;
  for (u32 i = 0; i < count; ++i) {
    if (path->slots[i] * 1000u + path->indices[i] != expected[i]) return false;
  }
  return true;
}

}  // namespace

QT_TEST(RouteGraph, ConstructionAndDestruction) {
  // Over a record of 0xCC: the base class table, every slot empty, the mark 0, the count as it was.
  auto* g = static_cast<RouteGraph*>(MemoryAllocate(sizeof(RouteGraph)));
  memset(g, 0xCC, sizeof(RouteGraph));
  qr::guest::RouteSearchMark() = 77;
  RouteGraphConstruct(g);
  QT_EXPECT_EQ(g->table, qr::guest::kMiniBigBoiBaseMethods);
  for (u32 slot : g->networks) {
    if (slot != 0) QT_FAIL("a slot left set");
  }
  QT_EXPECT_EQ(g->network_count, 0xCCCC);
  QT_EXPECT_EQ(qr::guest::RouteSearchMark(), 0u);
  // Destruction sets the base table back; flags bit 0 frees the record, no other bit does.
  struct Case {
    const char* label;
    u32 flags;
    s32 blocks;  // heap blocks given back (the record is a block of the best-fit part)
  };
  const Case cases[] = {{"flags 0", 0, 0}, {"flags 2", 2, 0}, {"flags 1", 1, 1}};
  for (const Case& k : cases) {
    RouteGraph* h = qt::NewRouteGraph();
    const u32 blocks = qt::HeapBlocksInUse();
    RouteGraphDestroy(h, k.flags);
    if (static_cast<s32>(blocks - qt::HeapBlocksInUse()) != k.blocks) QT_FAIL(k.label);
    if (k.blocks == 0 && h->table != qr::guest::kMiniBigBoiBaseMethods) QT_FAIL(k.label);
  }
}

QT_TEST(RouteGraph, TheClassTablesCarryTheSearchAndTheDestruction) {
  // Through its table, as the short-route command calls it: the base graph's search with its own
  // squared costs, the manager's with the path finder's; each table's destroy frees the record.
  constexpr ClassSlot<8, void(u32)> kDestroySlot{};
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}};
  const u32 expected[] = {4002, 4001, 4000};
  const bool bases[] = {true, false};
  for (bool base : bases) {
    const char* label = base ? "the base graph" : "the manager's graph";
    RouteGraph* g = qt::NewRouteGraph();
    if (base) g->table = qr::guest::kMiniBigBoiBaseMethods;
    RouteNetwork* n = qt::AddRouteNetwork(g, 4, points, links);
    const u32 table = offsetof(RouteGraph, table);
    RoutePath* path = CallClassTableAt(g, table, route_graph_slot::kFindRoute, qt::NewRouteRequest(4, 0, 4, 2));
    if (!PathIs(path, expected, 3)) QT_FAIL(label);
    if (base && (CallClassTableAt(g, table, route_graph_slot::kEdgeCost, LinkOf(n, 1), PointOf(n, 0),
                                  PointOf(n, 2)) != 4.0f ||
                 CallClassTableAt(g, table, route_graph_slot::kEstimateCost, PointOf(n, 2), PointOf(n, 0)) != 4.0f))
      QT_FAIL(label);
    const u32 blocks = qt::HeapBlocksInUse();
    CallClassTableAt(g, table, kDestroySlot, 1u);
    if (qt::HeapBlocksInUse() != blocks - 1) QT_FAIL(label);
  }
}

QT_TEST(RouteGraph, AddingANetworkLinksEveryPointAndTakesItsSlot) {
  RouteGraph* g = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1, 7, 9}, {1, 2, 0, 0}, {2, 0, 200, 3}, {1, 3, 1, 1}};
  qr::guest::RouteSearchMark() = 41;
  RouteNetwork* n = qt::AddRouteNetwork(g, 6, points, links);
  QT_EXPECT_EQ(g->networks[6], GuestAddress(n));
  QT_EXPECT_EQ(n->owner, GuestAddress(g));
  QT_EXPECT_EQ(qr::guest::RouteSearchMark(), 42u);
  for (u32 i = 0; i < 4; ++i) {
    QT_EXPECT_EQ(LinkOf(n, i)->first_slot, 6);
    QT_EXPECT_EQ(LinkOf(n, i)->second_slot, 6);
  }
  // Each point lists its links in link order.
  const u32 expected_counts[] = {2, 3, 2, 1};
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(qt::RouteLinks(PointOf(n, i)), expected_counts[i]);
  const u32* of1 = GuestPointer<u32>(PointOf(n, 1)->links);
  QT_EXPECT_EQ(of1[0], GuestAddress(LinkOf(n, 0)));
  QT_EXPECT_EQ(of1[1], GuestAddress(LinkOf(n, 1)));
  QT_EXPECT_EQ(of1[2], GuestAddress(LinkOf(n, 3)));
  QT_EXPECT_EQ(FindRouteLink(PointOf(n, 1), 6, 3), LinkOf(n, 3));
  QT_EXPECT_EQ(FindRouteLink(PointOf(n, 1), 6, 2), LinkOf(n, 1));
  QT_EXPECT_EQ(FindRouteLink(PointOf(n, 1), 5, 2), nullptr);
  QT_EXPECT_EQ(FindRouteLink(PointOf(n, 3), 6, 0), nullptr);
}

QT_TEST(RouteGraph, EachLinkedPointKeepsOneAdjacencyArray) {
  // Point 1 takes three links one by one, its array made anew each time and the old one freed;
  // point 4 takes none.
  RouteGraph* g = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}, {1, 3}};
  RouteNetwork* n = qt::NewRouteNetwork(points, 5, links, 3);
  const u32 items = qt::HeapItemsInUse();
  AddRouteNetwork(n, g, 2);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 4);
  QT_EXPECT_EQ(qt::RouteLinks(PointOf(n, 1)), 3u);
  QT_EXPECT_EQ(PointOf(n, 4)->links, 0u);
}

QT_TEST(RouteGraph, SearchesFindTheWayFromGoalBackToStart) {
  struct Case {
    const char* label;
    u16 start, goal;
    u32 expected[6];
    u32 count;
  };
  // A ladder: 0-1-2-3 along the bottom, 4-5 above 1 and 2, a long way round 0-4-5-3.
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {1, 5, 0}, {2, 5, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}, {2, 3}, {0, 4}, {4, 5}, {5, 3}};
  const Case cases[] = {
      {"start is goal", 2, 2, {3002}, 1},
      {"neighbours", 0, 1, {3001, 3000}, 2},
      {"along the bottom", 0, 3, {3003, 3002, 3001, 3000}, 4},
      {"backwards", 3, 0, {3000, 3001, 3002, 3003}, 4},
      {"over the top", 4, 5, {3005, 3004}, 2},
  };
  RouteGraph* g = qt::NewRouteGraph();
  RouteNetwork* n = qt::AddRouteNetwork(g, 3, points, links);
  for (const Case& k : cases) {
    RouteRequest* r = qt::NewRouteRequest(3, k.start, 3, k.goal);
    RoutePath* path = PathFinder_Search(g, r);
    if (!PathIs(path, k.expected, k.count)) QT_FAIL(k.label);
    if (r->flags != 0 || g->request != GuestAddress(r)) QT_FAIL(k.label);
    // The back-links along the path are reset for the next search.
    for (u32 e = 0; path != nullptr && e < path->count; ++e) {
      if (PointOf(n, path->indices[e])->back_index != kNoBackLink) QT_FAIL(k.label);
    }
    MemoryDeallocate2_(path);
  }
}

QT_TEST(RouteGraph, ASearchAllocatesOnlyItsPath) {
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {9, 9, 9}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}};
  RouteGraph* g = qt::NewRouteGraph();
  qt::AddRouteNetwork(g, 0, points, links);
  const u32 items = qt::HeapItemsInUse(), blocks = qt::HeapBlocksInUse();
  RoutePath* found = PathFinder_Search(g, qt::NewRouteRequest(0, 0, 0, 2));
  QT_ASSERT_TRUE(found != nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 2);  // the request and the path
  RouteRequest* none = qt::NewRouteRequest(0, 0, 0, 3);
  const u32 before = qt::HeapItemsInUse();
  QT_EXPECT_EQ(PathFinder_Search(g, none), nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
}

QT_TEST(RouteGraph, RunningOutOfPointsSetsTheRequestFlag) {
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {6, 0, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {2, 3}};
  RouteGraph* g = qt::NewRouteGraph();
  qt::AddRouteNetwork(g, 1, points, links);
  RouteRequest* r = qt::NewRouteRequest(1, 0, 1, 3);
  r->flags = 0x11;
  QT_EXPECT_EQ(PathFinder_Search(g, r), nullptr);
  QT_EXPECT_EQ(r->flags, 0x11u | kRouteRequestExhausted);
  // A start without a link at all runs out at once.
  const qt::RoutePointSpec alone[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const qt::RouteLinkSpec one[] = {{1, 2}};
  qt::AddRouteNetwork(g, 2, alone, one);
  RouteRequest* lone = qt::NewRouteRequest(2, 0, 2, 2);
  QT_EXPECT_EQ(PathFinder_Search(g, lone), nullptr);
  QT_EXPECT_EQ(lone->flags, kRouteRequestExhausted);
}

namespace {

// Points 0 (the start) and 1 (an unlinked goal at x = 1000), then the tree's nodes.
struct Tree {
  qt::RoutePointSpec points[160];
  qt::RouteLinkSpec links[160];
  u32 point_count = 2;
  u32 link_count = 0;
  u16 Add(u16 parent, f32 x, f32 y) {
    points[point_count] = {x, y, 0};
    links[link_count++] = {parent, static_cast<u16>(point_count)};
    return static_cast<u16>(point_count++);
  }
};

// A tree on the game heap with only its start and goal.
Tree* NewTree() {
  Tree* t = qt::NewRecord<Tree>();
  t->point_count = 2;
  t->points[0] = {0, 0, 0};
  t->points[1] = {1000, 0, 0};
  return t;
}

// Five levels of 30 children, each child nearer the goal than the one before: every child goes
// before the queue's front, and the nearest child's children come next.
void TowardTheGoal(Tree* t) {
  u16 parent = 0;
  f32 x = 0.0f;
  for (u32 level = 0; level < 5; ++level) {
    u16 last = 0;
    for (u32 i = 1; i <= 30; ++i) last = t->Add(parent, x + static_cast<f32>(i), 0.0f);
    parent = last;
    x += 30.0f;
  }
}

// 30 children moving away from the goal, the first four with 30 children far to the side: every
// entry goes after the queue's back.
void AwayFromTheGoal(Tree* t) {
  for (u32 i = 1; i <= 30; ++i) t->Add(0, -static_cast<f32>(i), 0.0f);
  for (u16 j = 1; j <= 4; ++j) {
    for (u32 k = 1; k <= 30; ++k) t->Add(static_cast<u16>(j + 1), -static_cast<f32>(j), 1000.0f * k);
  }
}

}  // namespace

QT_TEST(RouteGraph, AFullQueueAtEitherEndGivesNoPathAndLeavesTheRequest) {
  struct Case {
    const char* label;
    void (*build)(Tree*);
  };
  const Case cases[] = {{"front", &TowardTheGoal}, {"back", &AwayFromTheGoal}};
  for (const Case& k : cases) {
    RouteGraph* g = qt::NewRouteGraph();
    Tree* tree = NewTree();
    k.build(tree);
    qt::AddRouteNetwork(g, 2, tree->points, tree->point_count, tree->links, tree->link_count);
    RouteRequest* r = qt::NewRouteRequest(2, 0, 2, 1);
    r->flags = 0x20;
    if (PathFinder_Search(g, r) != nullptr || r->flags != 0x20) QT_FAIL(k.label);
    // Linked to the tree, the goal is found.
    RouteGraph* linked = qt::NewRouteGraph();
    tree->links[tree->link_count++] = {0, 1};
    qt::AddRouteNetwork(linked, 2, tree->points, tree->point_count, tree->links, tree->link_count);
    if (PathFinder_Search(linked, qt::NewRouteRequest(2, 0, 2, 1)) == nullptr) QT_FAIL(k.label);
  }
}

namespace {

// Costs of a graph that reweighs the search: each link costs 1 and a point's estimate is its fourth
// float.
f32 UnitEdgeCost(RouteGraph*, RouteLink*, RoutePoint*, RoutePoint*) { return 1.0f; }
f32 EstimateOfThePoint(RouteGraph*, RoutePoint* from, RoutePoint*) { return from->position.w; }

}  // namespace

QT_TEST(RouteGraph, TheQueuesFrontTakesOnlyAStrictlyBetterEstimate) {
  // S (0) reaches A (2, estimate total 2) and B (3, total 3), both queued at the back; from A, C (4)
  // is queued at the front only when its total is below B's, and the first to be examined of B and
  // C reaches the goal (1). The start, reached again from A, goes to the back.
  struct Case {
    const char* label;
    f32 estimate_of_c;  // C's total is 2 + this
    u32 expected[4];
    u32 count;
  };
  const Case cases[] = {
      {"C below B goes first", 0.0f, {1, 4, 2, 0}, 4},
      {"C equal to B waits behind it", 1.0f, {1, 3, 0}, 3},
      {"C above B waits behind it", 2.0f, {1, 3, 0}, 3},
  };
  for (const Case& k : cases) {
    const qt::RoutePointSpec points[] = {
        {0, 0, 0, 100}, {4, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 2}, {2, 0, 0, k.estimate_of_c}};
    const qt::RouteLinkSpec links[] = {{0, 2}, {0, 3}, {2, 4}, {3, 1}, {4, 1}};
    RouteGraph* g = qt::NewRouteGraph();
    qt::AddRouteNetwork(g, 0, points, links);
    g->table = qt::ClassTable::New(5)
                   .Entry(route_graph_slot::kEdgeCost, &UnitEdgeCost)
                   .Entry(route_graph_slot::kEstimateCost, &EstimateOfThePoint)
                   .address();
    if (!PathIs(PathFinder_Search(g, qt::NewRouteRequest(0, 0, 0, 1)), k.expected, k.count)) QT_FAIL(k.label);
  }
}

QT_TEST(RouteGraph, TheStartCarriesNoBackLinkAfterASearch) {
  // A first search from 0 to 3 queues 1 and 2 from 0 (2's back-link is 0) and finds 3 through 1;
  // then 2 is closed, and a search from it finds nothing: it leaves 2 without its old back-link.
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 2}, {2, 0, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {0, 2}, {1, 3}};
  RouteGraph* g = qt::NewRouteGraph();
  RouteNetwork* n = qt::AddRouteNetwork(g, 0, points, links);
  const u32 first[] = {3, 1, 0};
  QT_ASSERT_TRUE(PathIs(PathFinder_Search(g, qt::NewRouteRequest(0, 0, 0, 3)), first, 3));
  QT_ASSERT_EQ(PointOf(n, 2)->back_index, 0);
  PointOf(n, 2)->point_flags |= 1u;
  RouteRequest* r = qt::NewRouteRequest(0, 2, 0, 3);
  QT_EXPECT_EQ(PathFinder_Search(g, r), nullptr);
  QT_EXPECT_EQ(r->flags, kRouteRequestExhausted);
  QT_EXPECT_EQ(PointOf(n, 2)->back_index, kNoBackLink);
}

namespace {

// Four levels of 30 children toward the goal (as TowardTheGoal) and a fifth of `last`, the fifth's
// nearest child linked to the goal: every child but the first goes before the queue's front.
void TowardTheGoalThenTheGoal(Tree* t, u32 last) {
  u16 parent = 0;
  f32 x = 0.0f;
  for (u32 level = 0; level < 5; ++level) {
    u16 nearest = 0;
    for (u32 i = 1; i <= (level < 4 ? 30 : last); ++i) nearest = t->Add(parent, x + static_cast<f32>(i), 0.0f);
    parent = nearest;
    x += 30.0f;
  }
  t->links[t->link_count++] = {parent, 1};
}

// 30 children moving away from the goal, the first three with 30 children far to the side and the
// fourth with `last`, then linked to the goal: every entry goes after the queue's back.
void AwayFromTheGoalThenTheGoal(Tree* t, u32 last) {
  for (u32 i = 1; i <= 30; ++i) t->Add(0, -static_cast<f32>(i), 0.0f);
  for (u16 j = 1; j <= 4; ++j) {
    for (u32 k = 1; k <= (j < 4 ? 30 : last); ++k) t->Add(static_cast<u16>(j + 1), -static_cast<f32>(j), 1000.0f * k);
  }
  t->links[t->link_count++] = {5, 1};
}

}  // namespace

QT_TEST(RouteGraph, TheQueuesEndsAreItsFirstAndItsLastEntry) {
  // With 13 children in the fifth level toward the goal the entries put before the front reach
  // entry 0, the queue's first; with 7 children of the fourth away from it the entries put after
  // the back reach entry 254, its last. The goal is found; one child more finds that end full.
  struct Case {
    const char* label;
    void (*build)(Tree*, u32);
    u32 last;
    bool found;
    u32 path_entries;
  };
  const Case cases[] = {
      {"the front's last entry, 0, taken", &TowardTheGoalThenTheGoal, 13, true, 7},
      {"one more than the front holds", &TowardTheGoalThenTheGoal, 14, false, 0},
      {"the back's last entry, 254, taken", &AwayFromTheGoalThenTheGoal, 7, true, 3},
      {"one more than the back holds", &AwayFromTheGoalThenTheGoal, 8, false, 0},
  };
  for (const Case& k : cases) {
    RouteGraph* g = qt::NewRouteGraph();
    Tree* tree = NewTree();
    k.build(tree, k.last);
    qt::AddRouteNetwork(g, 2, tree->points, tree->point_count, tree->links, tree->link_count);
    RouteRequest* r = qt::NewRouteRequest(2, 0, 2, 1);
    RoutePath* path = PathFinder_Search(g, r);
    if ((path != nullptr) != k.found || r->flags != 0) QT_FAIL(k.label);
    if (path != nullptr && (path->count != k.path_entries || path->indices[0] != 1 ||
                            path->indices[path->count - 1] != 0))
      QT_FAIL(k.label);
  }
}

QT_TEST(RouteGraph, OnlyTheFirstLinkToANeighbourIsWalked) {
  // Links A (0, 1), B (1, 0), C (1, 2): from 0, A reaches 1 and B finds it reached; from 1, A leads
  // back to the start (never marked) and C to the goal.
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {1, 0}, {1, 2}};
  RouteGraph* g = qt::NewRouteGraph();
  RouteNetwork* n = qt::AddRouteNetwork(g, 0, points, links);
  RecordCosts(g);
  RoutePath* path = PathFinder_Search(g, qt::NewRouteRequest(0, 0, 0, 2));
  const u32 expected[] = {2, 1, 0};
  QT_EXPECT_TRUE(PathIs(path, expected, 3));
  const CostCall calls[] = {
      {GuestAddress(LinkOf(n, 0)), GuestAddress(PointOf(n, 0)), GuestAddress(PointOf(n, 1)), 1},
      {GuestAddress(LinkOf(n, 0)), GuestAddress(PointOf(n, 1)), GuestAddress(PointOf(n, 0)), 0},
      {GuestAddress(LinkOf(n, 2)), GuestAddress(PointOf(n, 1)), GuestAddress(PointOf(n, 2)), 1},
  };
  QT_ASSERT_EQ(g_cost_count, 3u);
  for (u32 i = 0; i < 3; ++i) {
    QT_EXPECT_EQ(g_costs[i].link, calls[i].link);
    QT_EXPECT_EQ(g_costs[i].from, calls[i].from);
    QT_EXPECT_EQ(g_costs[i].to, calls[i].to);
    QT_EXPECT_EQ(g_costs[i].direction, calls[i].direction);
  }
}

QT_TEST(RouteGraph, LinksWithoutCostAreNeverWalked) {
  // Two points at one spot: the link between them costs 0.
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}};
  RouteGraph* g = qt::NewRouteGraph();
  qt::AddRouteNetwork(g, 0, points, links);
  RouteRequest* r = qt::NewRouteRequest(0, 0, 0, 2);
  QT_EXPECT_EQ(PathFinder_Search(g, r), nullptr);
  QT_EXPECT_EQ(r->flags, kRouteRequestExhausted);
}

QT_TEST(RouteGraph, APathFollowsAtMost255BackLinks) {
  // Back-links from the last point of slot 5 through all of slot 5, then slot 4 (index 255 means
  // no back-link, so each network stays below it).
  RouteGraph* g = qt::NewRouteGraph();
  RouteNetwork* a = qt::AddRouteChain(g, 4, 200);
  RouteNetwork* b = qt::AddRouteChain(g, 5, 200);
  for (u32 i = 1; i < 200; ++i) {
    PointOf(a, i)->back_slot = 4;
    PointOf(a, i)->back_index = static_cast<u16>(i - 1);
    PointOf(b, i)->back_slot = 5;
    PointOf(b, i)->back_index = static_cast<u16>(i - 1);
  }
  PointOf(a, 0)->back_index = kNoBackLink;
  PointOf(b, 0)->back_slot = 4;
  PointOf(b, 0)->back_index = 199;
  RoutePath* path = BuildRouteFromBackLinks(g, PointOf(a, 0), 5, 199);
  QT_ASSERT_TRUE(path != nullptr);
  QT_EXPECT_EQ(path->count, 255);
  QT_EXPECT_EQ(path->slots[0] * 1000u + path->indices[0], 5199u);
  QT_EXPECT_EQ(path->slots[199] * 1000u + path->indices[199], 5000u);
  QT_EXPECT_EQ(path->slots[254] * 1000u + path->indices[254], 4145u);
  QT_EXPECT_EQ(PointOf(a, 145)->back_index, 144);  // the walk stopped before it
  QT_EXPECT_EQ(PointOf(a, 146)->back_index, kNoBackLink);
  // A walk that meets the stop point ends there, whatever the stop's own back-link says.
  PointOf(a, 10)->back_index = 9;
  PointOf(a, 11)->back_index = 10;
  RoutePath* short_path = BuildRouteFromBackLinks(g, PointOf(a, 10), 4, 11);
  const u32 expected[] = {4011, 4010};
  QT_EXPECT_TRUE(PathIs(short_path, expected, 2));
  QT_EXPECT_EQ(PointOf(a, 10)->back_index, kNoBackLink);
}

QT_TEST(RouteGraph, APathThroughPoint255EndsThere) {
  // Index 255 is the back-link's "none": in a network of 300 points the way 299, 255, 256 comes back
  // as the goal alone, as the format gives it; the way 299, 254, 256 comes back whole.
  struct Case {
    const char* label;
    u16 through;
    u32 expected[3];
    u32 count;
  };
  const Case cases[] = {
      {"through 255", 255, {256}, 1},
      {"through 254", 254, {256, 254, 299}, 3},
  };
  for (const Case& k : cases) {
    qt::RoutePointSpec points[300];  // on the stack: the module's statics are full
    for (u32 i = 0; i < 300; ++i) points[i] = {static_cast<f32>(i), 0, 0};
    const qt::RouteLinkSpec links[] = {{299, k.through}, {k.through, 256}};
    RouteGraph* g = qt::NewRouteGraph();
    qt::AddRouteNetwork(g, 0, points, links);
    if (!PathIs(PathFinder_Search(g, qt::NewRouteRequest(0, 299, 0, 256)), k.expected, k.count)) QT_FAIL(k.label);
  }
}

QT_TEST(RouteGraph, TheMarkWrapsAfter0x7FFFClearingEveryPoint) {
  RouteGraph* g = qt::NewRouteGraph();
  RouteNetwork* a = qt::AddRouteChain(g, 0, 3);
  RouteNetwork* b = qt::AddRouteChain(g, 63, 2);
  RouteNetwork* outside = qt::AddRouteChain(g, 64, 2);  // beyond the scanned count
  QT_EXPECT_EQ(qr::guest::RouteSearchMark(), 3u);
  qr::guest::RouteSearchMark() = 1;
  RouteNetwork* networks[] = {a, b, outside};
  for (RouteNetwork* n : networks) {
    for (u32 i = 0; i < n->point_count; ++i) {
      PointOf(n, i)->flags = (PointOf(n, i)->flags & ~kRouteMarkMask) | 0x1234u;
    }
  }
  for (u32 i = 0; i < 32766; ++i) NextRouteSearchMark(g);
  QT_EXPECT_EQ(qr::guest::RouteSearchMark(), 0x7FFFu);
  QT_EXPECT_EQ(PointOf(a, 2)->flags & kRouteMarkMask, 0x1234u);
  NextRouteSearchMark(g);  // the 32,767th
  QT_EXPECT_EQ(qr::guest::RouteSearchMark(), 1u);
  QT_EXPECT_EQ(PointOf(a, 0)->flags & kRouteMarkMask, 0u);
  QT_EXPECT_EQ(PointOf(a, 2)->flags & kRouteMarkMask, 0u);
  QT_EXPECT_EQ(PointOf(b, 1)->flags & kRouteMarkMask, 0u);
  QT_EXPECT_EQ(qt::RouteLinks(PointOf(a, 1)), 2u);  // the other bits stay
  QT_EXPECT_EQ(PointOf(outside, 0)->flags & kRouteMarkMask, 0x1234u);
}

QT_TEST(RouteGraph, TheBoxCollectsPointsOfEveryNetworkUpTo255) {
  RouteGraph* g = qt::NewRouteGraph();
  const qt::RoutePointSpec near[] = {{0, 0, 0}, {5, 5, 5}, {5.5f, 0, 0}, {-1, 0, 0}};
  const qt::RouteLinkSpec none[] = {{0, 0}};
  qt::AddRouteNetwork(g, 2, near, 4, none, 0);
  qt::AddRouteNetwork(g, 9, near, 4, none, 0);
  qt::AddRouteNetwork(g, 64, near, 4, none, 0);  // beyond the 64 slots scanned
  const Vector4 box[2] = {{0, 0, 0, 1}, {5, 5, 5, 1}};
  RoutePath* path = qt::NewRoutePath(nullptr, 0);
  path->count = 1;
  QT_EXPECT_EQ(CollectRoutePointsInBox(g, box, path), 5u);
  const u32 expected[] = {2000, 2001, 9000, 9001};
  for (u32 i = 0; i < 4; ++i) QT_EXPECT_EQ(path->slots[i + 1] * 1000u + path->indices[i + 1], expected[i]);
  RouteGraph* crowded = qt::NewRouteGraph();
  qt::AddRouteChain(crowded, 0, 200);
  qt::AddRouteChain(crowded, 1, 200);
  const Vector4 all[2] = {{-1, -1, -1, 1}, {1000, 1, 1, 1}};
  RoutePath* full = qt::NewRoutePath(nullptr, 0);
  QT_EXPECT_EQ(CollectRoutePointsInBox(crowded, all, full), 255u);
  QT_EXPECT_EQ(full->slots[0] * 1000u + full->indices[0], 0u);
  QT_EXPECT_EQ(full->slots[254] * 1000u + full->indices[254], 1054u);
}

QT_TEST(RouteGraph, TheSearchCentreMovesSideways) {
  struct Case {
    const char* label;
    Vector4 start, goal;
    f32 factor;
    f32 x, y, z;
  };
  const Case cases[] = {
      {"along x", {0, 0, 0, 1}, {10, 0, 0, 1}, 0.5f, 1, 2, -2},
      {"along z", {0, 7, 0, 1}, {0, 7, 4, 1}, 0.25f, 2, 2, 3},
      {"start is goal", {3, 3, 3, 1}, {3, 3, 3, 1}, 2.0f, 1, 2, 3},
      {"backwards along x", {10, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, 1, 2, 8},
  };
  RouteGraph* g = qt::NewRouteGraph();
  for (const Case& k : cases) {
    g->start = k.start;
    g->goal = k.goal;
    g->centre[0] = 1;
    g->centre[1] = 2;
    g->centre[2] = 3;
    SetNearFocusWeight(g, k.factor);
    const f32 dx = g->centre[0] - k.x, dy = g->centre[1] - k.y, dz = g->centre[2] - k.z;
    if (dx * dx + dy * dy + dz * dz > 1e-10f) QT_FAIL(k.label);
  }
}

QT_TEST(RouteGraph, NetworksBeyondTheLimitsGiveNothing) {
  RouteGraph* g = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {0, 7}, {9, 1}};
  RouteNetwork* n = qt::AddRouteNetwork(g, 5, points, links);
  // Link ends outside the network are not attached.
  QT_EXPECT_EQ(qt::RouteLinks(PointOf(n, 0)), 2u);
  QT_EXPECT_EQ(qt::RouteLinks(PointOf(n, 1)), 2u);
  RouteNetwork* far = qt::NewRouteNetwork(points, 2, links, 1);
  const u32 mark = qr::guest::RouteSearchMark();
  AddRouteNetwork(far, g, 128);
  QT_EXPECT_EQ(far->owner, 0u);
  QT_EXPECT_EQ(qr::guest::RouteSearchMark(), mark);
  QT_EXPECT_EQ(g->network_count, 64);  // nothing written past the slots
  struct Case {
    const char* label;
    u16 start_slot, start, goal_slot, goal;
  };
  const Case cases[] = {
      {"start slot 128", 128, 0, 5, 1}, {"goal slot 300", 5, 0, 300, 1}, {"empty slot", 6, 0, 5, 1},
      {"start index 2", 5, 2, 5, 1},    {"goal index 65535", 5, 0, 5, 0xFFFF},
  };
  for (const Case& k : cases) {
    RouteRequest* r = qt::NewRouteRequest(k.start_slot, k.start, k.goal_slot, k.goal);
    if (PathFinder_Search(g, r) != nullptr || r->flags != 0) QT_FAIL(k.label);
  }
  QT_EXPECT_EQ(RouteGraphPoint(g, 5, 1), PointOf(n, 1));
  QT_EXPECT_EQ(RouteGraphPoint(g, 5, 2), nullptr);
  QT_EXPECT_EQ(RouteGraphPoint(g, 1000, 0), nullptr);
}

QT_TEST(RouteGraph, APointTakesNoMoreThan31Links) {
  RouteGraph* g = qt::NewRouteGraph();
  static qt::RoutePointSpec points[34];
  static qt::RouteLinkSpec links[33];
  for (u32 i = 0; i < 34; ++i) points[i] = {static_cast<f32>(i), 0, 0};
  for (u32 i = 0; i < 33; ++i) links[i] = {0, static_cast<u16>(i + 1)};
  qt::ClearCalls();
  RouteNetwork* n = qt::AddRouteNetwork(g, 0, points, links);
  QT_EXPECT_EQ(qt::RouteLinks(PointOf(n, 0)), 31u);
  QT_EXPECT_EQ(GuestPointer<u32>(PointOf(n, 0)->links)[30], GuestAddress(LinkOf(n, 30)));
  QT_EXPECT_EQ(qt::RouteLinks(PointOf(n, 33)), 1u);  // the far ends still take theirs
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), 2u);
}

QT_TEST(RouteGraph, AHeapAnsweringZeroWritesNothing) {
  RouteGraph* g = qt::NewRouteGraph();
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}};
  RouteNetwork* n = qt::NewRouteNetwork(points, 2, links, 1);
  RouteRequest* r = qt::NewRouteRequest(0, 0, 0, 0);
  qt::ExhaustHeapCache();
  AddRouteNetwork(n, g, 0);
  QT_EXPECT_EQ(qt::RouteLinks(PointOf(n, 0)), 0u);
  QT_EXPECT_EQ(PointOf(n, 0)->links, 0u);
  QT_EXPECT_EQ(PathFinder_Search(g, r), nullptr);  // start is goal, but no path to hold it
  QT_EXPECT_EQ(r->flags, 0u);
}

QT_TEST(RouteGraph, TheManagersSearchGoesRoundAClosedWayPoint) {
  // The ladder again, with point 1 on the bottom closed: the game path finder refuses its links.
  const qt::RoutePointSpec points[] = {{0, 0, 0}, {1, 0, 0, 0.0f, 1}, {2, 0, 0}, {3, 0, 0}, {1, 5, 0}, {2, 5, 0}};
  const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}, {2, 3}, {0, 4}, {4, 5}, {5, 3}};
  RouteGraph* g = qt::NewRouteGraph();
  qt::AddRouteNetwork(g, 3, points, links);
  const u32 over_the_top[] = {3003, 3005, 3004, 3000};
  RoutePath* path = PathFinder_Search(g, qt::NewRouteRequest(3, 0, 3, 3));
  QT_EXPECT_TRUE(PathIs(path, over_the_top, 4));
}
