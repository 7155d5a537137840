// The persistent flags of a chunk: two stores of 256 bits per chunk entry, the saved one (kept with
// the entry and written to saved games) and the unsaved one (made when the chunk's data is bound,
// gone when it is released); flag n is bit n & 31 of word n >> 5. The operations go through the
// stores' class tables, so a store of another class answers with its own words and counts. Game
// fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct BinaryReader;
struct Stream;

struct ChunkFlagStore {
  u32 table;
  u32 words[8];
};
static_assert(sizeof(ChunkFlagStore) == 36);

// The store classes' operations (entry k at 8 k).
namespace flag_slot {
inline constexpr ClassSlot<8, u32*()> kWordsForReading{};
inline constexpr ClassSlot<16, u32*()> kWordsForWriting{};
inline constexpr ClassSlot<24, u32()> kWordCount{};
inline constexpr ClassSlot<32, u32()> kFlagCount{};
inline constexpr ClassSlot<40, void(u32)> kDestroy{};  // (flags): bit 0 frees
inline constexpr ClassSlot<48, void(Stream*)> kLoad{};     // (Stream)
inline constexpr ClassSlot<56, void(Stream*)> kSave{};     // (Stream)
}  // namespace flag_slot

// The base class's constructor, clear and destructor.
void InitFlagSet(ChunkFlagStore* store);
void ClearFlagSet(ChunkFlagStore* store);
void DestroyFlagSet(ChunkFlagStore* store, u32 flags);
// New cleared stores of the two classes (36 bytes from the game heap each); null when the heap is
// full.
ChunkFlagStore* NewSavedChunkFlagStore();
ChunkFlagStore* NewUnsavedChunkFlagStore();
// The deleting destruction through the store's class table (flag 3).
void DeleteFlagStore(ChunkFlagStore* store);
void LoadFlagStore(ChunkFlagStore* store, Stream* stream);
void SaveFlagStore(ChunkFlagStore* store, Stream* stream);

// Flag numbers at or above the store's flag count read 0 and change nothing.
s32 GetPersistentFlag(ChunkFlagStore* store, u32 flag);
void SetPersistentFlag(ChunkFlagStore* store, u32 flag, s32 value);
void TogglePersistentFlag(ChunkFlagStore* store, u32 flag);

// The classes' own bodies.
u32* FlagStoreWords(ChunkFlagStore* store);
u32 FlagStoreWordCount(ChunkFlagStore* store);
u32 FlagStoreFlagCount(ChunkFlagStore* store);
void DestroyUnsavedChunkFlagStore(ChunkFlagStore* store, u32 flags);
void LoadSavedChunkFlagStore(ChunkFlagStore* store, Stream* stream);
void SaveSavedChunkFlagStore(ChunkFlagStore* store, Stream* stream);
void LoadUnsavedChunkFlagStore(ChunkFlagStore* store, Stream* stream);
void SaveUnsavedChunkFlagStore(ChunkFlagStore* store, Stream* stream);

