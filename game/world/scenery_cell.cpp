/*
 * Builds, empties and tears down scenery cells, and runs the filtered walks over the instances
 * filed in them. Calls to a cell whose class is not known go through its class table word, so one
 * walk reaches nodes and leaves alike. Release is spread over queue steps: a node queues one small
 * reader per child at the front of storage 0, and that reader later calls the child's own release,
 * which queues the next level. A cell to be destroyed queues its destroy reader before its
 * children's readers, so theirs run ahead of it.
 */
#include "game/world/scenery_cell.h"

#include "game/core/checked_alloc.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/platform/ports.h"
#include "game/world/scenery_classes.h"
#include "game/world/placement_grid.h"
#include "game/world/scenery_meshes.h"

void CellDestroy(SceneryCell* cell, u32 flags) {
  CallClassTableAt(cell, SceneryCell::kTableWord, cell_slot::kDestroy, flags);
}
void CellRelease(SceneryCell* cell, u8 release_now, u8 destroy_later) {
  CallClassTableAt(cell, SceneryCell::kTableWord, cell_slot::kRelease, release_now, destroy_later);
}
u32 CellChildCount(SceneryCell* cell) {
  return CallClassTableAt(cell, SceneryCell::kTableWord, cell_slot::kChildCount);
}
SceneryCell** CellChildren(SceneryCell* cell) {
  return CallClassTableAt(cell, SceneryCell::kTableWord, cell_slot::kChildren);
}
void CellRead(SceneryCell* cell, BinaryReader* reader) {
  CallClassTableAt(cell, SceneryCell::kTableWord, cell_slot::kRead, reader);
}

namespace {

// The first steps every cell constructor shares: lists, parent, meshes, chunk and light mask 0.
void ClearCellFields(SceneryCell* cell, u32 table) {
  cell->instances = nullptr;
  cell->items = nullptr;
  // The table goes in first thing, so a constructor can already call through it, as
  // SceneryNodeConstruct does for its child array.
  cell->table = table;
  cell->parent = nullptr;
  cell->meshes = nullptr;
  cell->chunk = nullptr;
  memset(cell->lights, 0, sizeof(cell->lights));
}

// Each instance leaves the list through its own slot 4, which unlinks it from the head.
void CellListRelease(InstanceContext** head) {
  // The head is read afresh each pass instead of following list_next, since the call takes that
  // instance out of the list. A kRemove that left the head in place would make this loop endless.
  while (*head != nullptr)
    CallClassTableAt(*head, InstanceContext::kTableWord, context_slot::kRemove);
}
QR_RETAIL_PORT(0x001F0400, CellListRelease);  // also known as `EmptyCellList`

bool Passes(const InstanceContext* c, const InstanceFilter* f) {
  // The node kinds are read as one 32-bit word. With required 0x3 an instance whose flags are 0x1
  // fails, required 0 asks for nothing, and a kinds mask of 0 lets no instance pass.
  const u32 kinds = *reinterpret_cast<const u32*>(&c->nodes);
  return (c->flags & f->required) == f->required && (c->flags & f->excluded) == 0 &&
         (kinds & f->kinds) != 0;
}

void WalkFiltered(SceneryCell* cell, const InstanceFilter* filter, AnySlot<s32()> slot) {
  InstanceContext* c = cell->instances;
  while (c != nullptr) {
    // kRemove unlinks c, after which its list_next may no longer lead on through this list.
    InstanceContext* next = c->list_next;
    if (Passes(c, filter))
      CallClassTableAt(c, InstanceContext::kTableWord, slot);  // the answer is not used
    c = next;
  }
}

template <typename T>
T* NewReader(const char* site_line, bool* said) {
  T* r = static_cast<T*>(AllocateOrSay(sizeof(T), site_line, said));
  if (r != nullptr) memset(r, 0, sizeof(T));
  return r;
}

// Queues a release reader for the cell at the front of storage 0; false when the heap refused it.
bool QueueRelease(SceneryCell* cell, u8 release_now, u8 destroy_later) {
  static bool said = false;
  auto* r = NewReader<SceneryReleaseReader>(
      "[quillrun] SceneryNode::Release: the game heap is full\n", &said);
  if (r == nullptr) return false;
  r->table = qr::guest::kSceneryReleaseReaderMethods;
  r->cell = cell;
  r->release_now = release_now;
  r->destroy_later = destroy_later;
  return QueueSceneryWork(r, 1);
}

// Queues the cell's destroy reader at the front and cuts it from its instances and parent; false
// (nothing changed) when the heap refused the reader.
bool QueueDestroy(SceneryCell* cell) {
  static bool said = false;
  auto* r = NewReader<SceneryDestroyReader>(
      "[quillrun] SceneryBase::Release: the game heap is full\n", &said);
  if (r == nullptr) return false;
  r->table = qr::guest::kSceneryDestroyReaderMethods;
  r->cell = cell;
  // Queued before the cell is cut, so a refusal leaves its instances and parent as they were. The
  // item list stays filled until SceneryBaseDestroy empties it.
  if (!QueueSceneryWork(r, 1)) return false;
  CellListRelease(&cell->instances);
  cell->parent = nullptr;
  return true;
}

}  // namespace

InstanceContext** CellListConstruct(InstanceContext** list) {
  *list = nullptr;
  return list;
}
QR_RETAIL_PORT(0x001F0348, CellListConstruct);

// Bit 0 frees the head word's own block, so a head that lies inside a cell must be destroyed with
// that bit clear.
void CellListDestroy(InstanceContext** list, u32 flags) {
  CellListRelease(list);
  if ((flags & 1u) != 0) MemoryDeallocate2_(list);
}
QR_RETAIL_PORT(0x001F0358, CellListDestroy);

// Takes the reader over whatever the outcome: on success the wrapper owns it, on failure it is
// freed here and the caller must not touch it again. An absent storage 0 fails the same way as a
// refused wrapper.
bool QueueSceneryWork(void* reader, u32 at_front) {
  auto* wrapper = QR_NEW(ImmediateReader, "QueueSceneryWork");
  auto* storage = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  if (wrapper == nullptr || storage == nullptr) {
    if (wrapper != nullptr) MemoryDeallocate2_(wrapper);
    MemoryDeallocate2_(reader);
    return false;
  }
  MemoryReader_Construct(wrapper, static_cast<SectionReaderInterface*>(reader), 0, 0);
  AddItemReaderToReaderStorage(storage, &wrapper->base, at_front);
  return true;
}

SceneryNode* SceneryNodeConstruct(SceneryNode* node) {
  ClearCellFields(&node->tree.base, qr::guest::kSceneryNodeMethods);
  const u32 n = SceneryNode::ChildCount(node);
  // CellChildren goes through the table set just above. Child slots are 4-byte pointers, so 8
  // children clear 32 bytes. The depth is left for the caller to set, as MakeChild does.
  if (n > 0) memset(CellChildren(&node->tree.base), 0, 4 * n);
  return node;
}

SceneryCell* SceneryLeafConstructInPlace(SceneryCell* cell) {
  ClearCellFields(cell, qr::guest::kSceneryLeafMethods);
  return cell;
}

void SceneryBaseDestroy(SceneryCell* cell, u32 flags) {
  // Back to the base table, so that a call through it during the teardown gets the base entries
  // and not those of a derived part already gone.
  cell->table = qr::guest::kSceneryBaseMethods;
  if (cell->meshes != nullptr) SceneryMeshes::Destroy(cell->meshes, 3);
  CellListRelease(&cell->items);
  CellListRelease(&cell->instances);
  if ((flags & 1u) != 0) MemoryDeallocate2_(cell);
}
void SceneryLeaf_Destroy(SceneryCell* cell, u32 flags) { SceneryBaseDestroy(cell, flags); }
void SceneryTree_Destroy(SceneryTreeCell* node, u32 flags) {
  SceneryBaseDestroy(&node->base, flags);
}

void SceneryNodeDestroy(SceneryNode* node, u32 flags) {
  node->tree.base.table = qr::guest::kSceneryNodeMethods;
  for (SceneryCell* child : node->children) {
    if (child != nullptr) CellDestroy(child, 3);
  }
  SceneryBaseDestroy(&node->tree.base, flags);
}
void SceneryRootDestroy(SceneryRoot* root, u32 flags) { SceneryNodeDestroy(&root->node, flags); }

// destroy_later wins when both flags are set, and QueueDestroy then empties the instance list
// itself. With both 0 nothing happens to this cell.
void SceneryBaseRelease(SceneryCell* cell, u8 release_now, u8 destroy_later) {
  if (destroy_later != 0) {
    (void)QueueDestroy(cell);
  } else if (release_now != 0) {
    CellListRelease(&cell->instances);
  }
}

// Work queued at the front runs last in, first out. With destroy_later, a node with children 0 and
// 1 queues destroy(node), release(0), release(1), which run as release(1), release(0),
// destroy(node). A child's release puts its own subtree ahead of what still waits, so the node
// outlives its descendants' work.
void SceneryNodeRelease(SceneryNode* node, u8 release_now, u8 destroy_later) {
  SceneryBaseRelease(&node->tree.base, release_now, destroy_later);
  // A queued child leaves its slot because its own reader now leads to its destruction; left
  // there, SceneryNodeDestroy would destroy it a second time. Without destroy_later the children
  // stay attached.
  for (SceneryCell*& child : node->children) {
    if (child == nullptr) continue;
    // A child whose reader the heap refused stays in its slot: the node's destruction takes it.
    if (QueueRelease(child, release_now, destroy_later) && destroy_later != 0) child = nullptr;
  }
}

u32 SceneryNode::ChildCount(SceneryNode*) { return kSceneryChildren; }
SceneryCell** SceneryNode::Children(SceneryNode* node) { return node->children; }
SceneryCell** SceneryNode::OtherChildren(SceneryNode* node) { return node->children; }
u32 SceneryNode::Type(SceneryNode*) { return kSceneryNodeCellType; }
u32 SceneryRoot::Type(SceneryRoot*) { return kSceneryRootCellType; }
u32 SceneryLeaf_Type(SceneryCell*) { return kSceneryLeafCellType; }
u32 SceneryBaseType(SceneryCell*) { return kSceneryBaseCellType; }

u32 SceneryNode::IsEmpty(SceneryNode* node) {
  const SceneryCell& c = node->tree.base;
  if (c.meshes != nullptr || c.instances != nullptr) return 0;
  for (SceneryCell* child : node->children) {
    if (child != nullptr) return 0;
  }
  return 1;
}
u32 SceneryLeaf_IsEmpty(SceneryCell* leaf) {
  return leaf->meshes == nullptr && leaf->instances == nullptr ? 1 : 0;
}
u32 SceneryBaseHasInstances(SceneryCell* cell) { return cell->instances != nullptr ? 1 : 0; }

u32 SceneryTree_HasInstances(SceneryTreeCell* node) {
  if (node->base.instances != nullptr) return 1;
  // A plain tree cell answers 0 here and a null array below, so the array may be read only as far
  // as the count allows.
  const u32 n = CellChildCount(&node->base);
  SceneryCell** children =
      CallClassTableAt(&node->base, SceneryCell::kTableWord, cell_slot::kOtherChildren);
  for (u32 i = 0; i < n; ++i) {
    if (children[i] == nullptr) continue;
    if (CallClassTableAt(children[i], SceneryCell::kTableWord, cell_slot::kHasInstances) != 0)
      return 1;
  }
  return 0;
}

void SceneryBaseSleepInstances(SceneryCell* cell, const InstanceFilter* filter) {
  WalkFiltered(cell, filter, context_slot::kDeactivate);
}
void SceneryBaseReleaseInstances(SceneryCell* cell, const InstanceFilter* filter) {
  WalkFiltered(cell, filter, context_slot::kRemove);
}

namespace {
// The two slots must name the same action: cell_slot_offset hands the walk to each child for its
// own subtree, instance_slot acts on the instances of this node itself.
void NodeWalk(SceneryNode* node, const InstanceFilter* filter,
              AnySlot<void(const InstanceFilter*)> cell_slot_offset, AnySlot<s32()> instance_slot) {
  for (SceneryCell* child : node->children) {
    if (child != nullptr)
      CallClassTableAt(child, SceneryCell::kTableWord, cell_slot_offset, filter);
  }
  WalkFiltered(&node->tree.base, filter, instance_slot);
}
}  // namespace

void SceneryNode::SleepInstances(SceneryNode* node, const InstanceFilter* filter) {
  NodeWalk(node, filter, cell_slot::kSleepInstances, context_slot::kDeactivate);
}
void SceneryNode::ReleaseInstances(SceneryNode* node, const InstanceFilter* filter) {
  NodeWalk(node, filter, cell_slot::kReleaseInstances, context_slot::kRemove);
}

// ---- the deferred-work readers ----

namespace {
// The pointers held in the reader are only borrowed: neither the cell nor a BinaryReader is
// released here.
template <typename T>
void DestroyWorkReader(T* r, u32 flags) {
  r->table = qr::guest::kSectionReaderInterfaceMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(r);
}
}  // namespace

void DestroySceneryCellReader(SceneryCellReader* r, u32 flags) { DestroyWorkReader(r, flags); }
void DestroySceneryReleaseReader(SceneryReleaseReader* r, u32 flags) {
  DestroyWorkReader(r, flags);
}
void DestroySceneryDestroyReader(SceneryDestroyReader* r, u32 flags) {
  DestroyWorkReader(r, flags);
}

// Also LoadSceneryType.
void SceneryCellReaderRead(SceneryCellReader* r, u32, u32, u32) { CellRead(r->cell, r->reader); }
// The call goes to the cell's own class, so a node queues its children in turn. The reader holds a
// plain pointer, so the cell must live until this runs.
void SceneryReleaseReaderRead(SceneryReleaseReader* r, u32, u32, u32) {
  CellRelease(r->cell, r->release_now, r->destroy_later);
}
void SceneryDestroyReaderRead(SceneryDestroyReader* r, u32, u32, u32) {
  // 3 includes bit 0, so the cell's memory is freed too. Instances filed since QueueDestroy are
  // removed by the destruction's own pass over the list.
  if (r->cell != nullptr) CellDestroy(r->cell, 3);
}

QR_RETAIL_PORT(0x001E9D60, SceneryBaseSleepInstances);
QR_RETAIL_PORT(0x001E9DF8, SceneryBaseReleaseInstances);
QR_RETAIL_PORT(0x001EC250, SceneryNodeRelease);
QR_RETAIL_PORT(0x001EF220, DestroySceneryCellReader);
QR_RETAIL_PORT(0x001EF250, DestroySceneryReleaseReader);
QR_RETAIL_PORT(0x001EF280, DestroySceneryDestroyReader);
QR_RETAIL_PORT(0x001EF338, SceneryBaseHasInstances);
QR_RETAIL_PORT(0x001EF348, SceneryBaseType);
QR_RETAIL_PORT(0x001EF660, SceneryBaseDestroy);
QR_RETAIL_PORT(0x001EFB40, SceneryBaseRelease);
QR_RETAIL_PORT(0x001EFBE8, SceneryCellReaderRead);
QR_RETAIL_PORT(0x001EFC18, SceneryReleaseReaderRead);
QR_RETAIL_PORT(0x001EFC50, SceneryDestroyReaderRead);
QR_RETAIL_PORT(0x001EFDC8, SceneryLeaf_Type);
QR_RETAIL_PORT(0x001EFFB8, SceneryLeaf_Destroy);
QR_RETAIL_PORT(0x001F0030, SceneryLeaf_IsEmpty);
QR_RETAIL_PORT(0x001F0698, SceneryNode::ChildCount);
QR_RETAIL_PORT(0x001F06A0, SceneryNode::Children);
QR_RETAIL_PORT(0x001F06A8, SceneryNode::OtherChildren);
QR_RETAIL_PORT(0x001F06B0, SceneryNode::Type);
QR_RETAIL_PORT(0x001F1028, SceneryNodeConstruct);
QR_RETAIL_PORT(0x001F1068, SceneryNodeDestroy);
QR_RETAIL_PORT(0x001F10F8, SceneryNode::IsEmpty);
QR_RETAIL_PORT(0x001F11B0, SceneryNode::SleepInstances);
QR_RETAIL_PORT(0x001F1230, SceneryNode::ReleaseInstances);
QR_RETAIL_PORT(0x001F12B0, SceneryRoot::Type);
QR_RETAIL_PORT(0x001F12C8, SceneryRootDestroy);
QR_RETAIL_PORT(0x001F3750, SceneryTree_Destroy);
QR_RETAIL_PORT(0x001F3A50, SceneryTree_HasInstances);
