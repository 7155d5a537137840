// The scenery item builder (empty objects of the scenery family's record types, for readers that
// have the builder registry make what a record names) and the linked-list iterator whose methods
// sit beside it.
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/object_builder.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"
#include "game/world/scenery_classes.h"

namespace {
constexpr u32 kPlainBlockType = 0x160F;
constexpr u32 kChunkDataType = 0x1611;
constexpr u32 kHullType = 0x1616;
constexpr u32 kPlainBlockBytes = 144;
constexpr u32 kChunkDataBytes = 496;
}  // namespace

u32 MakeSceneryItem(ObjectBuilder*, u32 type) {
  switch (type) {
    case kSceneryNodeCellType: {
      auto* node = static_cast<SceneryNode*>(QR_ALLOCATE(sizeof(SceneryNode), "MakeSceneryItem"));
      return node != nullptr ? GuestAddress(SceneryNodeConstruct(node)) : 0;
    }
    case kSceneryLeafCellType:
    case kSceneryBaseCellType: {
      // A 0x1612 record makes a leaf too: its Type answers 0x1605.
      auto* leaf = static_cast<SceneryCell*>(QR_ALLOCATE(sizeof(SceneryCell), "MakeSceneryItem"));
      return leaf != nullptr ? GuestAddress(SceneryLeaf_Construct(leaf)) : 0;
    }
    case kSceneryRootCellType: {
      auto* root = static_cast<SceneryRoot*>(QR_ALLOCATE(sizeof(SceneryRoot), "MakeSceneryItem"));
      if (root == nullptr) return 0;
      SceneryNodeConstruct(&root->node);
      root->node.tree.base.table = qr::guest::kSceneryRootMethods;
      return GuestAddress(root);
    }
    case kPlainBlockType:
      return GuestAddress(QR_ALLOCATE(kPlainBlockBytes, "MakeSceneryItem"));
    case kChunkDataType: {
      static_assert(sizeof(ChunkData) <= kChunkDataBytes);
      auto* chunk = static_cast<ChunkData*>(QR_ALLOCATE(kChunkDataBytes, "MakeSceneryItem"));
      return chunk != nullptr ? GuestAddress(CreateChunkData(chunk, GetChunkListData_(), nullptr))
                              : 0;
    }
    case kHullType: {
      auto* hull =
          static_cast<CollisionHull*>(QR_ALLOCATE(sizeof(CollisionHull), "MakeSceneryItem"));
      return hull != nullptr ? GuestAddress(InitHull(hull)) : 0;
    }
    default:
      return 0;
  }
}

void DestroySceneryItemBuilder(ObjectBuilder* builder, u32 flags) {
  builder->table = qr::guest::kBuilderBaseFunctions;
  if ((flags & 1u) != 0) MemoryDeallocate2_(builder);
}

void LinkedListIterator::First(LinkedListIterator* it) {
  it->current = *GuestPointer<u32>(it->list);
}
void LinkedListIterator::Next(LinkedListIterator* it) {
  it->current = GuestPointer<u32>(it->current)[1];
}
u32 LinkedListIterator::IsDone(LinkedListIterator* it) { return it->current == 0 ? 1 : 0; }
u32 LinkedListIterator::Current(LinkedListIterator* it) { return it->current + 8; }
void LinkedListIterator::FirstLeadingLink(LinkedListIterator* it) {
  it->current = GuestPointer<u32>(it->list)[1];
}
void LinkedListIterator::NextLeadingLink(LinkedListIterator* it) {
  it->current = *GuestPointer<u32>(it->current);
}
LinkedListIterator* LinkedListIterator::CopyFrom(LinkedListIterator* it,
                                                 const LinkedListIterator* other) {
  it->list = other->list;
  it->current = other->current;
  return it;
}
void LinkedListIterator::Destroy(LinkedListIterator* it, u32 flags) {
  it->table = qr::guest::kListIteratorBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(it);
}
void ListIterator_BaseDestroy(LinkedListIterator* it, u32 flags) {
  LinkedListIterator::Destroy(it, flags);
}

QR_RETAIL_PORT(0x001FDDE0, MakeSceneryItem);
QR_RETAIL_PORT(0x001FF418, ListIterator_BaseDestroy);
QR_RETAIL_PORT(0x001FF448, LinkedListIterator::Destroy);
QR_RETAIL_PORT(0x001FF478, LinkedListIterator::First);
QR_RETAIL_PORT(0x001FF488, LinkedListIterator::Next);
QR_RETAIL_PORT(0x001FF498, LinkedListIterator::Current);
QR_RETAIL_PORT(0x00201268, DestroySceneryItemBuilder);
QR_RETAIL_PORT(0x00201B28, LinkedListIterator::IsDone);
QR_RETAIL_PORT(0x00201B38, LinkedListIterator::NextLeadingLink);
QR_RETAIL_PORT(0x00201B48, LinkedListIterator::FirstLeadingLink);
QR_RETAIL_PORT(0x00201B58, LinkedListIterator::CopyFrom);
