// The world's query benchmarks, run inside a game module: a chunk whose placement grid (over a
// synthetic level table: cells of 16, 64 and 256 units, 16 x 16 at each level) holds 2,000 small
// instances spread over 512 x 512 units, and a static collision tree over a 100 x 100 height
// field (20,000 triangles, 8 to a leaf). Each export is one batch of the same questions asked one
// way: box queries through the grid or by testing every instance with the same filter and box
// test; segment casts down the tree (full and fast) or against every triangle with the same
// triangle test; a character's contact pass (start, gather around an eight-point box hull,
// resolve) through the tree or testing every triangle with the same touch test.
#include "game/core/class_table.h"
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/platform/module.h"
#include "game/world/collision_data.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/placement_grid.h"
#include "game/world/placement_query.h"
#include "game/world/query_volume.h"
#include "game/world/scenery_cell.h"
#include "game/world/segment_cast.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_queries.h"
#include "game/physics/contact_set.h"
#include "game/world/collision_hull.h"
#include "game/world/triangle_gathering.h"

namespace {

constexpr u32 kInstances = 2000;
constexpr u32 kQueries = 64;
constexpr u32 kSide = 100;  // quads a side of the height field
constexpr u32 kTriangles = 2 * kSide * kSide;
constexpr u32 kCasts = 16;
constexpr u32 kBruteCasts = 2;
constexpr u32 kSurface = 1;
constexpr u32 kGround = 0x10;
constexpr u32 kResultRoom = 256;
constexpr u32 kPasses = 16;
constexpr u32 kBrutePasses = 2;

constexpr CellLevelTable kLevels = {
    {16.0f, 64.0f, 256.0f, 1.0f}, {8.0f, 32.0f, 128.0f, 0.0f}, {16, 16, 16, 0},
    {256, 256, 256, 0},           {15, 15, 15, 0}};

// The root's class table of the workload's own: its CellOf finds no cell, so every instance is
// listed in the root (the scenery tree is not what is measured).
ClassEntry g_root_table[36];
SceneryCell* RootCellOf(SceneryCell*, InstanceContext*, const Matrix4x4*) { return nullptr; }

u32 g_seed = 12345;
f32 Random(f32 lo, f32 hi) {
  g_seed = g_seed * 1103515245u + 12345u;
  return lo + (hi - lo) * static_cast<f32>((g_seed >> 8) & 0xFFFF) / 65535.0f;
}

void* Zeroed(u32 bytes) {
  void* p = MemoryAllocate(bytes);
  memset(p, 0, bytes);
  return p;
}

struct World {
  ChunkData* chunk;
  InstanceContext* instances[kInstances];
  BoundingBox boxes[kQueries];
  Vector4 casts[kCasts][2];
  u32 results[kResultRoom];
  CollisionData* tree;
  CollisionHull* hull;  // the character's eight-point box
  Vector4 passes[kPasses];
  Vector4* vertices;
  PackedTriangle* triangles;
};
World* g_world;

InstanceContext* NewInstance(Vector4 at, Vector4 half) {
  auto* c = static_cast<InstanceContext*>(Zeroed(sizeof(InstanceContext)));
  c->place = ConstructTransGeoPoint(static_cast<ObjectPlace*>(Zeroed(sizeof(ObjectPlace))));
  InitCollisionInformation_(&c->collision, c);
  c->nodes.classes = 1u << (static_cast<u32>(Random(0, 4)) & 3);
  const Vector4 lo{-half.x, -half.y, -half.z, 1.0f}, hi{half.x, half.y, half.z, 1.0f};
  SetCollisionBox(&c->collision, &lo, &hi, 0, 1);
  c->place->MoveTo(&at);
  return c;
}

void SetUpGrid(World* w) {
  memcpy(qr::guest::CellLevels(), &kLevels, sizeof kLevels);
  InitCellBases(1, 0xFFFF);
  w->chunk = static_cast<ChunkData*>(Zeroed(sizeof(ChunkData)));
  auto* grid = static_cast<PlacementGrid*>(Zeroed(sizeof(PlacementGrid)));
  auto* root = static_cast<SceneryRoot*>(Zeroed(sizeof(SceneryRoot)));
  FillClassSlot(ClassSlotFill{GuestAddress(g_root_table), cell_slot::kCellOf, 0, ClassMethod(&RootCellOf)});
  root->node.tree.base.table = GuestAddress(g_root_table);
  root->node.tree.base.chunk = w->chunk;
  w->chunk->placement_grid = GuestAddress(grid);
  w->chunk->scenery = GuestAddress(root);
  for (InstanceContext*& c : w->instances) {
    const Vector4 at{Random(-256, 256), Random(0, 4), Random(-256, 256), 1.0f};
    const f32 h = Random(0.25f, 1.5f);
    c = NewInstance(at, Vector4{h, h, h, 1.0f});
    c->chunk = w->chunk;
    SortIntoCells(&c->collision, root, grid, c);
  }
  for (BoundingBox& b : w->boxes) {
    const f32 x = Random(-256, 256), z = Random(-256, 256);
    b = BoundingBox{Vector4{x - 8, -10, z - 8, 1}, Vector4{x + 8, 10, z + 8, 1}};
  }
}

f32 Height(u32 i, u32 j) {
  return 2.0f * static_cast<f32>((i * 7 + j * 13) % 5) + 0.1f * static_cast<f32>(i % 3);
}

// A subtree over the quads [i0, i1) x [j0, j1), split along the longer side down to 4 quads a
// leaf; its box from the quads' vertices. Answers its node index.
struct TreeBuild {
  CollisionNode* nodes;
  CollisionLeaf* leaves;
  PackedTriangle* triangles;
  const Vector4* vertices;
  u32 node_count, leaf_count, triangle_count;
};

u32 Vertex(u32 i, u32 j) { return i * (kSide + 1) + j; }

void BoxOf(const TreeBuild& b, u32 i0, u32 i1, u32 j0, u32 j1, CollisionNode* n) {
  f32 lo = 1e30f, hi = -1e30f;
  for (u32 i = i0; i <= i1; ++i) {
    for (u32 j = j0; j <= j1; ++j) {
      const f32 y = b.vertices[Vertex(i, j)].y;
      lo = y < lo ? y : lo;
      hi = y > hi ? y : hi;
    }
  }
  n->min[0] = static_cast<f32>(i0) * 4.0f - 200.0f;
  n->max[0] = static_cast<f32>(i1) * 4.0f - 200.0f;
  n->min[2] = static_cast<f32>(j0) * 4.0f - 200.0f;
  n->max[2] = static_cast<f32>(j1) * 4.0f - 200.0f;
  n->min[1] = lo;
  n->max[1] = hi;
}

s32 Build(TreeBuild& b, u32 i0, u32 i1, u32 j0, u32 j1) {
  const u32 me = b.node_count++;
  CollisionNode* n = &b.nodes[me];
  BoxOf(b, i0, i1, j0, j1, n);
  if ((i1 - i0) * (j1 - j0) <= 4) {
    const u32 leaf = b.leaf_count++;
    b.leaves[leaf] = CollisionLeaf{static_cast<s32>(2 * (i1 - i0) * (j1 - j0)), b.triangle_count};
    for (u32 i = i0; i < i1; ++i) {
      for (u32 j = j0; j < j1; ++j) {
        const u64 a = Vertex(i, j), c = Vertex(i + 1, j), d = Vertex(i + 1, j + 1), e = Vertex(i, j + 1);
        b.triangles[b.triangle_count++] = a | (c << 18) | (d << 36) | (u64{kSurface} << 54);
        b.triangles[b.triangle_count++] = a | (d << 18) | (e << 36) | (u64{kSurface} << 54);
      }
    }
    n->first = ~static_cast<s32>(leaf);
    n->second = 0;
    return static_cast<s32>(me);
  }
  s32 first, second;
  if (i1 - i0 >= j1 - j0) {
    const u32 mid = (i0 + i1) / 2;
    first = Build(b, i0, mid, j0, j1);
    second = Build(b, mid, i1, j0, j1);
  } else {
    const u32 mid = (j0 + j1) / 2;
    first = Build(b, i0, i1, j0, mid);
    second = Build(b, i0, i1, mid, j1);
  }
  n = &b.nodes[me];
  n->first = first;
  n->second = second;
  return static_cast<s32>(me);
}

template <typename T>
T* DiskArray(s32* handle, u32 count) {
  GetDiskNodeIndex(handle, GetDiskManager_(), sizeof(T) * count, 0, 0);
  return static_cast<T*>(GetReadDiskDataPosition_(GetDiskManager_(), handle));
}

void SetUpTree(World* w) {
  CollisionData* data = ConstructCollisionData(static_cast<CollisionData*>(Zeroed(sizeof(CollisionData))));
  const u32 vertex_count = (kSide + 1) * (kSide + 1);
  constexpr u32 kMostNodes = 2 * kSide * kSide;
  auto* vertices = DiskArray<Vector4>(&data->vertices, vertex_count);
  for (u32 i = 0; i <= kSide; ++i) {
    for (u32 j = 0; j <= kSide; ++j) {
      vertices[Vertex(i, j)] = Vector4{static_cast<f32>(i) * 4.0f - 200.0f, Height(i, j),
                                       static_cast<f32>(j) * 4.0f - 200.0f, 1.0f};
    }
  }
  TreeBuild b{static_cast<CollisionNode*>(Zeroed(sizeof(CollisionNode) * kMostNodes)),
              static_cast<CollisionLeaf*>(Zeroed(sizeof(CollisionLeaf) * kMostNodes)),
              DiskArray<PackedTriangle>(&data->triangles, kTriangles), vertices, 0, 0, 0};
  Build(b, 0, kSide, 0, kSide);
  memcpy(DiskArray<CollisionNode>(&data->nodes, b.node_count), b.nodes, sizeof(CollisionNode) * b.node_count);
  memcpy(DiskArray<CollisionLeaf>(&data->leaves, b.leaf_count), b.leaves, sizeof(CollisionLeaf) * b.leaf_count);
  MemoryDeallocate2_(b.nodes);
  MemoryDeallocate2_(b.leaves);
  data->node_count = b.node_count;
  data->leaf_count = b.leaf_count;
  data->triangle_count = b.triangle_count;
  data->vertex_count = vertex_count;
  data->loaded = 1;
  CollisionSurfaceAt(kSurface)->flags = kGround;
  w->tree = data;
  w->vertices = vertices;
  w->triangles = b.triangles;
  // Slanted casts from above the field down through it.
  for (auto& c : w->casts) {
    const f32 x = Random(-190, 190), z = Random(-190, 190);
    c[0] = Vector4{x, 30.0f, z, 1.0f};
    c[1] = Vector4{x + Random(-20, 20), -10.0f, z + Random(-20, 20), 1.0f};
  }
  w->hull = static_cast<CollisionHull*>(Zeroed(sizeof(CollisionHull)));
  const Vector4 lo{-0.4f, 0.0f, -0.4f, 1.0f}, hi{0.4f, 1.8f, 0.4f, 1.0f};
  BuildBoxHull(InitHull(w->hull), &lo, &hi);
  ConstructHullPlaneCache();
  FUN_00288930();
  w->chunk->collision_data = GuestAddress(data);
  // Standing a little into the field, so that each pass finds triangles to push out of.
  for (Vector4& p : w->passes) {
    const f32 x = Random(-190, 190), z = Random(-190, 190);
    p = Vector4{x, Random(-1, 8), z, 1.0f};
  }
}

World* TheWorld() {
  if (g_world == nullptr) {
    g_world = static_cast<World*>(Zeroed(sizeof(World)));
    SetUpGrid(g_world);
    SetUpTree(g_world);
  }
  return g_world;
}

PlacementQuery Query(World* w) {
  PlacementQuery q = {};
  q.results = GuestAddress(w->results);
  q.capacity = kResultRoom;
  q.distance = 1e30f;
  q.words_12[kQueryFlags] = kQueryRequireAll;
  q.words_12[kQueryRejected] = 1;
  return q;
}

u32 g_found;  // kept so that the work is not dropped

}  // namespace

QR_EXPORT("grid_box_queries") void GridBoxQueries() {
  World* w = TheWorld();
  for (const BoundingBox& b : w->boxes) {
    PlacementQuery q = Query(w);
    g_found += QueryChunkInstances(w->chunk, &b, 0xF, &q);
  }
}

// The same questions over every instance: the walk's skips, filter and box test, no grid.
QR_EXPORT("linear_box_queries") void LinearBoxQueries() {
  World* w = TheWorld();
  for (const BoundingBox& b : w->boxes) {
    PlacementQuery q = Query(w);
    BoxVolume volume;
    volume.base.table = qr::guest::kBoxVolumeMethods;
    SetBox(&volume, &b.min, &b.max);
    for (InstanceContext* c : w->instances) {
      const u32 a = GuestAddress(c);
      if (a == q.skipped[0] || a == q.skipped[1] || !QueryTakes(&q, c, 0xF)) continue;
      if (VolumeTouchesBox(&volume, WorldBox(&c->collision))) QueryAdd(&q, c);
    }
    g_found += q.count;
  }
}

QR_EXPORT("full_casts") void FullCasts() {
  World* w = TheWorld();
  for (const auto& c : w->casts) {
    f32 t;
    Vector4 at;
    CollisionTriangle hit;
    g_found += static_cast<u32>(CheckCollision(w->tree, &c[0], &c[1], kGround, &t, &at, &hit));
  }
}

QR_EXPORT("fast_casts") void FastCasts() {
  World* w = TheWorld();
  for (const auto& c : w->casts) {
    f32 t;
    Vector4 at;
    g_found += static_cast<u32>(CheckCollision(w->tree, &c[0], &c[1], kGround, &t, &at, nullptr));
  }
}

// The first casts against every triangle with the same mask and triangle test, nearest kept.
QR_EXPORT("every_triangle_casts") void EveryTriangleCasts() {
  World* w = TheWorld();
  for (u32 k = 0; k < kBruteCasts; ++k) {
    f32 best = 1e30f;
    for (u32 i = 0; i < w->tree->triangle_count; ++i) {
      if ((kGround & CollisionSurfaceAt(static_cast<u32>(w->triangles[i] >> 54))->flags) == 0) continue;
      CollisionTriangle t;
      if (!UnpackCollisionTriangle(w->tree, w->triangles, w->vertices, i, &t)) continue;
      Vector4 at;
      const f32 f = CheckTriangleIntersection(t.points, &w->casts[k][0], &w->casts[k][1], &at);
      if (f < best) best = f;
    }
    g_found += best < 1e30f ? 1u : 0u;
  }
}

namespace {

Vector4 g_push;

void Resolve(ContactSet* set, const Vector4& at) {
  FUN_00285220(set, &at, &g_push, 1, 1, 1, nullptr);
  EndContacts();
  g_found += static_cast<u32>(set->a.count + set->b.count);
}

}  // namespace

// One character pass per position: the set started, the triangles around the hull gathered
// through the tree, the point resolved.
QR_EXPORT("contact_passes") void ContactPasses() {
  World* w = TheWorld();
  for (const Vector4& at : w->passes) {
    ContactSet* set = BeginContacts();
    Vector4 sweep{0.1f, 0.0f, 0.1f, 1.0f};
    GatherTriangleContacts(set, w->chunk, &at, &sweep, w->hull);
    Resolve(set, at);
  }
}

// The same passes testing every triangle against the pass's box with the same filters and touch
// test, the touching ones added as the gatherer adds them.
QR_EXPORT("every_triangle_contact_passes") void EveryTriangleContactPasses() {
  World* w = TheWorld();
  for (u32 k = 0; k < kBrutePasses; ++k) {
    const Vector4& at = w->passes[k];
    ContactSet* set = BeginContacts();
    BoundingBox box;
    GetBBFromModelColData(w->hull, &box);
    box.min = Vector4{box.min.x + at.x, box.min.y + at.y, box.min.z + at.z, 1.0f};
    box.max = Vector4{box.max.x + at.x, box.max.y + at.y, box.max.z + at.z, 1.0f};
    const Vector4 sweep{0.1f, 0.0f, 0.1f, 1.0f};
    GrowBoxByVector(&box, &sweep);
    GrowBox(&box, 0.3f);
    s32 n = 0;
    CollisionTriangle* out = GatheredTriangles();
    for (u32 i = 0; i < w->tree->triangle_count && n < kGatheredTriangles; ++i) {
      if ((kGround & CollisionSurfaceAt(static_cast<u32>(w->triangles[i] >> 54))->flags) == 0) continue;
      CollisionTriangle t;
      if (!UnpackCollisionTriangle(w->tree, w->triangles, w->vertices, i, &t)) continue;
      BoundingBox bounds;
      TriangleBounds(&bounds, &t.points[0], &t.points[1], &t.points[2]);
      if (bounds.max.x < box.min.x || bounds.max.y < box.min.y || bounds.max.z < box.min.z ||
          box.max.x < bounds.min.x || box.max.y < bounds.min.y || box.max.z < bounds.min.z) {
        continue;
      }
      if (TriangleTouchesBox(&t.points[0], &t.points[1], &t.points[2], &box) == 0) continue;
      out[n++] = t;
    }
    AddGatheredTriangles(set, n, w->hull);
    Resolve(set, at);
  }
}
