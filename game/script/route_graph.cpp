/*
 * Searches a graph of route points spread over several networks, each held in a slot. Adding a
 * network stamps its links with the slot and lists them at their end points; a search then spreads
 * from the start over those links, leaving a mark and a back-link in the points it reaches, and
 * the route is read off the back-links from the goal. Marks and back-links live in the points and
 * the current mark is shared, so two searches must not be interleaved. Costs are called through
 * the graph's class table, which lets another graph class use this search with its own costs.
 */
#include "game/script/route_graph.h"

#include "game/agents/route_network.h"
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"

namespace {

constexpr u32 kMostLinks = kRouteLinkCountMask;  // 31: the count's five bits hold no more
// The search starts in the middle of the open array because entries are added at both ends.
constexpr u32 kQueueMiddle = 127;
constexpr u32 kQueueLast = kRouteOpenEntries - 1;
// The path's count is a u8; one more entry would wrap it to 0.
constexpr u32 kMostPathEntries = 255;

u32 ScannedSlots(const RouteGraph* g) {
  return g->network_count < kRouteGraphSlots ? g->network_count : kRouteGraphSlots;
}

u32 LinkCount(const RoutePoint* p) {
  return (p->flags >> kRouteLinkCountShift) & kRouteLinkCountMask;
}
u32 Mark(const RoutePoint* p) { return p->flags & kRouteMarkMask; }
// The link count shares this word, so just the mark bits are replaced.
void SetMark(RoutePoint* p, u32 mark) {
  p->flags = (p->flags & ~kRouteMarkMask) | (mark & kRouteMarkMask);
}

const RouteNetwork* NetworkIn(const RouteGraph* g, u32 slot) {
  if (slot >= kRouteGraphSlots) return nullptr;
  return GuestPointer<const RouteNetwork>(g->networks[slot]);
}

RoutePoint* PointOf(const RouteNetwork* n, u32 index) {
  if (n == nullptr || n->points == 0 || index >= n->point_count) return nullptr;
  return GuestPointer<RoutePoint>(GuestPointer<const u32>(n->points)[index]);
}

f32 CallEdgeCost(RouteGraph* g, RouteLink* link, RoutePoint* from, RoutePoint* to) {
  return CallClassTableAt(g, offsetof(RouteGraph, table), route_graph_slot::kEdgeCost, link, from,
                          to);
}
f32 CallEstimateCost(RouteGraph* g, RoutePoint* from, RoutePoint* to) {
  return CallClassTableAt(g, offsetof(RouteGraph, table), route_graph_slot::kEstimateCost, from,
                          to);
}

// Puts the link last in the point's adjacency list.
void Attach(RoutePoint* p, const RouteLink* link) {
  const u32 n = LinkCount(p);
  if (n >= kMostLinks) {
    static const char kLine[] =
        "[quillrun] routes: a route point already has 31 links; a further link is not added\n";
    orve_system_kputs(GuestAddress(kLine));
    return;
  }
  // The array holds exactly the links in use and is replaced for each new one: with 2 links, room
  // for 3 is made, the old two are copied and the new one goes to index 2. If the allocation
  // fails, the point keeps its old list and count.
  u32* links = static_cast<u32*>(QR_ALLOCATE2(4 * (n + 1), "Attach"));
  if (links == nullptr) return;
  const u32* old = p->links != 0 ? GuestPointer<const u32>(p->links) : nullptr;
  for (u32 i = 0; i < n && old != nullptr; ++i) links[i] = old[i];
  links[n] = GuestAddress(link);
  // Released after the copy above and before p->links is overwritten, which is the last place that
  // holds the old address.
  if (old != nullptr) MemoryDeallocate_(GuestPointer<void>(p->links));
  p->links = GuestAddress(links);
  p->flags = (p->flags & ~(kRouteLinkCountMask << kRouteLinkCountShift)) |
             ((n + 1) << kRouteLinkCountShift);
}

// The far end of a link seen from p: its slot, index and walking direction, false when the link
// does not start at p or leads into an empty slot.
bool FarEnd(const RouteGraph* g, const RouteLink* link, const RoutePoint* p, u16* slot, u16* index,
            u8* direction) {
  const RouteNetwork* first = NetworkIn(g, link->first_slot);
  const RouteNetwork* second = NetworkIn(g, link->second_slot);
  // The second end is tested first, so a link with both ends at p counts as walked from second to
  // first, direction 0.
  if (second != nullptr && PointOf(second, link->second_index) == p) {
    if (first == nullptr) return false;
    *slot = link->first_slot;
    *index = link->first_index;
    *direction = 0;
    return true;
  }
  if (first != nullptr && second != nullptr && PointOf(first, link->first_index) == p) {
    *slot = link->second_slot;
    *index = link->second_index;
    *direction = 1;
    return true;
  }
  return false;
}

enum class Expand { kGoal, kFull, kGoOn };

// Queues every unreached neighbour of the examined entry; kGoal with the goal reached (its
// back-link set), kFull when an end of the queue is full.
Expand ExpandEntry(RouteGraph* g, const RouteOpenEntry& e, RoutePoint* goal, u32* front, u32* back,
                   u16* goal_slot, u16* goal_index) {
  RoutePoint* p = GuestPointer<RoutePoint>(e.point);
  const u32 mark = qr::guest::RouteSearchMark();
  const u32* links = p->links != 0 ? GuestPointer<const u32>(p->links) : nullptr;
  const u32 count = links != nullptr ? LinkCount(p) : 0;
  for (u32 i = 0; i < count; ++i) {
    RouteLink* link = GuestPointer<RouteLink>(links[i]);
    u16 slot, index;
    u8 direction;
    if (link == nullptr || !FarEnd(g, link, p, &slot, &index, &direction)) continue;
    // Set before the edge cost is asked for, since the cost call's arguments do not carry the
    // walking direction.
    g->direction = direction;
    RoutePoint* q = PointOf(NetworkIn(g, slot), index);
    // A marked point is skipped, so its first back-link and cost stand even if a cheaper way to it
    // turns up later.
    if (q == nullptr || Mark(q) == (mark & kRouteMarkMask)) continue;
    const f32 c = CallEdgeCost(g, link, p, q);
    // A cost that is not above 0 closes the link. The neighbour stays unmarked, so another link
    // may still reach it.
    if (!(c > 0.0f)) continue;
    SetMark(q, mark);
    // The search ends as soon as the goal is seen, without waiting for it to come up in the queue,
    // so the route need not be the cheapest one.
    if (q == goal) {
      q->back_slot = e.slot;
      q->back_index = e.index;
      *goal_slot = slot;
      *goal_index = index;
      return Expand::kGoal;
    }
    const f32 cost = c + e.cost;
    const f32 estimate = cost + CallEstimateCost(g, q, goal);
    u32 at;
    // The queue is not kept sorted: the new estimate is compared with the front entry alone.
    // Against a front estimate of 40, 35 goes in ahead of it and 45 goes behind the last entry.
    if (estimate < g->open[*front].estimate) {
      if (*front == 0) return Expand::kFull;
      at = --*front;
    } else {
      if (*back == kQueueLast) return Expand::kFull;
      at = ++*back;
    }
    g->open[at] = RouteOpenEntry{GuestAddress(q), slot, index, cost, estimate};
    q->back_slot = e.slot;
    q->back_index = e.index;
  }
  return Expand::kGoOn;
}

}  // namespace

void RouteGraphResetSlots(RouteGraph* g) {
  for (u32& n : g->networks) n = 0;
}

void RouteGraphConstruct(RouteGraph* g) {
  g->table = qr::guest::kMiniBigBoiBaseMethods;
  RouteGraphResetSlots(g);
  qr::guest::RouteSearchMark() = 0;
}

void RouteGraphDestroy(RouteGraph* g, u32 flags) {
  g->table = qr::guest::kMiniBigBoiBaseMethods;
  // Bit 0 asks for the graph's memory to be released as well. The networks in its slots are not
  // freed here.
  if ((flags & 1u) != 0) MemoryDeallocate2_(g);
}

RoutePoint* RouteGraphPoint(const RouteGraph* g, u32 slot, u32 index) {
  return PointOf(NetworkIn(g, slot), index);
}

void NextRouteSearchMark(RouteGraph* g) {
  u32& mark = qr::guest::RouteSearchMark();
  // A new number makes points marked by earlier searches count as unreached without visiting them:
  // those holding 7 no longer match once the mark is 8. When the mark bits are used up, the points
  // in the scanned slots are cleared and counting restarts at 1, which keeps 0 for unreached.
  if (mark != kRouteMarkMask) {
    mark += 1;
    return;
  }
  for (u32 s = 0; s < ScannedSlots(g); ++s) {
    const RouteNetwork* n = NetworkIn(g, s);
    for (u32 i = 0; n != nullptr && i < n->point_count; ++i) {
      RoutePoint* p = PointOf(n, i);
      if (p != nullptr) p->flags &= ~kRouteMarkMask;
    }
  }
  mark = 1;
}

void AddRouteNetwork(RouteNetwork* n, RouteGraph* g, u32 slot) {
  if (slot >= kRouteGraphSlots) return;
  g->networks[slot] = GuestAddress(n);
  n->owner = GuestAddress(g);
  NextRouteSearchMark(g);
  const u32* links = n->links != 0 ? GuestPointer<const u32>(n->links) : nullptr;
  for (u32 i = 0; links != nullptr && i < n->link_count; ++i) {
    RouteLink* link = GuestPointer<RouteLink>(links[i]);
    if (link == nullptr) continue;
    // Both ends lie in the network being added, so they get the same slot.
    link->first_slot = static_cast<u16>(slot);
    link->second_slot = static_cast<u16>(slot);
    RoutePoint* first = PointOf(n, link->first_index);
    // Listed at both ends, so the link can be walked either way. Attach does not look for
    // duplicates: adding the same network again lists its links twice.
    if (first != nullptr) Attach(first, link);
    RoutePoint* second = PointOf(n, link->second_index);
    if (second != nullptr) Attach(second, link);
  }
}

RoutePath* BuildRouteFromBackLinks(RouteGraph* g, RoutePoint* stop, u32 slot, u32 index) {
  RoutePath* path = QR_NEW(RoutePath, "BuildRouteFromBackLinks");
  if (path == nullptr) return nullptr;
  // The route is stored backwards: for start A, then B, then goal C, the entries are C, B, A. A
  // route longer than the limit loses its end at the start.
  path->count = 1;
  path->slots[0] = static_cast<u16>(slot);
  path->indices[0] = static_cast<u16>(index);
  while (path->count < kMostPathEntries) {
    RoutePoint* r = RouteGraphPoint(g, slot, index);
    if (r == nullptr || r->back_index == kNoBackLink) break;
    const u16 b = r->back_index;
    // Read first, then cleared, so back-links that form a ring cannot keep the walk going.
    r->back_index = kNoBackLink;
    // The search does not mark its start, so it can come back to it and give it a back-link; this
    // test ends the route there all the same.
    if (r == stop) break;
    slot = r->back_slot;
    index = b;
    path->slots[path->count] = static_cast<u16>(slot);
    path->indices[path->count] = static_cast<u16>(index);
    path->count = static_cast<u8>(path->count + 1);
  }
  return path;
}

RoutePath* PathFinder_Search(RouteGraph* g, RouteRequest* request) {
  NextRouteSearchMark(g);
  g->request = GuestAddress(request);
  RoutePoint* goal = RouteGraphPoint(g, request->goal_slot, request->goal_index);
  RoutePoint* start = RouteGraphPoint(g, request->start_slot, request->start_index);
  if (goal == nullptr || start == nullptr) return nullptr;
  g->open[kQueueMiddle] =
      RouteOpenEntry{GuestAddress(start), request->start_slot, request->start_index, 0.0f,
                     CallEstimateCost(g, start, goal)};
  u32 front = kQueueMiddle, back = kQueueMiddle;
  start->back_index = kNoBackLink;
  for (;;) {
    // A copy: an entry queued at the front may take this entry's place.
    const RouteOpenEntry e = g->open[front];
    // True just for a start that is also the goal, because ExpandEntry returns a goal it reaches
    // instead of queueing it. The route then has one entry.
    if (GuestPointer<RoutePoint>(e.point) == goal)
      return BuildRouteFromBackLinks(g, start, e.slot, e.index);
    front += 1;
    u16 goal_slot = 0, goal_index = 0;
    switch (ExpandEntry(g, e, goal, &front, &back, &goal_slot, &goal_index)) {
      case Expand::kGoal: return BuildRouteFromBackLinks(g, start, goal_slot, goal_index);
      // A full queue also answers null but leaves the exhausted flag alone, so the two outcomes
      // can be told apart.
      case Expand::kFull: return nullptr;
      case Expand::kGoOn: break;
    }
    // Front past back means the queue is empty: after the first entry is taken they stand at 128
    // and 127, and with no neighbour queued the search ends.
    if (back < front) {
      request->flags |= kRouteRequestExhausted;
      return nullptr;
    }
  }
}
QR_RETAIL_PORT(0x00242FF8, PathFinder_Search);  // also known as `PathFinder::Search`

u32 CollectRoutePointsInBox(RouteGraph* g, const Vector4* box, RoutePath* path) {
  const Vector4& lo = box[0];
  const Vector4& hi = box[1];
  for (u32 s = 0; s < ScannedSlots(g); ++s) {
    const RouteNetwork* n = NetworkIn(g, s);
    for (u32 i = 0; n != nullptr && i < n->point_count; ++i) {
      const RoutePoint* p = PointOf(n, i);
      if (p == nullptr) continue;
      const Vector4& v = p->position;
      if (!(lo.x <= v.x && v.x <= hi.x && lo.y <= v.y && v.y <= hi.y && lo.z <= v.z && v.z <= hi.z))
        continue;
      // Entries are added after those already in the path, so the caller must have set the count.
      // A full path ends the scan early.
      if (path->count >= kMostPathEntries) return path->count;
      path->slots[path->count] = static_cast<u16>(s);
      path->indices[path->count] = static_cast<u16>(i);
      path->count = static_cast<u8>(path->count + 1);
    }
  }
  return path->count;
}

RouteLink* FindRouteLink(const RoutePoint* p, u32 slot, u32 index) {
  if (p == nullptr || p->links == 0) return nullptr;
  const u32* links = GuestPointer<const u32>(p->links);
  for (u32 i = 0; i < LinkCount(p); ++i) {
    RouteLink* l = GuestPointer<RouteLink>(links[i]);
    if (l == nullptr) continue;
    // Either end may match, so pass the far point's slot and index; p's own would match the first
    // of its links.
    if ((l->first_slot == slot && l->first_index == index) ||
        (l->second_slot == slot && l->second_index == index)) {
      return l;
    }
  }
  return nullptr;
}

f32 EdgeCost(RouteGraph*, RouteLink*, RoutePoint* from, RoutePoint* to) {
  const f32 dx = from->position.x - to->position.x;
  const f32 dy = from->position.y - to->position.y;
  const f32 dz = from->position.z - to->position.z;
  // The squared distance, with no root taken: one leg of 10 costs 100 but two legs of 5 cost 50,
  // so sums favour many short links.
  return dx * dx + dy * dy + dz * dz;
}

f32 EstimateCost(RouteGraph* g, RoutePoint* from, RoutePoint* to) {
  // Uses the same squared measure, so the estimate can exceed what the remaining links cost, as
  // 100 against 50 for those two legs.
  return EdgeCost(g, nullptr, from, to);
}

void SetNearFocusWeight(RouteGraph* g, f32 factor) {
  Vector4 d{g->goal.x - g->start.x, g->goal.y - g->start.y, g->goal.z - g->start.z, 0.0f};
  const f32 k = RSQRT_n32(&d, gm::kNormaliseEps);
  const f32 nx = d.x * k, nz = d.z * k;
  const f32 o = gm::Sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * factor;
  // Moves the centre sideways, at right angles to the line from start to goal, by that line's
  // length times the factor. From (0, 0, 0) to (0, 0, 10) with factor 0.5, x grows by 5 and z
  // stays. It adds to the centre, so a second call moves it again.
  g->centre[0] = g->centre[0] + nz * o;
  g->centre[2] = g->centre[2] - nx * o;
}
QR_RETAIL_PORT(0x00252500, SetNearFocusWeight);

namespace {
const ClassTableSlot kRouteGraphMethods[] = {
    QR_SLOT_METHOD(route_graph_slot::kDestroy, 0, &RouteGraphDestroy),
    QR_SLOT_METHOD(route_graph_slot::kEdgeCost, 0, &EdgeCost),
    QR_SLOT_METHOD(route_graph_slot::kEstimateCost, 0, &EstimateCost),
    QR_SLOT_METHOD(route_graph_slot::kFindRoute, 0, &PathFinder_Search),
};
// The chunk manager's MiniBigBoi keeps the base destroy and search; its costs are the game path
// finder's (game/hud/path_finder_costs.cpp).
const ClassTableSlot kMiniBigBoiMethods[] = {
    QR_SLOT_METHOD(route_graph_slot::kDestroy, 0, &RouteGraphDestroy),
    QR_SLOT_METHOD(route_graph_slot::kFindRoute, 0, &PathFinder_Search),
};
}  // namespace
QR_CLASS_TABLE(RouteGraph, qr::guest::kMiniBigBoiBaseMethods, kRouteGraphMethods);
QR_CLASS_TABLE(MiniBigBoi, qr::guest::kMiniBigBoiMethods, kMiniBigBoiMethods);

QR_RETAIL_PORT(0x00252848, CollectRoutePointsInBox);
// The search's two helpers: its new mark and the path made from the back-links.
QR_RETAIL_PORT(0x002528D8, NextRouteSearchMark);
QR_RETAIL_PORT(0x00252960, BuildRouteFromBackLinks);
