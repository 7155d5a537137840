/*
 * Turns plain point, link and entry specs into the game's own route records on the heap.
 * NewRouteNetwork is the base: AddRouteNetwork puts its result into a graph slot, and
 * AddRouteChain generates the specs and goes through AddRouteNetwork. Paths, requests and agents
 * are built apart from any graph and refer to points only by slot and index numbers. NewRouteGraph
 * also changes the global graph pointer, so the graph made last is the published one.
 */
#include "game/testkit/script/route_kit.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/builders.h"

namespace qt {

RouteGraph* NewRouteGraph() {
  auto* graph = static_cast<RouteGraph*>(MemoryAllocate(sizeof(RouteGraph)));
  memset(graph, 0, sizeof(RouteGraph));
  RouteGraphConstruct(graph);
  // Set after the constructor, so that nothing it writes to this word can replace the table.
  graph->table = qr::guest::kMiniBigBoiMethods;
  graph->network_count = 64;
  qr::guest::MiniBigBoi() = GuestAddress(graph);
  return graph;
}

RouteNetwork* NewRouteNetwork(const RoutePointSpec* points, u32 point_count,
                              const RouteLinkSpec* links, u32 link_count) {
  auto* network = static_cast<RouteNetwork*>(MemoryAllocate(sizeof(RouteNetwork)));
  // The memory is not cleared here, so this must come before the resizing, which works on the
  // network's fields.
  FUN_0023bf40(network, 0);
  // Both arrays are sized before any record is put in. Counts are cut to 16 bits, so they must
  // stay below 65,536.
  ResizeRoutePoints(network, static_cast<u16>(point_count));
  ResizeRouteLinks(network, static_cast<u16>(link_count));
  for (u32 i = 0; i < point_count; ++i) {
    RoutePoint* p = NewRecord<RoutePoint>();
    const RoutePointSpec& s = points[i];
    p->position = Vector4{s.x, s.y, s.z, s.radius};
    p->point_flags = s.point_flags;
    p->flags = qr::guest::RouteSearchMark() & kRouteMarkMask;  // as the point reader leaves it
    ReplaceRoutePoint(network, static_cast<u16>(i), p);
  }
  for (u32 i = 0; i < link_count; ++i) {
    RouteLink* l = NewRecord<RouteLink>();
    l->first_index = links[i].first;
    l->second_index = links[i].second;
    l->first_slot = links[i].first_slot;
    l->second_slot = links[i].second_slot;
    ReplaceRouteLink(network, static_cast<u16>(i), l);
  }
  return network;
}

// The leading :: in the body picks the game's function, which takes the network before the graph,
// not this namespace's overloads.
RouteNetwork* AddRouteNetwork(RouteGraph* graph, u32 slot, const RoutePointSpec* points,
                              u32 point_count, const RouteLinkSpec* links, u32 link_count) {
  RouteNetwork* network = NewRouteNetwork(points, point_count, links, link_count);
  ::AddRouteNetwork(network, graph, slot);
  return network;
}

RouteNetwork* AddRouteChain(RouteGraph* graph, u32 slot, u32 count) {
  auto* points = static_cast<RoutePointSpec*>(MemoryAllocate(sizeof(RoutePointSpec) * count));
  auto* links = static_cast<RouteLinkSpec*>(MemoryAllocate(sizeof(RouteLinkSpec) * count));
  for (u32 i = 0; i < count; ++i) {
    points[i] = RoutePointSpec{static_cast<f32>(i), 0.0f, 0.0f};
    links[i] = RouteLinkSpec{static_cast<u16>(i), static_cast<u16>(i + 1)};
  }
  // Three points give links 0-1 and 1-2; the third spec, 2-3, is filled in but not passed on. The
  // test for 0 keeps count - 1 from wrapping.
  RouteNetwork* network =
      AddRouteNetwork(graph, slot, points, count, links, count > 0 ? count - 1 : 0);
  // The specs can go now, since each was copied into a record of its own.
  MemoryDeallocate_(points);
  MemoryDeallocate_(links);
  return network;
}

RoutePath* NewRoutePath(const RouteEntrySpec* entries, u32 count) {
  RoutePath* path = NewRecord<RoutePath>();
  for (u32 i = 0; i < count; ++i) {
    path->slots[i] = entries[i].slot;
    path->indices[i] = entries[i].index;
  }
  // The count is kept in one byte, so a path must have fewer than 256 entries.
  path->count = static_cast<u8>(count);
  return path;
}

RouteRequest* NewRouteRequest(u16 start_slot, u16 start_index, u16 goal_slot, u16 goal_index) {
  RouteRequest* r = NewRecord<RouteRequest>();
  r->start_slot = start_slot;
  r->start_index = start_index;
  r->goal_slot = goal_slot;
  r->goal_index = goal_index;
  return r;
}

// The agent's words the route code reads: its context (+0), radius (+244) and key path (+292).
Agent* NewRouteAgent(const Vector4& position, f32 radius) {
  u8* agent = static_cast<u8*>(MemoryAllocate(384));
  memset(agent, 0, 384);
  InstanceContext* context = NewContext(nullptr);
  // The caller's w is kept as given, whereas SetPlacePosition puts 1 there.
  context->place->position = position;
  context->place->flags = (context->place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
  *reinterpret_cast<u32*>(agent) = GuestAddress(context);
  *reinterpret_cast<f32*>(agent + 244) = radius;
  KeyPath* path = static_cast<KeyPath*>(MemoryAllocate(sizeof(KeyPath)));
  memset(path, 0, sizeof(KeyPath));
  InitKeyPath(path);
  *reinterpret_cast<u32*>(agent + 292) = GuestAddress(path);
  return reinterpret_cast<Agent*>(agent);
}

KeyPath* AgentKeyPath(Agent* agent) {
  return GuestPointer<KeyPath>(
      *reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(agent) + 292));
}

}  // namespace qt
