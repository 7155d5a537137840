// The records of chunk streaming: one ChunkLoader per chunk (named after it) with its two
// sub-loaders, one for the chunk's SM2 file and one for its RM2 file, each with a 4-byte decision
// object; the counted LoaderReference records by which links hold loaders; and the one
// ChunkLoadingManager that steps them every frame. The host reads some of these words between
// frames (game/loading/chunk_layout.h). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/loading/chunk_layout.h"
#include "game/platform/module.h"

struct ChunkEntry;
struct ChunkLink;
struct ChunkLoadingManager;
struct ChunkLoader;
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
  ChunkLoader* loader;
  ChunkLoadUtil* util;
  u32 stamp;   // tick count of the loader's clock at the last state change
  s32 wait;    // ticks to wait in states 2 and 5
  u32 state;   // chunk_layout::kIdle .. kUnloaded
  u32 table;
};
static_assert(sizeof(ChunkSubLoader) == 24);
static_assert(offsetof(ChunkSubLoader, state) == chunk_layout::kSubLoaderState);
static_assert(offsetof(ChunkSubLoader, table) == 20);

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
static_assert(offsetof(ChunkLoader, name) + offsetof(GameString, text) == chunk_layout::kLoaderNameText);
static_assert(offsetof(ChunkLoader, name) + offsetof(GameString, length) == chunk_layout::kLoaderNameLength);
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
