// The 112-byte trail-arguments record: one particle trail of an object node (its trail-system id
// at +12, its mask byte at +34), as the node controllers keep them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;

inline constexpr u32 kTrailArgumentsBytes = 112;
inline constexpr u32 kTrailArgumentsSystem = 12;  // u16 trail-system id

// Initialises a record: mask byte 63, ids -1, scales 1.0, zero state.
void ConstructTrailArguments(void* record);
// Stores the u16 trail-system id at +12.
void SetTrailSystem(void* record, u32 id);
// Its destructor; frees the record only when bit 0 of `flags` is set.
void DestroyTrailArguments(void* record, u32 flags);
// Starts the record's trail at `node` on first use (handle -1) or updates it; answers the handle.
s32 UpdateTrail(void* record, GameNode* node, s32 handle);
// Stops and releases the record's trail; answers -1.
s32 StopTrail(void* record, s32 handle);
