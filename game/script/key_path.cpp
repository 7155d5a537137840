/*
 * Keeps two walks in one record, over an agent's keys and over a found route. InitKeyPath makes
 * the lists that AddKey and AddSubPath fill, and AdvanceKey and StepKeyBack move the key index.
 * SetRoute takes a route over and raises its points' uses; AdvanceRoute and StepRouteBack move
 * along it, and FreeRoute lowers the uses before the memory goes. Both walks share
 * kKeyPathWrapped, so a wrap in one is seen by the other.
 */
#include "game/script/key_path.h"

#include "game/agents/route_network.h"
#include "game/core/containers.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {

GrowableList* KeyList(KeyPath* p) { return reinterpret_cast<GrowableList*>(&p->keys); }
GrowableList* SubPathList(KeyPath* p) { return reinterpret_cast<GrowableList*>(&p->sub_paths); }
const GrowableList* KeyList(const KeyPath* p) {
  return reinterpret_cast<const GrowableList*>(&p->keys);
}
const GrowableList* SubPathList(const KeyPath* p) {
  return reinterpret_cast<const GrowableList*>(&p->sub_paths);
}

void InitList(GrowableList* list) { InitGrowableList(list, kKeyPathGrowStep, kKeyPathGrowStep); }

void FreeList(GrowableList* list) {
  if (list->array != 0) MemoryDeallocate_(GuestPointer<void>(list->array));
  list->array = 0;
}

bool Append(GrowableList* list, u32 value) { return AppendToGrowableList(list, value); }

// The first `n` entries of `from` (never more than it holds) appended to `list`.
void AppendFrom(GrowableList* list, const GrowableList* from, u32 n) {
  const u32* entries = GuestPointer<const u32>(from->array);
  for (u32 i = 0; i < n && i < from->count && entries != nullptr; ++i) {
    // A refused append ends the copy early, when CopyKeys has already taken the source's key
    // count; KeyAt therefore also checks the index against the array's length.
    if (!Append(list, entries[i])) return;
  }
}

void ResetWalk(KeyPath* p) {
  p->direction = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  p->parameter = 0.0f;
  p->route = nullptr;
  p->route_link = nullptr;
  p->route_position = kNoRoutePosition;
  p->flags = static_cast<u8>(p->flags & ~kKeyPathOwnFlags);
  p->key_count = 0;
  p->sub_path_count = 0;
  p->sub_path = 0;
  p->key = 0;
  p->first_key = 0;
  p->last_key = 0;
}

// Lowering the uses reads the route's entries, so it comes before the free. The caller must then
// overwrite p->route, which still holds the freed address.
void FreeRoute(KeyPath* p) {
  ReleaseRoute(p->route);
  MemoryDeallocate2_(p->route);
}

// Adds `delta` (+1 or -1) to the use count of every point of the route, within 0 to 255.
void ChangeUses(RoutePath* route, s32 delta) {
  for (u32 i = 0; i < route->count; ++i) {
    RoutePoint* point = GetRoutePoint(route, i);
    if (point == nullptr) continue;
    // A count at its limit stays put: 255 with +1 gives 256 and is skipped, as is 0 with -1.
    const s32 uses = static_cast<s32>((point->flags >> kRouteUseShift) & kRouteUseMask) + delta;
    if (uses < 0 || uses > static_cast<s32>(kRouteUseMask)) continue;
    point->flags = (point->flags & ~(kRouteUseMask << kRouteUseShift)) |
                   (static_cast<u32>(uses) << kRouteUseShift);
  }
}

}  // namespace

void InitKeyPath(KeyPath* p) {
  InitList(KeyList(p));
  InitList(SubPathList(p));
  ResetWalk(p);
}

void ResetKeyPath(KeyPath* p) { ResetWalk(p); }

void DestroyKeyPath(KeyPath* p, u32 flags) {
  Waypoints_ReleaseRoute(p);
  FreeList(KeyList(p));
  FreeList(SubPathList(p));
  if ((flags & 1u) != 0) MemoryDeallocate2_(p);
}

const Vector4* KeyAt(const KeyPath* path, u32 index) {
  if (index >= path->key_count || index >= path->key_total || path->keys == 0) return nullptr;
  const u32 key = GuestPointer<const u32>(path->keys)[index];
  return key != 0 ? GuestPointer<const Vector4>(key) : nullptr;
}

void AddKey(KeyPath* p, u32 key) {
  if (!Append(KeyList(p), key)) return;
  // Takes the count before it is raised, which is the new key's index: a fourth key makes last_key
  // 3 and key_count 4.
  p->last_key = p->key_count;
  p->key_count = static_cast<u8>(p->key_count + 1);
}

void AddSubPath(KeyPath* p, u32 sub_path) {
  if (!Append(SubPathList(p), sub_path)) return;
  p->sub_path_count = static_cast<u8>(p->sub_path_count + 1);
}

void AdvanceKey(KeyPath* p) {
  // Wider than a byte, so key 255 gives 256 and still wraps. With a window of 2 to 5, key 4 moves
  // to 5, and 5 gives 6, past last_key, so the walk returns to 2.
  const u32 next = p->key + 1u;
  if (p->last_key < next) {
    p->key = p->first_key;
    p->flags |= kKeyPathWrapped;
  } else {
    p->key = static_cast<u8>(next);
  }
}

void StepKeyBack(KeyPath* p) {
  if (p->key == 0) {
    p->key = p->last_key;
    p->flags |= kKeyPathWrapped;
  } else {
    p->key = static_cast<u8>(p->key - 1);
  }
}

void CopyKeys(KeyPath* p, const KeyPath* from) {
  p->first_key = from->first_key;
  p->last_key = from->last_key;
  p->key_count = from->key_count;
  // Emptying by count keeps the array for reuse. The entries are addresses, so both paths then
  // share the same keys.
  KeyList(p)->count = 0;
  AppendFrom(KeyList(p), KeyList(from), from->key_count);
  p->flags = static_cast<u8>((p->flags & ~kKeyPathOwnFlags) | (from->flags & kKeyPathOwnFlags));
  p->key = from->key;
}

void CopySubPaths(KeyPath* p, const KeyPath* from) {
  SubPathList(p)->count = 0;
  p->sub_path_count = from->sub_path_count;
  AppendFrom(SubPathList(p), SubPathList(from), from->sub_path_count);
  p->direction = from->direction;
  p->parameter = from->parameter;
}

void Waypoints_ReleaseRoute(KeyPath* p) {
  p->route_position = kNoRoutePosition;
  if (p->route == nullptr) return;
  FreeRoute(p);
  p->route = nullptr;
  p->route_link = nullptr;
}

// The old route is freed first, so `route` must not be the one already held. It needs at least one
// entry: a count of 5 starts at position 4, with the link between entries 4 and 3.
void SetRoute(KeyPath* p, RoutePath* route) {
  if (p->route != nullptr) FreeRoute(p);
  p->route = route;
  if (route == nullptr) {
    p->route_position = kNoRoutePosition;
    p->route_link = nullptr;
    return;
  }
  p->route_position = static_cast<u8>(route->count - 1);
  p->route_link = RouteEntryLink(route, p->route_position);
  AcquireRoute(route);
}

void ResetRouteState(KeyPath* p) {
  p->key = 0;
  p->route_position = kNoRoutePosition;
  if (p->route != nullptr) FreeRoute(p);
  p->parameter = 0.0f;
  p->route = nullptr;
  p->route_link = nullptr;
  p->flags = static_cast<u8>(p->flags & ~kKeyPathWrapped);
}
QR_RETAIL_PORT(0x0020F268, ResetRouteState);

// The flag is set by the step after the goal, not on arrival: from position 2 the walk gives 1, 0,
// then 0 again with the flag. Null is also the answer at the goal, since entry 0 has no link.
RouteLink* AdvanceRoute(KeyPath* p) {
  if (p->route == nullptr) return nullptr;
  if (p->route_position == 0) {
    p->flags |= kKeyPathWrapped;
  } else {
    p->route_position = static_cast<u8>(p->route_position - 1);
  }
  p->route_link = RouteEntryLink(p->route, p->route_position);
  return p->route_link;
}

RouteLink* StepRouteBack(KeyPath* p) {
  if (p->route == nullptr) return nullptr;
  u32 position;
  // After a wrap the walk leaves the goal for entry 1 and drops the flag, so the next AdvanceRoute
  // reaches 0 without reporting a wrap.
  if ((p->flags & kKeyPathWrapped) != 0) {
    position = 1;
    p->flags = static_cast<u8>(p->flags & ~kKeyPathWrapped);
  } else {
    position = p->route_position + 1u;
  }
  // Never past the last entry (a one-entry route restarts at its only entry).
  if (position >= p->route->count) position = p->route->count - 1u;
  p->route_position = static_cast<u8>(position);
  p->route_link = RouteEntryLink(p->route, p->route_position);
  return p->route_link;
}

void JumpToRouteGoal(KeyPath* p) {
  if (p->route == nullptr) return;
  p->route_position = 0;
  p->route_link = nullptr;
}

RoutePoint* GetRoutePoint(const RoutePath* route, u32 n) {
  // A route stores slot and index pairs, not addresses, so its points resolve only while the graph
  // is there; without it ChangeUses moves no count.
  const RouteGraph* graph = GuestPointer<const RouteGraph>(qr::guest::MiniBigBoi());
  if (graph == nullptr) return nullptr;
  n &= 0xFFu;
  return RouteGraphPoint(graph, route->slots[n], route->indices[n]);
}

RouteLink* RouteEntryLink(const RoutePath* route, u32 n) {
  n &= 0xFFu;
  if (n == 0) return nullptr;
  return FindRouteLink(GetRoutePoint(route, n), route->slots[n - 1], route->indices[n - 1]);
}

void ReleaseRoute(RoutePath* route) {
  if (route != nullptr) ChangeUses(route, -1);
}

void AcquireRoute(RoutePath* route) {
  if (route != nullptr) ChangeUses(route, 1);
}

QR_RETAIL_PORT(0x0020F758, Waypoints_ReleaseRoute);
QR_RETAIL_PORT(0x00253DE0, GetRoutePoint);
QR_RETAIL_PORT(0x0020F0F0, InitKeyPath);
QR_RETAIL_PORT(0x0020F160, DestroyKeyPath);
QR_RETAIL_PORT(0x0020F2D8, SetRoute);
QR_RETAIL_PORT(0x0020F5B0, AdvanceKey);
