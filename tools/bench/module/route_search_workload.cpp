// The route search's benchmark workload, run inside a game module: a route graph with 64 networks,
// each a 15 x 17 grid of 255 points one unit apart with links to the right and upward neighbours;
// every call of its export finds one route from a corner of the next network to its middle point
// and frees it (a search that finds nothing traps, so the figure only counts found routes).
#include "game/agents/route_network.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/module.h"
#include "game/script/route_graph.h"

namespace {

constexpr u32 kNetworks = 64;
constexpr u32 kColumns = 15;
constexpr u32 kRows = 17;
constexpr u32 kPoints = kColumns * kRows;
constexpr u32 kLinks = (kColumns - 1) * kRows + kColumns * (kRows - 1);

RouteGraph* g_graph;
RouteRequest g_request;
u32 g_next;

RouteNetwork* NewGrid() {
  auto* n = static_cast<RouteNetwork*>(MemoryAllocate(sizeof(RouteNetwork)));
  FUN_0023bf40(n, 0);
  ResizeRoutePoints(n, kPoints);
  ResizeRouteLinks(n, kLinks);
  u16 link = 0;
  for (u32 i = 0; i < kPoints; ++i) {
    auto* p = static_cast<RoutePoint*>(MemoryAllocate(sizeof(RoutePoint)));
    memset(p, 0, sizeof(RoutePoint));
    p->position = Vector4{static_cast<f32>(i % kColumns), 0.0f, static_cast<f32>(i / kColumns), 1.0f};
    ReplaceRoutePoint(n, static_cast<u16>(i), p);
    const u32 ends[2] = {i % kColumns + 1 < kColumns ? i + 1 : kPoints, i + kColumns};
    for (u32 end : ends) {
      if (end >= kPoints) continue;
      auto* l = static_cast<RouteLink*>(MemoryAllocate(sizeof(RouteLink)));
      *l = RouteLink{static_cast<u16>(i), static_cast<u16>(end), 0, 0, 0};
      ReplaceRouteLink(n, link++, l);
    }
  }
  return n;
}

void SetUp() {
  g_graph = static_cast<RouteGraph*>(MemoryAllocate(sizeof(RouteGraph)));
  memset(g_graph, 0, sizeof(RouteGraph));
  RouteGraphConstruct(g_graph);
  g_graph->table = qr::guest::kMiniBigBoiMethods;
  g_graph->network_count = kNetworks;
  for (u32 s = 0; s < kNetworks; ++s) AddRouteNetwork(NewGrid(), g_graph, s);
}

}  // namespace

QR_EXPORT("route_search") void RouteSearchWorkload() {
  if (g_graph == nullptr) SetUp();
  const u16 slot = static_cast<u16>(g_next++ % kNetworks);
  g_request = RouteRequest{};
  g_request.start_slot = slot;
  g_request.goal_slot = slot;
  g_request.start_index = 0;
  g_request.goal_index = static_cast<u16>(8 * kColumns + 7);
  RoutePath* path = PathFinder_Search(g_graph, &g_request);
  if (path == nullptr) __builtin_trap();
  MemoryDeallocate2_(path);
}

// Sixteen searches a call, for timings that must not be swamped by the clock's own cost
// (module_native_bench).
QR_EXPORT("route_searches") void RouteSearches() {
  for (u32 i = 0; i < 16; ++i) RouteSearchWorkload();
}
