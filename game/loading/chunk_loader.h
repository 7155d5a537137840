// The records of chunk streaming: one ChunkLoader per chunk (named after it) with its two
// sub-loaders, one for the chunk's SM2 file and one for its RM2 file, each with a 4-byte decision
// object; the counted LoaderReference records by which links hold loaders; and the one
// ChunkLoadingManager that steps them every frame. The host reads some of these words between
// frames (game/loading/chunk_layout.h). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/loading/chunk_layout.h"
#include "game/platform/module.h"

struct ChunkEntry;
struct ChunkLink;
struct ChunkLoadingManager;
struct ChunkLoader;
struct InstanceContext;
struct ReferenceRecord;
struct RM2_Item;
struct SM2Item;
struct TimeClock;

// A counted reference to a loader: the rules of a ReferenceRecord with the loader as its target.
struct LoaderReference {
  ChunkLoader* target;  // null once the loader is destroyed
  u32 count_flags;      // bits 0-23 holders, bit 24 Owning
};
static_assert(sizeof(LoaderReference) == 8);

// The decision object of a sub-loader: a class table only (ChunkLoadUtil_Sm2 or ChunkLoadUtil_Rm2).
struct ChunkLoadUtil {
  u32 table;
};
static_assert(sizeof(ChunkLoadUtil) == 4);

// The base of both sub-loaders (32 bytes with the two words of the derived classes).
struct ChunkSubLoader {
  static constexpr u32 kTableWord = 20;

  ChunkLoader* loader;
  ChunkLoadUtil* util;
  u32 stamp;   // tick count of the loader's clock at the last state change
  s32 wait;    // ticks to wait in states 2 and 5
  u32 state;   // chunk_layout::kIdle .. kUnloaded
  u32 table;
};
static_assert(sizeof(ChunkSubLoader) == 24);
static_assert(offsetof(ChunkSubLoader, state) == chunk_layout::kSubLoaderState);
static_assert(offsetof(ChunkSubLoader, table) == ChunkSubLoader::kTableWord);

struct ChunkSm2Loader {
  ChunkSubLoader base;
  SM2Item* item;                  // while the SM2 file is being read
  ReferenceRecord* chunk_holder;  // the chunk's reference (ChunkData)
};
static_assert(sizeof(ChunkSm2Loader) == 32);
static_assert(offsetof(ChunkSm2Loader, chunk_holder) == chunk_layout::kSubLoaderChunkHolder);

struct ChunkRm2Loader {
  ChunkSubLoader base;
  RM2_Item* item;     // while the RM2 file is being read
  ChunkEntry* entry;  // while the chunk is loaded
};
static_assert(sizeof(ChunkRm2Loader) == 32);

// Loader flags (the low byte: the two depth nibbles, 15 = unreached).
inline constexpr u32 kLoaderDepthMask = 0x0Fu;
inline constexpr u32 kLoaderKeepDepthShift = 4;
inline constexpr u32 kLoaderQueueFiles = 1u << 8;    // from the manager's bit 28
inline constexpr u32 kLoaderFollowAll = 1u << 9;     // from the manager's bit 29
inline constexpr u32 kLoaderLinkedLoaded = 1u << 10;
inline constexpr u32 kLoaderLinkedQueued = 1u << 11;
// A side's file could not be read (the load failures say why); set while that side loads, cleared
// when it starts loading again.
inline constexpr u32 kLoaderRm2Failed = chunk_layout::kLoaderRm2FailedBit;
inline constexpr u32 kLoaderSm2Failed = chunk_layout::kLoaderSm2FailedBit;

struct ChunkLoader {
  LoaderReference* reference;  // 0 until the first reference is taken
  u32 flags;
  s32 stamp;                   // traversal pass that last reached the loader, -1 at creation
  GameString name;             // lower case
  ChunkLoadingManager* manager;
  TimeClock* clock;            // the manager's clock
  ChunkRm2Loader* rm2;
  ChunkSm2Loader* sm2;
  ChunkLink* links;            // head of the loader's links
  ChunkLoader* next;           // in the manager's list
  ChunkLoader* previous;
};
static_assert(sizeof(ChunkLoader) == 52);
static_assert(offsetof(ChunkLoader, flags) == chunk_layout::kLoaderFlags);
static_assert(offsetof(ChunkLoader, name) + offsetof(GameString, text) ==
              chunk_layout::kLoaderNameText);
static_assert(offsetof(ChunkLoader, name) + offsetof(GameString, length) ==
              chunk_layout::kLoaderNameLength);
static_assert(offsetof(ChunkLoader, manager) == 24);
static_assert(offsetof(ChunkLoader, rm2) == chunk_layout::kLoaderRm2);
static_assert(offsetof(ChunkLoader, sm2) == chunk_layout::kLoaderSm2);
static_assert(offsetof(ChunkLoader, links) == chunk_layout::kLoaderLinks);
static_assert(offsetof(ChunkLoader, next) == chunk_layout::kLoaderNext);

// Manager flags.
inline constexpr u32 kManagerWantedMask = 0xFFFu;
inline constexpr u32 kManagerDoneShift = 12;
inline constexpr u32 kManagerModeShift = 24;
inline constexpr u32 kManagerQueueFiles = 1u << 28;
inline constexpr u32 kManagerFollowAll = 1u << 29;
inline constexpr u32 kManagerUnloadingAll = 1u << 30;

struct ChunkLoadingManager {
  u32 flags;
  GameString level_prefix;         // lower case; empty: every loader takes part
  u32 pass;                        // traversal pass, +1 per step
  TimeClock* clock;
  ChunkLoader* loaders;            // newest first
  ChunkLoader* focus_loader;
  ReferenceRecord* focus_instance; // holder of the focus InstanceContext
};
static_assert(sizeof(ChunkLoadingManager) == 36);
static_assert(offsetof(ChunkLoadingManager, loaders) == chunk_layout::kManagerLoaders);
static_assert(offsetof(ChunkLoadingManager, focus_loader) == chunk_layout::kManagerFocusLoader);

// Operations of the sub-loaders' class tables, by byte offset (entry k at 8 k). The four of start
// loading to unloading poll take (sub-loader, argument 0, blocking); holds takes an instance
// context; step takes the blocking switch; the destructor takes flags.
namespace subloader_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};
inline constexpr ClassSlot<16, s32(u32, u32)> kStartLoading{};
inline constexpr ClassSlot<24, s32(u32, u32)> kLoadingPoll{};
inline constexpr ClassSlot<32, s32(u32, u32)> kStartUnloading{};
inline constexpr ClassSlot<40, s32(u32, u32)> kUnloadingPoll{};
inline constexpr ClassSlot<48, s32(InstanceContext*)> kHolds{};
inline constexpr ClassSlot<56, s32(u32)> kStep{};
inline constexpr ClassSlot<64, s32()> kWantsLoad{};
inline constexpr ClassSlot<72, s32()> kWantsUnload{};
}  // namespace subloader_slot

// Operations of the decision objects' class tables; each is given the ChunkLoader.
namespace loadutil_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};
inline constexpr ClassSlot<16, s32(ChunkLoader*)> kShouldLoad{};
inline constexpr ClassSlot<24, s32(ChunkLoader*)> kShouldUnload{};
inline constexpr ClassSlot<32, s32(ChunkLoader*)> kAtEdge{};  // the rm2 decision's own
}  // namespace loadutil_slot

// The loader of that name, made when there is none (level 0..15 sets both depth nibbles; level 0
// makes it the focus loader). A new loader's name is kept in lower case. Null when the heap has no
// room for a new one (nothing made, the focus unchanged).
// Also known as `CreateChunkLoader`.
ChunkLoader* QueueChunk(ChunkLoadingManager* manager, const GameString* name, u32 level);
// The first loader of the manager's list whose name equals the name lower-cased; null when none.
ChunkLoader* FindChunkLoader(ChunkLoadingManager* manager, const GameString* name);
// Unlinks every link, destroys both sub-loaders and the name, cuts the loader's reference record
// and frees the loader on bit 0 of `flags`. The caller takes it out of the manager's list.
void DestroyChunkLoader(ChunkLoader* loader, u32 flags);

// The loader's record (made on first use: not owning) with one more holder.
LoaderReference* AddLoaderReference(ChunkLoader* loader);
// Drops one holder; the last holder of an owning record destroys the loader; the holder ends 0
// when the record went.
void ReleaseLoaderReference(LoaderReference** holder);
// Points `destination` at the record `source` holds (counted) when they differ.
void SetLoaderReference(LoaderReference** destination, LoaderReference* const* source);
// The loader a holder names, or null.
ChunkLoader* HolderLoader(LoaderReference* const* holder);

// Every present sub-loader loaded (state 4; with `pending_unload`, 4 or 5).
// Also known as `IsChunkLoaderLoaded`.
s32 ChunkLoaderIsLoaded(const ChunkLoader* loader, u32 pending_unload);
// Whether a side of the loader could not read its file since it last started loading (the side
// then loads as a file of nothing; its line said which file and why).
bool ChunkLoaderFailed(const ChunkLoader* loader);
// State 1 (or 1-2 with the switch), 3 (or 2-3), 4 (or 4-5).
s32 IsQueued(const ChunkSubLoader* sub, u32 wide);
s32 IsLoading(const ChunkSubLoader* sub, u32 wide);
s32 IsLoaded(const ChunkSubLoader* sub, u32 wide);
// The util's should load / should unload for the sub-loader's loader.
s32 WantsLoad(ChunkSubLoader* sub);
s32 WantsUnload(ChunkSubLoader* sub);

// The base class: table, loader, state 0, util 0; its destructor restores the base table and frees
// on bit 0.
ChunkSubLoader* InitChunkSubLoader(ChunkSubLoader* sub, ChunkLoader* loader);
void DestroyChunkSubLoader(ChunkSubLoader* sub, u32 flags);
// The SM2 sub-loader's destructor: its item, util and chunk reference go, then the base's.
void Sm2Loader_Destroy(ChunkSm2Loader* sub, u32 flags);
// The base step of the eight states; nonzero unless the sub-loader ends queued or unloaded
// (retail 0x002AA8A0).
s32 ChunkLoaderBase_StepStates(ChunkSubLoader* sub, u32 blocking);
// The SM2 side's start: makes the chunk, its SM2 item and queues the file; 0 when the argument is
// nonzero or the chunk exists already.
s32 StartLoadingSM2(ChunkSm2Loader* sub, u32 argument, u32 blocking);
// The base decision object's destructor (restores its table, frees on bit 0) (retail 0x001F6880).
void WantPolicy_BaseDestroy(ChunkLoadUtil* util, u32 flags);

// The manager's loader list.
s32 IsLoaderListed(const ChunkLoadingManager* manager, const ChunkLoader* loader);
void PushLoader(ChunkLoadingManager* manager, ChunkLoader* loader);
void RemoveLoader(ChunkLoadingManager* manager, ChunkLoader* loader);
// Whether the loader takes part under the manager's level prefix (always when it is empty).
s32 LoaderInLevel(const ChunkLoadingManager* manager, const ChunkLoader* loader);
