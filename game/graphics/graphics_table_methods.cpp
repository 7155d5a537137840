/*
 * Keeps reference counts in step with the tables that hold the records, takes a table apart, and
 * starts the reading of a new sky. Releases by id and by record both end in Forget, which removes
 * a record once its last reference is dropped. SkyMade builds a path, wraps the sky's reader in a
 * reader of that file and queues the pair on storage 0.
 */
#include "game/core/checked_alloc.h"
#include "game/graphics/graphics_item.h"
#include "game/graphics/graphics_table_classes.h"
#include "game/guest_map.h"
#include "game/loading/reader_storage.h"

namespace {

GraphicsResourceHeader* Header(u32 resource) {
  return GuestPointer<GraphicsResourceHeader>(resource);
}

void Forget(GraphicsTableRecord* t, GraphicsKind kind, u32 resource, u32 id) {
  if (DropGraphicsReference(Header(resource))) ForgetGraphics(t, kind, resource, id);
}

// The sky file's path: the folder name, "\" and the id in decimal.
void SkyPath(GameString* path, const GraphicsTableRecord* t, u32 id) {
  // Folder "gfx" and id 12 give "gfx\12"; without folder text the path is "\12".
  CreateStringFromChar(path, t->folder.text != 0 ? TextOf(&t->folder) : "");
  ConcatenateString(path, "\\");
  GameString digits{};
  NumberToString(&digits, id);
  if (digits.text != 0) ConcatenateString(path, TextOf(&digits));
  StringDelete(&digits);
}

// The sky's kind reader wrapped in a reader of the named file, or null (nothing left allocated).
SubSectionsReader* SkyFileReader(GraphicsTableRecord* t, Sky* sky, const char* path) {
  auto* reader = QR_NEW(GraphicsResourceReader, "SkyMade");
  if (reader == nullptr) return nullptr;
  reader->base.table = GraphicsReaderMethods(kSkyKind);
  reader->resource = GuestAddress(sky);
  reader->resources = GuestAddress(t);
  auto* file = QR_NEW(SubSectionsReader, "SkyMade");
  if (file == nullptr) {
    // No file reader has taken the kind reader over yet, so it is destroyed here with bit 0 set,
    // which frees it too.
    SectionReaderInterface_dtor(&reader->base, 1);
    return nullptr;
  }
  return InitNamedSubSectionsReader(file, path, &reader->base, 12);
}

}  // namespace

u32 AddGraphicsReference(GraphicsTableRecord* t, const u32* id, u32 resource) {
  // A resource of 0 has no header to count on, yet its id is still inserted.
  if (resource != 0) TakeGraphicsReference(Header(resource));
  return InsertGraphics(t, resource, *id);
}

void ReleaseGraphicsId(GraphicsTableRecord* t, GraphicsKind kind, const u32* id) {
  const GraphicsEntry* entry = FindGraphicsEntry(t, *id);
  // An id held with resource 0 has nothing to drop, and its entry stays in the table.
  if (entry == nullptr || entry->resource == 0) return;
  Forget(t, kind, entry->resource, *id);
}

void ReleaseGraphicsItem(GraphicsTableRecord* t, GraphicsKind kind, u32 resource) {
  if (resource == 0) return;
  // The id is read from the header before Forget runs, because the record may be gone after its
  // last reference is dropped.
  Forget(t, kind, resource, Header(resource)->id);
}

u32 GraphicsIdExists(const GraphicsTableRecord* t, const u32* id) {
  return FindGraphicsEntry(t, *id) != nullptr ? 1 : 0;
}

// An id held with resource 0 gives 0, just like an id not held; GraphicsIdExists tells the two
// apart.
u32 GraphicsIdResource(const GraphicsTableRecord* t, const u32* id) {
  const GraphicsEntry* entry = FindGraphicsEntry(t, *id);
  return entry != nullptr ? entry->resource : 0;
}

void DestroyGraphicsTable(GraphicsTableRecord* t, GraphicsKind kind, u32 base_table, bool named,
                          u32 flags) {
  if (named) StringDelete(&t->folder);
  // Stored before the records are released, so a call through the table word during the release
  // reaches the base class.
  t->table = base_table;
  ReleaseAllGraphics(t, kind);
  // entries points past the array header, so the block to free starts kArrayHeaderBytes earlier.
  if (t->entries != 0) MemoryDeallocate_(GuestPointer<void>(t->entries - kArrayHeaderBytes));
  t->entries = 0;
  t->count = 0;
  t->capacity = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(t);
}

void SkyMade(GraphicsTableRecord* t, const u32* id, Sky* sky) {
  GameString path{};
  SkyPath(&path, t, *id);
  ReaderStorage* storage = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  SubSectionsReader* file =
      path.text != 0 && storage != nullptr ? SkyFileReader(t, sky, TextOf(&path)) : nullptr;
  // file is non-null only when storage was found, so storage needs no second check.
  if (file != nullptr) AddItemReaderToReaderStorage(storage, &file->base, 0);
  StringDelete(&path);
}

void SkyNamedMade(GraphicsTableRecord*, const u32*, Sky*) {}
void SkyBaseMade(GraphicsTableRecord*, const u32*, Sky*) {}
