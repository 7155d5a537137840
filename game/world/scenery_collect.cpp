// The scenery cells' collection walks (instances in view, cells with instances, cells meeting a
// box), the cell query, and the root's entry points for placing instances and for the chunk-wide
// collection.
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/platform/ports.h"
#include "game/world/bounding_box.h"
#include "game/world/chunk_view.h"
#include "game/world/collision_information.h"
#include "game/world/instance_collector.h"
#include "game/world/placement_query.h"
#include "game/world/scenery_classes.h"
#include "game/world/scenery_render.h"

namespace {
const BoundingBox* BoxOf(const SceneryCell* cell) {
  return reinterpret_cast<const BoundingBox*>(cell);
}
PoolSet* InstancePools(void* collector) { return static_cast<PoolSet*>(collector); }
PoolSet* CellPools(void* collector) {
  return reinterpret_cast<PoolSet*>(static_cast<u8*>(collector) +
                                    offsetof(InstanceCollector, cell_pools));
}
void AddCell(void* collector, u32 pool, SceneryCell* cell) {
  AddToPool(CellPools(collector), pool, GuestAddress(cell));
}

// Calls `slot` on every present child of the array the slot `array_slot` answers.
template <typename Slot, typename... A>
void EachChildOf(SceneryCell* node, AnySlot<SceneryCell**()> array_slot, Slot slot, A... args) {
  const u32 n = CellChildCount(node);
  auto* children = CallClassTableAt(node, SceneryCell::kTableWord, array_slot);
  for (u32 i = 0; i < n; ++i) {
    if (children[i] != nullptr)
      CallClassTableAt(children[i], SceneryCell::kTableWord, slot, args...);
  }
}
}  // namespace

void SceneryBaseCollectInstances(SceneryCell* cell, s32 mode, void* collector, u32 kinds,
                                 ChunkView* view) {
  if (mode != 1) {
    ViewTestBox(view, BoxOf(cell));
    const s32 result = view->result;
    if (result == 0) return;
    if (result == 2) {
      CollectCellInstancesInView(cell, InstancePools(collector), kinds, view);
      return;
    }
  }
  CollectCellInstancesAll(cell, InstancePools(collector), kinds);
}

void SceneryTree_CollectInstances(SceneryTreeCell* node, s32 mode, void* collector, u32 kinds,
                                 ChunkView* view) {
  SceneryCell* cell = &node->base;
  s32 child_mode = 1;
  if (mode == 1) {
    CollectCellInstancesAll(cell, InstancePools(collector), kinds);
  } else {
    CollectCellInstancesInView(cell, InstancePools(collector), kinds, view);
    ViewTestBox(view, BoxOf(cell));
    child_mode = view->result;
    if (child_mode == 0) return;
  }
  EachChildOf(cell, cell_slot::kChildren, cell_slot::kCollectInstances, child_mode, collector,
              kinds, view);
}

void SceneryBaseCollectCells(SceneryCell* cell, void* collector) {
  if (SceneryBaseHasInstances(cell) != 0) AddCell(collector, 0, cell);
}

void SceneryTree_CollectCells(SceneryTreeCell* node, void* collector) {
  SceneryCell* cell = &node->base;
  if (CallClassTableAt(cell, SceneryCell::kTableWord, cell_slot::kHasInstances) != 0) {
    AddCell(collector, 0, cell);
  }
  EachChildOf(cell, cell_slot::kOtherChildren, cell_slot::kCollectCells, collector);
}

s32 SceneryBaseCollectVisibleCells(SceneryCell* cell, const void* box, void* collector) {
  const s32 r = VolumeHoldsCell(BoxOf(cell), static_cast<const BoundingBox*>(box));
  if (r != 0 && cell->instances != nullptr) AddCell(collector, r == 1 ? 0 : 1, cell);
  return r;
}

void SceneryBaseCollectVisible(SceneryCell* cell, const void* box, void* collector) {
  SceneryBaseCollectVisibleCells(cell, box, collector);
}

void SceneryTree_CollectVisible(SceneryTreeCell* node, const void* box, void* collector) {
  SceneryCell* cell = &node->base;
  const s32 r = VolumeHoldsCell(BoxOf(cell), static_cast<const BoundingBox*>(box));
  if (r == 0) return;
  if (cell->instances != nullptr) AddCell(collector, r == 1 ? 0 : 1, cell);
  EachChildOf(cell, cell_slot::kOtherChildren, cell_slot::kCollectVisible, box, collector);
}

u32 SceneryBaseQueryInstances(SceneryCell* cell, PlacementQuery* query) {
  if (cell->instances == nullptr) return 0;
  const u16 before = query->count;
  for (InstanceContext* i = cell->instances; i != nullptr; i = i->list_next) QueryAdd(query, i);
  return static_cast<u16>(query->count - before);
}

u32 SceneryRoot::Collect(SceneryRoot* root, u32 kinds, void* collector) {
  CallClassTableAt(&root->node.tree.base, SceneryCell::kTableWord, cell_slot::kCollectCells,
                   collector);
  return CollectCellInstances(static_cast<InstanceCollector*>(collector), kinds);
}

SceneryCell* SceneryRoot::CellOf(SceneryRoot* root, InstanceContext* instance, const Matrix4x4* m) {
  BoundingBox box;
  if (m != nullptr) {
    RotateAndTranslate(instance->place);
    Matrix4x4 world;
    MultiplyMatrices(&instance->place->matrix, m, &world);
    GetInstanceHullBounds(&instance->collision, &world, &box);
  } else {
    box = *reinterpret_cast<const BoundingBox*>(instance->collision.world_box);
  }
  SceneryCell* cell = &root->node.tree.base;
  if (CellHoldsBox(cell, &box.min, &box.max, 5e-5f) == 0) return nullptr;
  return SceneryNode::FindCell(&root->node, &box.min, &box.max,
                               static_cast<s32>(root->depth_limit));
}

SceneryCell* SceneryRoot::CellOfBox(SceneryRoot* root, const Vector4* min, const Vector4* max) {
  if (BoxContainsRegion(BoxOf(&root->node.tree.base), min, max) == 0) return nullptr;
  return SceneryNode::FindCell(&root->node, min, max, static_cast<s32>(root->depth_limit));
}

QR_RETAIL_PORT(0x001EC3A0, SceneryRoot::CellOf);
QR_RETAIL_PORT(0x001EEE88, SceneryTree_CollectInstances);
QR_RETAIL_PORT(0x001EF2E0, SceneryBaseCollectVisible);
QR_RETAIL_PORT(0x001EF5F0, SceneryBaseQueryInstances);
QR_RETAIL_PORT(0x001EF6D8, SceneryBaseCollectCells);
QR_RETAIL_PORT(0x001EF730, SceneryBaseCollectInstances);
QR_RETAIL_PORT(0x001EFA60, SceneryBaseCollectVisibleCells);
QR_RETAIL_PORT(0x001F1358, SceneryRoot::CellOfBox);
QR_RETAIL_PORT(0x001F13B8, SceneryRoot::Collect);
QR_RETAIL_PORT(0x001F37C8, SceneryTree_CollectCells);
QR_RETAIL_PORT(0x001F3890, SceneryTree_CollectVisible);
