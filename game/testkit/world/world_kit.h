// The kit's world: a synthetic placement-grid level table written where the retail one lies
// (keeping its invariants: levels 0-2 fill cells 0-767, level 3 sends everything to cell 768),
// chunks given a placement grid with a scenery root (the product's root class table) and static
// collision built in disk-data blocks, and instances sorted into them through the product's own
// SortIntoCells. Header only: every area that links the world's geometry can use it.
#pragma once

#include "game/core/disk_pool.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/world/collision_data.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/placement_grid.h"
#include "game/world/placement_query.h"
#include "game/world/scenery_cell.h"

namespace qt {

// Level 0: cells of 4, extents below 2, 8 x 8 cells; level 1: cells of 16, below 8, 8 x 8;
// level 2: cells of 64, below 32, 16 x 16 of its 640; level 3: one cell.
inline constexpr CellLevelTable kGridLevels = {
    {4.0f, 16.0f, 64.0f, 1.0f}, {2.0f, 8.0f, 32.0f, 0.0f}, {8, 8, 16, 0},
    {64, 64, 640, 0},           {7, 7, 15, 0}};

inline void WriteGridLevels(const CellLevelTable& table = kGridLevels) {
  memcpy(qr::guest::CellLevels(), &table, sizeof table);
  InitCellBases(1, 0xFFFF);
}

inline SceneryCell* KitRootCellOf(SceneryCell*, InstanceContext*, const Matrix4x4*) {
  return nullptr;
}

// The scenery root's class table: the product's where the area links the scenery classes, else
// one of the kit's whose CellOf finds no cell (the root holds every instance).
inline u32 RootClassTable() {
  const u32 product = qr::guest::kSceneryRootMethods;
  if (*GuestPointer<u32>(product + cell_slot::kCellOf + 4) != 0) return product;
  static u32 kit = 0;
  if (kit == 0 || *GuestPointer<u32>(kit + cell_slot::kCellOf + 4) == 0) {
    kit = ClassTable::New(36).Entry(cell_slot::kCellOf, &KitRootCellOf).address();
  }
  return kit;
}

// The chunk's placement grid (made with the level table on first use) and, when it has none, a
// scenery root holding nothing.
inline PlacementGrid* GiveChunkGrid(ChunkData* chunk) {
  if (chunk->placement_grid == 0) {
    WriteGridLevels();
    chunk->placement_grid = GuestAddress(NewRecord<PlacementGrid>());
  }
  if (chunk->scenery == 0) {
    auto* root = NewRecord<SceneryRoot>();
    root->node.tree.base.table = RootClassTable();
    root->node.tree.base.chunk = chunk;
    chunk->scenery = GuestAddress(root);
  }
  return GuestPointer<PlacementGrid>(chunk->placement_grid);
}

// The instance in the chunk (its chunk word) and sorted into its grid and scenery root.
inline void SortIntoChunk(ChunkData* chunk, InstanceContext* c) {
  PlacementGrid* grid = GiveChunkGrid(chunk);
  c->chunk = chunk;
  SortIntoCells(&c->collision, GuestPointer<SceneryRoot>(chunk->scenery), grid, c);
}

// A context of node class 1 (a recording node) at (x, 0, 0), sorted into the chunk's placement
// grid, with the gathering's kind mask (the word the game keeps at 0x30A920) taking class 1: one
// that noises and the other sphere gatherings find.
inline InstanceContext* NewGatheredContext(ChunkData* chunk, f32 x) {
  InstanceContext* c = NewContext(chunk, NewRecordingNode(1));
  const Vector4 at{x, 0.0f, 0.0f, 1.0f};
  c->place->MoveTo(&at);
  SortIntoChunk(chunk, c);
  qr::guest::SceneryWorld() = 1u << 1;
  return c;
}

// A box hull between the corners (in the instance's frame) that the segment casts meet.
inline void GiveBoxHull(InstanceContext* c, Vector4 lo, Vector4 hi) {
  SetCollisionBox(&c->collision, &lo, &hi, 1, 1);
}

// A static collision tree of the given records, each array in its own disk-data block.
struct CollisionTree {
  const CollisionNode* nodes;
  u32 node_count;
  const CollisionLeaf* leaves;
  u32 leaf_count;
  const PackedTriangle* triangles;
  u32 triangle_count;
  const Vector4* vertices;
  u32 vertex_count;
};

inline void CopyToDiskBlock(s32* handle, const void* bytes, u32 size) {
  GetDiskNodeIndex(handle, GetDiskManager_(), size, 0, 0);
  memcpy(GetReadDiskDataPosition_(GetDiskManager_(), handle), bytes, size);
}

inline CollisionData* NewCollisionTree(const CollisionTree& t) {
  auto* data = NewRecord<CollisionData>();
  ConstructCollisionData(data);
  data->node_count = t.node_count;
  data->leaf_count = t.leaf_count;
  data->triangle_count = t.triangle_count;
  data->vertex_count = t.vertex_count;
  CopyToDiskBlock(&data->nodes, t.nodes, sizeof(CollisionNode) * t.node_count);
  CopyToDiskBlock(&data->leaves, t.leaves, sizeof(CollisionLeaf) * t.leaf_count);
  CopyToDiskBlock(&data->triangles, t.triangles, sizeof(PackedTriangle) * t.triangle_count);
  CopyToDiskBlock(&data->vertices, t.vertices, sizeof(Vector4) * t.vertex_count);
  data->loaded = 1;
  return data;
}

inline PackedTriangle PackTriangle(u32 a, u32 b, u32 c, u32 surface) {
  return u64{a} | (u64{b} << 18) | (u64{c} << 36) | (u64{surface} << 54);
}

inline constexpr u32 kMostKitTriangles = 16;
inline constexpr u32 kKitSurface = 1;  // the surface record the kit's triangles use

// The chunk's static collision: one leaf of `count` triangles (three points each) of a surface
// whose flags are `surface_flags`.
inline CollisionData* GiveChunkTriangles(ChunkData* chunk, const Vector4* points, u32 count,
                                         u32 surface_flags) {
  if (count > kMostKitTriangles) count = kMostKitTriangles;
  PackedTriangle triangles[kMostKitTriangles];
  for (u32 k = 0; k < count; ++k)
    triangles[k] = PackTriangle(3 * k, 3 * k + 1, 3 * k + 2, kKitSurface);
  const CollisionNode root{{0, 0, 0}, ~0, {0, 0, 0}, 0};
  const CollisionLeaf leaf{static_cast<s32>(count), 0};
  CollisionSurfaceAt(kKitSurface)->flags = surface_flags;
  CollisionData* data =
      NewCollisionTree(CollisionTree{&root, 1, &leaf, 1, triangles, count, points, 3 * count});
  chunk->collision_data = GuestAddress(data);
  return data;
}

// The same with the surface record of each triangle given (the records as the test set them up).
inline CollisionData* GiveChunkSurfaceTriangles(ChunkData* chunk, const Vector4* points,
                                                const u32* surfaces, u32 count) {
  if (count > kMostKitTriangles) count = kMostKitTriangles;
  PackedTriangle triangles[kMostKitTriangles];
  for (u32 k = 0; k < count; ++k)
    triangles[k] = PackTriangle(3 * k, 3 * k + 1, 3 * k + 2, surfaces[k]);
  const CollisionNode root{{0, 0, 0}, ~0, {0, 0, 0}, 0};
  const CollisionLeaf leaf{static_cast<s32>(count), 0};
  CollisionData* data =
      NewCollisionTree(CollisionTree{&root, 1, &leaf, 1, triangles, count, points, 3 * count});
  chunk->collision_data = GuestAddress(data);
  return data;
}

// Two triangles covering the square of half size `half` across the plane where the coordinate
// `axis` (0 x, 1 y, 2 z) is `value`: a wall, a floor.
inline CollisionData* GiveChunkPlane(ChunkData* chunk, u32 axis, f32 value, u32 surface_flags,
                                     f32 half = 1000.0f) {
  const f32 corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  const u32 order[6] = {0, 1, 2, 0, 2, 3};
  Vector4 p[6];
  for (u32 k = 0; k < 6; ++k) {
    f32* v = &p[k].x;
    const u32 u = (axis + 1) % 3, w = (axis + 2) % 3;
    v[axis] = value;
    v[u] = corners[order[k]][0];
    v[w] = corners[order[k]][1];
    p[k].w = 1.0f;
  }
  return GiveChunkTriangles(chunk, p, 2, surface_flags);
}
inline CollisionData* GiveChunkFloor(ChunkData* chunk, f32 y, u32 surface_flags) {
  return GiveChunkPlane(chunk, 1, y, surface_flags);
}
inline CollisionData* GiveChunkWall(ChunkData* chunk, f32 x, u32 surface_flags) {
  return GiveChunkPlane(chunk, 0, x, surface_flags);
}

// Static boxes of a chunk as closed meshes in its collision tree: each box is the 12 triangles of
// its faces on a surface record of its own whose flags are `surface_flags` (so a cast's surface
// mask takes the box exactly when they share a bit). Boxes accumulate on the chunk until it is
// given other static collision; past kMostKitBoxes boxes nothing is added.
inline constexpr u32 kMostKitBoxes = 24;
inline constexpr u32 kKitBoxSurfaces = 2;  // the first box's surface record
struct KitBoxes {
  ChunkData* chunk;
  u32 data;  // the collision record built last (the chunk's while the boxes are its collision)
  u32 count;
  Vector4 points[8 * kMostKitBoxes];
  PackedTriangle triangles[12 * kMostKitBoxes];
};
inline KitBoxes g_kit_boxes;

inline void AddWorldBox(ChunkData* chunk, const Vector4& min, const Vector4& max,
                        u32 surface_flags) {
  KitBoxes& k = g_kit_boxes;
  if (k.chunk != chunk || k.data == 0 || chunk->collision_data != k.data)
    k = KitBoxes{chunk, 0, 0, {}, {}};
  if (k.count == kMostKitBoxes) return;
  const u32 v = 8 * k.count, surface = kKitBoxSurfaces + k.count;
  for (u32 c = 0; c < 8; ++c) {
    k.points[v + c] = Vector4{(c & 1) != 0 ? max.x : min.x, (c & 2) != 0 ? max.y : min.y,
                              (c & 4) != 0 ? max.z : min.z, 1.0f};
  }
  // Two triangles per face, corners numbered by the bits x 1, y 2, z 4.
  static constexpr u8 kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                      {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  PackedTriangle* t = &k.triangles[12 * k.count];
  for (const auto& f : kFaces) {
    *t++ = PackTriangle(v + f[0], v + f[1], v + f[2], surface);
    *t++ = PackTriangle(v + f[0], v + f[2], v + f[3], surface);
  }
  CollisionSurfaceAt(surface)->flags = surface_flags;
  k.count += 1;
  const CollisionNode root{{0, 0, 0}, ~0, {0, 0, 0}, 0};
  const CollisionLeaf leaf{static_cast<s32>(12 * k.count), 0};
  CollisionData* data = NewCollisionTree(
      CollisionTree{&root, 1, &leaf, 1, k.triangles, 12 * k.count, k.points, 8 * k.count});
  chunk->collision_data = k.data = GuestAddress(data);
}

// The flag bit the game's sight and cast queries require of an instance (bit 0 clear: not
// excluded).
inline constexpr u32 kQueriedInstance = 16;

// `instance` placed in `chunk`'s grid with node kinds `kinds` (its class word), queried by the
// sight and cast queries, with a box hull of its local box (placed by its matrix: its world box).
inline void PlaceWorldInstance(ChunkData* chunk, InstanceContext* instance, u32 kinds) {
  instance->nodes.classes = kinds;
  instance->flags |= kQueriedInstance;
  const BoundingBox* local = LocalBox(&instance->collision);
  GiveBoxHull(instance, local->min, local->max);
  SortIntoChunk(chunk, instance);
}

// A box instance of node kinds `kinds` between the world corners lo and hi (its box hull placed
// by its matrix), in `chunk`'s grid: a floor or a wall that the queries' kind masks take or pass
// over, where the chunk's static collision (taken whatever the mask) cannot show a mask.
inline InstanceContext* NewKindsBox(ChunkData* chunk, const Vector4& lo, const Vector4& hi,
                                    u32 kinds) {
  InstanceContext* c = NewContext(chunk);
  const Vector4 at{0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z), 1.0f};
  c->place->MoveTo(&at);
  const Vector4 h{0.5f * (hi.x - lo.x), 0.5f * (hi.y - lo.y), 0.5f * (hi.z - lo.z), 1.0f};
  *LocalBox(&c->collision) = BoundingBox{Vector4{-h.x, -h.y, -h.z, 1.0f}, h};
  PlaceWorldInstance(chunk, c, kinds);
  return c;
}

// Whether the query's results hold the instance.
inline bool QueryHolds(const PlacementQuery& q, const InstanceContext* c) {
  const u32* r = GuestPointer<const u32>(q.results);
  for (u32 i = 0; i < q.count; ++i) {
    if (r[i] == GuestAddress(c)) return true;
  }
  return false;
}

}  // namespace qt
