/*
 * Sets up the record of a world chunk, counts the references to it, links and finds chunks in a
 * list, and walks lists of ids split into groups. Holders do not point at a chunk but at a small
 * counted record, which points to the chunk and can outlast it. When the last count of an owning
 * record goes, the chunk is destroyed with it. The list itself is a single object made on first
 * use; it links chunks without owning them, apart from the one counted reference it may hold as
 * its focus.
 */
#include "game/loading/chunk_data.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/run_state.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/platform/ports.h"
#include "game/world/chunk_world.h"

namespace {

// The count shares its word with flag bits, so it must be masked before it is compared.
u32 Count(const ReferenceRecord* r) { return r->count_flags & kReferenceCountMask; }

void InitSettings(ChunkSettingsGroup* group) {
  // Sets the low ten bits to 255 and keeps the upper 22 as they were.
  group->word = (group->word & ~0x3FFu) | 255u;
  group->a = 0;
  group->b = 0;
  group->scale = 1.0f;
}

}  // namespace

// Fills in a chunk but does not link it: `list` is only remembered, and both neighbours start as
// null.
ChunkData* CreateChunkData(ChunkData* c, ChunkList* list, const char* name) {
  c->reference = nullptr;
  InitIdentityMatrix(&c->matrix);
  c->particle_view = -1;
  c->drawing_stamp = 0x10101015u;
  c->flags = 0;
  c->rm2_count = 0;
  c->list = list;
  CopyToString(&c->file_name, name);
  CopyToString(&c->name, nullptr);
  CreateStringFromChar(&c->name, name);
  c->scenery = 0;
  c->next = nullptr;
  c->previous = nullptr;
  c->link_views = 0;
  c->clocks = nullptr;
  c->update_mask = 0xFFFFFFFFu;
  c->node_lists = nullptr;
  c->placement_grid = 0;
  c->body_register = 0;
  InitSettings(&c->settings_a);
  InitSettings(&c->settings_b);
  c->sound_zone_count = 0;
  c->collision_data = 0;
  c->light_controller = 0;
  CopyToString(&c->third_name, nullptr);
  for (u32& w : c->world_objects) w = 0;
  c->particle_section = 0xFFFFFFFFu;
  c->dynamic_scenery = 0;
  c->scenery_word = 1;
  c->byte_492 = 0;
  return c;
}

ReferenceRecord* AddChunkDataReference(ChunkData* chunk) {
  return AddRecordReference(&chunk->reference, chunk);
}

ChunkData* HolderChunk(ReferenceRecord* const* holder) {
  return static_cast<ChunkData*>(HolderTarget(holder));
}

// Points a holder at another chunk, or at none. Assigning the chunk already held returns early;
// releasing first could drop its last count and destroy the very chunk being assigned.
ReferenceRecord** AssignChunkData(ReferenceRecord** holder, ChunkData* chunk) {
  // A torn-down chunk's record names no chunk: set to null, the holder keeps it.
  if (HolderChunk(holder) == chunk) return holder;
  if (*holder != nullptr) ReleaseChunkDataReference(holder);
  *holder = chunk != nullptr ? AddChunkDataReference(chunk) : nullptr;
  return holder;
}

// Gives up one count. If others remain, the holder still points at the record on return, so the
// caller must overwrite it, as AssignChunkData and DestroyChunkList do.
void ReleaseChunkDataReference(ReferenceRecord** holder) {
  ReferenceRecord* r = *holder;
  if (r == nullptr) return;  // nothing held: nothing to drop
  // Only the count field is rewritten; the flags in the same word survive.
  r->count_flags = (r->count_flags & ~kReferenceCountMask) | ((Count(r) - 1) & kReferenceCountMask);
  if ((r->count_flags & kReferenceOwning) != 0 && Count(r) == 0) {
    if (r->target != nullptr) DestroyChunkData(static_cast<ChunkData*>(r->target), 3);
    // Cleared so that the step below does not write into the destroyed chunk.
    r->target = nullptr;
  }
  if (Count(r) != 0) return;
  // Reached with a target only for a record that does not own its chunk: the chunk lives on and
  // must forget the record before that is freed.
  if (r->target != nullptr) static_cast<ChunkData*>(r->target)->reference = nullptr;
  MemoryDeallocate2_(r);
  *holder = nullptr;
}

ChunkList* InitChunkListData_(ChunkList* list) {
  list->head = nullptr;
  list->focus = nullptr;
  return list;
}

// The list lives at a fixed guest address and is initialised once, on the first call.
ChunkList* GetChunkListData_() {
  ChunkList* list = GuestPointer<ChunkList>(qr::guest::kChunkList);
  u8& made = qr::guest::ChunkListMade();
  if (made == 0) {
    made = 1;
    InitChunkListData_(list);
  }
  return list;
}

// Unlinks the chunks without destroying them; only releasing the focus can destroy one.
void DestroyChunkList(ChunkList* list, u32 flags) {
  while (list->head != nullptr) UnloadChunk_(list->head, &list->head);
  if (list->focus != nullptr) ReleaseChunkDataReference(&list->focus);
  list->focus = nullptr;  // the list is gone, whoever else holds the chunk
  if ((flags & 1u) != 0) MemoryDeallocate2_(list);
}

ChunkData* FindChunkByName(ChunkList* list, const char* name) {
  for (ChunkData* c = list->head; c != nullptr; c = c->next) {
    if (StringsNotEqual(&c->name, name) == 0) return c;
  }
  return nullptr;
}

ChunkData* GetChunkData_(ChunkList* list, const GameString* name) {
  return FindChunkByName(list, TextOf(name));
}

// Takes a chunk out of its list and frees nothing. A chunk without a previous one is taken for the
// head, so call this only for a linked chunk: an unlinked one would set the head to null.
void UnloadChunk_(ChunkData* chunk, ChunkData** head) {
  ChunkData* p = chunk->previous;
  ChunkData* n = chunk->next;
  if (p != nullptr) {
    p->next = n;
    if (n != nullptr) n->previous = p;
  } else {
    if (n != nullptr) n->previous = nullptr;
    *head = n;
  }
  chunk->next = nullptr;
  chunk->previous = nullptr;
}

void StartChunks() {
  for (ChunkData* c = GetChunkListData_()->head; c != nullptr; c = c->next) {
    if (c->clocks != nullptr) TimeClocksStart(c->clocks);
  }
  ResumeGame();
}

// Grouped id lists come from the chunk files: the cursor never walks past the last entry.
void GroupedIdCursorFirst(GroupedIdCursor* cursor) {
  // The list must be set beforehand. The cursor stops on the 0xFFFF that closes the first group:
  // for 5, 7, 0xFFFF, 9, 0xFFFF that is position 2.
  cursor->position = 0;
  cursor->group = 0;
  const GroupedIdList* list = cursor->list;
  const u16* entries = GuestPointer<u16>(list->entries);
  for (s32 k = 0; k < s32{list->entry_count} - 1; ++k) {
    if (entries[k] == 0xFFFF) break;
    cursor->position = static_cast<u16>(k + 1);
  }
}

// Moves to the mark that closes the next group, from position 2 to 4 in a list 5, 7, 0xFFFF, 9,
// 0xFFFF. After the last group the position stays and `group` becomes the group count, which marks
// the end.
void GroupedIdCursorNext(GroupedIdCursor* cursor) {
  const GroupedIdList* list = cursor->list;
  if (s32{cursor->group} < s32{list->group_count} - 1) {
    const u16* entries = GuestPointer<u16>(list->entries);
    const s32 last = s32{list->entry_count} - 1;
    s32 p = cursor->position;
    do {
      p += 1;
    } while (p < last && entries[p] != 0xFFFF);
    // From the last entry the step lands one past it, so the position is pulled back.
    cursor->position = static_cast<u16>(p > last && last >= 0 ? last : p);
    cursor->group = static_cast<u16>(cursor->group + 1);
  } else {
    cursor->group = list->group_count;
  }
}

void GroupedIdCursorCopy(GroupedIdCursor* cursor, const GroupedIdCursor* other) {
  cursor->position = other->position;
  cursor->group = other->group;
  cursor->list = other->list;
}

QR_RETAIL_PORT(0x001F15F8, GetChunkListData_);
QR_RETAIL_PORT(0x001EC968, DestroyChunkList);
QR_RETAIL_PORT(0x00101248, AssignChunkData);
