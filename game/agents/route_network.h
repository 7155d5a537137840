// A chunk's route network (20 bytes from the game heap): the arrays of its RoutePoint and RouteLink
// records (game/script/route_graph.h), which it owns, its owner (the chunk manager's route graph,
// whose first 512 bytes hold each chunk's network at the chunk's id), the records' item readers and
// the nearest-point queries.
//
// Points and links come from instance sections on the disc and in mods: a record index outside
// the network is refused (the record is freed), an empty slot is passed over by every query, and
// a heap refusing an array leaves the network empty. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"
#include "game/script/route_graph.h"

struct Stream;

struct RouteNetwork {
  static constexpr u32 kTableWord = 16;

  u32 points;       // array of RoutePoint addresses (operator new[], 4 bytes a point)
  u32 links;        // array of RouteLink addresses
  u16 point_count;
  u16 link_count;
  u32 owner;        // the route graph (its network slot table)
  u32 table;        // class table
};
static_assert(offsetof(RouteNetwork, points) == 0);
static_assert(offsetof(RouteNetwork, links) == 4);
static_assert(offsetof(RouteNetwork, point_count) == 8);
static_assert(offsetof(RouteNetwork, link_count) == 10);
static_assert(offsetof(RouteNetwork, owner) == 12);
static_assert(offsetof(RouteNetwork, table) == RouteNetwork::kTableWord);
static_assert(sizeof(RouteNetwork) == 20);

// Constructor: class table, owner, no points, no links.
RouteNetwork* FUN_0023bf40(RouteNetwork* network, u32 owner);
// Destructor (class-table slot 1): frees every point (with its adjacency array), every link and
// both arrays; frees the network when bit 0 of flags is set.
void FUN_0023bf68(RouteNetwork* network, u32 flags);
// Frees every point and the point array (count 0); the same for links.
void FUN_0023bfc0(RouteNetwork* network);
void FUN_0023c068(RouteNetwork* network);
// Frees the records, then makes a zeroed array of n slots; returns it (0 and count 0 when the heap
// refuses it).
u32* ResizeRoutePoints(RouteNetwork* network, u16 n);
u32* ResizeRouteLinks(RouteNetwork* network, u16 n);
// Puts the record into slot i, freeing the one there. An index outside the array frees the record.
void ReplaceRoutePoint(RouteNetwork* network, u16 i, RoutePoint* point);
void ReplaceRouteLink(RouteNetwork* network, u16 i, RouteLink* link);
void FUN_0023c510(RouteNetwork* network, u32 owner);
// Sets the search mark bits of every point to `mark`.
void FUN_0023c518(RouteNetwork* network, u32 mark);

// Reads a point item (16 bytes of position, a u16 of flags; links and marks cleared, the mark the
// current search's) and a link item (five u16).
void ReadRoutePoint(RoutePoint* point, Stream* reader);
void ReadRouteLink(RouteLink* link, Stream* reader);

// The nearest point by squared distance (the lowest index of equal ones), 0 when none.
RoutePoint* NearestRoutePoint(const RouteNetwork* network, const Vector4* position);
// The same, with its index in `index` (-1 when none).
RoutePoint* NearestRoutePointFiltered(const RouteNetwork* network, const Vector4* position,
                                      s16* index);
// The nearest of the points whose flags meet a non-zero `wanted` (low 16 bits) and miss `excluded`.
RoutePoint* NearestRoutePointExcluding(const RouteNetwork* network, const Vector4* position,
                                       s16* index, u32 wanted, u32 excluded);

struct InstanceContext;
// OnEdgeNode: the instance stands on the route point: the middle height m of its world box within
// point y - 0.8 and point y + 3.7 (both ends inclusive) and the box centre's horizontal distance to
// the point below the point's radius (w), squared values compared strictly.
bool OnEdgeNode(const RoutePoint* point, const InstanceContext* instance);
struct GameNode;
// The path node test: OnEdgeNode for the node's instance (its +0).
bool FUN_0022c760(const RoutePoint* point, const GameNode* node);

struct BoundingBox;

// The points of a box listing: up to 256 (value, point index) pairs and the count byte.
struct RouteBoxList {
  u16 values[256];   // +0
  u16 indices[256];  // +512
  u8 count;          // +1024, cleared by the caller
};
static_assert(offsetof(RouteBoxList, indices) == 512);
static_assert(offsetof(RouteBoxList, count) == 1024);

// Lists every point inside the box (bounds inclusive) in index order: each adds `value` and the
// point's index at the count, which then grows by one in 8 bits, so a 257th point overwrites the
// first pair and the list never leaves its 256 entries. Empty slots are passed over.
void ListRoutePointsInBox(const RouteNetwork* network, u16 value, const BoundingBox* box,
                          RouteBoxList* out);
