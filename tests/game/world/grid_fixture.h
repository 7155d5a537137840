// The placement grids of the world's module tests, on the kit's world (game/testkit/world): a chunk
// with a grid and a scenery root, instances placed and sorted in, and the callers' usual query.
#pragma once

#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_information.h"
#include "game/world/placement_grid.h"
#include "game/world/placement_query.h"
#include "game/world/scenery_cell.h"

namespace wt {

using qt::kGridLevels;
inline void WriteLevels(const CellLevelTable& table = kGridLevels) { qt::WriteGridLevels(table); }

struct GridWorld {
  ChunkData* chunk;
  PlacementGrid* grid;
  SceneryRoot* root;
};

inline GridWorld NewGridWorld() {
  GridWorld w;
  w.chunk = qt::NewRecord<ChunkData>();
  w.grid = qt::GiveChunkGrid(w.chunk);
  w.root = GuestPointer<SceneryRoot>(w.chunk->scenery);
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

inline bool Holds(const PlacementQuery& q, const InstanceContext* c) { return qt::QueryHolds(q, c); }

}  // namespace wt
