// The route graph: the route networks of the loaded chunks side by side in 128 numbered slots,
// their points joined through their links into adjacency lists, and a best-first search from a
// start point to a goal point that yields a RoutePath (the (slot, point) entries from the goal back
// to the start). Cost and estimate are class-table operations, so a derived graph (the chunk
// manager's MiniBigBoi) may reweigh the search.
//
// Networks come from instance sections on the disc and in mods: slots at or above 128, point and
// link indices outside their network, adjacency lists past 31 links and a heap answering 0 give
// nothing (no point, no link, no path) and never a write outside a record. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct RouteNetwork;

inline constexpr u32 kRouteGraphSlots = 128;
inline constexpr u32 kRouteOpenEntries = 255;
inline constexpr u32 kRouteMarkMask = 0x7FFFu;     // search mark bits of a point's flags
inline constexpr u32 kRouteLinkCountShift = 15;     // bits 15-19: number of adjacent links
inline constexpr u32 kRouteLinkCountMask = 0x1Fu;
inline constexpr u32 kRouteUseShift = 20;           // bits 20-27: routes passing the point
inline constexpr u32 kRouteUseMask = 0xFFu;
inline constexpr u16 kNoBackLink = 255;
inline constexpr u32 kRouteRequestExhausted = 0x400u;  // request flag: the search ran out of points

// A point of a route network (32 bytes).
struct RoutePoint {
  Vector4 position;     // x, y, z; w is the point's radius for route following
  u32 flags;            // search mark, link count, use count (constants above)
  u32 links;            // adjacency array of RouteLink addresses, 0 until the first link
  u16 back_slot;        // back-link of the current search
  u16 back_index;       // kNoBackLink = none
  u16 point_flags;      // from the disc; the filtered nearest-point queries test it
  u16 unused;
};
static_assert(offsetof(RoutePoint, flags) == 16);
static_assert(offsetof(RoutePoint, links) == 20);
static_assert(offsetof(RoutePoint, back_slot) == 24);
static_assert(offsetof(RoutePoint, back_index) == 26);
static_assert(offsetof(RoutePoint, point_flags) == 28);
static_assert(sizeof(RoutePoint) == 32);

// A link between two points, possibly of two networks (10 bytes, as read from the disc).
struct RouteLink {
  u16 first_index;
  u16 second_index;
  u16 value;         // not used by the graph
  u16 first_slot;    // both slots are set by AddRouteNetwork
  u16 second_slot;
};
static_assert(offsetof(RouteLink, first_slot) == 6);
static_assert(offsetof(RouteLink, second_slot) == 8);
static_assert(sizeof(RouteLink) == 10);

// A found route (1,026 bytes from the game heap): entry 0 is the goal, the last the start.
struct RoutePath {
  u16 slots[256];
  u16 indices[256];
  u8 count;          // at most 255
  u8 pad;
};
static_assert(offsetof(RoutePath, indices) == 512);
static_assert(offsetof(RoutePath, count) == 1024);
static_assert(sizeof(RoutePath) == 1026);

// The words of a route request the search reads.
struct RouteRequest {
  u32 flags;          // kRouteRequestExhausted set when no route exists
  u32 words_4[6];
  u16 start_index;
  u16 goal_index;
  u16 start_slot;
  u16 goal_slot;
};
static_assert(offsetof(RouteRequest, start_index) == 28);
static_assert(offsetof(RouteRequest, goal_index) == 30);
static_assert(offsetof(RouteRequest, start_slot) == 32);
static_assert(offsetof(RouteRequest, goal_slot) == 34);

// An entry of the search's double-ended queue.
struct RouteOpenEntry {
  u32 point;         // RoutePoint address
  u16 slot;
  u16 index;
  f32 cost;          // so far
  f32 estimate;      // cost so far + estimate to the goal
};
static_assert(sizeof(RouteOpenEntry) == 16);

struct RouteGraph {
  u32 networks[kRouteGraphSlots];        // RouteNetwork addresses, 0 = empty
  u16 network_count;                     // slots 0 to count - 1 are scanned (the manager sets 64)
  u16 unused_514;
  RouteOpenEntry open[kRouteOpenEntries];
  u8 direction;                          // 1: the link being costed is walked first end to second
  u8 unused_4597[11];
  Vector4 start;                         // the short-route command's request positions
  Vector4 goal;
  f32 centre[3];                         // search centre
  f32 request_value;
  f32 start_to_centre;                   // squared distance
  u32 request;                           // the request being searched
  u32 table;                             // class table
};
static_assert(offsetof(RouteGraph, network_count) == 512);
static_assert(offsetof(RouteGraph, open) == 516);
static_assert(offsetof(RouteGraph, direction) == 4596);
static_assert(offsetof(RouteGraph, start) == 4608);
static_assert(offsetof(RouteGraph, goal) == 4624);
static_assert(offsetof(RouteGraph, centre) == 4640);
static_assert(offsetof(RouteGraph, request_value) == 4652);
static_assert(offsetof(RouteGraph, start_to_centre) == 4656);
static_assert(offsetof(RouteGraph, request) == 4660);
static_assert(offsetof(RouteGraph, table) == 4664);
static_assert(sizeof(RouteGraph) == 4668);

namespace route_graph_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};  // (flags)
// (link, from, to) -> f32
inline constexpr ClassSlot<16, f32(RouteLink*, RoutePoint*, RoutePoint*)> kEdgeCost{};
inline constexpr ClassSlot<24, f32(RoutePoint*, RoutePoint*)> kEstimateCost{};  // (from, to) -> f32
// (request) -> RoutePath or 0
inline constexpr ClassSlot<32, RoutePath*(RouteRequest*)> kFindRoute{};
}  // namespace route_graph_slot

// Class table = base, network slots empty, search mark 0; the count is the owner's to set.
void RouteGraphConstruct(RouteGraph* graph);
void RouteGraphResetSlots(RouteGraph* graph);
// Class table = base; frees the graph when bit 0 of flags is set.
void RouteGraphDestroy(RouteGraph* graph, u32 flags);

// Puts a network into a slot and links its points. A slot at or above 128 takes nothing. A link
// end outside the network, an end that already has 31 links (one line) or an adjacency array the
// heap refuses leaves that end without the link.
void AddRouteNetwork(RouteNetwork* network, RouteGraph* graph, u32 slot);
// Advances the search mark (also known as `PathFinder::NewSearch`); after 0x7FFF every point's mark
// is cleared and the mark restarts at 1.
void NextRouteSearchMark(RouteGraph* graph);

// The point of a slot's network, 0 when the slot, the network or the index is not there.
RoutePoint* RouteGraphPoint(const RouteGraph* graph, u32 slot, u32 index);

// The best-first search of the request: a new RoutePath, or 0 when there is no route (request flag
// kRouteRequestExhausted), the queue is full at either end (request untouched), a request point is
// not there or the heap refuses the path. Allocates nothing but the path.
RoutePath* PathFinder_Search(RouteGraph* graph, RouteRequest* request);
// Also known as `PathFinder::MakeRoute`: a new path from (slot, index) following back-links
// (clearing them) until `stop` or 255 entries.
RoutePath* BuildRouteFromBackLinks(RouteGraph* graph, RoutePoint* stop, u32 slot, u32 index);
// Appends (slot, index) of every point inside the box (min at +0, max at +16, inclusive) at the
// path's count, up to 255 entries; returns the count.
u32 CollectRoutePointsInBox(RouteGraph* graph, const Vector4* box, RoutePath* path);
// The first link of the point's adjacency list with an end at (slot, index), or 0.
RouteLink* FindRouteLink(const RoutePoint* point, u32 slot, u32 index);

// Squared distances between the points (the link is not used).
f32 EdgeCost(RouteGraph* graph, RouteLink* link, RoutePoint* from, RoutePoint* to);
f32 EstimateCost(RouteGraph* graph, RoutePoint* from, RoutePoint* to);

// Moves the search centre sideways in the horizontal plane by factor x |goal - start| (retail
// 0x00252500).
void SetNearFocusWeight(RouteGraph* graph, f32 factor);
