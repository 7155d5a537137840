// Byte offsets in the chunk-streaming records that the host reads in guest memory between frames
// (the link-ahead and the chunk-loader diagnostics). The module's records are checked against
// these (static_asserts beside each record); the host reads through them. Plain integers only, so
// that both sides can include this header.
#pragma once

#include <stdint.h>

namespace chunk_layout {

// ChunkLoadingManager (36 bytes, the one at G_ChunkLoadingManager_).
inline constexpr uint32_t kManagerLoaders = 24;      // head of the loader list
inline constexpr uint32_t kManagerFocusLoader = 28;

// ChunkLoader (52 bytes).
inline constexpr uint32_t kLoaderFlags = 4;          // bits 0-3 depth, 4-7 keep depth
// Flag bits of a side whose file could not be read (it loaded as a file of nothing).
inline constexpr uint32_t kLoaderRm2FailedBit = 1u << 12;
inline constexpr uint32_t kLoaderSm2FailedBit = 1u << 13;
inline constexpr uint32_t kLoaderNameText = 12;      // the name GameString's text pointer
inline constexpr uint32_t kLoaderNameLength = 16;
inline constexpr uint32_t kLoaderRm2 = 32;           // the RM2 sub-loader
inline constexpr uint32_t kLoaderSm2 = 36;           // the SM2 sub-loader
inline constexpr uint32_t kLoaderLinks = 40;         // head of the ChunkLink list
inline constexpr uint32_t kLoaderNext = 44;

// ChunkSubLoader (32 bytes, both kinds).
inline constexpr uint32_t kSubLoaderState = 16;      // 0..7
inline constexpr uint32_t kSubLoaderChunkHolder = 28;  // SM2 side: holder of the chunk's reference

// ChunkLink (208 bytes).
inline constexpr uint32_t kLinkNameText = 4;
inline constexpr uint32_t kLinkNameLength = 8;
inline constexpr uint32_t kLinkTarget = 16;          // holder of the target loader's reference
inline constexpr uint32_t kLinkViewFlags = 32;       // bits 7-13: a keeping link
inline constexpr uint32_t kLinkNext = 196;
inline constexpr uint32_t kLinkKeepingMask = 0x3F80;

// ChunkData (496 bytes).
inline constexpr uint32_t kChunkDrawingStamp = 276;
inline constexpr uint32_t kChunkFlags = 288;
inline constexpr uint32_t kChunkScenery = 324;

// Sub-loader states.
inline constexpr int kIdle = 0, kQueued = 1, kWaitingToLoad = 2, kLoading = 3, kLoaded = 4,
                     kWaitingToUnload = 5, kUnloading = 6, kUnloaded = 7;

}  // namespace chunk_layout
