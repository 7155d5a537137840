// The placement grid over a synthetic level table: levels by extent, cells by truncated columns and
// rows, the wrap, the chains kept by sorting and re-homing, and a table that breaks the grid's
// invariants.
#include "game/testkit/qtest.h"
#include "game/world/bounding_box.h"
#include "game/world/chunk_placement.h"
#include "game/world/query_volume.h"
#include "tests/game/world/grid_fixture.h"
#include "tests/game/world/world_shapes.h"

using wt::P;

namespace {

s32 ChainLength(const PlacementGrid* grid, s32 cell) {
  s32 n = 0;
  for (const InstanceContext* c = grid->heads[cell]; c != nullptr; c = c->second_next) ++n;
  return n;
}

const char* LastLine() {
  const u32 n = qt::Calls("orve_system_kputs");
  if (n == 0) return "";
  return GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", n - 1, 0)));
}

bool Mentions(const char* line, const char* word) {
  for (; *line != 0; ++line) {
    u32 k = 0;
    while (word[k] != 0 && line[k] == word[k]) ++k;
    if (word[k] == 0) return true;
  }
  return false;
}

}  // namespace

QT_TEST(PlacementGrid, LevelsComeFromTheLargerHorizontalExtent) {
  wt::WriteLevels();
  const f32 nan = __builtin_nanf("");
  struct Case {
    const char* label;
    f32 dx, dy, dz;
    s32 level;
  };
  const Case cases[] = {
      {"below bound 0", 1.9f, 100.0f, 0.5f, 0},
      {"exactly bound 0", 2.0f, 0.0f, 1.0f, 1},
      {"z decides", 0.5f, 0.0f, 7.9f, 1},
      {"exactly bound 1", 8.0f, 0.0f, 0.0f, 2},
      {"reaching bound 2", 0.0f, 0.0f, 32.0f, 3},
      {"NaN on x: z decides", nan, 0.0f, 1.0f, 0},
      {"NaN on z: x decides", 9.0f, 0.0f, nan, 2},
      {"NaN on both", nan, 0.0f, nan, 3},
  };
  for (const Case& k : cases) {
    const BoundingBox box{P(0, 0, 0), P(k.dx, k.dy, k.dz)};
    if (CellLevel(&box) != k.level) QT_FAIL(k.label);
  }
}

QT_TEST(PlacementGrid, CellsFollowTruncatedColumnsAndWrap) {
  const wt::GridWorld w = wt::NewGridWorld();
  const Vector4 small = P(0.5f, 0.5f, 0.5f);
  struct Case {
    const char* label;
    Vector4 a, b;
    bool same;
  };
  const Case cases[] = {
      {"-0.4 and +0.4 cell sizes share column 0", P(-1.6f, 0, 0), P(1.6f, 0, 0), true},
      {"one cell size apart", P(1.6f, 0, 0), P(5.6f, 0, 0), false},
      {"one grid width apart in x", P(1, 0, 1), P(33, 0, 1), true},
      {"one grid width apart in z", P(1, 0, 1), P(1, 0, -31), false},  // truncation: row 0 vs -7
      {"one grid width apart, both negative", P(-5, 0, -5), P(-37, 0, -5), true},
  };
  for (const Case& k : cases) {
    InstanceContext* a = wt::NewPlaced(k.a, small);
    InstanceContext* b = wt::NewPlaced(k.b, small);
    wt::Move(a, k.a);
    wt::Move(b, k.b);
    if ((InstanceCell(a) == InstanceCell(b)) != k.same) QT_FAIL(k.label);
  }
  // Level bases: the first cell of level 1 and the oversize cell.
  InstanceContext* mid = wt::NewPlaced(P(0, 0, 0), P(2, 2, 2));
  wt::Move(mid, P(0, 0, 0));
  QT_EXPECT_EQ(InstanceCell(mid), 64);
  InstanceContext* huge = wt::NewPlaced(P(-1000, 0, 5000), P(20, 1, 1));
  wt::Move(huge, P(-1000, 0, 5000));
  QT_EXPECT_EQ(InstanceCell(huge), kOversizeCell);
  InstanceContext* lost = wt::NewPlaced(P(0, 0, 0), P(1, 1, 1));
  const f32 nan = __builtin_nanf("");
  WorldBox(&lost->collision)->min.x = nan;
  WorldBox(&lost->collision)->min.z = nan;
  QT_EXPECT_EQ(InstanceCell(lost), kOversizeCell);
  (void)w;
}

QT_TEST(PlacementGrid, AVolumesCellsComeLevelByLevelColumnsFirst) {
  wt::WriteLevels();
  BoxVolume v;
  v.base.table = qr::guest::kBoxVolumeMethods;
  const Vector4 lo = P(1, 0, 1), hi = P(5, 0, 5);  // widened by 2, 8 and 32 at the three levels
  SetBox(&v, &lo, &hi);
  s32 cells[kGridCells];
  const s32 expected[] = {0, 8, 1, 9, 64, 128, kOversizeCell};
  QT_ASSERT_EQ(CellsOfVolume(cells, &v), 7);
  for (u32 i = 0; i < 7; ++i) QT_EXPECT_EQ(cells[i], expected[i]);
}

namespace {
// A leaf of the product's class table in the root's child slot.
SceneryCell* LeafUnder(const wt::GridWorld& w, u32 slot, Vector4 lo, Vector4 hi) {
  SceneryCell* leaf = SceneryLeafConstructInPlace(qt::NewRecord<SceneryCell>());
  leaf->min = lo;
  leaf->max = hi;
  leaf->chunk = w.chunk;
  leaf->parent = RootCell(w);
  w.root->node.children[slot] = leaf;
  return leaf;
}
}  // namespace

QT_TEST(PlacementGrid, SortingFillsBothListsOnce) {
  const wt::GridWorld w = wt::NewGridWorld();
  InstanceContext* a = wt::Sorted(w, P(1, 0, 1), P(0.5f, 0.5f, 0.5f));
  InstanceContext* item = wt::Sorted(w, P(1, 0, 1), P(0.5f, 0.5f, 0.5f), 1, 1u << 18);
  CollisionInformation* info = &a->collision;
  QT_EXPECT_EQ(info->scenery_cell, GuestAddress(w.root));  // the root's CellOf found nothing
  QT_EXPECT_EQ(info->grid, GuestAddress(w.grid));
  QT_EXPECT_EQ(RootCell(w)->instances, a);
  QT_EXPECT_EQ(RootCell(w)->items, item);
  QT_EXPECT_EQ(WorldBox(info)->min.x, 0.5f);  // the world box under the place
  const s32 cell = info->grid_cell;
  QT_EXPECT_EQ(w.grid->heads[cell], item);  // newest first
  QT_EXPECT_EQ(item->second_next, a);
  QT_EXPECT_EQ(a->second_previous, item);
  // Sorted again: 0, nothing relinked, but the box follows the place.
  a->place->position.x = 1.25f;
  a->place->flags |= kPlacePositionNewer;
  QT_EXPECT_EQ(SortIntoCells(info, w.root, w.grid, a), 0);
  QT_EXPECT_EQ(WorldBox(info)->min.x, 0.75f);
  QT_EXPECT_EQ(ChainLength(w.grid, cell), 2);
  // A root with a child holding the box: the instance goes on that cell's list.
  SceneryCell* leaf = LeafUnder(w, 0, P(0, -1, 0), P(2, 1, 2));
  RootCell(w)->min = P(-100, -100, -100);
  RootCell(w)->max = P(100, 100, 100);
  InstanceContext* b = wt::Sorted(w, P(1, 0, 1), P(0.5f, 0.5f, 0.5f));
  QT_EXPECT_EQ(leaf->instances, b);
  QT_EXPECT_EQ(b->collision.scenery_cell, GuestAddress(leaf));
}

QT_TEST(PlacementGrid, RehomingKeepsOrUpdatesTheChains) {
  const wt::GridWorld w = wt::NewGridWorld();
  RootCell(w)->min = P(-100, -100, -100);  // the root holds every box
  RootCell(w)->max = P(100, 100, 100);
  InstanceContext* a = wt::Sorted(w, P(1, 0, 1), P(0.5f, 0.5f, 0.5f));
  InstanceContext* b = wt::Sorted(w, P(1.5f, 0, 1), P(0.5f, 0.5f, 0.5f));
  InstanceContext* c = wt::Sorted(w, P(2, 0, 1), P(0.5f, 0.5f, 0.5f));
  const s32 cell = a->collision.grid_cell;
  QT_ASSERT_EQ(w.grid->heads[cell], c);
  // A move inside the grid cell: the chain keeps its order.
  wt::Move(b, P(1.75f, 0, 1.5f));
  QT_EXPECT_EQ(UpdateCollisionCell(&b->collision, b), w.chunk);  // UpdateInstanceChunk's answer
  QT_EXPECT_EQ(w.grid->heads[cell], c);
  QT_EXPECT_EQ(c->second_next, b);
  QT_EXPECT_EQ(b->second_next, a);
  // A move to another grid cell: first in the new chain, out of the old.
  b->chunk = w.chunk;
  wt::Move(b, P(9, 0, 1));
  UpdateCollisionCell(&b->collision, b);
  QT_EXPECT_NE(b->collision.grid_cell, cell);
  QT_EXPECT_EQ(w.grid->heads[b->collision.grid_cell], b);
  QT_EXPECT_EQ(c->second_next, a);
  QT_EXPECT_EQ(a->second_previous, c);
  QT_EXPECT_EQ(ChainLength(w.grid, cell), 2);
  // The box leaves its scenery cell: the root's CellOf decides (0: the lists stay, the links
  // decide the chunk).
  RootCell(w)->min = P(50, 50, 50);
  a->flags |= 1u << 17;  // may cross links: the root no longer holds it and the chunk has none
  QT_EXPECT_TRUE(UpdateCollisionCell(&a->collision, a) == nullptr);
  QT_EXPECT_EQ(a->collision.scenery_cell, GuestAddress(w.root));
  // A root the box straddles, with a child (placed at run time) that holds it.
  SceneryCell* leaf = LeafUnder(w, 0, P(0, -1, 0), P(2, 1, 2));
  RootCell(w)->min = P(1, -100, -100);
  RootCell(w)->max = P(100, 100, 100);
  QT_EXPECT_EQ(UpdateCollisionCell(&a->collision, a), w.chunk);
  QT_EXPECT_EQ(leaf->instances, a);
  QT_EXPECT_EQ(RootCell(w)->instances, c);
  QT_EXPECT_EQ(c->list_next, b);
  // Collision solid: always back in the root, whatever the cell says.
  a->flags |= 1u << 19;
  QT_EXPECT_EQ(UpdateCollisionCell(&a->collision, a), w.chunk);
  QT_EXPECT_EQ(a->collision.scenery_cell, GuestAddress(w.root));
  QT_EXPECT_TRUE(leaf->instances == nullptr);
  QT_EXPECT_EQ(RootCell(w)->instances, a);
  // A cell whose chunk has no scenery root: the links answer and nothing is relinked.
  SceneryCell* orphan = qt::NewRecord<SceneryCell>();
  orphan->chunk = qt::NewRecord<ChunkData>();
  MoveToCell(&c->collision, c, orphan);
  QT_EXPECT_EQ(orphan->instances, c);
  c->chunk = orphan->chunk;
  c->flags |= 1u << 17;
  QT_EXPECT_TRUE(UpdateCollisionCell(&c->collision, c) == nullptr);
  QT_EXPECT_EQ(orphan->instances, c);
  // Taken off a list it is not in: the list keeps its head.
  CellListRemove(&orphan->instances, wt::NewPlaced(P(0, 0, 0), P(1, 1, 1)));
  QT_EXPECT_EQ(orphan->instances, c);
}

QT_TEST(PlacementGrid, ABrokenLevelTableStaysInsideTheGrid) {
  const char* broken[] = {"counts past 768", "a level 3 that spreads", "rows past the level"};
  for (u32 k = 0; k < 3; ++k) {
    CellLevelTable t = wt::kGridLevels;
    if (k == 0) t.cell_count[2] = 700;
    if (k == 1) t.mask[3] = 3, t.row_stride[3] = 64;
    if (k == 2) t.row_stride[0] = 100;
    qt::ClearCalls();
    wt::WriteLevels(t);
    if (CellLevelsKeepInvariants() || !Mentions(LastLine(), "level table")) QT_FAIL(broken[k]);
    for (s32 level = 0; level < 4; ++level) {
      if (GridIndex(level, 0x7FFFFFFF, 0x7FFFFFFF) >= static_cast<s32>(kGridCells)) QT_FAIL(broken[k]);
    }
  }
  // Strides so large that one level alone would list more than the grid: the list stops at 769.
  CellLevelTable wide = wt::kGridLevels;
  wide.row_stride[0] = wide.row_stride[1] = wide.row_stride[2] = 40;
  wt::WriteLevels(wide);
  BoxVolume v;
  v.base.table = qr::guest::kBoxVolumeMethods;
  const Vector4 lo = P(-1e6f, 0, -1e6f), hi = P(1e6f, 0, 1e6f);
  SetBox(&v, &lo, &hi);
  s32 cells[kGridCells];
  QT_EXPECT_EQ(CellsOfVolume(cells, &v), static_cast<s32>(kGridCells));
  QT_EXPECT_EQ(cells[kGridCells - 1], kOversizeCell);
  for (s32 c : cells) {
    if (c < 0 || c > kOversizeCell) QT_FAIL("a listed cell outside the grid");
  }
  // The retail table's invariants hold for the test table.
  wt::WriteLevels();
  QT_EXPECT_TRUE(CellLevelsKeepInvariants());
}
