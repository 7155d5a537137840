/*
 * Keeps the bit flags of a chunk in small stores whose class table decides how they answer. The
 * get, set and toggle calls ask the table for the flag count and the words, then work on one bit;
 * load, save and deletion go through the table as well. The saved and unsaved classes share their
 * word and count bodies and differ in destruction, loading and saving. A store needs one of these
 * two tables before its first flag call, because the base table lists only destruction.
 */
#include "game/loading/chunk_flags.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/loading/stream.h"

namespace {

u32* WordsForReading(ChunkFlagStore* s) { return CallClassTable(s, flag_slot::kWordsForReading); }
u32* WordsForWriting(ChunkFlagStore* s) { return CallClassTable(s, flag_slot::kWordsForWriting); }
u32 FlagCount(ChunkFlagStore* s) { return CallClassTable(s, flag_slot::kFlagCount); }

ChunkFlagStore* NewStore(u32 table) {
  auto* store = QR_NEW(ChunkFlagStore, "NewStore");
  if (store == nullptr) return nullptr;
  InitFlagSet(store);
  // This must come between the two calls: InitFlagSet leaves the base table in place, and
  // ClearFlagSet asks the table for the word count and the words, which only the derived classes
  // list.
  store->table = table;
  ClearFlagSet(store);
  return store;
}

}  // namespace

void InitFlagSet(ChunkFlagStore* store) { store->table = qr::guest::kChunkFlagStoreMethods; }

void ClearFlagSet(ChunkFlagStore* store) {
  const u32 n = CallClassTable(store, flag_slot::kWordCount);
  u32* words = WordsForWriting(store);
  for (u32 i = 0; i < n; ++i) words[i] = 0;
}

void DestroyFlagSet(ChunkFlagStore* store, u32 flags) {
  // Puts the base table back before the memory may go, so a derived destructor that ends here
  // leaves a base store behind. Without bit 0 the memory stays with the caller.
  store->table = qr::guest::kChunkFlagStoreMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(store);
}

ChunkFlagStore* NewSavedChunkFlagStore() {
  return NewStore(qr::guest::kSavedChunkFlagStoreMethods);
}
ChunkFlagStore* NewUnsavedChunkFlagStore() {
  return NewStore(qr::guest::kUnsavedChunkFlagStoreMethods);
}

// The 3 has bit 0 set, so the store's memory is freed and the pointer is dead afterwards.
void DeleteFlagStore(ChunkFlagStore* store) { CallClassTable(store, flag_slot::kDestroy, u32{3}); }
void LoadFlagStore(ChunkFlagStore* store, Stream* stream) {
  CallClassTable(store, flag_slot::kLoad, stream);
}
void SaveFlagStore(ChunkFlagStore* store, Stream* stream) {
  CallClassTable(store, flag_slot::kSave, stream);
}

s32 GetPersistentFlag(ChunkFlagStore* store, u32 flag) {
  // The check must precede the word lookup: flag 256 would read words[8], one past the array.
  if (flag >= FlagCount(store)) return 0;
  // Flag 70, for example, is bit 6 of word 2: 70 >> 5 is 2 and 70 & 31 is 6.
  return static_cast<s32>((WordsForReading(store)[flag >> 5] >> (flag & 31)) & 1u);
}

void SetPersistentFlag(ChunkFlagStore* store, u32 flag, s32 value) {
  if (flag >= FlagCount(store)) return;
  u32& word = WordsForWriting(store)[flag >> 5];
  const u32 bit = 1u << (flag & 31);
  word = value != 0 ? (word | bit) : (word & ~bit);
}

void TogglePersistentFlag(ChunkFlagStore* store, u32 flag) {
  if (flag >= FlagCount(store)) return;
  WordsForWriting(store)[flag >> 5] ^= 1u << (flag & 31);
}

u32* FlagStoreWords(ChunkFlagStore* store) { return store->words; }
// Tied to the size of the words array and to the flag count below: 8 words of 32 bits give 256
// flags.
u32 FlagStoreWordCount(ChunkFlagStore*) { return 8; }
u32 FlagStoreFlagCount(ChunkFlagStore*) { return 256; }

void DestroyUnsavedChunkFlagStore(ChunkFlagStore* store, u32 flags) {
  store->table = qr::guest::kUnsavedChunkFlagStoreMethods;
  DestroyFlagSet(store, flags);
}

void LoadSavedChunkFlagStore(ChunkFlagStore* store, Stream* stream) {
  // Moves the 32 bytes of words as they lie in memory, with no count or header; the save below has
  // to write the same size.
  StreamReadBytes(stream, store->words, sizeof store->words, 1);
}
void SaveSavedChunkFlagStore(ChunkFlagStore* store, Stream* stream) {
  StreamWriteBlock(stream, store->words, sizeof store->words);
}
void LoadUnsavedChunkFlagStore(ChunkFlagStore*, Stream*) {}
void SaveUnsavedChunkFlagStore(ChunkFlagStore*, Stream*) {}

namespace {
const ClassTableSlot kChunkFlagStoreSlots[] = {
    QR_SLOT_METHOD(flag_slot::kDestroy, 0, &DestroyFlagSet),
};
const ClassTableSlot kSavedChunkFlagStoreSlots[] = {
    QR_SLOT_METHOD(flag_slot::kWordsForReading, 0, &FlagStoreWords),
    QR_SLOT_METHOD(flag_slot::kWordsForWriting, 0, &FlagStoreWords),
    QR_SLOT_METHOD(flag_slot::kWordCount, 0, &FlagStoreWordCount),
    QR_SLOT_METHOD(flag_slot::kFlagCount, 0, &FlagStoreFlagCount),
    QR_SLOT_METHOD(flag_slot::kDestroy, 0, &DestroyFlagSet),
    QR_SLOT_METHOD(flag_slot::kLoad, 0, &LoadSavedChunkFlagStore),
    QR_SLOT_METHOD(flag_slot::kSave, 0, &SaveSavedChunkFlagStore),
};
const ClassTableSlot kUnsavedChunkFlagStoreSlots[] = {
    QR_SLOT_METHOD(flag_slot::kWordsForReading, 0, &FlagStoreWords),
    QR_SLOT_METHOD(flag_slot::kWordsForWriting, 0, &FlagStoreWords),
    QR_SLOT_METHOD(flag_slot::kWordCount, 0, &FlagStoreWordCount),
    QR_SLOT_METHOD(flag_slot::kFlagCount, 0, &FlagStoreFlagCount),
    QR_SLOT_METHOD(flag_slot::kDestroy, 0, &DestroyUnsavedChunkFlagStore),
    QR_SLOT_METHOD(flag_slot::kLoad, 0, &LoadUnsavedChunkFlagStore),
    QR_SLOT_METHOD(flag_slot::kSave, 0, &SaveUnsavedChunkFlagStore),
};
}  // namespace
QR_CLASS_TABLE(ChunkFlagStore, qr::guest::kChunkFlagStoreMethods, kChunkFlagStoreSlots);
QR_CLASS_TABLE(SavedChunkFlagStore, qr::guest::kSavedChunkFlagStoreMethods,
               kSavedChunkFlagStoreSlots);
QR_CLASS_TABLE(UnsavedChunkFlagStore, qr::guest::kUnsavedChunkFlagStoreMethods,
               kUnsavedChunkFlagStoreSlots);
