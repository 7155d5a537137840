// The small members of the scenery cell classes, the node's cell search and child making, and the
// five cell class tables and the three work-reader tables, filled entry by entry.
#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/instances/instance_context.h"
#include "game/world/bounding_box.h"
#include "game/world/placement_grid.h"
#include "game/world/scenery_cell.h"
#include "game/world/scenery_classes.h"
#include "game/world/scenery_meshes.h"
#include "game/world/scenery_render.h"

// Ends the descent that SceneryNode::FindCell starts: a cell without children is the answer
// itself. The box is not tested here, so the caller must have checked that it fits.
SceneryCell* SceneryBaseFindCell(SceneryCell* cell, const Vector4*, const Vector4*, s32) {
  return cell;
}
void SceneryBaseSetChunk(SceneryCell* cell, ChunkData* chunk) { cell->chunk = chunk; }
void SceneryBaseSetChunkField(SceneryCell* cell, ChunkData* chunk) { cell->chunk = chunk; }
u32 SceneryBaseCollect(SceneryCell*, u32, void*) { return 0; }
SceneryCell* SceneryBaseCellOf(SceneryCell*, InstanceContext*, const Matrix4x4*) { return nullptr; }
SceneryCell* SceneryBaseCellOfBox(SceneryCell*, const Vector4*, const Vector4*) { return nullptr; }
f32 SceneryBaseUnused17(SceneryCell*) { return 0.0f; }
s32 SceneryBaseDepth(SceneryCell*) { return -1; }
SceneryCell* SceneryBaseParent(SceneryCell* cell) { return cell->parent; }
// Base cells and leaves ignore the call, so a light set on a node after a leaf was made does not
// reach that leaf's mask this way; MakeChild copies the mask as it stood at that time.
void SceneryBaseSetLight(SceneryCell*, u32) {}
// Whatever remains of the path is ignored, so a path that runs on past a leaf ends at the leaf.
SceneryCell* SceneryBaseCellAt(SceneryCell* cell, const s16*, u32) { return cell; }
void SceneryBaseReleaseMeshes(SceneryCell* cell, u32 flag) { ReleaseCellMeshes(cell, flag); }

void SceneryBaseSetItemAt(SceneryCell* cell, const s16*, u32 item, u32 fallback, u32, u32 index,
                          u32, u32) {
  // A zero item means the fallback: item 0 with fallback 0x20 writes 0x20, and when both are 0 the
  // entry keeps its value. A cell without meshes, or an index at or beyond the mesh count, also
  // changes nothing.
  const u32 v = item != 0 ? item : fallback;
  if (v == 0 || cell->meshes == nullptr || index >= MeshCount(cell->meshes)) return;
  GuestPointer<u32>(cell->meshes->entries)[index] = v;
}

u32 SceneryLeaf_IsLeaf(SceneryCell*) { return 1; }
void SceneryLeaf_RemoveChild(SceneryCell*, SceneryCell*) {}
SceneryCell* SceneryLeaf_MakeChild(SceneryCell*, u32, s32) { return nullptr; }
SceneryCell* SceneryLeaf_Construct(SceneryCell* cell) { return SceneryLeafConstructInPlace(cell); }
// A leaf takes the item only when flag is set. The base version ignores flag, so an item addressed
// to a node is written whatever its value.
void SceneryLeaf_SetItemAt(SceneryCell* cell, const s16* path, u32 item, u32 fallback, u32 d,
                          u32 index, u32 f, u32 flag) {
  if (flag != 0) SceneryBaseSetItemAt(cell, path, item, fallback, d, index, f, flag);
}

u32 SceneryTree_ChildCount(SceneryTreeCell*) { return 0; }
SceneryCell** SceneryTree_Children(SceneryTreeCell*) { return nullptr; }
SceneryCell** SceneryTree_OtherChildren(SceneryTreeCell*) { return nullptr; }
u32 SceneryTree_IsLeaf(SceneryTreeCell*) { return 0; }
s32 SceneryTree_Depth(SceneryTreeCell* node) { return node->depth; }

SceneryTreeCell* SceneryTree_Construct(SceneryTreeCell* node) {
  SceneryCell& c = node->base;
  c.instances = c.items = nullptr;
  c.table = qr::guest::kSceneryTreeMethods;
  c.parent = nullptr;
  c.meshes = nullptr;
  c.chunk = nullptr;
  memset(c.lights, 0, sizeof(c.lights));
  return node;
}

SceneryTreeCell* SceneryTree_ConstructBox(SceneryTreeCell* node, const f32* centre, const f32* half,
                                         SceneryCell* parent, s32 depth) {
  // Runs first because it zeroes the parent that the next line sets.
  SceneryTree_Construct(node);
  node->base.parent = parent;
  // half is half the edge length: centre 10 with half 4 gives 6 to 14 on that axis.
  node->base.min = Vector4{centre[0] - half[0], centre[1] - half[1], centre[2] - half[2], 1.0f};
  node->base.max = Vector4{centre[0] + half[0], centre[1] + half[1], centre[2] + half[2], 1.0f};
  node->depth = depth;
  return node;
}

// Drops the pointers without destroying the children, so the caller must have dealt with them
// before. With a count of 0 the null array of a plain tree cell is not touched.
void SceneryTree_ClearChildren(SceneryTreeCell* node) {
  const u32 n = CellChildCount(&node->base);
  if (n > 0) memset(CellChildren(&node->base), 0, 4 * n);
}

namespace {
// Calls `slot` with `arg` on every present child, asking the count again after each.
template <typename Slot, typename A>
void EachChild(SceneryCell* cell, Slot slot, A arg) {
  for (u32 i = 0; i < CellChildCount(cell); ++i) {
    // The array is asked for again each pass too, so a call that changes the children is seen by
    // the rest of the loop. The child's own entry carries the call on down its subtree.
    SceneryCell* child = CellChildren(cell)[i];
    if (child != nullptr) CallClassTableAt(child, SceneryCell::kTableWord, slot, arg);
  }
}

// The child at the path's first index; made through MakeChild when asked. 0 for an index that is
// no child slot or a child still absent.
SceneryCell* ChildOnPath(SceneryTreeCell* node, s16 k, bool create) {
  // This range test also keeps kMakeChild from being called on a plain tree cell, whose count is 0
  // and whose table has no such entry.
  if (k < 0 || u32(k) >= CellChildCount(&node->base)) return nullptr;
  SceneryCell* child = CellChildren(&node->base)[k];
  if (child == nullptr && create) {
    CallClassTableAt(&node->base, SceneryCell::kTableWord, cell_slot::kMakeChild, u32(k),
                     node->depth);
    // Read again from the slot, which MakeChild fills on success and leaves null when it could not
    // make the cell.
    child = CellChildren(&node->base)[k];
  }
  return child;
}
}  // namespace

void SceneryTree_SetChunk(SceneryTreeCell* node, ChunkData* chunk) {
  node->base.chunk = chunk;
  EachChild(&node->base, cell_slot::kSetChunk, chunk);
}

void SceneryTree_ReleaseMeshes(SceneryTreeCell* node, u32 flag) {
  ReleaseCellMeshes(&node->base, flag);
  EachChild(&node->base, cell_slot::kReleaseMeshes, flag);
}

void SceneryTree_SetLight(SceneryTreeCell* node, u32 light) {
  // The 16 bytes hold lights 0 to 127; a larger number would write past the mask.
  if (light >= 8 * sizeof(node->base.lights)) return;  // no such light: nothing changes
  // Light 19 sets bit 3 of byte 2 (value 0x08). The OR keeps lights set before; no light is turned
  // off here.
  node->base.lights[light / 8] |= u8(1u << (light % 8));
  EachChild(&node->base, cell_slot::kSetLight, light);
}

void SceneryTree_SetItemAt(SceneryTreeCell* node, const s16* path, u32 item, u32 fallback, u32 d,
                          u32 index, u32 f, u32 flag) {
  // A path is a list of child indices closed by -1. With {3, 5, -1} the item goes to child 5 of
  // child 3: each level uses path[0] and hands on path + 1. Unlike AddInstanceAt, a missing child
  // is not made and the item is dropped.
  if (path[0] == -1) {
    SceneryBaseSetItemAt(&node->base, path, item, fallback, d, index, f, flag);
    return;
  }
  SceneryCell* child = ChildOnPath(node, path[0], false);
  if (child == nullptr) return;
  CallClassTableAt(child, SceneryCell::kTableWord, cell_slot::kSetItemAt, path + 1, item, fallback,
                   d, index, f, flag);
}

SceneryCell* SceneryTree_CellAt(SceneryTreeCell* node, const s16* path, u32 create) {
  // create travels down with the path: when set, missing cells on the way are made, otherwise the
  // first gap answers null. Null is also possible with create, when a cell cannot be made.
  if (path[0] == -1) return &node->base;
  SceneryCell* child = ChildOnPath(node, path[0], create != 0);
  if (child == nullptr) return nullptr;
  return CallClassTableAt(child, SceneryCell::kTableWord, cell_slot::kCellAt, path + 1, create);
}

namespace {
// The flag picks the list at the time of filing. Items stay out of cell->instances and so out of
// the sleep and release walks and of HasInstances.
InstanceContext** ListFor(SceneryCell* cell, const InstanceContext* instance) {
  return (instance->flags & kSceneryItemFlag) != 0 ? &cell->items : &cell->instances;
}
}  // namespace

void SceneryBaseAddInstance(SceneryCell* cell, InstanceContext* instance) {
  CellListAdd(ListFor(cell, instance), instance);
}
void SceneryBaseAddInstanceAt(SceneryCell* cell, const s16*, InstanceContext* instance, u32) {
  SceneryBaseAddInstance(cell, instance);
}

void SceneryTree_AddInstanceAt(SceneryTreeCell* node, const s16* path, InstanceContext* instance,
                              u32 x) {
  // A null child covers the closing -1, an index outside the slots and a refused allocation alike,
  // so the instance still gets filed, at worst higher up than the path asked.
  SceneryCell* child = path[0] == -1 ? nullptr : ChildOnPath(node, path[0], true);
  if (child == nullptr) {
    // The end of the path, or a child that could not be made: the instance is filed here.
    SceneryBaseAddInstance(&node->base, instance);
    return;
  }
  CallClassTableAt(child, SceneryCell::kTableWord, cell_slot::kAddInstanceAt, path + 1, instance,
                   x);
}

// The child is both destroyed and freed, so its pointer is dead for the caller afterwards. A child
// that is in no slot is left alone, and null merely matches empty slots.
void SceneryNode::RemoveChild(SceneryNode* node, SceneryCell* child) {
  for (SceneryCell*& slot : node->children) {
    if (slot != child) continue;
    if (child != nullptr) CellDestroy(child, 3);
    slot = nullptr;
  }
}

namespace {
// The centre of the octant's child box and a quarter of the node's extent.
void OctantCentre(SceneryNode* node, u32 octant, Vector4* centre, Vector4* quarter) {
  const SceneryCell& c = node->tree.base;
  *quarter = Vector4{(c.max.x - c.min.x) * 0.5f * 0.5f, (c.max.y - c.min.y) * 0.5f * 0.5f,
                     (c.max.z - c.min.z) * 0.5f * 0.5f, 0.0f};
  // y is split only when there are eight children; with another count the centre stays in the
  // middle of y.
  const bool eight = CellChildCount(&node->tree.base) == kSceneryChildren;
  // A set bit picks the lower half: with x from 0 to 8 the middle is 4 and the quarter 2, so bit 0
  // clear gives centre 6 and set gives 2. Octant 5 (bits 0 and 2) is low x, high y, low z. The
  // quarter doubles as half the size of the child's box.
  centre->x = (c.min.x + c.max.x) * 0.5f + ((octant & 1u) != 0 ? -quarter->x : quarter->x);
  centre->y = (c.min.y + c.max.y) * 0.5f;
  if (eight) centre->y = centre->y + ((octant & 2u) != 0 ? -quarter->y : quarter->y);
  centre->z = (c.min.z + c.max.z) * 0.5f + ((octant & 4u) != 0 ? -quarter->z : quarter->z);
  centre->w = 1.0f;
}
}  // namespace

// out receives the child's centre as a position (w is 1), not a distance from the node's centre.
void SceneryNode::OctantOffset(SceneryNode* node, Vector4* out, u32 octant) {
  Vector4 quarter;
  OctantCentre(node, octant, out, &quarter);
}

// Goes down one level per call. Where no child holds the box the node answers itself without
// testing its own box, so the caller must know that the box lies within. depth is counted down and
// passed on, but this function does not stop on it.
SceneryCell* SceneryNode::FindCell(SceneryNode* node, const Vector4* min, const Vector4* max,
                                 s32 depth) {
  const Vector4 c{min->x + (max->x - min->x) * 0.5f, min->y + (max->y - min->y) * 0.5f,
                  min->z + (max->z - min->z) * 0.5f, 0.0f};
  s32 best = -1;
  f32 best_distance = 1e11f;
  for (u32 i = 0; i < kSceneryChildren; ++i) {
    SceneryCell* child = node->children[i];
    if (child == nullptr) continue;
    // min and max are the first fields of a cell, so its address serves as that of a box.
    if (BoxContainsRegion(reinterpret_cast<const BoundingBox*>(child), min, max) == 0) continue;
    const f32 dx = (child->min.x + child->max.x) * 0.5f - c.x;
    const f32 dy = (child->min.y + child->max.y) * 0.5f - c.y;
    const f32 dz = (child->min.z + child->max.z) * 0.5f - c.z;
    const f32 d = gm::Sqrt(dx * dx + dy * dy + dz * dz);
    // The strict test keeps the lower index when two children are equally near.
    if (d < best_distance) {
      best = s32(i);
      best_distance = d;
    }
  }
  if (best < 0) return &node->tree.base;
  return CallClassTableAt(node->children[best], SceneryCell::kTableWord, cell_slot::kFindCell, min,
                          max, depth - 1);
}

// depth counts the levels still below the node: 3 makes a node of depth 2, 2 a node of depth 1,
// and from 1 down the child is a leaf. The slot is overwritten without a look at its old content,
// so it must be empty; ChildOnPath asks only then.
SceneryCell* SceneryNode::MakeChild(SceneryNode* node, u32 octant, s32 depth) {
  static bool leaf_said = false, node_said = false;
  if (octant >= kSceneryChildren) return nullptr;
  Vector4 centre, q;
  OctantCentre(node, octant, &centre, &q);
  SceneryCell* child = nullptr;
  if (depth < 2) {
    child = static_cast<SceneryCell*>(
        AllocateOrSay(sizeof(SceneryCell),
                      "[quillrun] SceneryNode::MakeChild: the game heap is full\n", &leaf_said));
    if (child == nullptr) return nullptr;
    SceneryLeafConstructInPlace(child);
  } else {
    auto* n = static_cast<SceneryNode*>(
        AllocateOrSay(sizeof(SceneryNode),
                      "[quillrun] SceneryNode::MakeChild: the game heap is full\n", &node_said));
    if (n == nullptr) return nullptr;
    // Construction zeroes parent, chunk and lights, so it must come before the copies below. The
    // depth is set by hand since the constructor does not write it.
    SceneryNodeConstruct(n);
    n->tree.depth = depth - 1;
    child = &n->tree.base;
  }
  child->parent = &node->tree.base;
  // For a node from 0 to 8 in x, octant 0 has centre 6 and quarter 2, which gives a child from 4
  // to 8.
  child->min = Vector4{centre.x - q.x, centre.y - q.y, centre.z - q.z, 1.0f};
  child->max = Vector4{centre.x + q.x, centre.y + q.y, centre.z + q.z, 1.0f};
  // A child starts with its parent's lights and chunk, so what SetLight and SetChunk did before it
  // existed holds for it too.
  memcpy(child->lights, node->tree.base.lights, sizeof(child->lights));
  child->chunk = node->tree.base.chunk;
  // Stored last, when box, table and parent are complete, since from here on walks over the node
  // find the child. The earlier returns leave the slot as it was.
  node->children[octant] = child;
  return child;
}

namespace {
using namespace cell_slot;
// Written in place (QR_CLASS_METHOD) so that the slot arrays are constant data.
#define S(slot, f) ClassTableSlot QR_SLOT_METHOD(slot, 0, f)

// A cell without children; a leaf differs in its destruction, draws and item setting, and has a
// child maker that makes none.
#define QR_SCENERY_CELL_SLOTS(d, dc, dcc, si)                                                   \
  S(kDestroy, d), S(kRelease, &SceneryBaseRelease), S(kRender, &SceneryBaseRender),             \
      S(kCollectInstances, &SceneryBaseCollectInstances),                                       \
      S(kCollectCells, &SceneryBaseCollectCells), S(kFindCell, &SceneryBaseFindCell),           \
      S(kSetChunk, &SceneryBaseSetChunk), S(kCollectVisible, &SceneryBaseCollectVisible),       \
      S(kDrawContents, dc), S(kDrawContentsCulled, dcc),                                        \
      S(kReleaseMeshes, &SceneryBaseReleaseMeshes), S(kCollect, &SceneryBaseCollect),           \
      S(kCellOf, &SceneryBaseCellOf), S(kHasInstances, &SceneryBaseHasInstances),               \
      S(kSleepInstances, &SceneryBaseSleepInstances),                                           \
      S(kReleaseInstances, &SceneryBaseReleaseInstances), S(kRead, &SceneryBaseRead),           \
      S(kAddInstanceAt, &SceneryBaseAddInstanceAt), S(kSetItemAt, si),                          \
      S(kCellAt, &SceneryBaseCellAt), S(kSetLight, &SceneryBaseSetLight)
// Neither this table nor the leaf's fills kChildCount, kChildren or kOtherChildren, so those calls
// are for tree cells alone.
const ClassTableSlot kSceneryBaseSlots[] = {
    QR_SCENERY_CELL_SLOTS(&SceneryBaseDestroy, &SceneryBaseDrawContents,
                          &SceneryBaseDrawContentsCulled, &SceneryBaseSetItemAt)};
const ClassTableSlot kSceneryLeafSlots[] = {
    QR_SCENERY_CELL_SLOTS(&SceneryLeaf_Destroy, &SceneryLeaf_DrawContents,
                          &SceneryLeaf_DrawContentsCulled, &SceneryLeaf_SetItemAt),
    S(kMakeChild, &SceneryLeaf_MakeChild)};
#undef QR_SCENERY_CELL_SLOTS
// The tree's walks, shared by the node and the root; the arguments are the entries the three
// classes fill differently. A tree cell has no child maker of its own (it has no children).
#define QR_SCENERY_TREE_SLOTS(d, r, rd, fc, cl, co, cc, ch, oc)                               \
  S(kDestroy, d), S(kRelease, r), S(kRender, &SceneryTreeRender),                             \
      S(kCollectInstances, &SceneryTree_CollectInstances),                                     \
      S(kCollectCells, &SceneryTree_CollectCells), S(kFindCell, fc),                           \
      S(kSetChunk, &SceneryTree_SetChunk), S(kCollectVisible, &SceneryTree_CollectVisible),     \
      S(kDrawContents, &SceneryBaseDrawContents),                                             \
      S(kDrawContentsCulled, &SceneryBaseDrawContentsCulled),                                 \
      S(kReleaseMeshes, &SceneryTree_ReleaseMeshes), S(kCollect, cl), S(kCellOf, co),          \
      S(kHasInstances, &SceneryTree_HasInstances), S(kRead, rd),                               \
      S(kAddInstanceAt, &SceneryTree_AddInstanceAt), S(kSetItemAt, &SceneryTree_SetItemAt),     \
      S(kCellAt, &SceneryTree_CellAt), S(kSetLight, &SceneryTree_SetLight), S(kChildCount, cc), \
      S(kChildren, ch), S(kOtherChildren, oc)
// Release, search and the instance walks are the base ones, as there are no children to visit.
// Chunk, lights and meshes use the tree walks, whose loops end at once on a count of 0.
const ClassTableSlot kSceneryTreeSlots[] = {
    QR_SCENERY_TREE_SLOTS(&SceneryTree_Destroy, &SceneryBaseRelease, &SceneryBaseRead,
                          &SceneryBaseFindCell, &SceneryBaseCollect, &SceneryBaseCellOf,
                          &SceneryTree_ChildCount, &SceneryTree_Children,
                          &SceneryTree_OtherChildren),
    S(kSleepInstances, &SceneryBaseSleepInstances),
    S(kReleaseInstances, &SceneryBaseReleaseInstances),
};
// A node and the root differ in their destruction, reading, collection and instance placement.
#define QR_SCENERY_NODE_SLOTS(d, rd, cl, co)                                                    \
  QR_SCENERY_TREE_SLOTS(d, &SceneryNodeRelease, rd, &SceneryNode::FindCell, cl, co,               \
                        &SceneryNode::ChildCount, &SceneryNode::Children, &SceneryNode::OtherChildren), \
      S(kMakeChild, &SceneryNode::MakeChild), S(kSleepInstances, &SceneryNode::SleepInstances),     \
      S(kReleaseInstances, &SceneryNode::ReleaseInstances)
const ClassTableSlot kSceneryNodeSlots[] = {QR_SCENERY_NODE_SLOTS(
    &SceneryNodeDestroy, &SceneryNode::Read, &SceneryBaseCollect, &SceneryBaseCellOf)};
// Collect and CellOf do real work in this table alone; the other four cell classes fill them with
// base versions that answer 0 and null.
const ClassTableSlot kSceneryRootSlots[] = {QR_SCENERY_NODE_SLOTS(
    &SceneryRootDestroy, &SceneryRoot::Read, &SceneryRoot::Collect, &SceneryRoot::CellOf)};
#undef QR_SCENERY_NODE_SLOTS
#undef QR_SCENERY_TREE_SLOTS

// Queued work needs both entries: kRead does the job, and the destructor resets the table word and
// frees the reader on bit 0.
const ClassTableSlot kSceneryCellReaderSlots[] = {
    S(kDestructorSlot, &DestroySceneryCellReader),
    S(scenery_reader_slot::kRead, &SceneryCellReaderRead)};
const ClassTableSlot kSceneryReleaseReaderSlots[] = {
    S(kDestructorSlot, &DestroySceneryReleaseReader),
    S(scenery_reader_slot::kRead, &SceneryReleaseReaderRead)};
const ClassTableSlot kSceneryDestroyReaderSlots[] = {
    S(kDestructorSlot, &DestroySceneryDestroyReader),
    S(scenery_reader_slot::kRead, &SceneryDestroyReaderRead)};
#undef S
}  // namespace

// The constant given here is also what a constructor writes into the table word, as
// SceneryLeafConstructInPlace does with kSceneryLeafMethods. The two must agree, or calls through
// the cell reach another class's entries.
QR_CLASS_TABLE(SceneryBase, qr::guest::kSceneryBaseMethods, kSceneryBaseSlots);
QR_CLASS_TABLE(SceneryLeaf, qr::guest::kSceneryLeafMethods, kSceneryLeafSlots);
QR_CLASS_TABLE(SceneryTree, qr::guest::kSceneryTreeMethods, kSceneryTreeSlots);
QR_CLASS_TABLE(SceneryNode, qr::guest::kSceneryNodeMethods, kSceneryNodeSlots);
QR_CLASS_TABLE(SceneryRoot, qr::guest::kSceneryRootMethods, kSceneryRootSlots);
QR_CLASS_TABLE(SceneryCellReader, qr::guest::kSceneryCellReaderMethods, kSceneryCellReaderSlots);
QR_CLASS_TABLE(SceneryReleaseReader, qr::guest::kSceneryReleaseReaderMethods,
               kSceneryReleaseReaderSlots);
QR_CLASS_TABLE(SceneryDestroyReader, qr::guest::kSceneryDestroyReaderMethods,
               kSceneryDestroyReaderSlots);

QR_RETAIL_PORT(0x001EBBF8, SceneryNode::FindCell);
QR_RETAIL_PORT(0x001EBE00, SceneryNode::MakeChild);
QR_RETAIL_PORT(0x001EEAC0, SceneryNode::OctantOffset);
QR_RETAIL_PORT(0x001EF2B8, SceneryBaseFindCell);
QR_RETAIL_PORT(0x001EF2C0, SceneryBaseSetChunk);
QR_RETAIL_PORT(0x001EF300, SceneryBaseCollect);
QR_RETAIL_PORT(0x001EF308, SceneryBaseCellOf);
QR_RETAIL_PORT(0x001EF310, SceneryBaseCellOfBox);
QR_RETAIL_PORT(0x001EF318, SceneryBaseUnused17);
QR_RETAIL_PORT(0x001EF328, SceneryBaseDepth);
QR_RETAIL_PORT(0x001EF330, SceneryBaseSetChunkField);
QR_RETAIL_PORT(0x001EF350, SceneryBaseParent);
QR_RETAIL_PORT(0x001EF358, SceneryBaseSetLight);
QR_RETAIL_PORT(0x001EFA08, SceneryBaseSetItemAt);
QR_RETAIL_PORT(0x001EFAE0, SceneryBaseCellAt);
QR_RETAIL_PORT(0x001EFAE8, SceneryBaseReleaseMeshes);
QR_RETAIL_PORT(0x001EFDD0, SceneryLeaf_IsLeaf);
QR_RETAIL_PORT(0x001EFF18, SceneryLeaf_RemoveChild);
QR_RETAIL_PORT(0x001EFF20, SceneryLeaf_MakeChild);
QR_RETAIL_PORT(0x001EFF30, SceneryLeaf_Construct);
QR_RETAIL_PORT(0x001F0058, SceneryLeaf_SetItemAt);
QR_RETAIL_PORT(0x001F0670, SceneryTree_ChildCount);
QR_RETAIL_PORT(0x001F0678, SceneryTree_Children);
QR_RETAIL_PORT(0x001F0680, SceneryTree_OtherChildren);
QR_RETAIL_PORT(0x001F0688, SceneryTree_IsLeaf);
QR_RETAIL_PORT(0x001F0690, SceneryTree_Depth);
QR_RETAIL_PORT(0x001F1140, SceneryNode::RemoveChild);
QR_RETAIL_PORT(0x001EF9D8, SceneryBaseAddInstanceAt);
QR_RETAIL_PORT(0x001EFC88, SceneryBaseAddInstance);
QR_RETAIL_PORT(0x001F3B18, SceneryTree_AddInstanceAt);
QR_RETAIL_PORT(0x001F3540, SceneryTree_ConstructBox);
QR_RETAIL_PORT(0x001F3658, SceneryTree_Construct);
QR_RETAIL_PORT(0x001F36D0, SceneryTree_ClearChildren);
QR_RETAIL_PORT(0x001F39A8, SceneryTree_SetChunk);
QR_RETAIL_PORT(0x001F3C20, SceneryTree_SetItemAt);
QR_RETAIL_PORT(0x001F3D30, SceneryTree_CellAt);
QR_RETAIL_PORT(0x001F3E00, SceneryTree_ReleaseMeshes);
QR_RETAIL_PORT(0x001F3ED8, SceneryTree_SetLight);
