// The module test kit's route builders: route networks made as the instance-section readers make
// them (a constructed RouteNetwork, its arrays sized, each point and link a record of its own on
// the game heap), a route graph as the chunk manager sets one up (64 networks, published in
// G_MiniBigBoi), networks put into it by AddRouteNetwork, and route paths by hand. Used by the
// route, instance-section and packet tests and by the short-route command's. Areas that use it name
// game/testkit/script/route_kit.cpp with game/script/route_graph.cpp and
// game/agents/route_network.cpp.
//
//   const qt::RoutePointSpec points[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
//   const qt::RouteLinkSpec links[] = {{0, 1}, {1, 2}};
//   RouteGraph* graph = qt::NewRouteGraph();
//   qt::AddRouteNetwork(graph, 3, points, links);     // slot 3
#pragma once

#include "game/agents/route_network.h"
#include "game/script/key_path.h"
#include "game/script/route_graph.h"

namespace qt {

struct RoutePointSpec {
  f32 x, y, z;
  f32 radius = 0.0f;
  u16 point_flags = 0;
};
struct RouteLinkSpec {
  u16 first;   // point indices in the network
  u16 second;
  u16 first_slot = 0;   // AddRouteNetwork overwrites both slots
  u16 second_slot = 0;
};

// A route graph on the game heap with the manager's class table and 64 scanned networks, published
// in G_MiniBigBoi (the search mark as the graph's constructor leaves it: 0).
RouteGraph* NewRouteGraph();
// A network of the points and links, its owner 0 (not in any graph).
RouteNetwork* NewRouteNetwork(const RoutePointSpec* points, u32 point_count,
                              const RouteLinkSpec* links, u32 link_count);
// The same network put into `slot` of the graph.
RouteNetwork* AddRouteNetwork(RouteGraph* graph, u32 slot, const RoutePointSpec* points,
                              u32 point_count, const RouteLinkSpec* links, u32 link_count);
template <u32 P, u32 L>
RouteNetwork* AddRouteNetwork(RouteGraph* graph, u32 slot, const RoutePointSpec (&points)[P],
                              const RouteLinkSpec (&links)[L]) {
  return AddRouteNetwork(graph, slot, points, P, links, L);
}
// A chain of `count` points one unit apart along x in `slot`, each linked to the next.
RouteNetwork* AddRouteChain(RouteGraph* graph, u32 slot, u32 count);

// A route path on the game heap with the (slot, index) entries, entry 0 first (the goal).
struct RouteEntrySpec {
  u16 slot;
  u16 index;
};
RoutePath* NewRoutePath(const RouteEntrySpec* entries, u32 count);
template <u32 N>
RoutePath* NewRoutePath(const RouteEntrySpec (&entries)[N]) {
  return NewRoutePath(entries, N);
}

// A route request from (start slot, start index) to (goal slot, goal index), flags 0.
RouteRequest* NewRouteRequest(u16 start_slot, u16 start_index, u16 goal_slot, u16 goal_index);

// An agent standing at `position` (its context's place, the matrix stale) with `radius` and a key
// path made by InitKeyPath. Areas that use it name game/testkit/instances/*.cpp too.
Agent* NewRouteAgent(const Vector4& position, f32 radius);
KeyPath* AgentKeyPath(Agent* agent);

// The number of routes passing a point (its use count).
inline u32 RouteUses(const RoutePoint* point) {
  return (point->flags >> kRouteUseShift) & kRouteUseMask;
}
inline u32 RouteLinks(const RoutePoint* point) {
  return (point->flags >> kRouteLinkCountShift) & kRouteLinkCountMask;
}

}  // namespace qt
