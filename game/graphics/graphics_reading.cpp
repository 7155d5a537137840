// A graphics section's reading: its pending lists and the kind readers' factory.
#include "game/core/checked_alloc.h"
#include "game/graphics/graphics_item.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {

// Indexed by kind in the same order as kRows; the RigidModel2 entry is the mesh kind's.
constexpr u32 kReaderMethods[kGraphicsKinds] = {
    qr::guest::kTextureSectionReaderMethods,     qr::guest::kMaterialSectionReaderMethods,
    qr::guest::kModelSectionReaderMethods,       qr::guest::kRigidModelSectionReaderMethods,
    qr::guest::kSkinSectionReaderMethods,        qr::guest::kBlendSkinSectionReaderMethods,
    qr::guest::kRigidModel2SectionReaderMethods, qr::guest::kLodSectionReaderMethods,
    qr::guest::kSkydomeSectionReaderMethods,
};

// The order in which a finished reading drops the tables' references.
constexpr GraphicsKind kFinishOrder[kGraphicsKinds] = {
    kMaterialKind,  kTextureKind, kModelKind, kRigidModelKind, kSkinKind,
    kBlendSkinKind, kSkyKind,     kMeshKind,  kLodKind};

// Whether this reading said that a pending list is full.
bool full_list_said = false;

// Works for every kind because each record begins with this header.
GraphicsResourceHeader* Header(u32 resource) {
  return GuestPointer<GraphicsResourceHeader>(resource);
}

// Records the record's id in the table's pending list with one more reference.
void Record(const GraphicsTableRecord* t, u32 resource) {
  // Without a list, either because none is attached or because the heap refused it, nothing is
  // recorded and no reference is taken.
  if (t->pending == 0) return;
  GraphicsPendingList* list = GuestPointer<GraphicsPendingList>(t->pending);
  if (list->count >= kPendingIds) {
    SayOnce(
        "[qr.gfx] a graphics section names more than 511 resources of a kind: the rest are not "
        "held\n",
        &full_list_said);
    return;
  }
  // An id goes in together with one reference, so the two stay equal in number; a resource named
  // twice has two entries and two references.
  list->ids[list->count] = Header(resource)->id;
  list->count += 1;
  TakeGraphicsReference(Header(resource));
}

// Zeroes each word as it goes, so a second call finds nothing to free.
void FreeLists(GraphicsSectionItem* item) {
  for (u32& list : item->pending) {
    if (list != 0) MemoryDeallocate2_(GuestPointer<void>(list));
    list = 0;
  }
}

}  // namespace

u32 GraphicsReaderMethods(GraphicsKind kind) {
  return kReaderMethods[kind < kGraphicsKinds ? kind : 0];
}

void StartGraphicsReading(GraphicsSectionItem* item) {
  // Frees lists left in the item by an earlier reading, so the pending words must be 0 or real
  // lists on entry.
  FreeLists(item);
  full_list_said = false;
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    auto* list = static_cast<GraphicsPendingList*>(
        QR_ALLOCATE(sizeof(GraphicsPendingList), "StartGraphicsReading"));
    // A refused list leaves 0 for its kind alone; Record then skips that kind and the reading goes
    // on.
    if (list != nullptr) list->count = 0;
    item->pending[k] = GuestAddress(list);
  }
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    GraphicsTableOf(static_cast<GraphicsKind>(k))->pending = item->pending[k];
  }
}

void FinishGraphicsReading(GraphicsSectionItem* item) {
  // The references go first because the tables' pending words point at the same blocks that
  // FreeLists frees.
  for (GraphicsKind kind : kFinishOrder) ReleasePendingGraphics(GraphicsTableOf(kind), kind);
  FreeLists(item);
}

// Only detaches the tables: the lists stay in the item and the references recorded in them are
// untouched.
void ForgetGraphicsReading(GraphicsSectionItem*) {
  for (u32 k = 0; k < kGraphicsKinds; ++k) {
    GraphicsTableOf(static_cast<GraphicsKind>(k))->pending = 0;
  }
}

// Null means that there is nothing to read for this item: no table, a resource already held, or a
// refused allocation.
GraphicsResourceReader* GetGraphicsKindReader(GraphicsKind kind, GraphicsKindItem* item,
                                              const ItemRecord* header) {
  if (item->resources == 0) return nullptr;
  const u32 id = header->word;
  auto* table = GuestPointer<GraphicsTableRecord>(item->resources);
  const GraphicsEntry* entry = FindGraphicsEntry(table, id);
  // An entry whose resource word is 0 counts as missing, so a new record is made for it.
  if (entry != nullptr && entry->resource != 0) {
    Record(table, entry->resource);
    return nullptr;
  }
  const GraphicsKindOps& row = GraphicsKindRow(kind);
  void* resource = row.make(id);
  if (resource == nullptr) return nullptr;
  auto* reader = QR_NEW(GraphicsResourceReader, "GraphicsKindReader::GetReader");
  if (reader == nullptr) {
    // Done before Record, so no pending entry is left naming a deleted record.
    row.remove(resource);
    return nullptr;
  }
  Record(table, GuestAddress(resource));
  reader->base.table = GraphicsReaderMethods(kind);
  reader->resource = GuestAddress(resource);
  reader->resources = item->resources;
  return reader;
}

QR_RETAIL_PORT(0x0019EFB0, StartGraphicsReading);
QR_RETAIL_PORT(0x0019F0C8, FinishGraphicsReading);
QR_RETAIL_PORT(0x0019F4E8, ForgetGraphicsReading);
