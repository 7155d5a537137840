// Instance collision information on the kit's contexts: the four hull sources in order, hull
// matrices from joints and the kept last joint matrix, per-hull surfaces and their bounds, the box
// setters, the thin bit, world boxes, the step, the solid bit and the teardown.
#include "game/world/collision_information.h"

#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/scenery_cell.h"
#include "game/world/box_hull_cache.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_surface.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

u32 Kind3(GameNode*) { return 3; }
u32 Kind4(GameNode*) { return 4; }

template <typename T>
T* Heap(u32 bytes = sizeof(T)) {
  void* block = MemoryAllocate(bytes);
  memset(block, 0, bytes);
  return static_cast<T*>(block);
}

// A node of the given kind whose word at `offset` holds `value`.
void AddNode(InstanceContext* c, u32 (*kind)(GameNode*), u32 offset, u32 value) {
  GameNode* node = qt::NewKitNode(MemoryAllocate(48), 48, qt::DefaultNodeClass(10, kind).address());
  *GuestPointer<u32>(GuestAddress(node) + offset) = value;
  qt::AddNodeToContext(c, node);
}

// `n` unit box hulls side by side (hull i from x = 2i), surface 10 + i.
CollisionHull* Hulls(u32 n) {
  auto* hulls = Heap<CollisionHull>(sizeof(CollisionHull) * n);
  for (u32 i = 0; i < n; ++i) {
    const Vector4 lo = P(2.0f * i, 0, 0), hi = P(2.0f * i + 1, 1, 1);
    BuildBoxHull(InitHull(&hulls[i]), &lo, &hi);
    hulls[i].surface = static_cast<u16>(10 + i);
  }
  return hulls;
}

// A model's collision part with its hulls and joint bytes.
u32 ModelRecord(CollisionHull* hulls, u8 count, const s8* joints) {
  u8* record = Heap<u8>(140);
  auto* bytes = Heap<s8>(count != 0 ? count : 1);
  for (u32 i = 0; i < count; ++i) bytes[i] = joints != nullptr ? joints[i] : -1;
  record[kModelRecordHullCount] = count;
  *reinterpret_cast<u32*>(record + kModelRecordHulls) = GuestAddress(hulls);
  *reinterpret_cast<u32*>(record + kModelRecordJoints) = GuestAddress(bytes);
  return GuestAddress(record);
}

// A hull set {+4 count, +8 hulls} for a kind-4 node.
u32 HullSet(CollisionHull* hulls, u32 count) {
  u32* set = Heap<u32>(12);
  set[1] = count;
  set[2] = GuestAddress(hulls);
  return GuestAddress(set);
}

// A joint transform set whose +24 table gives joint j the matrix `matrices[j]` (0: none).
// An animator whose joint table (+24: {entries, count}) holds the four joint nodes of `table` (a
// joint node's matrix is its first 64 bytes).
u32 JointSet(u32* table) {
  u32* set = Heap<u32>(28);
  u32* record = Heap<u32>(8);
  record[0] = GuestAddress(table);
  record[1] = 4;
  set[6] = GuestAddress(record);
  return GuestAddress(set);
}

bool SameMatrix(const Matrix4x4& a, const Matrix4x4& b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

QT_TEST(CollisionInformation, ConstructionKeepsTheBoxesAndTheHigherFlags) {
  CollisionInformation info;
  memset(&info, 0xAB, sizeof info);
  InstanceContext* owner = qt::NewContext(nullptr);
  QT_EXPECT_EQ(InitCollisionInformation_(&info, owner), &info);
  QT_EXPECT_EQ(info.owner, owner);
  QT_EXPECT_EQ(info.grid_cell, -1);
  QT_EXPECT_EQ(
      info.box_hull | info.borrowed_hull | info.scenery_cell | info.grid | info.skip_partner, 0u);
  QT_EXPECT_EQ(info.fixed_matrix | info.model_record | info.joint_matrices | info.cache_key |
                   info.surface_table,
               0u);
  QT_EXPECT_EQ(info.flags, 0xABABABAAu);  // bits 0 and 2 cleared, bit 1 set
  QT_EXPECT_EQ(info.world_box[0], 0xABu);
  // The context's own record, made by its constructor.
  QT_EXPECT_EQ(owner->collision.owner, owner);
  QT_EXPECT_EQ(owner->collision.grid_cell, -1);
}

QT_TEST(CollisionInformation, TheFourHullSourcesInOrder) {
  InstanceContext* c = qt::NewContext(nullptr);
  CollisionInformation* info = &c->collision;
  CollisionHull* model = Hulls(3);
  CollisionHull* set = Hulls(2);
  CollisionHull* borrowed = Hulls(1);
  AddNode(c, &Kind4, 24, HullSet(set, 2));
  info->model_record = ModelRecord(model, 3, nullptr);
  info->borrowed_hull = GuestAddress(borrowed);
  const Vector4 lo = P(0, 0, 0), hi = P(1, 2, 3);
  SetCollisionBox(info, &lo, &hi, 1, 0);
  QT_ASSERT_NE(info->box_hull, 0u);
  struct Case {
    const char* label;
    s32 count;
    s32 k;
    CollisionHull* hull;  // GetCollisionModel(k)
  };
  const Case cases[] = {
      {"box hull, k not looked at", 1, 5, GuestPointer<CollisionHull>(info->box_hull)},
      {"borrowed hull", 1, 2, borrowed},
      {"model record", 3, 1, &model[1]},
      {"node hull set", 2, 1, &set[1]},
  };
  for (const Case& c : cases) {
    if (GetHullCount(info) != c.count || GetCollisionModel(info, c.k) != c.hull) QT_FAIL(c.label);
    if (info->box_hull != 0) {
      ReleaseCollisionHull(info);
    } else if (info->borrowed_hull != 0) {
      info->borrowed_hull = 0;
    } else {
      info->model_record = 0;
    }
  }
  QT_EXPECT_TRUE(GetCollisionModel(info, 2) == nullptr);  // past the set's hulls
  InstanceContext* bare = qt::NewContext(nullptr);
  QT_EXPECT_EQ(GetHullCount(&bare->collision), 0);
  QT_EXPECT_TRUE(GetCollisionModel(&bare->collision, 0) == nullptr);
  QT_EXPECT_TRUE(GetHullCollisionSurface(&bare->collision, 0) == nullptr);
}

QT_TEST(CollisionInformation, JointMatricesPlaceModelHullsAndTheLastOneIsKept) {
  InstanceContext* c = qt::NewContext(nullptr);
  CollisionInformation* info = &c->collision;
  const s8 joints[2] = {-1, 0};
  info->model_record = ModelRecord(Hulls(2), 2, joints);
  auto* joint = Heap<Matrix4x4>();
  *joint = wt::Translation(5, 0, 0);
  u32* table = Heap<u32>(4);
  const Matrix4x4 m = wt::Translation(0, 10, 0);
  CollisionHull* hull = nullptr;
  Matrix4x4 out = wt::Identity();
  // No skeleton and no cache yet: identity for the joint, so the instance matrix.
  GetHullAndMatrix(info, &m, 1, &hull, &out);
  QT_EXPECT_TRUE(SameMatrix(out, m));
  AddNode(c, &Kind3, 36, JointSet(table));
  table[0] = GuestAddress(joint);
  GetHullAndMatrix(info, &m, 0, &hull, &out);  // joint byte -1: the instance matrix unchanged
  QT_EXPECT_TRUE(SameMatrix(out, m));
  GetHullAndMatrix(info, &m, 1, &hull, &out);
  const Matrix4x4 placed = wt::Translation(5, 10, 0);
  QT_EXPECT_TRUE(SameMatrix(out, placed));
  QT_EXPECT_EQ(info->joint_matrix_count, 2);
  QT_EXPECT_EQ(info->cache_key, info->model_record);
  // The skeleton loses the joint: the hull keeps its last matrix.
  table[0] = 0;
  *joint = wt::Translation(99, 0, 0);
  GetHullAndMatrix(info, &m, 1, &hull, &out);
  QT_EXPECT_TRUE(SameMatrix(out, placed));
  // Without the caching bit a matrix read is not kept.
  info->flags &= ~kCollisionCacheJoints;
  table[0] = GuestAddress(joint);
  GetHullAndMatrix(info, &m, 1, &hull, &out);
  table[0] = 0;
  GetHullAndMatrix(info, &m, 1, &hull, &out);
  QT_EXPECT_TRUE(SameMatrix(out, placed));
}

QT_TEST(CollisionInformation, SurfacesPerHullAndTheirBounds) {
  InstanceContext* c = qt::NewContext(nullptr);
  CollisionInformation* info = &c->collision;
  const Vector4 lo = P(0, 0, 0), hi = P(1, 1, 1);
  SetCollisionBox(info, &lo, &hi, 1, 1);
  SetHullOwnSurface(info, 7, 42);  // the box hull whatever k is
  QT_EXPECT_EQ(GetHullSurface(info, 3), 42u);
  CopyHullSurfaces(info);
  QT_EXPECT_EQ(HullSurfaceIndex(info, 0), 42u);
  QT_EXPECT_EQ(HullSurfaceIndex(info, 1), 0u);  // outside the one hull
  QT_EXPECT_EQ(GuestAddress(GetHullCollisionSurface(info, 0)),
               qr::guest::kCollisionSurfaces + 144 * 42);
  SetAllHullSurfaces(info, 5);
  QT_EXPECT_EQ(GuestAddress(GetHullCollisionSurface(info, 0)),
               qr::guest::kCollisionSurfaces + 144 * 5);
  QT_EXPECT_TRUE(GetHullCollisionSurface(info, 1) == nullptr);  // past the table's entries
  SetAllHullSurfaces(info, 128);
  QT_EXPECT_TRUE(GetHullCollisionSurface(info, 0) == nullptr);  // past the surface table
  ReleaseCollisionHull(info);
  // A model of three hulls: index 3 and -1 give 0.
  info->model_record = ModelRecord(Hulls(3), 3, nullptr);
  CopyHullSurfaces(info);
  QT_EXPECT_EQ(HullSurfaceIndex(info, 2), 12u);
  QT_EXPECT_EQ(HullSurfaceIndex(info, 3), 0u);
  QT_EXPECT_EQ(HullSurfaceIndex(info, -1), 0u);
  // A node hull set's entries are 0xFFFF: no surface record.
  info->model_record = 0;
  AddNode(c, &Kind4, 24, HullSet(Hulls(2), 2));
  CopyHullSurfaces(info);
  QT_EXPECT_EQ(HullSurfaceIndex(info, 1), 0xFFFFu);
  QT_EXPECT_EQ(GetHullSurface(info, 1), 0xFFFFu);
  QT_EXPECT_TRUE(GetHullCollisionSurface(info, 1) == nullptr);
}

// One hull's surface: the table made from the hulls' own ids when there is none (a table already
// there is kept), the word's low 16 bits in the entry, a box hull taking any index as its one hull,
// an index past the hull count or a record without hulls changing nothing.
QT_TEST(CollisionInformation, OneHullsSurfaceIsSetInTheTable) {
  enum Kind { kNoHulls, kBox, kModel, kSet };
  struct Row {
    const char* label;
    Kind kind;
    bool table_before;  // a table of 7s made first
    u32 hull, word;
    u32 entries;        // table entries after (0: no table)
    u16 ids[3];
  };
  const Row rows[] = {
      {"box hull, index 0", kBox, false, 0, 0x00AB0033u, 1, {0x33}},
      {"box hull, index 5 is the one hull", kBox, false, 5, 0x44u, 1, {0x44}},
      {"model, index 2; the others their own", kModel, false, 2, 0xFFFF0099u, 3, {10, 11, 0x99}},
      {"model, a table there is kept", kModel, true, 1, 99, 3, {7, 99, 7}},
      {"model, index 3 past the hulls", kModel, false, 3, 99, 0, {}},
      {"model, the largest index", kModel, true, 0xFFFFFFFFu, 99, 3, {7, 7, 7}},
      {"hull set, index 1", kSet, false, 1, 5, 2, {0xFFFF, 5}},
      {"no hulls", kNoHulls, false, 0, 5, 0, {}},
  };
  for (const Row& r : rows) {
    InstanceContext* c = qt::NewContext(nullptr);
    CollisionInformation* info = &c->collision;
    const Vector4 lo = P(0, 0, 0), hi = P(1, 1, 1);
    if (r.kind == kBox) SetCollisionBox(info, &lo, &hi, 1, 1);
    if (r.kind == kModel) info->model_record = ModelRecord(Hulls(3), 3, nullptr);
    if (r.kind == kSet) AddNode(c, &Kind4, 24, HullSet(Hulls(2), 2));
    if (r.table_before) {
      CopyHullSurfaces(info);
      SetAllHullSurfaces(info, 7);
    }
    SetHullSurface(info, r.hull, r.word);
    if ((info->surface_table != 0) != (r.entries != 0)) QT_FAIL(r.label);
    for (u32 k = 0; k < r.entries; ++k) {
      if (HullSurfaceIndex(info, static_cast<s32>(k)) != r.ids[k]) QT_FAIL(r.label);
    }
  }
}

QT_TEST(CollisionInformation, BoxSettersAndTheThinBit) {
  InstanceContext* c = qt::NewContext(nullptr);
  CollisionInformation* info = &c->collision;
  memset(info->local_box, 0, 32);
  const Vector4 h{0, 1, 2, 1};
  SetCentredCollisionBox(info, &h, 0, 0);
  QT_EXPECT_EQ(info->box_hull, 0u);
  const BoundingBox* w = WorldBox(info);
  QT_EXPECT_EQ(__builtin_bit_cast(u32, w->min.x), 0x80000000u);  // -0.0
  QT_EXPECT_BITS(w->min.y, -1.0f);
  QT_EXPECT_BITS(w->min.z, -2.0f);
  QT_EXPECT_BITS(w->min.w, 1.0f);
  QT_EXPECT_BITS(w->max.z, 2.0f);
  QT_EXPECT_BITS(LocalBox(info)->max.z, 0.0f);  // the local box only with the last flag
  SetCentredCollisionBox(info, &h, 1, 1);
  QT_ASSERT_NE(info->box_hull, 0u);
  QT_EXPECT_BITS(LocalBox(info)->max.z, 2.0f);
  // The hull is rebuilt, the old one freed.
  const u32 items = qt::HeapItemsInUse();
  SetCentredCollisionBox(info, &h, 1, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  // Thin below 0.05 on some axis; a thicker box later leaves the bit set.
  const Vector4 thin_lo = P(0, 0, 0), thin_hi = P(10, 0.04f, 10), thick_hi = P(10, 1, 10);
  SetCollisionBox(info, &thin_lo, &thin_hi, 0, 1);
  MarkThinAndCopySurfaces(info);
  QT_EXPECT_EQ(info->flags & kCollisionThinBox, kCollisionThinBox);
  SetCollisionBox(info, &thin_lo, &thick_hi, 0, 1);
  MarkThinAndCopySurfaces(info);
  QT_EXPECT_EQ(info->flags & kCollisionThinBox, kCollisionThinBox);
  InitCollisionInformation_(info, c);
  SetCollisionBox(info, &thin_lo, &thick_hi, 0, 1);
  MarkThinAndCopySurfaces(info);
  QT_EXPECT_EQ(info->flags & kCollisionThinBox, 0u);
}

QT_TEST(CollisionInformation, WorldBoxesAndSteps) {
  ChunkData* chunk = qt::NewTestChunk();
  InstanceContext* c = qt::NewContext(chunk);
  CollisionInformation* info = &c->collision;
  // No hulls: the local box re-boxed by the matrix.
  const Vector4 lo = P(0, 0, 0), hi = P(1, 2, 3);
  SetCollisionBox(info, &lo, &hi, 0, 1);
  const Matrix4x4 m = wt::Translation(10, 0, 0);
  BoundingBox box;
  GetInstanceHullBounds(info, &m, &box);
  QT_EXPECT_BITS(box.min.x, 10.0f);
  QT_EXPECT_BITS(box.max.z, 3.0f);
  // Two model hulls: both merged under the matrix.
  info->model_record = ModelRecord(Hulls(2), 2, nullptr);
  GetInstanceHullBounds(info, &m, &box);
  QT_EXPECT_BITS(box.min.x, 10.0f);
  QT_EXPECT_BITS(box.max.x, 13.0f);
  // The step: the box under the place, then the chunk's re-homing (no scenery cell: through links;
  // an instance that may not cross links stays).
  c->place->position = P(0, 5, 0);
  c->place->flags |= 1;
  QT_EXPECT_EQ(StepObjectCollision(info), chunk);
  QT_EXPECT_BITS(WorldBox(info)->min.y, 5.0f);
  // In a scenery cell: the grid's re-homing asks the cell, then the chunk links.
  auto* cell = qt::NewRecord<SceneryCell>();
  cell->chunk = chunk;
  info->scenery_cell = GuestAddress(cell);
  c->flags |= 1u << 17;  // may cross links: no scenery holds it and no link takes it
  QT_EXPECT_TRUE(StepObjectCollision(info) == nullptr);
  // A fixed matrix: the world box under it, no re-homing.
  SetCollisionMatrix(info, &m);
  QT_EXPECT_BITS(WorldBox(info)->max.x, 13.0f);
  QT_EXPECT_EQ(StepObjectCollision(info), chunk);
  QT_EXPECT_EQ(GuestAddress(UpdateObjectMatrix(c)), info->fixed_matrix);
  SetCollisionMatrix(info, &m);  // the old copy freed
  // Solid: the owner's bit, and the owner on the moved list even when nothing changed.
  c->flags &= ~kContextOnMovedList;
  SetCollisionSolid(info, 0);
  QT_EXPECT_EQ(c->flags & (0x80000u | kContextOnMovedList), kContextOnMovedList);
  SetCollisionSolid(info, 7);
  QT_EXPECT_EQ(c->flags & 0x80000u, 0x80000u);
}

QT_TEST(CollisionInformation, TeardownGivesBackWhatTheRecordOwns) {
  InstanceContext* c = qt::NewContext(nullptr);
  CollisionInformation* info = &c->collision;
  CollisionHull* borrowed = Hulls(1);
  const u32 model = ModelRecord(Hulls(2), 2, nullptr);
  const u32 items = qt::HeapItemsInUse();
  const Vector4 h = P(1, 1, 1);
  SetCentredCollisionBox(info, &h, 1, 1);
  const Matrix4x4 m = wt::Translation(10, 0, 0);
  SetCollisionMatrix(info, &m);
  SetHullOwnSurface(info, 0, 99);
  info->model_record = model;
  MakeJointMatrices(info);  // sized by the model's two hulls; the box hull decides the entries
  QT_ASSERT_TRUE(info->joint_matrices != 0 && info->surface_table != 0);
  QT_EXPECT_EQ(info->joint_matrix_count, 2);
  QT_EXPECT_EQ(GuestPointer<u16>(info->surface_table)[1], 99u);
  QT_EXPECT_EQ(GetHullCount(info), 1);
  info->borrowed_hull = GuestAddress(borrowed);
  DestroyObjectCollision(info, 2);
  QT_EXPECT_EQ(info->joint_matrix_count, -1);
  QT_EXPECT_EQ(info->box_hull | info->fixed_matrix | info->joint_matrices | info->surface_table,
               0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(),
               items);  // the borrowed hull and the model are not the record's
  QT_EXPECT_NE(borrowed->data, 0u);
}
