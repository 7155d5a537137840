// The placement grids of the world's module tests: a synthetic level table written where the retail
// one lies (keeping its invariants: levels 0-2 fill cells 0-767, level 3 sends everything to 768),
// a chunk with a grid and a scenery root (the product's root class table), and instances sorted in
// through the product's SortIntoCells.
#pragma once

#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/world/collision_information.h"
#include "game/world/placement_grid.h"
#include "game/world/placement_query.h"
#include "game/world/scenery_cell.h"

namespace wt {

// Level 0: cells of 4, extents below 2, 8 x 8 cells; level 1: cells of 16, below 8, 8 x 8;
// level 2: cells of 64, below 32, 16 x 16 of its 640; level 3: one cell.
inline constexpr CellLevelTable kTestLevels = {
    {4.0f, 16.0f, 64.0f, 1.0f}, {2.0f, 8.0f, 32.0f, 0.0f}, {8, 8, 16, 0},
    {64, 64, 640, 0},           {7, 7, 15, 0}};

inline void WriteLevels(const CellLevelTable& table = kTestLevels) {
  memcpy(qr::guest::CellLevels(), &table, sizeof table);
  InitCellBases(1, 0xFFFF);
}

struct GridWorld {
  ChunkData* chunk;
  PlacementGrid* grid;
  SceneryRoot* root;
};

inline GridWorld NewGridWorld() {
  WriteLevels();
  GridWorld w;
  w.chunk = qt::NewRecord<ChunkData>();
  w.grid = qt::NewRecord<PlacementGrid>();
  w.root = qt::NewRecord<SceneryRoot>();
  w.root->node.tree.base.table = qr::guest::kSceneryRootMethods;
  w.root->node.tree.base.chunk = w.chunk;
  w.chunk->placement_grid = GuestAddress(w.grid);
  w.chunk->scenery = GuestAddress(w.root);
  return w;
}

inline SceneryCell* RootCell(const GridWorld& w) { return &w.root->node.tree.base; }

// An instance at `at` whose own box spans -half..+half, of node kinds `kinds`, not yet sorted.
inline InstanceContext* NewPlaced(Vector4 at, Vector4 half, u32 kinds = 1, u32 flags = 0) {
  InstanceContext* c = qt::NewContext(nullptr);
  c->flags |= flags;
  c->nodes.classes = kinds;
  const Vector4 lo{-half.x, -half.y, -half.z, 1.0f};
  const Vector4 hi{half.x, half.y, half.z, 1.0f};
  SetCollisionBox(&c->collision, &lo, &hi, 0, 1);
  c->place->MoveTo(&at);
  return c;
}

// The same, sorted into the world's grid.
inline InstanceContext* Sorted(const GridWorld& w, Vector4 at, Vector4 half, u32 kinds = 1,
                               u32 flags = 0) {
  InstanceContext* c = NewPlaced(at, half, kinds, flags);
  c->chunk = w.chunk;
  SortIntoCells(&c->collision, w.root, w.grid, c);
  return c;
}

inline void Move(InstanceContext* c, Vector4 at) {
  c->place->MoveTo(&at);
  RotateAndTranslate(c->place);
  GetInstanceHullBounds(&c->collision, &c->place->matrix, WorldBox(&c->collision));
}

// A query over `results` (room `capacity`) as the game's callers make one: flags 2, asleep
// rejected, nothing required.
inline PlacementQuery NewQuery(u32* results, u16 capacity) {
  PlacementQuery q = {};
  q.results = GuestAddress(results);
  q.capacity = capacity;
  q.distance = gm::kLargeFloat;
  q.words_12[kQueryFlags] = kQueryRequireAll;
  q.words_12[kQueryRejected] = 1;
  return q;
}

// Whether the query's results hold the instance.
inline bool Holds(const PlacementQuery& q, const InstanceContext* c) {
  const u32* r = GuestPointer<const u32>(q.results);
  for (u32 i = 0; i < q.count; ++i) {
    if (r[i] == GuestAddress(c)) return true;
  }
  return false;
}

}  // namespace wt
