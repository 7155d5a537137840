// The chunks' per-frame update that the game's update step makes. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkTable;
struct GameClockController;

// One frame of every loaded chunk (its paused form while the game is paused). Also known as
// `UpdateChunks`.
void FUN_001ecae0(ChunkTable* list, u32 paused, GameClockController* clock);
