// An agent's KeyPath (80 bytes at agent +292): the keys and sub-paths placed with it in the level,
// the key window the scripts step through, and the route the route graph found for it, walked
// from its last entry (the start) to entry 0 (the goal) while each of its points carries one use
// more. Route entries are resolved through G_MiniBigBoi. Also the positions scripts aim at near a
// route point. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"
#include "game/script/route_graph.h"

struct InstanceNodeType0;
using Agent = InstanceNodeType0;

inline constexpr u8 kKeysBackwards = 1u << 0;   // keys walked backwards (facing)
inline constexpr u8 kNoKeyFacing = 1u << 1;     // no facing toward the next key
inline constexpr u8 kKeyPathWrapped = 1u << 3;  // the keys wrapped, or the route reached its goal
inline constexpr u8 kKeyPathOwnFlags = kKeysBackwards | kNoKeyFacing | kKeyPathWrapped;
inline constexpr u8 kNoRoutePosition = 255;
inline constexpr u32 kKeyPathGrowStep = 10;

struct KeyPath {
  u32 keys;                 // array of key addresses (a key's first four floats are x, y, z, w)
  u32 key_total;
  u32 key_capacity;
  u32 key_step;             // 10
  u32 sub_paths;            // array of path addresses
  u32 sub_path_total;
  u32 sub_path_capacity;
  u32 sub_path_step;        // 10
  Vector4 direction;        // of the current sub-path at `parameter`
  f32 parameter;            // 0 to 1
  RoutePath* route;         // owned, or null
  RouteLink* route_link;    // joins the current route entry to the previous one
  u8 route_position;        // kNoRoutePosition without a route
  u8 unused_61[3];
  u8 flags;                 // kKeysBackwards, kNoKeyFacing, kKeyPathWrapped; other bits kept
  u8 key_count;             // the byte fields wrap at 256
  u8 sub_path_count;
  u8 sub_path;
  u8 key;
  u8 first_key;             // key window
  u8 last_key;
  u8 unused_71[9];
};
static_assert(offsetof(KeyPath, sub_paths) == 16);
static_assert(offsetof(KeyPath, direction) == 32);
static_assert(offsetof(KeyPath, parameter) == 48);
static_assert(offsetof(KeyPath, route) == 52);
static_assert(offsetof(KeyPath, route_link) == 56);
static_assert(offsetof(KeyPath, route_position) == 60);
static_assert(offsetof(KeyPath, flags) == 64);
static_assert(offsetof(KeyPath, key_count) == 65);
static_assert(offsetof(KeyPath, sub_path_count) == 66);
static_assert(offsetof(KeyPath, sub_path) == 67);
static_assert(offsetof(KeyPath, key) == 68);
static_assert(offsetof(KeyPath, first_key) == 69);
static_assert(offsetof(KeyPath, last_key) == 70);
static_assert(sizeof(KeyPath) == 80);

// Empty arrays of 10 entries (none when the heap refuses them), direction (0, 0, 0, 1), no route,
// flag bits 0, 1 and 3 and the byte fields cleared.
void InitKeyPath(KeyPath* path);
// As InitKeyPath without the arrays; a held route is dropped from the record without release.
void ResetKeyPath(KeyPath* path);
// Drops the route, frees both arrays, and the record when bit 0 of flags is set.
void DestroyKeyPath(KeyPath* path, u32 flags);
// Appends a key (the window's last key becomes it) or a sub-path; a heap refusing the grown array
// leaves the path unchanged.
void AddKey(KeyPath* path, u32 key);
void AddSubPath(KeyPath* path, u32 sub_path);
// Key `index`'s point: null at or past the key count or the key array's length, or for an empty
// entry (key numbers come from script data).
const Vector4* KeyAt(const KeyPath* path, u32 index);
void AdvanceKey(KeyPath* path);
void StepKeyBack(KeyPath* path);
void CopyKeys(KeyPath* path, const KeyPath* from);
void CopySubPaths(KeyPath* path, const KeyPath* from);

// Route walking; without a route each does nothing and gives no link.
// Marks the route position invalid (255) and frees the route path (retail 0x0020F758).
void Waypoints_ReleaseRoute(KeyPath* path);
// Also known as `Waypoints::SetRoute`.
void SetRoute(KeyPath* path, RoutePath* route);
void ResetRouteState(KeyPath* path);
RouteLink* AdvanceRoute(KeyPath* path);
RouteLink* StepRouteBack(KeyPath* path);
void JumpToRouteGoal(KeyPath* path);

// The point of route entry n (a byte), 0 when its slot, network or point is not there.
RoutePoint* GetRoutePoint(const RoutePath* route, u32 n);
// The link between entry n and entry n - 1, 0 for entry 0 or when none joins them.
RouteLink* RouteEntryLink(const RoutePath* route, u32 n);
// Lower or raise the use count of every point of the route, within 0 to 255.
void ReleaseRoute(RoutePath* route);
void AcquireRoute(RoutePath* route);

// Also known as `RouteFocusPoint` (the ranges x, y, z are c, d, e; the two further floats f, h).
// A position (w 1.0) near the route point of the current entry (`current` non-zero) or of the one
// toward the goal, inside the point's free circle: corner pull c, spread e (two draws of the C
// library's generator), pull d, side f, lift h. Without a route or a point, `out` is unchanged.
void PlaceNearRoutePoint(const KeyPath* path, Vector4* out, const Agent* agent, s32 current, f32 c,
                         f32 d, f32 e, f32 f, f32 h);
