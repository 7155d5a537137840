// The world's re-homing of a moved instance: in its chunk's scenery cells and placement grid, and
// into the chunk behind a chunk link it walked through. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkData;
struct CollisionInformation;
struct InstanceContext;

// After the instance's world box was recomputed: keeps it in the scenery cell and grid cell that
// hold its box; answers the chunk it is in afterwards (0: none).
ChunkData* UpdateCollisionCell(CollisionInformation* info, InstanceContext* instance);
// Hands the instance to the chunk behind a link it walked through (flag bit 17 only); answers its
// chunk afterwards (0: none).
ChunkData* UpdateInstanceChunk(InstanceContext* instance);
