/*
 * Keeps ids mapped to records through sorted entry blocks and counts references in each record's
 * header word. Lookup is the one search: it yields either the entry's index or the place where a
 * new one belongs, so the descending order must survive every change. Acquire goes from a miss to
 * the maker, the first reference, the class table's hook and then the entry. A dropped last
 * reference goes through ForgetGraphics to Retire, which gets the record once its entry is gone. A
 * record whose insertion is refused lives on outside the table.
 */
#include "game/graphics/graphics_table.h"

#include "game/core/checked_alloc.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"

namespace {

constexpr u32 kLargestCapacity = 0xFFFFu;  // the capacity is a u16

GraphicsEntry* Entries(const GraphicsTableRecord* t) {
  return GuestPointer<GraphicsEntry>(t->entries);
}
GraphicsResourceHeader* Header(u32 resource) {
  return GuestPointer<GraphicsResourceHeader>(resource);
}

// Binary search over the descending entries: the index of `id`, or -1 with `*position` the index
// before the first entry whose id is smaller.
s32 Lookup(const GraphicsTableRecord* t, u32 id, s32* position) {
  *position = 0;
  if (t->count == 0 || t->entries == 0) return -1;
  const GraphicsEntry* e = Entries(t);
  // Indexes below `low` hold larger ids, indexes from `high` on smaller ones. In 90, 70, 50, 30 a
  // search for 60 probes 50 (high = 2), then 70 (low = 1); the next probe would be 1 again, so it
  // stops with position 2. A search for 20 ends at 4, one past the last entry.
  u32 low = 0, high = t->count, probe = t->count / 2u;
  for (;;) {
    const u32 probed = e[probe].id;
    if (probed == id) return static_cast<s32>(probe);
    if (probed < id) {
      high = probe;
    } else {
      low = probe;
    }
    const u32 next = low + (high - low) / 2u;
    if (next == probe) {
      *position = static_cast<s32>(probed > id ? probe + 1 : probe);
      return -1;
    }
    probe = next;
  }
}

// The record stays outside the table: its release deletes it.
void KeepOutside(u32 resource) {
  if (resource != 0) Header(resource)->id = kNoGraphicsId;
}

// A new entry block of `capacity` entries (its first word the capacity), or 0.
GraphicsEntry* NewEntryBlock(u32 capacity) {
  u32* block = static_cast<u32*>(QR_ALLOCATE2(capacity * sizeof(GraphicsEntry) + kArrayHeaderBytes,
                                              "GraphicsTable::InsertAt"));
  if (block == nullptr) return nullptr;
  block[0] = capacity;
  // `entries` holds the address past the capacity word; FreeEntryBlock steps back by the same
  // amount.
  return GuestPointer<GraphicsEntry>(GuestAddress(block) + kArrayHeaderBytes);
}

void FreeEntryBlock(GraphicsTableRecord* t) {
  if (t->entries != 0) MemoryDeallocate_(GuestPointer<void>(t->entries - kArrayHeaderBytes));
}

// Grows a full table by its step: false (nothing changed, one line) when the u16 capacity would
// wrap or the step is 0.
bool GrowTable(GraphicsTableRecord* t, u32 position, u32 resource, u32 id) {
  // Summed in 32 bits so that an overflow shows: 0xFFF0 + 0x20 gives 0x10010 and is refused, where
  // a u16 would wrap to 0x10.
  const u32 capacity = u32{t->capacity} + t->growth;
  if (t->growth == 0 || capacity > kLargestCapacity) {
    static bool said = false;
    SayOnce("[qr.gfx] a graphics table is full: a record stays outside it\n", &said);
    return false;
  }
  // Allocated before the table is touched, so a refusal leaves it whole; the old block is freed
  // only after both halves are copied.
  GraphicsEntry* grown = NewEntryBlock(capacity);
  if (grown == nullptr) return false;
  const GraphicsEntry* old = Entries(t);
  if (position > 0) memcpy(grown, old, position * sizeof(GraphicsEntry));
  grown[position] = GraphicsEntry{resource, id};
  // With 4 entries and position 2, entries 0 and 1 keep their places and 2 and 3 move to 3 and 4.
  if (t->count > position) {
    memcpy(grown + position + 1, old + position, (t->count - position) * sizeof(GraphicsEntry));
  }
  FreeEntryBlock(t);
  t->entries = GuestAddress(grown);
  t->capacity = static_cast<u16>(capacity);
  t->count = static_cast<u16>(t->count + 1);
  return true;
}

// Retires a record that left its table: deleted at once, or queued on the kind's ring. A full ring
// first deletes its oldest record, as the ring's drain would.
void Retire(const GraphicsTableRecord* t, GraphicsKind kind, u32 resource) {
  const GraphicsKindOps& row = GraphicsKindRow(kind);
  if (t->queue == 0) {
    if (resource != 0) row.remove(GuestPointer<void>(resource));
    return;
  }
  DeletionQueue* ring = GuestPointer<DeletionQueue>(t->queue);
  if (PushDeletion(ring, resource)) return;
  DeleteOldest(ring, row.remove);
  // If the ring refuses even after its oldest record went, the record is deleted here rather than
  // lost.
  if (!PushDeletion(ring, resource) && resource != 0) row.remove(GuestPointer<void>(resource));
}

}  // namespace

void TakeGraphicsReference(GraphicsResourceHeader* header) {
  const u32 word = header->word;
  header->word =
      ((word & ~(kGraphicsCountMask | kGraphicsHold)) | ((word + 1) & kGraphicsCountMask));
}

bool DropGraphicsReference(GraphicsResourceHeader* header) {
  const u32 word = header->word;
  header->word = (word & ~kGraphicsCountMask) | ((word - 1) & kGraphicsCountMask);
  // Tests the word from before the drop: a count of 1 gives true, while a count of 0 wraps to
  // 0xFFFF and gives false.
  return (word & kGraphicsCountMask) == 1 && (word & kGraphicsHold) == 0;
}

GraphicsEntry* FindGraphicsEntry(const GraphicsTableRecord* t, u32 id) {
  s32 position = 0;
  const s32 found = Lookup(t, id, &position);
  return found < 0 ? nullptr : Entries(t) + found;
}

u32 InsertGraphics(GraphicsTableRecord* t, u32 resource, u32 id) {
  if (t->count == 0) {
    if (t->entries == 0 || t->capacity == 0) {
      if (t->growth == 0) {
        KeepOutside(resource);
        return 0;
      }
      GraphicsEntry* block = NewEntryBlock(t->growth);
      if (block == nullptr) {
        KeepOutside(resource);
        return 0;
      }
      FreeEntryBlock(t);
      t->entries = GuestAddress(block);
      t->capacity = t->growth;
    }
    t->count = 1;
    Entries(t)[0] = GraphicsEntry{resource, id};
    return 0;
  }
  s32 position = 0;
  const s32 found = Lookup(t, id, &position);
  if (found >= 0) {
    Entries(t)[found].resource = resource;
    return 1;
  }
  InsertGraphicsAt(t, position, resource, id);
  return 0;
}

void InsertGraphicsAt(GraphicsTableRecord* t, s32 position, u32 resource, u32 id) {
  // A position past the entries would leave a gap of stale entries in the sorted run.
  if (position < 0 || static_cast<u32>(position) > t->count) {
    KeepOutside(resource);
    return;
  }
  const u32 at = static_cast<u32>(position);
  if (t->count < t->capacity && t->entries != 0) {
    GraphicsEntry* e = Entries(t);
    // The ranges overlap, hence memmove; at the end of the run it moves nothing.
    memmove(e + at + 1, e + at, (t->count - at) * sizeof(GraphicsEntry));
    e[at] = GraphicsEntry{resource, id};
    t->count = static_cast<u16>(t->count + 1);
    return;
  }
  if (!GrowTable(t, at, resource, id)) KeepOutside(resource);
}

u32 AcquireGraphics(GraphicsTableRecord* t, GraphicsKind kind, const u32* id, bool* created) {
  const GraphicsEntry* entry = FindGraphicsEntry(t, *id);
  u32 resource = entry != nullptr ? entry->resource : 0;
  // An entry whose resource is 0 counts as absent. `*created` is set before the maker runs, so it
  // is true even when the result is 0.
  if (created != nullptr) *created = resource == 0;
  if (resource != 0) {
    TakeGraphicsReference(Header(resource));
    return resource;
  }
  resource = GuestAddress(GraphicsKindRow(kind).make(*id));
  if (resource == 0) return 0;
  TakeGraphicsReference(Header(resource));
  if (t->table != 0) {
    CallClassTableAt(t, GraphicsTableRecord::kTableWord, graphics_table_slot::kMade, id, resource);
  }
  InsertGraphics(t, resource, *id);
  return resource;
}

void ForgetGraphics(GraphicsTableRecord* t, GraphicsKind kind, u32 resource, u32 id) {
  s32 position = 0;
  const s32 found = Lookup(t, id, &position);
  if (found >= 0) {
    GraphicsEntry* e = Entries(t);
    const u32 after = t->count - static_cast<u32>(found) - 1;
    memmove(e + found, e + found + 1, after * sizeof(GraphicsEntry));
    t->count = static_cast<u16>(t->count - 1);
  }
  // Runs even when `id` had no entry, so a record kept outside the table is retired too.
  Retire(t, kind, resource);
}

void ReleasePendingGraphics(GraphicsTableRecord* t, GraphicsKind kind) {
  if (t->pending == 0) return;
  const GraphicsPendingList* list = GuestPointer<GraphicsPendingList>(t->pending);
  for (u32 i = 0; i < list->count && i < kPendingIds; ++i) {
    const u32 id = list->ids[i];
    const GraphicsEntry* entry = FindGraphicsEntry(t, id);
    if (entry == nullptr || entry->resource == 0) continue;
    const u32 resource = entry->resource;
    // ForgetGraphics shifts the entries under `entry`, so `resource` was copied first. An id
    // listed twice drops two references; if the first was the last one, the second lookup finds
    // nothing.
    if (DropGraphicsReference(Header(resource))) ForgetGraphics(t, kind, resource, id);
  }
  t->pending = 0;
}

void ReleaseAllGraphics(GraphicsTableRecord* t, GraphicsKind kind) {
  const GraphicsKindOps& row = GraphicsKindRow(kind);
  for (u32 i = 0; i < t->count && t->entries != 0; ++i) {
    const u32 resource = Entries(t)[i].resource;
    if (resource == 0) continue;
    Header(resource)->word &= ~kGraphicsMadeClear;
    row.remove(GuestPointer<void>(resource));
  }
  FreeEntryBlock(t);
  // Zeroed so that a second call frees nothing and the next insertion allocates a new block.
  t->entries = 0;
  t->count = 0;
  t->capacity = 0;
  if (t->queue != 0) DrainDeletions(GuestPointer<DeletionQueue>(t->queue), row.remove);
}
