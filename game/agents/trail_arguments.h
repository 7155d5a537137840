// The 112-byte trail-arguments record: one particle trail of an object node (its trail-system id
// at +12, its mask byte at +34), as the node controllers keep them. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;

inline constexpr u32 kTrailArgumentsBytes = 112;
inline constexpr u32 kTrailArgumentsSystem = 12;  // u16 trail-system id

// Initialises a record: zeroed, the trail-system id 0xFFFF (none) and the mask byte 63. The
// record's further ids (-1) and scales (1.0) have places no description gives: they stay 0.
void ConstructTrailArguments(void* record);
// Stores the u16 trail-system id at +12.
void SetTrailSystem(void* record, u32 id);
// Its destructor; frees the record only when bit 0 of `flags` is set.
void DestroyTrailArguments(void* record, u32 flags);
// Starts the record's trail at `node` on first use (handle -1) or updates it; answers the handle.
// No trail system is built (nothing describes one): no trail starts and the handle comes back as
// it was given.
s32 UpdateTrail(void* record, GameNode* node, s32 handle);
// Stops and releases the record's trail; answers -1 (with no trail system, nothing is released).
s32 StopTrail(void* record, s32 handle);
